#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace sivorn::platform
{

enum class EntryKind
{
    missing,
    regularFile,
    directory,
    other   // a symbolic link, FIFO, device or socket
};

struct EntryInfo
{
    EntryKind kind = EntryKind::missing;
    juce::int64 modificationMs = 0;   // milliseconds since 1970, to the millisecond where the system keeps it
};

/** What the entry itself is; a symbolic link is never followed and counts as other. */
EntryInfo inspectEntry (const juce::File& file);

/**
    Creates the file empty, or empties the regular file already there. Refuses a link,
    FIFO or device in its place rather than writing through it.
*/
bool writeEmptyFile (const juce::File& file);

/**
    Gives the entry itself a new name in the same file system, a link, FIFO or folder
    included, without following or opening it. False when it could not be moved.
*/
bool moveEntry (const juce::File& from, const juce::File& to);

/**
    Makes the folder with any parent missing, each folder it makes with no access for others;
    one already there is left as it is.
*/
juce::Result createPrivateFolder (const juce::File& folder);

/**
    Puts the bytes in the file in one step: they go into the temporary, made beside it only
    where nothing of its name is (a link there is not followed), which is then moved over
    the file, so the file holds its old bytes or the new ones, never part of them. A
    temporary a killed save left at that name is removed first, when it is a regular file
    this user owns; anything else there is left alone and nothing is written. Callers hold
    the file's lock, so no other save is using the temporary meanwhile.
*/
juce::Result replaceThroughTemporary (const juce::File& file, const juce::File& temporary, const void* data, size_t size);

enum class Links
{
    refuse,
    follow     // for a file whose place only the user chooses, where a link is theirs
};

/**
    Reads a file that the program does not control: only a regular file that is not a
    symbolic link (unless links are followed), and no more than maxBytes of it (a larger
    file is refused whole). Never blocks on a FIFO or a device.
*/
std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, size_t maxBytes, Links links = Links::refuse);

/** The id of this process. */
int currentProcessId();

} // namespace sivorn::platform
