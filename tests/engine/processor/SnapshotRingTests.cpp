/*
 * Tests the single-producer, single-consumer ring of meter snapshots: in-order popping, capacity
 * rounding, what a consumer gets after the producer laps it, skipping all but the newest entries,
 * 32-bit counter wrap, and a threaded lapping run. Each snapshot comes from numbered, so all its
 * fields follow from its sequence, and isConsistent can spot a copy mixed from two writes.
 */
#include "engine/processor/SnapshotRing.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using sivorn::MeterSnapshot;
using sivorn::SnapshotRing;

namespace
{
    // For n = 3: samplePosition 1536, positionSeconds 3.0, momentary LUFS 3.0f.
    MeterSnapshot numbered (uint64_t n)
    {
        MeterSnapshot s;
        s.sequence = n;
        s.samplePosition = n * 512;
        s.positionSeconds = (double) n;
        s.readouts.momentaryLufs = (float) n;
        return s;
    }

    // Every field is derived from the sequence, so a torn copy shows.
    bool isConsistent (const MeterSnapshot& s)
    {
        return s.samplePosition == s.sequence * 512
            && s.positionSeconds == (double) s.sequence
            && s.readouts.momentaryLufs == (float) s.sequence;
    }
}

TEST (SnapshotRing, PopsInOrderAndLeavesTargetUnchangedWhenEmpty)
{
    SnapshotRing ring (2048);
    EXPECT_EQ (ring.getCapacity(), 2048);

    for (uint64_t n = 1; n <= 3; ++n)
        ring.push (numbered (n));

    MeterSnapshot out;

    for (uint64_t n = 1; n <= 3; ++n)
    {
        ASSERT_TRUE (ring.pop (out));
        EXPECT_EQ (out.sequence, n);
    }

    // out is set to a known value first, so the failed pop can be seen to leave it untouched.
    out = numbered (77);
    EXPECT_FALSE (ring.pop (out));
    EXPECT_EQ (out.sequence, 77u);
}

// 1000 rounds up to 1024; 1 stays 1; 0 becomes 1 rather than an empty ring.
TEST (SnapshotRing, CapacityIsNextPowerOfTwo)
{
    EXPECT_EQ (SnapshotRing (1000).getCapacity(), 1024);
    EXPECT_EQ (SnapshotRing (1).getCapacity(), 1);
    EXPECT_EQ (SnapshotRing (0).getCapacity(), 1);
}

TEST (SnapshotRing, LappedConsumerResumesAtOldestIntactAndEndsAtNewest)
{
    SnapshotRing ring (2048);
    const uint64_t pushes = 100000;

    for (uint64_t n = 1; n <= pushes; ++n)
        ring.push (numbered (n));

    // After 100000 pushes into 2048 slots the unread count stops at the capacity.
    EXPECT_EQ (ring.getNumUnread(), 2048u);

    MeterSnapshot out;
    uint64_t previous = 0;
    int count = 0;

    while (ring.pop (out))
    {
        EXPECT_TRUE (isConsistent (out));
        EXPECT_GT (out.sequence, previous);
        previous = out.sequence;
        ++count;
    }

    // The consumer gets exactly the newest 2048, sequences 97953 to 100000, each whole and
    // increasing.
    EXPECT_EQ (count, 2048);
    EXPECT_EQ (previous, pushes);
}

struct SkipCase
{
    const char* name;
    uint64_t pushes;
    uint32_t keep;
    uint32_t expectedSkipped;
    uint64_t expectedFirst; // sequence of the first snapshot popped afterwards, 0 for none
};

class SnapshotRingSkip : public testing::TestWithParam<SkipCase> {};

