/*
 * Keeps one background thread, made on the first retrySoon and destroyed by JUCE at shutdown, with
 * a mutex-guarded queue of settings files waiting for their lock. Every 200 ms, or at once when
 * notified, the thread copies the queue, calls savePending on each file, logs the outcome, and
 * drops entries that were saved, cannot be saved, or waited too long. The destructor signals exit
 * before stopThread, so the loop ends and run makes one final pass first.
 */
#include "SettingsSaveRetry.h"

#include "SettingsFileLock.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

namespace sivorn
{

namespace
{
    constexpr int retryIntervalMs = 200;
    // This is per file and per pass, so three still-busy files can hold one pass about 150 ms
    // before the next sleep.
    constexpr int waitPerTryMs = 50;
    // Counted from the entry's since, when it was first queued; at roughly 250 ms a pass, a lock
    // that stays busy gets about forty tries.
    constexpr auto giveUpAfter = std::chrono::seconds (10);

    class SaveRetrier final : private juce::Thread,
                              private juce::DeletedAtShutdown
    {
    public:
        SaveRetrier() : juce::Thread ("Settings save retry") { startThread (juce::Thread::Priority::low); }

        ~SaveRetrier() override
        {
            signalThreadShouldExit();
            notify();
            stopThread (10000);
            clearSingletonInstance();
        }

        // A file already queued, matched by path, is not added twice, so its since keeps the first
        // failure's time; notify runs after the mutex is released.
        void add (const SettingsFile& file)
        {
            {
                const std::lock_guard<std::mutex> guard (lock);

                for (const auto& waiting : queue)
                    if (waiting.file.getFile() == file.getFile())
                        return;

                queue.push_back ({ file, std::chrono::steady_clock::now() });
            }

            notify();
        }

        bool isIdle()
        {
            const std::lock_guard<std::mutex> guard (lock);
            return queue.empty() && ! trying;
        }

        JUCE_DECLARE_SINGLETON (SaveRetrier, false)

    private:
        struct Waiting
        {
            SettingsFile file;
            std::chrono::steady_clock::time_point since;
        };

        void run() override
        {
            while (! threadShouldExit())
            {
                wait (retryIntervalMs);
                tryEach (waitPerTryMs, false);
            }

            // The process is ending: as long as the message thread would have waited.
            tryEach (SettingsFileLock::messageThreadWaitMs, true);
        }

        void tryEach (int waitMs, bool lastTry)
        {
            // savePending may block for waitMs, so the pass works on a copy and holds the mutex
            // only around copying; files added meanwhile wait for the next pass.
            std::vector<Waiting> waiting;

            {
                const std::lock_guard<std::mutex> guard (lock);
                waiting = queue;
                trying = ! waiting.empty();
            }

            for (auto& entry : waiting)
            {
                const auto outcome = entry.file.savePending (waitMs);
                const auto path = entry.file.getFile().getFullPathName();

                // Only a busy lock on an entry younger than ten seconds, outside the last try,
                // reaches continue and stays queued.
                if (outcome == SettingsFile::PendingSave::saved)
                    tellSettingsFileLog ("Saved " + path + " once another save let go of its lock");
                else if (outcome == SettingsFile::PendingSave::leftAsItIs)
                    tellSettingsFileLog ("Could not save " + path + " on trying again: its values wait for its next save");
                else if (lastTry || std::chrono::steady_clock::now() - entry.since > giveUpAfter)
                    tellSettingsFileLog ("Could not save " + path + ": another save kept its lock; its values wait for its next save");
                else
                    continue;

                // Removal goes by path, not position, because add may have changed the queue
                // during the save.
                const std::lock_guard<std::mutex> guard (lock);
                queue.erase (std::remove_if (queue.begin(), queue.end(),
                                             [&] (const Waiting& w) { return w.file.getFile() == entry.file.getFile(); }),
                             queue.end());
            }

            const std::lock_guard<std::mutex> guard (lock);
            trying = false;
        }

        std::mutex lock;
        std::vector<Waiting> queue;
        bool trying = false;
    };

    JUCE_IMPLEMENT_SINGLETON (SaveRetrier)
}

void SettingsSaveRetry::retrySoon (const SettingsFile& file)
{
    SaveRetrier::getInstance()->add (file);
}

bool SettingsSaveRetry::isIdle()
{
    // Asking without creating keeps a query from starting the thread; no instance means nothing
    // waits.
    auto* retrier = SaveRetrier::getInstanceWithoutCreating();
    return retrier == nullptr || retrier->isIdle();
}

} // namespace sivorn
