#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace sivorn
{

/**
    Mono capture of every block, overwriting its oldest samples when full; readers copy
    the newest unread samples without consuming them.

    Every sample is numbered by how many were pushed before it over the ring's life. No
    reset or preparation restarts that count, and sample number c lives at c AND
    (capacity - 1): a reset restarts the positions but not where the next sample goes, so
    a reader that follows the count (the oscilloscope's history) finds every one of the
    newest capacity samples however often the transport restarts the ring.

    The write and read positions are 64-bit counts from the last reset. The storage is
    allocated once, at the first prepare, at the largest capacity the ring will ever use,
    and is never freed or moved before the ring is destroyed: a re-prepare only publishes a
    new capacity, so a reader copying at that moment stays inside it.

    A reader may copy samples the producer is overwriting, so every sample is held in an
    atomic word, two to a word: the producer stores a block with one store per pair and
    publishes the count once.
*/
class AudioCaptureRing
{
public:
    static constexpr uint64_t defaultMaximumCapacity = uint64_t { 1 } << 24;

    explicit AudioCaptureRing (uint64_t maximumCapacity = defaultMaximumCapacity);

    /** Capacity becomes the next power of two of the request (at least 1, at most the maximum); clears. */
    void prepare (uint64_t requestedCapacity);
    void setSampleRate (double newSampleRate) noexcept;

    /** Positions back to 0; the samples are zeroed only when asked. The count goes on. */
    void reset (bool clearSamples) noexcept;

    /** Audio thread: appends the mono mix of the block (a non-finite mix is stored as 0). */
    void pushMixed (const float* const* channels, int numChannels, int numSamples) noexcept;

    /** Audio thread: appends a block's mono mix made already. */
    void push (const float* mono, int numSamples) noexcept;

    uint64_t available() const noexcept;

    /** Consuming read of the oldest unread samples; no reader of the processor's ring uses it. */
    uint64_t pop (float* destination, uint64_t maximum) noexcept;

    /** Replaces the destination's contents with the newest unread samples, oldest first. */
    void copyLatest (juce::Array<float>& destination, uint64_t maximum) const;

    /**
        Replaces the destination's contents with the samples numbered from endCount - maximum
        up to (not including) endCount that the ring still holds, oldest first, whether or not
        a reset came between. The copy stays whole while the producer pushes fewer than
        capacity - maximum samples during it.
    */
    void copyWritten (juce::Array<float>& destination, uint64_t endCount, uint64_t maximum) const;

    /**
        Copies the samples numbered first to first + count - 1, oldest first, from any thread.
        False, with the destination's contents of no use, unless all of them have been written
        and the producer is less than half the ring past the first of them, before and after
        the copy (blocks are always shorter than that, so none of them was written over).
    */
    bool copyNumbered (uint64_t first, float* destination, uint64_t count) const noexcept;

    /** How many samples were pushed over the ring's life; resets do not restart it. */
    uint64_t getTotalWritten() const noexcept { return totalWritten.load (std::memory_order_acquire); }

    uint64_t getCapacity() const noexcept { return capacity.load (std::memory_order_acquire); }
    uint64_t getMaximumCapacity() const noexcept { return maximumCapacity; }
    double getSampleRate() const noexcept { return sampleRate.load (std::memory_order_acquire); }
    uint64_t getWritePosition() const noexcept { return sinceReset (totalWritten); }
    uint64_t getReadPosition() const noexcept { return sinceReset (readCount); }

    /** Tests only, on a prepared idle ring: start both positions at a chosen value. */
    void setPositionsForTesting (uint64_t position) noexcept;

    /** The smallest power of two at or above the value (1 for 0). */
    static uint64_t nextPowerOfTwo (uint64_t value) noexcept;

private:
    struct Positions
    {
        uint64_t read = 0, write = 0, size = 0;

        /** Nothing unread, including while a block longer than the ring goes in. */
        bool isEmpty() const noexcept { return size == 0 || write <= read; }
    };

    /** In counts. Read first: it passes the write count only while a block longer than the ring goes in. */
    Positions loadPositions() const noexcept;

    void copySamples (juce::Array<float>& destination, uint64_t first, uint64_t count, uint64_t size) const;

    /** Gives up the oldest unread samples, so exactly the capacity is unread once n more are in. */
    void makeRoomFor (uint64_t n, uint64_t written, uint64_t size) noexcept;

    /** Stores samples under the counts from first on; the caller publishes them. */
    void writeSamples (uint64_t first, const float* source, uint64_t count, uint64_t size) noexcept;

    float sampleAt (uint64_t count, uint64_t size) const noexcept;

    /** A count less the count at the last reset; the reset count is loaded first, so it never exceeds the other. */
    uint64_t sinceReset (const std::atomic<uint64_t>& count) const noexcept;

    const uint64_t maximumCapacity;
    std::unique_ptr<std::atomic<uint64_t>[]> pairs; // samples 2k and 2k + 1 of the ring, low half first
    std::atomic<uint64_t> capacity { 0 };
    std::atomic<uint64_t> totalWritten { 0 };  // the count of the next sample
    std::atomic<uint64_t> readCount { 0 };     // the count of the oldest unread sample
    std::atomic<uint64_t> resetCount { 0 };    // the count at the last reset: position 0
    std::atomic<double> sampleRate { 48000.0 };

    JUCE_DECLARE_NON_COPYABLE (AudioCaptureRing)
};

} // namespace sivorn