// A consumer that has fallen behind jumps to the newest snapshots it can take, however far
// behind it was, even lapped; one that has not changes nothing.
TEST_P (SnapshotRingSkip, LeavesOnlyTheNewest)
{
    const auto& c = GetParam();
    SnapshotRing ring (2048);

    for (uint64_t n = 1; n <= c.pushes; ++n)
        ring.push (numbered (n));

    // The free function and the method are given the same unread count and must agree.
    EXPECT_EQ (sivorn::snapshotsToSkip (ring.getNumUnread(), c.keep), c.expectedSkipped);
    EXPECT_EQ (ring.skipAllButNewest (c.keep), c.expectedSkipped);
    // What is left unread is the smaller of keep and what the ring holds, which is at most 2048.
    EXPECT_EQ (ring.getNumUnread(), juce::jmin ((uint32_t) juce::jmin<uint64_t> (c.pushes, 2048), c.keep));

    MeterSnapshot out;
    ASSERT_EQ (ring.pop (out), c.expectedFirst != 0);

    if (c.expectedFirst != 0)
    {
        EXPECT_EQ (out.sequence, c.expectedFirst);
    }
}

// For Forty, 40 unread with 32 kept skips 8, so the next pop is 9. For Lapped, 10000 pushes leave
// 2048 unread; 2016 are skipped and the first pop is 10000 − 32 + 1 = 9969.
INSTANTIATE_TEST_SUITE_P (Table, SnapshotRingSkip, testing::Values (
    SkipCase { "Empty", 0, 32, 0, 0 },
    SkipCase { "FewerThanATick", 20, 32, 0, 1 },
    SkipCase { "ExactlyATick", 32, 32, 0, 1 },
    SkipCase { "Forty", 40, 32, 8, 9 },
    SkipCase { "FullRing", 2048, 32, 2016, 2017 },
    SkipCase { "Lapped", 10000, 32, 2016, 9969 }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (SnapshotRing, CountersWrapModulo32Bits)
{
    SnapshotRing ring (2048);
    // Starting the counters 6 below the 32-bit maximum makes them wrap early in the 3000 pushes.
    ring.setCountersForTesting (0xffffffffu - 5);

    for (uint64_t n = 1; n <= 3000; ++n)
        ring.push (numbered (n));

    MeterSnapshot out;
    ASSERT_TRUE (ring.pop (out));
    // Only the newest 2048 of 3000 remain, so the first pop is sequence 953.
    EXPECT_EQ (out.sequence, 3000u - 2048u + 1u);

    int remaining = 0;
    while (ring.pop (out))
        ++remaining;

    EXPECT_EQ (remaining, 2047);
    EXPECT_EQ (out.sequence, 3000u);

    // A push and pop after draining across the wrap must still work.
    ring.push (numbered (3001));
    ASSERT_TRUE (ring.pop (out));
    EXPECT_EQ (out.sequence, 3001u);
}

// A fast producer laps a slow consumer over and over: every pop must be whole and in order.
TEST (SnapshotRingThreads, LappingProducerNeverYieldsTornOrStaleRecords)
{
    // A ring of only 64 slots makes the producer lap the consumer often.
    SnapshotRing ring (64);
    std::atomic<bool> stop { false };
    std::atomic<uint64_t> pushed { 0 };

    std::thread producer ([&]
    {
        for (uint64_t n = 1; ! stop.load (std::memory_order_relaxed); ++n)
        {
            ring.push (numbered (n));
            pushed.store (n, std::memory_order_relaxed);
        }
    });

    const quavrel::test::Deadline deadline;
    uint64_t previous = 0, popped = 0, lapped = 0, torn = 0, outOfOrder = 0;
    MeterSnapshot out;

    // Enough pops, many of them after the producer had lapped the consumer.
    while ((popped < 20000 || lapped < 100) && ! deadline.hasPassed())
    {
        if (! ring.pop (out))
        {
            std::this_thread::yield();
            continue;
        }

        ++popped;
        torn += isConsistent (out) ? 0 : 1;
        outOfOrder += out.sequence > previous ? 0 : 1;
        // A jump of more than one sequence means the producer overwrote snapshots before the
        // consumer read them.
        lapped += out.sequence > previous + 1 ? 1 : 0;
        previous = out.sequence;
    }

    stop = true;
    producer.join();

    EXPECT_GE (popped, 20000u);
    EXPECT_GE (lapped, 100u);
    EXPECT_EQ (torn, 0u);
    EXPECT_EQ (outOfOrder, 0u);
    // After the join, pushed holds the last sequence written, so nothing popped can exceed it.
    EXPECT_LE (previous, pushed.load());
}
