#pragma once

#include "outside/OutsideText.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <vector>

namespace sivorn
{

/** What reading a settings file found. */
enum class SettingsFileState
{
    missing,    // nothing of that name
    read,       // read whole
    damaged     // something there that is not a settings file read whole
};

/**
    A key the program writes into a settings file, the most characters it writes there, and
    of those the one JUCE writes longest (any character at all: "&#1114111;").
*/
struct SettingsKey
{
    const char* name;
    int maxLength;
    juce::juce_wchar longestWritten = 0x10ffff;
};

/**
    One of the program's settings files: JUCE's PropertiesFile format in XML, the keys
    and values of a juce::PropertySet.

    The file is outside text like any other, since anyone may have put anything there, and
    juce::PropertiesFile would open a FIFO blocking, recurse once for each level of nesting
    and read a binary or compressed form too. So it is read only as a regular file within a
    size limit, through the guard's XML subset, and written here, the way JUCE writes it.
    A file is read whole only when it stays within its limits once the program has written
    its own keys at their longest, so whatever the program saves it reads back.

    A save runs under an inter-process lock named for the file: it reads the file again,
    lets its caller change what it holds, and writes it in one step (a new file moved over
    the old), so another process's save between the read and the write is never lost. A
    damaged file is never written over: it is kept beside the new one, and the debug log
    says so.
*/
class SettingsFile
{
public:
    SettingsFile (const juce::File& file, size_t maxBytes, std::vector<SettingsKey> programKeys);

    const juce::File& getFile() const noexcept { return file; }

    /** Replaces what the set holds with what the file holds; a damaged file gives nothing. */
    SettingsFileState read (juce::PropertySet& into) const;

    using Change = std::function<void (juce::PropertySet& values, SettingsFileState found)>;

    /**
        Under the lock: reads the file, hands its values to the change, and writes them
        when the change altered any. True when the file holds them afterwards; false when
        it could not be written (a folder in its place, say). The change is always called,
        and changes only the program's own keys.
    */
    bool update (const Change& change);

    /** How the file's text is read: false, and nothing, for any text that is not one whole. */
    bool readText (const juce::String& text, juce::PropertySet& into) const;

    /** The name of the inter-process lock a save of the file takes. */
    static juce::String lockNameFor (const juce::File& file);

private:
    OutsideTextLimits limits() const noexcept;
    bool fitsOnceWritten (const juce::StringPairArray& values) const;
    bool write (const juce::StringPairArray& values) const;
    bool keepDamaged() const;

    juce::File file;
    size_t maxBytes;
    std::vector<SettingsKey> programKeys;
};

/** Where damaged settings files are told (the debug log sets itself here); null tells nobody. */
using SettingsFileLog = void (*) (const char* category, const char* message) noexcept;
void setSettingsFileLog (SettingsFileLog log) noexcept;

/** A line for the settings file log, under the category "Settings". */
void tellSettingsFileLog (const juce::String& message);

} // namespace sivorn
