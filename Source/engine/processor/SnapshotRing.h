#pragma once

#include "MeterSnapshot.h"
#include "SeqLockedValue.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace sivorn
{

/** How many of the unread snapshots to skip so that taking perTick more ends on the newest. */
constexpr uint32_t snapshotsToSkip (uint32_t numUnread, uint32_t perTick) noexcept
{
    return numUnread > perTick ? numUnread - perTick : 0;
}

/**
    Overwriting single-producer single-consumer ring of meter snapshots.

    The producer never waits. A consumer that has been lapped resumes at the oldest
    snapshot still intact; each slot remembers which push filled it, so a pop never
    returns a record that was being overwritten or that belongs to a later lap.
*/
class SnapshotRing
{
public:
    explicit SnapshotRing (int requestedCapacity = 2048);

    /** Audio thread only. */
    void push (const MeterSnapshot& snapshot) noexcept;

    /** Consumer only. Returns false when nothing is unread; the target is then unchanged. */
    bool pop (MeterSnapshot& target) noexcept;

    int getCapacity() const noexcept { return mask + 1; }

    /** Snapshots pushed but not popped, at most the capacity. */
    uint32_t getNumUnread() const noexcept;

    /** Consumer only: drops the oldest unread snapshots so that at most keep are left; returns how many went. */
    uint32_t skipAllButNewest (uint32_t keep) noexcept;

    /** Tests only: start both counters at a chosen value to exercise the wrap. */
    void setCountersForTesting (uint32_t value) noexcept;

private:
    struct Entry
    {
        uint32_t pushIndex = 0;
        MeterSnapshot snapshot;
    };

    const int mask;
    std::unique_ptr<SeqLockedValue<Entry>[]> slots;
    std::atomic<uint32_t> writeIndex { 0 };
    std::atomic<uint32_t> readIndex { 0 };

    JUCE_DECLARE_NON_COPYABLE (SnapshotRing)
};

} // namespace sivorn
