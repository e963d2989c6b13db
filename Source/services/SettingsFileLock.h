#pragma once

#include "platform/LockFile.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace sivorn
{

/**
    The lock a save of a settings file holds, between the program's processes and between
    the threads of one: "<name>.lock" beside the file (platform::LockFile), in the user's own
    settings folder. A record lock belongs to the whole process, so one thread of the process
    at a time tries for or holds any settings lock; none sleeps while holding that turn, so a
    thread that waits long never keeps another past its own limit.
*/
class SettingsFileLock
{
public:
    using Outcome = platform::LockFile::Outcome;

    /** Tries for the lock until it is had, cannot be had, or maxWaitMs have passed. */
    SettingsFileLock (const juce::File& settingsFile, int maxWaitMs);

    /** Lets it go, when held. */
    ~SettingsFileLock();

    Outcome getOutcome() const noexcept { return outcome; }
    bool isHeld() const noexcept { return outcome == Outcome::held; }

    /** Why it was not had, for the log. */
    const juce::String& getFailure() const noexcept { return failure; }

    static juce::File lockFileFor (const juce::File& settingsFile);

    /**
        How long a save may wait for the lock on the calling thread: about 100 ms on the
        message thread, which must stay answering; longer on any other.
    */
    static int waitForCallingThreadMs();

    static constexpr int messageThreadWaitMs = 100;
    static constexpr int otherThreadWaitMs = 3000;

private:
    Outcome outcome = Outcome::busy;
    juce::String failure;
    std::unique_ptr<platform::LockFile> lock;

    JUCE_DECLARE_NON_COPYABLE (SettingsFileLock)
};

} // namespace sivorn
