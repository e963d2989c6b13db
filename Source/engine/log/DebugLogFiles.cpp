/*
 * Names, claims and prunes the debug log's files. Every name is the prefix, a one-second time
 * stamp, optionally the process id and an attempt number, optionally ".1" for a rotated file, and
 * ".txt". logRunKeyOf turns any of these names back into its run's key. chooseLogFilesToPrune
 * groups a folder's files by that key and gives up whole older runs until the rest fit.
 */
#include "DebugLogFiles.h"

#include <cstring>
#include <map>

namespace sivorn
{

namespace
{
    const char* const logFilePrefix = "Quavrel_DebugLog_";
    const char* const logFileSuffix = ".txt";
}

juce::String makeLogFileName (juce::Time startTime)
{
    return logFilePrefix + startTime.formatted ("%Y%m%d_%H%M%S") + logFileSuffix;
}

juce::String makeLogFileName (juce::Time startTime, int processId, int attempt)
{
    // Attempt 1 adds nothing, so the names run "_<pid>.txt", "_<pid>_2.txt", and so on up to
    // "_<pid>_4.txt".
    const auto suffix = attempt > 1 ? "_" + juce::String (attempt) : juce::String();
    return logFilePrefix + startTime.formatted ("%Y%m%d_%H%M%S") + "_" + juce::String (processId) + suffix + logFileSuffix;
}

ClaimedLogFile claimLogFile (const juce::File& folder, juce::Time startTime, int processId)
{
    folder.createDirectory();
    juce::StringArray names { makeLogFileName (startTime) };

    for (int attempt = 1; attempt <= logFileNamesWithProcessId; ++attempt)
        names.add (makeLogFileName (startTime, processId, attempt));

    // The names are tried in order, and the first one that createNew makes is returned with its
    // stream.
    for (const auto& name : names)
    {
        const auto file = folder.getChildFile (name);

        if (auto stream = platform::OwnFile::createNew (file))
            return { file, std::move (stream) };
    }

    // No name could be made: an empty file and no stream.
    return {};
}

juce::String logFileWildcard()
{
    return juce::String (logFilePrefix) + "*" + logFileSuffix;
}

juce::String makeRotatedLogFileName (const juce::String& currentName)
{
    // Drops ".txt" and appends ".1.txt", so "X.txt" becomes "X.1.txt"; every rotation reuses that
    // one name.
    return currentName.dropLastCharacters ((int) std::strlen (logFileSuffix)) + ".1" + logFileSuffix;
}

juce::String logRunKeyOf (const juce::String& fileName)
{
    if (! fileName.startsWith (logFilePrefix) || ! fileName.endsWith (logFileSuffix))
        return {};

    const auto stem = fileName.substring ((int) std::strlen (logFilePrefix),
                                          fileName.length() - (int) std::strlen (logFileSuffix));
    // Cutting at the first "." removes a rotated file's ".1", so both of a run's files share one
    // key.
    return stem.upToFirstOccurrenceOf (".", false, false);
}

juce::StringArray chooseLogFilesToPrune (const std::vector<LogFileInfo>& files,
                                         const juce::String& currentRunKey,
                                         const DebugLogLimits& limits)
{
    struct Run
    {
        juce::int64 bytes = 0;
        juce::StringArray names;
    };

    // Time stamps sort as text in time order, so the map runs oldest first.
    std::map<juce::String, Run> others;
    juce::int64 otherBytes = 0;

    for (const auto& file : files)
    {
        const auto key = logRunKeyOf (file.name);

        // Files that are not logs, and the files of the current run, are never counted or chosen.
        if (key.isEmpty() || key == currentRunKey)
            continue;

        auto& run = others[key];
        run.bytes += file.size;
        run.names.add (file.name);
        otherBytes += file.size;
    }

    // With the default limits, this leaves 64 - 16 = 48 MiB for all other runs together.
    const auto roomForCurrentRun = 2 * limits.rotateBytes;
    juce::StringArray doomed;

    // Whole runs go, oldest first, until the rest fit. With five older runs of 10 MiB each, 50 +
    // 16 > 64, so the oldest run goes; then 40 + 16 <= 64, and the loop stops.
    for (auto& [key, run] : others)
    {
        if (otherBytes + roomForCurrentRun <= limits.folderBytes)
            break;

        doomed.addArray (run.names);
        otherBytes -= run.bytes;
    }

    return doomed;
}

} // namespace sivorn
