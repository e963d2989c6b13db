#pragma once

#include "DebugLogFiles.h"
#include "LogRing.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>

namespace sivorn
{

/**
    The thread that drains the debug log's ring into the run's file.

    It alone opens, writes, rotates, prunes and closes the file. Each drained batch is
    handed to the operating system before the thread waits again, so a process that
    dies loses at most the last few milliseconds of lines. Stopping it lets it drain
    what is left and close the file itself; it is never killed.
*/
class DebugLogWriter : public juce::Thread
{
public:
    DebugLogWriter (LogRing& ringToDrain, const juce::File& logFile, const DebugLogLimits& limits);
    ~DebugLogWriter() override;

    void run() override;

    /** Starts the thread and returns once it has queued its first line, so that line leads the file. */
    void start();

    /** Asks the thread to finish and waits until it has closed the file. */
    void stop();

private:
    void openFile();
    size_t drainBatch();
    void addLine (const char* line, size_t length);
    void handPendingToFile();
    void rotate();
    void pruneOldRuns();

    juce::WaitableEvent startedLine;
    LogRing& ring;
    const juce::File file;
    const DebugLogLimits limits;
    std::unique_ptr<juce::FileOutputStream> stream;
    juce::int64 bytesInFile = 0;
    std::array<char, 32768> pending {};
    size_t numPending = 0;

    JUCE_DECLARE_NON_COPYABLE (DebugLogWriter)
};

} // namespace sivorn
