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

    A save runs under the file's lock (SettingsFileLock): it reads the file again, lets its
    caller change what it holds, and writes it in one step (its temporary "<name>.saving"
    moved over the old file), so another process's save between the read and the write is
    never lost. A damaged file is never written over: it is kept beside the new one, and
    the debug log says so.

    A save that fails, whatever the cause, is told to the log with the file and the cause,
    and what it would have written is kept for the rest of the process (see unsaved): every
    read shows it and the next save writes it. One that could not have the lock in time (on
    the message thread about 100 ms) is tried again shortly on a thread of its own.
*/
class SettingsFile
{
public:
    SettingsFile (const juce::File& file, size_t maxBytes, std::vector<SettingsKey> programKeys);

    const juce::File& getFile() const noexcept { return file; }

    /**
        Replaces what the set holds with what the file holds, a damaged file giving nothing,
        and over it what the process's saves could not write there.
    */
    SettingsFileState read (juce::PropertySet& into) const;

    using Change = std::function<void (juce::PropertySet& values, SettingsFileState found)>;

    /**
        Under the lock: reads the file, hands its values to the change, and writes them
        when the change altered any. True when the file holds them afterwards; false when
        they could not be written (a folder in its place, a folder the user cannot write,
        a full disk, the lock not had), which the log is told. The change is always called,
        and changes only the program's own keys. Waits for the lock as long as the calling
        thread may (SettingsFileLock::waitForCallingThreadMs).
    */
    bool update (const Change& change);

    enum class PendingSave
    {
        saved,          // or nothing was left unsaved
        lockBusy,
        leftAsItIs      // it cannot be written, or is damaged: left for a save of its own store
    };

    /** Writes what the process's saves could not, when the lock is had within the wait. */
    PendingSave savePending (int maxWaitMs);

    /** How the file's text is read: false, and nothing, for any text that is not one whole. */
    bool readText (const juce::String& text, juce::PropertySet& into) const;

    /** The one temporary a save writes before it is moved over the file. */
    static juce::File temporaryFileFor (const juce::File& file);

private:
    enum class Outcome { saved, lockBusy, failed, leftAsItIs };

    Outcome save (const Change* change, int maxWaitMs);
    SettingsFileState readFile (juce::PropertySet& into) const;
    OutsideTextLimits limits() const noexcept;
    bool fitsOnceWritten (const juce::StringPairArray& values) const;
    juce::Result write (const juce::StringPairArray& values) const;
    juce::Result keepDamaged() const;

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
