/*
 * Push stamps each slot with its running push count inside a seq-locked entry and only then
 * publishes the write count; pop compares that stamp with its own read count, so it rejects a slot
 * that is mid-rewrite or already holds a later lap. Both counters are 32-bit and wrap, but every
 * use takes their unsigned difference, which stays correct across the wrap.
 */
#include "SnapshotRing.h"

namespace sivorn
{

// The capacity is rounded up to a power of two so the mask can index: 2000 gives 2048 and a mask
// of 2047, and zero or a negative request gives one slot.
SnapshotRing::SnapshotRing (int requestedCapacity)
    : mask (juce::nextPowerOfTwo (juce::jmax (1, requestedCapacity)) - 1),
      slots (std::make_unique<SeqLockedValue<Entry>[]> ((size_t) mask + 1))
{
}

void SnapshotRing::push (const MeterSnapshot& snapshot) noexcept
{
    const auto w = writeIndex.load (std::memory_order_relaxed);
    // The slot is filled before the write count is published, so a reader that sees w + 1 finds
    // this entry.
    slots[w & (uint32_t) mask].store ({ w, snapshot });
    writeIndex.store (w + 1, std::memory_order_release);
}

bool SnapshotRing::pop (MeterSnapshot& target) noexcept
{
    const auto capacity = (uint32_t) mask + 1;
    auto r = readIndex.load (std::memory_order_relaxed);

    for (;;)
    {
        const auto w = writeIndex.load (std::memory_order_acquire);

        if (r == w)
        {
            // Stored even on failure, so entries skipped as lapped or torn are not tried again.
            readIndex.store (r, std::memory_order_release);
            return false;
        }

        // Lapped: with a capacity of 2048, r = 0 and w = 3000, reading resumes at 952, the oldest
        // push that may still be intact.
        if (w - r > capacity)
            r = w - capacity;

        Entry entry;

        if (slots[r & (uint32_t) mask].tryLoad (entry) && entry.pushIndex == r)
        {
            target = entry.snapshot;
            readIndex.store (r + 1, std::memory_order_release);
            return true;
        }

        // The producer is rewriting this slot or already has: that snapshot is gone.
        ++r;
    }
}

uint32_t SnapshotRing::getNumUnread() const noexcept
{
    const auto unread = writeIndex.load (std::memory_order_acquire) - readIndex.load (std::memory_order_acquire);
    return juce::jmin (unread, (uint32_t) mask + 1);
}

uint32_t SnapshotRing::skipAllButNewest (uint32_t keep) noexcept
{
    const auto w = writeIndex.load (std::memory_order_acquire);
    const auto unread = juce::jmin (w - readIndex.load (std::memory_order_relaxed), (uint32_t) mask + 1);
    const auto skipped = snapshotsToSkip (unread, keep);

    // Leaves exactly keep unread, the newest ones.
    if (skipped > 0)
        readIndex.store (w - keep, std::memory_order_release);

    return skipped;
}

void SnapshotRing::setCountersForTesting (uint32_t value) noexcept
{
    writeIndex.store (value, std::memory_order_relaxed);
    readIndex.store (value, std::memory_order_relaxed);
}

} // namespace sivorn
