#include "SettingsFileLock.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace sivorn
{

namespace
{
    constexpr auto pollInterval = std::chrono::milliseconds (2);

    // The process's turn at the settings locks: held from a lock taken to its release.
    std::mutex& turnOfProcess()
    {
        static std::mutex turn;
        return turn;
    }
}

SettingsFileLock::SettingsFileLock (const juce::File& settingsFile, int maxWaitMs)
{
    const auto file = lockFileFor (settingsFile);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (maxWaitMs);

    for (;;)
    {
        if (turnOfProcess().try_lock())
        {
            auto attempt = platform::LockFile::tryToTake (file);
            outcome = attempt.outcome;

            if (outcome == Outcome::held)
            {
                lock = std::move (attempt.lock);
                return;
            }

            // The descriptor closes while the turn is still this thread's: closing one lets
            // every record lock of the process on that file go.
            attempt.lock.reset();
            turnOfProcess().unlock();

            if (outcome == Outcome::unusable)
            {
                failure = "its lock " + attempt.failure;
                return;
            }
        }

        if (std::chrono::steady_clock::now() + pollInterval > deadline)
            break;

        std::this_thread::sleep_for (pollInterval);
    }

    outcome = Outcome::busy;
    failure = "another save held its lock for " + juce::String (maxWaitMs) + " ms";
}

SettingsFileLock::~SettingsFileLock()
{
    if (lock != nullptr)
    {
        lock.reset();
        turnOfProcess().unlock();
    }
}

juce::File SettingsFileLock::lockFileFor (const juce::File& settingsFile)
{
    return settingsFile.getSiblingFile (settingsFile.getFileName() + ".lock");
}

int SettingsFileLock::waitForCallingThreadMs()
{
    return juce::MessageManager::existsAndIsCurrentThread() ? messageThreadWaitMs : otherThreadWaitMs;
}

} // namespace sivorn
