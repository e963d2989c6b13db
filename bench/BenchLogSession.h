#pragma once

#include "engine/log/DebugLog.h"
#include "platform/PlatformFolders.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

namespace quavrel::bench
{

/**
    The process log, opened once in a temporary folder and then closed again, so entries
    are queued but no writer drains them. A benchmark calls keepDrained once per iteration:
    every so often it stops the clock and empties the ring itself, so what is timed is a
    queued entry, never a dropped one.
*/
class BenchLogSession
{
public:
    explicit BenchLogSession (int entriesPerIteration)
        : iterationsBetweenDrains (juce::jmax (1, 512 / entriesPerIteration))
    {
        // The log keeps the folder of its first opening for the whole process.
        static const quavrel::test::TempFolder folder;
        sivorn::platform::overrideFolderForTesting (sivorn::platform::Folder::applicationData, folder.get());
        sivorn::DebugLog::initialise();
        sivorn::DebugLog::shutdown();
        drain();
        droppedAtStart = sivorn::DebugLog::instance().getNumDropped();
    }

    void keepDrained (benchmark::State& state)
    {
        if (++sinceDrain < iterationsBetweenDrains)
            return;

        state.PauseTiming();
        drain();
        state.ResumeTiming();
        sinceDrain = 0;
    }

    uint64_t getNumDropped() const { return sivorn::DebugLog::instance().getNumDropped() - droppedAtStart; }

private:
    static void drain()
    {
        sivorn::LogEntry entry;

        while (sivorn::DebugLog::instance().dequeue (entry))
            benchmark::DoNotOptimize (entry);
    }

    const int iterationsBetweenDrains;
    int sinceDrain = 0;
    uint64_t droppedAtStart = 0;
};

} // namespace quavrel::bench
