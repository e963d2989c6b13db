#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

namespace sivorn::platform
{

/**
    Names and paths as the file system gives them, before any of them becomes a
    juce::String.

    On Linux and macOS a name is any run of bytes. JUCE 7's String (CharPointer_UTF8)
    sizes its copy by decoding and then copies the raw bytes, so a name that is not
    UTF-8 overruns the allocation: its directory iterator and getCurrentWorkingDirectory
    make such strings. These read the bytes themselves and leave the check to the caller.
    On Windows names come as UTF-16 and JUCE converts them safely; there JUCE's own calls
    are used and their text is given back as UTF-8.
*/

/**
    The names of a folder's entries, not recursively, "." and ".." left out, in the order
    the system lists them. None when the folder cannot be listed.
*/
std::optional<std::vector<std::string>> listFolderNames (const juce::File& folder);

/** The working folder's path; none when the system cannot tell it. */
std::optional<std::string> readWorkingFolderPath();

/**
    The path of the binary holding this code (the plug-in's, or the application's) as the
    loader gives it, which may be relative to the working folder; none when it cannot be
    told.
*/
std::optional<std::string> readExecutablePath();

/** The path of the host application: on Linux where /proc/self/exe points. */
std::optional<std::string> readHostApplicationPath();

/** What a symbolic link holds, unresolved; none when the file is not a link. */
std::optional<std::string> readLinkTarget (const juce::File& link);

} // namespace sivorn::platform
