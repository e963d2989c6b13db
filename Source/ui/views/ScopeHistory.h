#pragma once

#include "ScopeRing.h"

#include "engine/queues/AudioCaptureRing.h"

#include <mutex>

namespace sivorn
{

/**
    The last six seconds of the processor's mono capture, for the oscilloscope.

    The editor's update loop pulls what the audio thread has written into the capture ring
    since the previous pull; the oscilloscope takes the newest samples. Pulls follow the
    ring's count of samples written, which the transport's restarts of the ring never move
    back, so the history keeps moving while the host stands at its start or has no play
    head, and each pull takes exactly the samples up to the count it read at its start.

    Everything runs on the message thread. The mutex guards the fields below it and is never
    held while copying from the capture ring.
*/
class ScopeHistory
{
public:
    static constexpr double secondsHeld = 6.0;

    ScopeHistory();

    /** Attaches the capture ring (or none) and takes its sample rate; the next pull starts from what it holds. */
    void setSource (AudioCaptureRing* ring);

    /** Copies the samples new since the last pull. A positive, finite hint becomes the sample rate. */
    void pull (double sampleRateHint);

    /** Replaces the destination's contents with the newest up to n samples, oldest first. */
    void snapshot (int n, juce::Array<float>& destination) const;

    size_t getCapacity() const;
    double getSampleRate() const;

private:
    // Both with the mutex held.
    void ensureCapacity (double rate);
    void push (const juce::Array<float>& samples);

    juce::Array<float> scratch; // the pull's copy, outside the lock

    mutable std::mutex mutex;
    AudioCaptureRing* source = nullptr;
    double sampleRate = 48000.0;
    uint64_t lastWrittenCount = 0; // the capture ring's count at the last pull that copied samples
    ScopeRing ring;

    JUCE_DECLARE_NON_COPYABLE (ScopeHistory)
};

} // namespace sivorn
