#include "engine/queues/AudioCaptureRing.h"
#include "support/CaptureRamp.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using sivorn::AudioCaptureRing;

using quavrel::test::pushRamp;

namespace
{
    std::vector<float> latest (const AudioCaptureRing& ring, uint64_t maximum)
    {
        juce::Array<float> copy;
        copy.add (-1.0f); // must be replaced, not appended to
        ring.copyLatest (copy, maximum);
        return { copy.begin(), copy.end() };
    }

    std::vector<float> range (int first, int count) { return quavrel::test::makeRamp (first, count); }
}

struct RingCapacityCase
{
    const char* name;
    uint64_t requested;
    uint64_t expected;
};

class CaptureRingCapacity : public testing::TestWithParam<RingCapacityCase> {};

TEST_P (CaptureRingCapacity, NextPowerOfTwoOfTheRequest)
{
    AudioCaptureRing ring;
    ring.prepare (GetParam().requested);
    EXPECT_EQ (ring.getCapacity(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P (Table, CaptureRingCapacity, testing::Values (
    RingCapacityCase { "Zero", 0, 1 },
    RingCapacityCase { "Five", 5, 8 },
    RingCapacityCase { "Eight", 8, 8 },
    RingCapacityCase { "TenMillion", 10000000, 16777216 },
    RingCapacityCase { "BeyondTheStorageIsLimited", uint64_t { 1 } << 30, 16777216 }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (CaptureRing, UnpreparedRingIgnoresPushesAndCopiesNothing)
{
    AudioCaptureRing ring (16);
    pushRamp (ring, 0, 10);
    EXPECT_EQ (ring.getWritePosition(), 0u);
    EXPECT_TRUE (latest (ring, 100).empty());
}

TEST (CaptureRing, MixesChannelsCountingNonFiniteSamplesAsZero)
{
    AudioCaptureRing ring (16);
    ring.prepare (16);

    const float left[] = { 1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() };
    const float right[] = { 0.0f, 0.5f, std::numeric_limits<float>::quiet_NaN() };
    const float* channels[] = { left, right };
    ring.pushMixed (channels, 2, 3);

    EXPECT_EQ (latest (ring, 100), (std::vector<float> { 0.5f, 0.25f, 0.0f }));
}

TEST (CaptureRing, OverwritesTheOldestWhenFull)
{
    AudioCaptureRing ring (64);
    ring.prepare (8);

    pushRamp (ring, 0, 5);
    pushRamp (ring, 5, 5);
    EXPECT_EQ (ring.getWritePosition(), 10u);
    EXPECT_EQ (ring.getReadPosition(), 2u);
    EXPECT_EQ (ring.available(), 8u);
    EXPECT_EQ (latest (ring, 100), range (2, 8));

    // One block longer than the ring keeps its last capacity samples.
    ring.prepare (8);
    pushRamp (ring, 0, 20);
    EXPECT_EQ (ring.getReadPosition(), 12u);
    EXPECT_EQ (latest (ring, 100), range (12, 8));
}

TEST (CaptureRing, CopyLatestIsNewestOldestFirstAndConsumesNothing)
{
    AudioCaptureRing ring (64);
    ring.prepare (16);
    pushRamp (ring, 0, 10);

    EXPECT_EQ (latest (ring, 3), range (7, 3));
    EXPECT_EQ (ring.available(), 10u);
    EXPECT_TRUE (latest (ring, 0).empty());

    // Across the end of the storage.
    pushRamp (ring, 10, 9);
    EXPECT_EQ (latest (ring, 6), range (13, 6));
    EXPECT_EQ (latest (ring, 100), range (3, 16));
}

TEST (CaptureRing, PositionsAreSixtyFourBitPastTwoToTheThirtyTwo)
{
    AudioCaptureRing ring (64);
    ring.prepare (16);
    const auto start = (uint64_t { 1 } << 32) - 3;
    ring.setPositionsForTesting (start);

    pushRamp (ring, 0, 12);
    EXPECT_EQ (ring.getWritePosition(), start + 12);
    EXPECT_EQ (ring.available(), 12u);
    EXPECT_EQ (latest (ring, 5), range (7, 5));

    pushRamp (ring, 12, 10);
    EXPECT_EQ (ring.getReadPosition(), start + 22 - 16);
    EXPECT_EQ (latest (ring, 100), range (6, 16));
}

TEST (CaptureRing, ResetWithoutClearingHidesButKeepsTheSamples)
{
    AudioCaptureRing ring (16);
    ring.prepare (16);
    pushRamp (ring, 1, 6);

    ring.reset (false);
    EXPECT_EQ (ring.getWritePosition(), 0u);
    EXPECT_EQ (ring.available(), 0u);
    EXPECT_TRUE (latest (ring, 100).empty());

    // Only what is written after the restart is unread.
    pushRamp (ring, 50, 2);
    EXPECT_EQ (latest (ring, 100), range (50, 2));
}

namespace
{
    std::vector<float> written (const AudioCaptureRing& ring, uint64_t endCount, uint64_t maximum)
    {
        juce::Array<float> copy;
        copy.add (-1.0f); // must be replaced, not appended to
        ring.copyWritten (copy, endCount, maximum);
        return { copy.begin(), copy.end() };
    }
}

// Resets restart the positions, never the count: the samples stay findable by their numbers.
TEST (CaptureRing, CopiesByCountReachAcrossResets)
{
    AudioCaptureRing ring (16);
    EXPECT_TRUE (written (ring, 10, 10).empty()); // not prepared

    ring.prepare (16);
    pushRamp (ring, 0, 5);
    ring.reset (false);
    pushRamp (ring, 5, 4);
    ring.reset (false);

    EXPECT_EQ (ring.getWritePosition(), 0u);
    EXPECT_EQ (ring.getTotalWritten(), 9u);
    EXPECT_EQ (written (ring, 9, 100), range (0, 9));
    EXPECT_EQ (written (ring, 7, 3), range (4, 3));
    EXPECT_EQ (written (ring, 50, 2), range (7, 2)); // nothing beyond what was written
    EXPECT_TRUE (written (ring, 9, 0).empty());

    // Only the newest capacity samples are still held.
    pushRamp (ring, 9, 20);
    EXPECT_EQ (ring.getWritePosition(), 20u);
    EXPECT_EQ (written (ring, 29, 100), range (13, 16));
    EXPECT_EQ (latest (ring, 100), range (13, 16));

    // A preparation starts the positions over too, and the count still goes on.
    ring.prepare (8);
    EXPECT_EQ (ring.getTotalWritten(), 29u);
    pushRamp (ring, 29, 3);
    EXPECT_EQ (written (ring, 32, 3), range (29, 3));
    EXPECT_EQ (latest (ring, 100), range (29, 3));
}

TEST (CaptureRing, PopConsumesTheOldest)
{
    AudioCaptureRing ring (16);
    ring.prepare (8);
    pushRamp (ring, 0, 6);

    float out[8] = {};
    EXPECT_EQ (ring.pop (nullptr, 4), 0u);
    ASSERT_EQ (ring.pop (out, 4), 4u);
    EXPECT_EQ (std::vector<float> (out, out + 4), range (0, 4));
    EXPECT_EQ (ring.available(), 2u);
    ASSERT_EQ (ring.pop (out, 8), 2u);
    EXPECT_EQ (out[1], 5.0f);
    EXPECT_EQ (ring.pop (out, 8), 0u);
}

// Samples are stored two to a word: blocks starting and ending on either half of a word,
// in rings as small as one sample, keep every sample that should be kept and no other.
struct PairedStorageCase
{
    const char* name;
    uint64_t capacity;
    std::vector<int> blockLengths;
};

class CaptureRingPairs : public testing::TestWithParam<PairedStorageCase> {};

TEST_P (CaptureRingPairs, EveryStartAndLengthKeepsTheNewestSamples)
{
    const auto& c = GetParam();
    AudioCaptureRing ring (c.capacity);
    ring.prepare (c.capacity);
    int next = 0;

    for (int round = 0; round < 3; ++round)
        for (size_t b = 0; b < c.blockLengths.size(); ++b)
        {
            const auto n = c.blockLengths[b];
            const auto samples = range (next, n);

            // Both ways in: a mono mix made already, and the ring's own mix of a block.
            if ((b + (size_t) round) % 2 == 0)
                ring.push (samples.data(), n);
            else
                pushRamp (ring, next, n);

            next += n;
            const auto kept = (int) juce::jmin ((uint64_t) next, c.capacity);
            ASSERT_EQ (latest (ring, c.capacity), range (next - kept, kept)) << "round " << round << " block " << b;
        }
}

INSTANTIATE_TEST_SUITE_P (Table, CaptureRingPairs, testing::Values (
    PairedStorageCase { "OneSample", 1, { 1, 2, 3 } },
    PairedStorageCase { "TwoSamples", 2, { 1, 1, 3, 2, 5 } },
    PairedStorageCase { "EightSamplesOddAndEvenBlocks", 8, { 3, 1, 4, 1, 5, 9, 2, 6 } },
    PairedStorageCase { "LongerThanTheRing", 8, { 11, 16, 7, 1 } }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// The audio thread pushes a ramp and re-prepares the ring at changing sizes while a reader
// copies: the storage never moves under the reader, and every copy that the producer did
// not overtake and no preparation interrupted is an unbroken run of the ramp.
TEST (CaptureRingThreads, ReadersCopyWholeRunsWhileTheRingIsPushedAndRePrepared)
{
    AudioCaptureRing ring (1 << 16);
    ring.prepare (1 << 16);

    std::atomic<bool> stop { false };
    std::atomic<uint32_t> preparations { 0 }; // odd while a preparation is under way

    std::thread producer ([&]
    {
        std::vector<float> block (64);
        const float* channels[] = { block.data() };
        int next = 0, blocks = 0;

        while (! stop.load (std::memory_order_relaxed))
        {
            for (auto& s : block)
                s = (float) (next++ & 0xffff);

            ring.pushMixed (channels, 1, (int) block.size());

            if (++blocks % 500 == 0)
            {
                preparations.fetch_add (1);
                ring.prepare (blocks % 1000 == 0 ? (1 << 16) : (1 << 12));
                preparations.fetch_add (1);
                next = 0;
            }
        }
    });

    // Enough whole copies, with preparations of both sizes among them.
    const quavrel::test::Deadline deadline;
    juce::Array<float> copy;
    int checked = 0, broken = 0;

    while ((checked < 200 || preparations.load() < 8) && ! deadline.hasPassed())
    {
        const auto generation = preparations.load();
        const auto before = ring.getWritePosition();
        ring.copyLatest (copy, 256);
        const auto after = ring.getWritePosition();

        const auto capacity = ring.getCapacity();
        const auto k = (uint64_t) copy.size();

        if (generation % 2 != 0 || preparations.load() != generation || after < before
              || after - before + k >= capacity || copy.isEmpty())
            continue;

        ++checked;

        for (int i = 1; i < copy.size(); ++i)
            if (copy[i] != (float) (((int) copy[i - 1] + 1) & 0xffff))
            {
                ++broken;
                break;
            }
    }

    stop = true;
    producer.join();

    EXPECT_GE (checked, 200);
    EXPECT_GE (preparations.load(), 8u);
    EXPECT_EQ (broken, 0);
}
