#pragma once

#include "engine/processor/SeqLockedValue.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace sivorn
{

/**
    Single-producer single-consumer queue of fixed-size records; a full queue drops the
    new record. At most getCapacity() - 1 records are held at once.

    The slots are allocated once, at construction. A reset marks everything pushed so far
    as discarded: the producer may fill the whole queue again at once, even while no
    consumer is about, and the consumer skips what was discarded on its next read. Each
    slot remembers which push filled it, so a consumer that was copying discarded records
    while the producer reused their slots never returns a torn or a later record.
*/
template <typename Record>
class FrameFifo
{
public:
    explicit FrameFifo (int requestedSize)
        : capacity ((uint32_t) juce::nextPowerOfTwo (juce::jmax (1, requestedSize))),
          slots (std::make_unique<SeqLockedValue<Entry>[]> (capacity))
    {
    }

    /** Producer only. Returns false when the queue is full and the record was dropped. */
    bool push (const Record& record) noexcept
    {
        const auto w = writeCount.load (std::memory_order_relaxed);

        if (w - firstKept() >= capacity - 1)
            return false;

        slots[w & (capacity - 1)].store ({ w, record });
        writeCount.store (w + 1, std::memory_order_release);
        return true;
    }

    /** Consumer only. Copies up to maximum ready records, oldest first; returns how many. */
    int pop (Record* destination, int maximum) noexcept
    {
        if (destination == nullptr || maximum <= 0)
            return 0;

        const auto discarded = discardBefore.load (std::memory_order_acquire);
        const auto r = laterOf (readCount.load (std::memory_order_relaxed), discarded);
        const auto ready = writeCount.load (std::memory_order_acquire) - r;
        const auto wanted = (int) juce::jmin (ready, (uint32_t) maximum);
        int count = 0;

        for (; count < wanted; ++count)
        {
            const auto index = r + (uint32_t) count;
            Entry entry;

            // Only a reset lets the producer reuse an unread slot, and it discarded that record.
            if (! slots[index & (capacity - 1)].tryLoad (entry) || entry.pushIndex != index)
                break;

            destination[count] = entry.record;
        }

        // Records that a reset during the copy discarded are dropped as well.
        const auto first = laterOf (r, discardBefore.load (std::memory_order_acquire));
        const auto dropped = (int) juce::jmin ((uint32_t) count, first - r);

        for (int i = dropped; i < count; ++i)
            destination[i - dropped] = destination[i];

        count -= dropped;
        readCount.store (first + (uint32_t) count, std::memory_order_release);
        return count;
    }

    /** Producer side: empties the queue (the consumer drops the records on its next read). */
    void reset() noexcept
    {
        discardBefore.store (writeCount.load (std::memory_order_relaxed), std::memory_order_release);
    }

    int getCapacity() const noexcept { return (int) capacity; }

    int getNumReady() const noexcept
    {
        const auto r = laterOf (readCount.load (std::memory_order_relaxed), discardBefore.load (std::memory_order_acquire));
        return (int) (writeCount.load (std::memory_order_acquire) - r);
    }

    /** Tests only, on an idle queue: start the counters at a chosen value to exercise the wrap. */
    void setCountersForTesting (uint32_t value) noexcept
    {
        writeCount.store (value);
        readCount.store (value);
        discardBefore.store (value);
    }

private:
    struct Entry
    {
        uint32_t pushIndex = 0;
        Record record;
    };

    /** The later of two counter values, in counters that wrap. */
    static uint32_t laterOf (uint32_t a, uint32_t b) noexcept { return (int32_t) (b - a) > 0 ? b : a; }

    /** Producer side: the oldest record still held, read or discarded being gone. */
    uint32_t firstKept() const noexcept
    {
        return laterOf (readCount.load (std::memory_order_acquire), discardBefore.load (std::memory_order_relaxed));
    }

    const uint32_t capacity;
    std::unique_ptr<SeqLockedValue<Entry>[]> slots;
    std::atomic<uint32_t> writeCount { 0 };
    std::atomic<uint32_t> readCount { 0 };
    std::atomic<uint32_t> discardBefore { 0 };

    JUCE_DECLARE_NON_COPYABLE (FrameFifo)
};

} // namespace sivorn
