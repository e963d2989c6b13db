#pragma once

#include "CrashInfo.h"
#include "outside/OutsideText.h"

namespace sivorn
{

/**
    Finds the crash reports an outside writer leaves under the user's documents
    ("Pelmora Works/CrashReports", one folder per crash), loads the newest one not yet
    dealt with, and marks a report sent or skipped with an empty ".sent" or ".skip" file.

    Everything in those folders is treated as hostile: only regular files are read, each
    with a size cap, JSON goes through the outside-text guard, and no symbolic link is
    followed or written through.
*/
class CrashReporter
{
public:
    /** Report folders modified at or before sinceMs are passed over; 0 or less passes over none. */
    CrashReporter (juce::int64 sinceMs, juce::String appVersion);

    PendingCrash findPendingCrash() const;

    bool markSent (const CrashInfo& crash) const;
    bool markSkipped (const CrashInfo& crash) const;

    /** Shows the report's folder in the file browser; refused unless it is a report folder of the root. */
    bool revealReportFolder (const CrashInfo& crash) const;

    static juce::File getCrashReportsDirectory();

    /** Reads one report folder, whatever it holds; the result is always found. */
    PendingCrash loadCrashFromFolder (const juce::File& folder) const;

    /** A report from a parsed JSON object, or an array of objects. */
    CrashInfo parseFromObject (const juce::var& parsed, const juce::File& folder) const;

    static constexpr const char* crashMetadataFileNames[] { "summary.json", "exception.json", "exception_summary.json",
                                                            "metadata.json", "crash.json", "report.json" };
    static constexpr const char* crashStackFileNames[] { "stack.txt", "stacktrace.txt", "stack.log" };

    /** No report file is read beyond this size. */
    static constexpr size_t maxReportFileBytes = 1u << 20;

    /**
        What a JSON report may be. A writer's report carries maps of its own (contexts,
        tags, modules, extra data) beside the keys read here: room for a thousand names,
        as long as module names get. One report is read as the editor opens.
    */
    static constexpr OutsideTextLimits reportTextLimits { maxReportFileBytes, 64, 1 << 16, 1024, 256 };

private:
    bool isReportFolder (const juce::File& folder) const;
    juce::String fingerprintOf (const CrashInfo& crash) const;

    juce::int64 sinceMs;
    juce::String appVersion;

    JUCE_LEAK_DETECTOR (CrashReporter)
};

/** Appends the frames of a JSON frames array: at most its first 20 elements. */
void parseFrames (CrashInfo& crash, const juce::var& frames);

/** The function of the top frame, or the empty text. */
juce::String topFrameFunction (const CrashInfo& crash);

/** The text after the last "/" or "\". */
juce::String fileNameFromPath (const juce::String& path);

/** One line of a text stack: a source file, a colon and a function. */
CrashFrame parseTextFrame (const juce::String& line);

/** Lower-case hexadecimal of the 64-bit FNV-1a hash of the UTF-8 bytes, without leading zeros. */
juce::String fnv1aHex (const juce::String& text);

} // namespace sivorn
