#pragma once

#include "AudioCaptureRing.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace sivorn
{

/**
    A consumer's queue of the block road's mono mix, kept as sample numbers of the capture
    ring instead of as a copy: the audio thread writes each block's mix once, into the ring,
    and every consumer that follows it reads from there.

    It holds and gives out exactly what a single-producer queue of the given capacity would,
    had the producer pushed every block into it: such a queue drops what does not fit and
    takes samples again once a read has made room, so here the samples written between two
    reads are held as far as the room the first of them left, and the rest are dropped.

    Held samples live in the ring, which keeps minutes of audio; those a consumer leaves
    unread for longer than half of that are gone, and are dropped as well.

    One consumer reads. getNumReady may be asked from any thread, but only the consumer's
    own answer is exact; another thread's may be off while a read is under way.
*/
class CaptureRingFollower
{
public:
    /** Follows from the ring's next sample on. capacity is what the queue it stands for holds. */
    CaptureRingFollower (const AudioCaptureRing& ring, int capacity);

    /** Samples a read could take now, at most the capacity. */
    int getNumReady() const noexcept;

    /** Consumer: exactly count samples, oldest first, or nothing and false while fewer are held. */
    bool read (float* destination, int count) noexcept;

    /** Consumer: drops every held sample numbered below the given count (the ring's numbering). */
    void discardBefore (uint64_t count) noexcept;

    /** Samples written since the follower was made that it dropped, as of its latest read. */
    uint64_t getNumDropped() const noexcept { return dropped.load (std::memory_order_acquire); }

    /** Samples written since the follower was made, less those it dropped. */
    uint64_t getNumAccepted() const noexcept;

    /** How many samples the followed ring has been written; what a reset discards up to. */
    uint64_t getRingCount() const noexcept { return ring.getTotalWritten(); }

    int getCapacity() const noexcept { return capacity; }

private:
    /** A run of held samples, by the ring's numbering. */
    struct Span
    {
        uint64_t first = 0, length = 0;
    };

    /** The open span's length with the ring at written: what arrived since the last read, as far as its room. */
    uint64_t openLength (uint64_t written) const noexcept;
    void closeOpenSpan (uint64_t written) noexcept;
    void append (Span span) noexcept;
    void dropOldestSpan() noexcept;

    /** Lets go of the first n samples of the oldest span, and of the span once it is empty. */
    void takeFromOldestSpan (uint64_t n) noexcept;

    /** Lets go of held samples numbered below count; returns how many. */
    uint64_t forgetHeldBefore (uint64_t count) noexcept;

    /** The room and the held count that others see, from what is held now. */
    void publishRoom() noexcept;

    const AudioCaptureRing& ring;
    const int capacity;
    const uint64_t startCount;

    // Consumer only: held spans oldest first, in a small circle. Spans part only where the
    // queue was full, so a few are ever held at once; should more pile up, the oldest go.
    static constexpr size_t maxSpans = 64;
    std::array<Span, maxSpans> spans {};
    size_t firstSpan = 0, numSpans = 0;
    uint64_t closedLength = 0;

    // Written by the consumer, read by anyone: samples arriving from openStart on are held
    // as far as openRoom, on top of closedLength.
    std::atomic<uint64_t> heldClosed { 0 };
    std::atomic<uint64_t> openStart;
    std::atomic<uint64_t> openRoom;
    std::atomic<uint64_t> dropped { 0 };

    JUCE_DECLARE_NON_COPYABLE (CaptureRingFollower)
};

} // namespace sivorn
