#pragma once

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
    as discarded and the consumer skips it on its next read, so the producer's side can
    empty the queue while the consumer is copying from it.
*/
template <typename Record>
class FrameFifo
{
public:
    explicit FrameFifo (int requestedSize)
        : capacity ((uint32_t) juce::nextPowerOfTwo (juce::jmax (1, requestedSize))),
          items (std::make_unique<Record[]> (capacity))
    {
    }

    /** Producer only. Returns false when the queue is full and the record was dropped. */
    bool push (const Record& record) noexcept
    {
        const auto w = writeCount.load (std::memory_order_relaxed);

        if (w - readCount.load (std::memory_order_acquire) >= capacity - 1)
            return false;

        items[w & (capacity - 1)] = record;
        writeCount.store (w + 1, std::memory_order_release);
        return true;
    }

    /** Consumer only. Copies up to maximum ready records, oldest first; returns how many. */
    int pop (Record* destination, int maximum) noexcept
    {
        if (destination == nullptr || maximum <= 0)
            return 0;

        const auto r = firstUnread();
        const auto ready = writeCount.load (std::memory_order_acquire) - r;
        const auto count = (int) juce::jmin (ready, (uint32_t) maximum);

        for (int i = 0; i < count; ++i)
            destination[i] = items[(r + (uint32_t) i) & (capacity - 1)];

        readCount.store (r + (uint32_t) count, std::memory_order_release);
        return count;
    }

    /** Producer side: empties the queue (the consumer drops the records on its next read). */
    void reset() noexcept
    {
        discardBefore.store (writeCount.load (std::memory_order_acquire), std::memory_order_release);
    }

    int getCapacity() const noexcept { return (int) capacity; }

    int getNumReady() const noexcept
    {
        return (int) (writeCount.load (std::memory_order_acquire) - firstUnread());
    }

    /** Tests only, on an idle queue: start the counters at a chosen value to exercise the wrap. */
    void setCountersForTesting (uint32_t value) noexcept
    {
        writeCount.store (value);
        readCount.store (value);
        discardBefore.store (value);
    }

private:
    uint32_t firstUnread() const noexcept
    {
        const auto r = readCount.load (std::memory_order_relaxed);
        const auto discarded = discardBefore.load (std::memory_order_acquire);
        return (int32_t) (discarded - r) > 0 ? discarded : r;
    }

    const uint32_t capacity;
    std::unique_ptr<Record[]> items;
    std::atomic<uint32_t> writeCount { 0 };
    std::atomic<uint32_t> readCount { 0 };
    std::atomic<uint32_t> discardBefore { 0 };

    JUCE_DECLARE_NON_COPYABLE (FrameFifo)
};

} // namespace sivorn
