#pragma once

#include "DebugLogFiles.h"
#include "LogRing.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>
#include <optional>

namespace sivorn
{

/**
    The thread that drains the debug log's ring into the run's file.

    It alone writes, rotates, prunes and closes the file; each file it writes is one the
    run made itself, never one found in the folder. Each drained batch is
    handed to the operating system before the thread waits again, so a process that
    dies loses at most the last few milliseconds of lines. Stopping it lets it drain
    what is left and close the file itself; it is never killed.
*/
class DebugLogWriter : public juce::Thread
{
public:
    /** Writes to the run's file, made by the run itself and handed over open; nowhere when there is none. */
    DebugLogWriter (LogRing& ringToDrain, const juce::File& logFile, std::unique_ptr<platform::OwnFile> opened,
                    const DebugLogLimits& limits);
    ~DebugLogWriter() override;

    void run() override;

    /** Starts the thread and returns once it has queued its first line, so that line leads the file. */
    void start();

    /** Asks the thread to finish and waits until it has closed the file. */
    void stop();

    /** Once stopped: the file it last wrote, which a later writer may open again; none when it had none. */
    std::optional<platform::OwnFile::Identity> getFileIdentity() const { return fileIdentity; }

private:
    void useFile (std::unique_ptr<platform::OwnFile> opened);
    size_t drainBatch();
    void addLine (const char* line, size_t length);
    void handPendingToFile();
    void rotate();
    void pruneOldRuns();

    juce::WaitableEvent startedLine;
    LogRing& ring;
    const juce::File file;
    const DebugLogLimits limits;
    std::unique_ptr<platform::OwnFile> stream;
    std::optional<platform::OwnFile::Identity> fileIdentity;
    juce::int64 bytesInFile = 0;
    std::array<char, 32768> pending {};
    size_t numPending = 0;

    JUCE_DECLARE_NON_COPYABLE (DebugLogWriter)
};

} // namespace sivorn
