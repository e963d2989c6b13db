#pragma once

#include "platform/OwnFile.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace sivorn
{

/**
    How much disk the debug log may take. A run's file is rotated before it would pass
    rotateBytes, keeping the newest two files of the run; older runs are deleted so that
    the log folder stays within folderBytes.
*/
struct DebugLogLimits
{
    juce::int64 rotateBytes = 8 * 1024 * 1024;
    juce::int64 folderBytes = 64 * 1024 * 1024;
};

/** "Quavrel_DebugLog_" + the local time as "%Y%m%d_%H%M%S" + ".txt". */
juce::String makeLogFileName (juce::Time startTime);

/**
    The same name with "_" and the process id before ".txt", for a later process of the same
    second; from the second attempt on, "_" and the attempt follow the id.
*/
juce::String makeLogFileName (juce::Time startTime, int processId, int attempt = 1);

/**
    How many names with the process id a run tries: a later run of the same second needs
    the first; the others only get past entries someone else left in the folder.
*/
inline constexpr int logFileNamesWithProcessId = 4;

/** A run's file, made by the run itself; no stream (and no file) when none could be made. */
struct ClaimedLogFile
{
    juce::File file;
    std::unique_ptr<platform::OwnFile> stream;
};

/**
    Makes a run's file in the folder, exclusively, so that no two processes ever write one
    file and nothing is written through an entry someone else left: the first run of a
    second takes the plain name, a later one that finds it taken adds its process id, and
    should that be taken too, a few further names follow.
*/
ClaimedLogFile claimLogFile (const juce::File& folder, juce::Time startTime, int processId);

/** Matches every file that makeLogFileName and makeRotatedLogFileName produce. */
juce::String logFileWildcard();

/** The name the run's previous file takes when the current one is rotated. */
juce::String makeRotatedLogFileName (const juce::String& currentName);

/** The run a log file belongs to (its time stamp), or an empty string for a file that is not a log. */
juce::String logRunKeyOf (const juce::String& fileName);

struct LogFileInfo
{
    juce::String name;
    juce::int64 size = 0;
};

/**
    The files of the oldest runs to delete so that the other runs plus room for the
    current run's two files fit in the folder limit. The current run is never chosen.
*/
juce::StringArray chooseLogFilesToPrune (const std::vector<LogFileInfo>& files,
                                         const juce::String& currentRunKey,
                                         const DebugLogLimits& limits);

} // namespace sivorn
