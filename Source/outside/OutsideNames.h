#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace sivorn
{

/**
    Names of files and folders from outside become juce::Files only through here: each
    name and path the system gives as bytes is checked as strict UTF-8 first (JUCE 7
    overruns the heap making a string of one that is not). A name that fails is skipped
    and told to the skipped-name log, escaped.
*/

/** Where skipped names are told (the debug log sets itself here); null tells nobody. */
using SkippedNameLog = void (*) (const char* category, const char* message) noexcept;
void setSkippedNameLog (SkippedNameLog log) noexcept;

/** The bytes as printable ASCII: every other byte, and the backslash, written \xNN. */
std::string escapeNameBytes (const std::string& bytes);

/**
    The folder's entries, not recursively, whose names are strict UTF-8, in the order the
    system lists them; the others are skipped. Empty when the folder cannot be listed.
*/
std::vector<juce::File> listOutsideFolder (const juce::File& folder);

/** The working folder; the empty file when its path is not strict UTF-8 or is unknown. */
juce::File getOutsideWorkingFolder();

/**
    The binary holding this code (the plug-in's, or the application's), as JUCE's
    currentExecutableFile gives it, which reads the working folder without a check on the
    way. The empty file when a path on the way is not strict UTF-8.
*/
juce::File getRunningExecutableFile();

/** The host application, as JUCE's hostApplicationPath, with the same checks. */
juce::File getHostApplicationFile();

/**
    The folder's child at the relative path; the empty file for the empty folder, which
    stands for one whose path could not be read, so nothing is looked for at the root.
*/
juce::File childOfFolder (const juce::File& folder, const juce::String& relativePath);

/**
    Where a chain of symbolic links ends, following at most maxHops of them: never itself
    a link. The empty file when the chain is longer, loops, or a target is not strict UTF-8.
*/
juce::File followOutsideLinks (const juce::File& file, int maxHops);

} // namespace sivorn
