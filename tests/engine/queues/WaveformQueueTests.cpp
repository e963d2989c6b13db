/*
 * Checks the record queue FrameFifo, the stereo history ring StereoSampleRing and the per-block
 * peak and band level measurement. The queue tests push records whose fields all follow from one
 * number, so a popped record shows both which push it came from and whether it arrived whole. They
 * cover capacity rounding, the slot kept free, refusal when full, counter wrap, reset, and a
 * producer thread racing a consumer. The ring tests check keeping every n-th pair, oldest-first
 * reads across the wrap and zeroing of non-finite samples. The level tests check left, right, mid
 * and side peaks, which band a sine lights, and how the filters recover after bad input.
 */
#include "engine/queues/FrameFifo.h"
#include "engine/queues/StereoSampleRing.h"
#include "engine/queues/WaveformFrames.h"
#include "support/TestSignals.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using sivorn::BandFrame;
using sivorn::FrameFifo;
using sivorn::PeakFrame;
using sivorn::StereoFrame;
using sivorn::StereoSampleRing;

namespace
{
    // Every field follows from the id.
    PeakFrame numbered (int id)
    {
        // The id also lands in numSamples, the field the tests read back to tell records apart;
        // numbered (3) is { 3, 3.25, 3.5, 3.75, 3 }.
        return { (float) id, (float) id + 0.25f, (float) id + 0.5f, (float) id + 0.75f, id };
    }

    // Pushes numbered (0), numbered (1) and so on until a push is refused or limit is reached, so
    // the queued records carry numSamples 0 to the returned count minus one.
    int pushUntilFull (FrameFifo<PeakFrame>& fifo, int limit)
    {
        int accepted = 0;

        while (accepted < limit && fifo.push (numbered (accepted)))
            ++accepted;

        return accepted;
    }
}

//==============================================================================
struct FrameFifoSizeCase
{
    const char* name;
    int requested;
    // What getCapacity must report for the requested size.
    int expectedCapacity;
};

class FrameFifoSizes : public testing::TestWithParam<FrameFifoSizeCase> {};

// One slot always stays empty, so a queue of capacity 2048 takes 2047 records and then refuses the
// next one without overwriting anything.
TEST_P (FrameFifoSizes, HoldsCapacityMinusOneAndDropsTheNewRecordWhenFull)
{
    const auto& c = GetParam();
    FrameFifo<PeakFrame> fifo (c.requested);
    EXPECT_EQ (fifo.getCapacity(), c.expectedCapacity);

    // The limit sits above the capacity, so the loop ends on a refused push and not on the limit.
    EXPECT_EQ (pushUntilFull (fifo, c.expectedCapacity + 10), c.expectedCapacity - 1);
    EXPECT_EQ (fifo.getNumReady(), c.expectedCapacity - 1);
    EXPECT_FALSE (fifo.push (numbered (99999)));

    // A capacity of 1 holds nothing, so there is nothing to pop.
    if (c.expectedCapacity == 1)
        return;

    PeakFrame out;
    // The oldest record comes out first: numSamples 0 is the first one pushed.
    ASSERT_EQ (fifo.pop (&out, 1), 1);
    EXPECT_EQ (out.numSamples, 0);
    // Popping one record frees exactly one place: the next push fits and the one after it is
    // refused.
    EXPECT_TRUE (fifo.push (numbered (c.expectedCapacity - 1)));
    EXPECT_FALSE (fifo.push (numbered (c.expectedCapacity)));

    // The dropped records never show up: the queue ends with the last accepted one.
    std::vector<PeakFrame> all ((size_t) c.expectedCapacity);
    // The buffer has room for a full capacity but only capacity - 1 come out; the last of them is
    // the one accepted after the pop, numbered capacity - 1, so neither 99999 nor capacity took
    // its place.
    ASSERT_EQ (fifo.pop (all.data(), (int) all.size()), c.expectedCapacity - 1);
    EXPECT_EQ (all[(size_t) c.expectedCapacity - 2].numSamples, c.expectedCapacity - 1);
}

// 3000 is expected to round up to 4096, and 0 is expected to give a capacity of 1.
INSTANTIATE_TEST_SUITE_P (Table, FrameFifoSizes, testing::Values (
    FrameFifoSizeCase { "Peaks2048", 2048, 2048 },
    FrameFifoSizeCase { "Bands4096", 4096, 4096 },
    FrameFifoSizeCase { "RoundsUp3000", 3000, 4096 },
    FrameFifoSizeCase { "ZeroHoldsNothing", 0, 1 }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (FrameFifo, PopTakesOldestFirstUpToTheMaximum)
{
    FrameFifo<PeakFrame> fifo (2048);

    for (int i = 0; i < 3; ++i)
        fifo.push (numbered (i));

    // A null destination or a maximum of 0 takes nothing and leaves all three records queued.
    EXPECT_EQ (fifo.pop (nullptr, 10), 0);
    PeakFrame out[10];
    EXPECT_EQ (fifo.pop (out, 0), 0);
    EXPECT_EQ (fifo.getNumReady(), 3);

    // Asking for 10 returns only the 3 that are there, in push order.
    ASSERT_EQ (fifo.pop (out, 10), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (out[i].numSamples, i);

    EXPECT_EQ (fifo.pop (out, 10), 0);
}

TEST (FrameFifo, CountersWrapPast32Bits)
{
    FrameFifo<PeakFrame> fifo (8);
    // Starts both counters 4 short of the largest 32-bit unsigned value, so the first round of 7
    // pushes already carries them past the wrap.
    fifo.setCountersForTesting (0xffffffffu - 3);

    int next = 0, expected = 0;
    PeakFrame out[8];

    for (int round = 0; round < 5; ++round)
    {
        // Each round fills the queue from empty until a push is refused, which keeps next
        // continuous across rounds.
        while (fifo.push (numbered (next)))
            ++next;

        const auto n = fifo.pop (out, 8);
        // 7 is capacity 8 minus the slot kept free, in every round, before and after the wrap.
        ASSERT_EQ (n, 7);

        for (int i = 0; i < n; ++i)
            EXPECT_EQ (out[i].numSamples, expected++);
    }
}

TEST (FrameFifo, ResetDropsWhatWasQueuedAndKeepsWhatFollows)
{
    FrameFifo<PeakFrame> fifo (16);

    for (int i = 0; i < 10; ++i)
        fifo.push (numbered (i));

    // All ten queued records are dropped at once.
    fifo.reset();
    EXPECT_EQ (fifo.getNumReady(), 0);

    fifo.push (numbered (100));
    fifo.push (numbered (101));

    PeakFrame out[16];
    ASSERT_EQ (fifo.pop (out, 16), 2);
    EXPECT_EQ (out[0].numSamples, 100);
    EXPECT_EQ (out[1].numSamples, 101);

    // Once the consumer has skipped the dropped records the whole queue is free again.
    EXPECT_EQ (pushUntilFull (fifo, 100), 15);
}

// A preparation with no consumer about (no editor open) resets a full queue: the records
// that follow are taken at once, the whole queue's worth, with no pop in between.
TEST (FrameFifo, ResetOfAFullQueueMakesRoomWithoutAPop)
{
    FrameFifo<PeakFrame> fifo (16);
    // Fills the queue: capacity 16 minus the free slot.
    ASSERT_EQ (pushUntilFull (fifo, 100), 15);

    fifo.reset();
    EXPECT_EQ (fifo.getNumReady(), 0);

    // Every push after the reset is accepted, so the reset alone has freed the whole queue.
    for (int i = 0; i < 15; ++i)
        EXPECT_TRUE (fifo.push (numbered (100 + i))) << i;

    // The sixteenth push is refused: the reset frees exactly capacity - 1 places, as on a fresh
    // queue.
    EXPECT_FALSE (fifo.push (numbered (999)));

    PeakFrame out[16];
    ASSERT_EQ (fifo.pop (out, 16), 15);

    for (int i = 0; i < 15; ++i)
        EXPECT_EQ (out[i].numSamples, 100 + i);

    EXPECT_EQ (fifo.pop (out, 16), 0);
}

namespace
{
    // A record of one generation (the resets the producer made before it) and its index
    // among the records that generation pushed; every field follows from the two.
    PeakFrame ofGeneration (int generation, int index)
    {
        return { (float) generation, (float) index, (float) generation + 0.5f, (float) index + 0.5f, index };
    }

    bool isWholeGenerationRecord (const PeakFrame& f)
    {
        // Checks the three relations that ofGeneration sets between the fields; a record whose
        // fields do not keep them counts as torn.
        return f.peakRight == (float) f.numSamples && f.peakMid == f.peakLeft + 0.5f && f.peakSide == f.peakRight + 0.5f;
    }
}

// The producer pushes numbered records, retrying a full queue, and resets after every few
// hundred while the consumer drains. A reset drops only what was pushed before it, so within
// one generation the consumer sees every record from the first on, whole and in order, and
// it ends with the very last record pushed.
TEST (FrameFifoThreads, ConsumerSeesWholeRecordsInOrderAcrossResets)
{
    constexpr int numGenerations = 60;
    constexpr int perGeneration = 700;
    // The queue is far smaller than one generation of 700, so the producer keeps running into a
    // full queue and has to retry.
    FrameFifo<PeakFrame> fifo (64);
    std::atomic<bool> stop { false };

    std::thread producer ([&]
    {
        for (int generation = 0; generation < numGenerations; ++generation)
        {
            // A reset comes before every generation but the first, so each generation's records
            // follow a reset.
            if (generation > 0)
                fifo.reset();

            // index advances only on an accepted push; stop lets the producer quit if the consumer
            // gives up at the deadline.
            for (int index = 0; index < perGeneration && ! stop.load (std::memory_order_relaxed);)
            {
                if (fifo.push (ofGeneration (generation, index)))
                    ++index;
                else
                    std::this_thread::yield();
            }
        }
    });

    // Bounds the wait, so a lost record fails the test instead of hanging it.
    const quavrel::test::Deadline deadline;
    int popped = 0, torn = 0, outOfOrder = 0, lastGeneration = -1, lastIndex = -1;
    PeakFrame out[32];

    // Runs until the very last record of the last generation has been taken.
    while (! (lastGeneration == numGenerations - 1 && lastIndex == perGeneration - 1) && ! deadline.hasPassed())
    {
        const auto n = fifo.pop (out, 32);

        if (n == 0)
            std::this_thread::yield();

        for (int i = 0; i < n; ++i)
        {
            const auto generation = (int) out[i].peakLeft;
            const auto index = out[i].numSamples;
            torn += isWholeGenerationRecord (out[i]) ? 0 : 1;

            // Within a generation each index must be the previous one plus 1. A new generation
            // must be later and start at index 0, because a reset drops only older records.
            // Example: after (3, 120), (4, 0) follows but (4, 5) does not; whole generations may
            // be skipped.
            const auto follows = generation == lastGeneration ? index == lastIndex + 1
                                                              : generation > lastGeneration && index == 0;
            outOfOrder += follows ? 0 : 1;
            lastGeneration = generation;
            lastIndex = index;
        }

        popped += n;
    }

    // Stops the producer even after a timeout, and joins it before the checks run.
    stop = true;
    producer.join();

    EXPECT_EQ (lastGeneration, numGenerations - 1);
    EXPECT_EQ (lastIndex, perGeneration - 1);
    // The last generation is seen from index 0 to 699, so at least 700 records must have come out.
    EXPECT_GE (popped, perGeneration);
    EXPECT_EQ (torn, 0);
    EXPECT_EQ (outOfOrder, 0);
}

//==============================================================================
TEST (StereoSampleRing, KeepsEverySecondPairAndContinuesAcrossBlocks)
{
    StereoSampleRing ring;
    const float left[] = { 0, 1, 2, 3, 4 };
    const float right[] = { 10, 11, 12, 13, 14 };
    // With a step of 2, pairs 0, 2 and 4 of the five are kept, so the write index moves to 3.
    ring.write (left, right, 5, 2);
    EXPECT_EQ (ring.getWriteIndex(), 3);

    const float nextLeft[] = { 7, 8 };
    const float nextRight[] = { 17, 18 };
    // This block adds a single pair, (7, 17), so the ring then reads 0, 2, 4, 7 oldest first.
    ring.write (nextLeft, nextRight, 2, 2);

    StereoFrame out[4];
    ASSERT_EQ (ring.readLatest (out, 4), 4);
    const float expectedLeft[] = { 0, 2, 4, 7 };

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (out[i].left, expectedLeft[i]);
        EXPECT_EQ (out[i].right, expectedLeft[i] + 10);
    }

    // A null channel and a step of 0 each write nothing; the index stays at 4.
    ring.write (nullptr, right, 5, 2);
    ring.write (left, right, 5, 0);
    EXPECT_EQ (ring.getWriteIndex(), 4);
}

TEST (StereoSampleRing, ReadLatestIsOldestFirstAcrossTheWrap)
{
    StereoSampleRing ring;
    std::vector<StereoFrame> out (100000);

    // Asking for more than the ring holds returns numFrames frames, and a fresh ring is all zeros
    // from first to last.
    ASSERT_EQ (ring.readLatest (out.data(), (int) out.size()), StereoSampleRing::numFrames);
    EXPECT_EQ (out[0].left, 0.0f);
    EXPECT_EQ (out[StereoSampleRing::numFrames - 1].right, 0.0f);

    // Five frames more than the ring holds, written with step 1, wrap it and overwrite its five
    // oldest frames.
    const auto total = StereoSampleRing::numFrames + 5;
    std::vector<float> left ((size_t) total), right ((size_t) total);

    for (int i = 0; i < total; ++i)
    {
        left[(size_t) i] = (float) i;
        right[(size_t) i] = (float) -i;
    }

    ring.write (left.data(), right.data(), total, 1);
    EXPECT_EQ (ring.getWriteIndex(), 5);

    // The latest 10 come out oldest first: total - 10 up to total - 1, with right the negative of
    // left.
    ASSERT_EQ (ring.readLatest (out.data(), 10), 10);
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ (out[(size_t) i].left, (float) (total - 10 + i));
        EXPECT_EQ (out[(size_t) i].right, (float) -(total - 10 + i));
    }

    ASSERT_EQ (ring.readLatest (out.data(), (int) out.size()), StereoSampleRing::numFrames);
    // The full read starts at sample 5, because samples 0 to 4 have been overwritten.
    EXPECT_EQ (out[0].left, 5.0f);

    ring.reset();
    EXPECT_EQ (ring.getWriteIndex(), 0);
    // After a reset the index is 0, and a read into a null destination returns 0.
    EXPECT_EQ (ring.readLatest (nullptr, 4), 0);
}

TEST (StereoSampleRing, NonFiniteSamplesAreStoredAsZero)
{
    StereoSampleRing ring;
    const float left[] = { std::numeric_limits<float>::quiet_NaN(), 0.5f };
    const float right[] = { 0.25f, std::numeric_limits<float>::infinity() };
    // Only the NaN and the infinity become 0; their finite partners in the same pair are stored as
    // they are.
    ring.write (left, right, 2, 1);

    StereoFrame out[2];
    ring.readLatest (out, 2);
    EXPECT_EQ (out[0].left, 0.0f);
    EXPECT_EQ (out[0].right, 0.25f);
    EXPECT_EQ (out[1].left, 0.5f);
    EXPECT_EQ (out[1].right, 0.0f);
}

//==============================================================================
namespace
{
    // Three filters prepared at one rate. measure passes them in on every call, so filter state
    // carries from block to block as it would across a stream.
    struct Bands
    {
        sivorn::BandFilter low, mid, high;

        explicit Bands (double rate) { sivorn::prepareBandFilters ({ low, mid, high }, rate); }

        void measure (const float* left, const float* right, int numSamples, PeakFrame& peaks, BandFrame& levels)
        {
            sivorn::measureBlockLevels (left, right, numSamples, { low, mid, high }, peaks, levels);
        }
    };

    // The levels of the last of several blocks of a signal, once the filters have settled.
    BandFrame settledBands (Bands& bands, const std::vector<float>& left, const std::vector<float>& right, int blocks = 8)
    {
        PeakFrame peaks;
        BandFrame levels;

        // The same block is measured blocks times and only the last result is returned, so the
        // filters' start-up has passed.
        for (int b = 0; b < blocks; ++b)
            bands.measure (left.data(), right.data(), (int) left.size(), peaks, levels);

        return levels;
    }
}

TEST (BlockLevels, PeaksOfLeftRightMidAndSide)
{
    // Mid is (L + R) / 2 = 0.5, -0.4, -0.25, peak 0.5; side is (L - R) / 2 = 0, -0.6, 0.5, peak
    // 0.6.
    Bands bands (48000.0);
    const float left[] = { 0.5f, -1.0f, 0.25f };
    const float right[] = { 0.5f, 0.2f, -0.75f };
    PeakFrame peaks;
    BandFrame levels;

    bands.measure (left, right, 3, peaks, levels);
    EXPECT_FLOAT_EQ (peaks.peakLeft, 1.0f);
    EXPECT_FLOAT_EQ (peaks.peakRight, 0.75f);
    EXPECT_FLOAT_EQ (peaks.peakMid, 0.5f);
    EXPECT_FLOAT_EQ (peaks.peakSide, 0.6f);
    EXPECT_EQ (peaks.numSamples, 3);
    EXPECT_EQ (levels.numSamples, 3);

    // A one-channel block passes the same channel as both sides.
    bands.measure (left, left, 3, peaks, levels);
    // With both sides equal, the right peak equals the left and side is 0.
    EXPECT_EQ (peaks.peakRight, peaks.peakLeft);
    EXPECT_EQ (peaks.peakSide, 0.0f);
}

struct BandCase
{
    const char* name;
    double frequency;
    float amplitude;
    int loudestBand; // 0 low, 1 mid, 2 high, -1 silence
};

class BlockLevelBands : public testing::TestWithParam<BandCase> {};

// The same sine on both channels, 4800 samples (0.1 s at 48 kHz), measured eight times over;
// maxLevel must be the largest of the three bands.
TEST_P (BlockLevelBands, EachBandFollowsItsFilterAndFullScaleIsOne)
{
    const auto& c = GetParam();
    Bands bands (48000.0);
    const auto signal = quavrel::test::makeSine (c.frequency, 48000.0, 4800, c.amplitude);
    const auto levels = settledBands (bands, signal, signal);
    const float each[] = { levels.lowLevel, levels.midLevel, levels.highLevel };

    EXPECT_EQ (levels.maxLevel, juce::jmax (each[0], each[1], each[2]));

    if (c.loudestBand < 0)
    {
        // Silence must read 0 in every band, since the maximum is 0.
        EXPECT_EQ (levels.maxLevel, 0.0f);
        return;
    }

    for (int b = 0; b < 3; ++b)
    {
        if (b == c.loudestBand)
            continue;

        // Every other band must read lower than the one the sine's frequency falls in.
        EXPECT_LT (each[b], each[c.loudestBand]) << "band " << b;
    }

    // A sine of amplitude 0.5 has an RMS of 0.35, past the 0.25 that reads as full scale.
    const auto expected = c.amplitude >= 0.5f ? 1.0f : c.amplitude / std::sqrt (2.0f) / 0.25f;
    // Amplitude 0.1 gives 0.1 / √2 / 0.25 ≈ 0.283; amplitude 0.5 reads 1.0, since the level stops
    // at full scale.
    EXPECT_NEAR (each[c.loudestBand], expected, 0.05f);
}

// 60 Hz must land in low, 750 Hz in mid and 8 kHz in high, both at a quiet and at a full-scale
// amplitude.
INSTANTIATE_TEST_SUITE_P (Table, BlockLevelBands, testing::Values (
    BandCase { "Silence", 1000.0, 0.0f, -1 },
    BandCase { "LowQuiet", 60.0, 0.1f, 0 },
    BandCase { "MidQuiet", 750.0, 0.1f, 1 },
    BandCase { "HighQuiet", 8000.0, 0.1f, 2 },
    BandCase { "LowFullScale", 60.0, 0.5f, 0 },
    BandCase { "HighFullScale", 8000.0, 0.5f, 2 }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// Samples that are not finite count as 0, and a filter driven out of range is cleared, so
// the next ordinary block reads as it would on fresh filters.
TEST (BlockLevels, BadSamplesNeitherLeakNorStickInTheFilters)
{
    const auto tone = quavrel::test::makeSine (750.0, 48000.0, 4800, 0.1f);
    Bands fresh (48000.0);
    // The levels a fresh set of filters gives for the tone, as a reference.
    const auto expected = settledBands (fresh, tone, tone);

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    const auto huge = std::numeric_limits<float>::max();

    for (const auto bad : { nan, inf, huge })
    {
        // A new set of filters for each bad value, so one value's damage cannot hide another's.
        Bands bands (48000.0);
        std::vector<float> block (512, bad);
        PeakFrame peaks;
        BandFrame levels;
        bands.measure (block.data(), block.data(), 512, peaks, levels);

        // No output of the bad block may be NaN or infinite, peaks and band levels alike.
        for (const auto v : { peaks.peakLeft, peaks.peakRight, peaks.peakMid, peaks.peakSide,
                              levels.lowLevel, levels.midLevel, levels.highLevel, levels.maxLevel })
            EXPECT_TRUE (std::isfinite (v)) << bad;

        // After the bad block, the tone must read within 1e-3 of the fresh filters in all three
        // bands.
        const auto after = settledBands (bands, tone, tone);
        EXPECT_NEAR (after.midLevel, expected.midLevel, 1.0e-3f) << bad;
        EXPECT_NEAR (after.lowLevel, expected.lowLevel, 1.0e-3f) << bad;
        EXPECT_NEAR (after.highLevel, expected.highLevel, 1.0e-3f) << bad;
    }
}
