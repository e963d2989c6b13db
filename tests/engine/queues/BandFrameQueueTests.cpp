#include "engine/queues/BandFrameQueue.h"
#include "support/TestSignals.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using sivorn::BandFrame;
using sivorn::BandFrameQueue;

namespace
{
    constexpr double rate = 48000.0;

    /** The mid signal of block i: a tone that moves through the bands, its length i % 300 + 1. */
    std::vector<float> blockOf (int i)
    {
        const auto length = i % 300 + 1;
        std::vector<float> mid ((size_t) length);

        for (int k = 0; k < length; ++k)
            mid[(size_t) k] = 0.4f * (float) std::sin (0.002 * (double) (i * 300 + k) * (1.0 + (double) (i % 7)));

        return mid;
    }

    /** What the three filters make of the blocks in turn, run directly. */
    struct ExpectedFrames
    {
        ExpectedFrames() { sivorn::prepareBandFilters ({ low, mid, high }, rate); }

        BandFrame next (const std::vector<float>& block)
        {
            const juce::ScopedNoDenormals noDenormals;
            sivorn::BandSums sums;
            sivorn::filterBands (block.data(), (int) block.size(), { low, mid, high }, sums);
            return sivorn::makeBandFrame ({ low, mid, high }, sums, (int) block.size());
        }

        sivorn::BandFilter low, mid, high;
    };

    bool same (const BandFrame& a, const BandFrame& b)
    {
        return a.lowLevel == b.lowLevel && a.midLevel == b.midLevel && a.highLevel == b.highLevel
            && a.maxLevel == b.maxLevel && a.numSamples == b.numSamples;
    }
}

// The frames come out as the filters make them when run over the blocks directly: across the
// wrap of the sample ring, and for blocks handed over in pieces.
TEST (BandFrameQueue, FramesAreThoseOfTheFiltersRunOverEachBlock)
{
    BandFrameQueue queue (64, 1024);
    queue.setFilterRate (rate);
    ExpectedFrames expected;
    std::vector<BandFrame> frames (64);
    int checked = 0;

    for (int i = 0; i < 200; ++i)
    {
        const auto block = blockOf (i);

        if (i % 3 == 0)
        {
            const auto half = (int) block.size() / 2;
            queue.write (block.data(), half);
            queue.write (block.data() + half, (int) block.size() - half);
            ASSERT_TRUE (queue.finishBlock());
        }
        else
        {
            ASSERT_TRUE (queue.push (block.data(), (int) block.size()));
        }

        ASSERT_EQ (queue.pop (frames.data(), (int) frames.size()), 1);
        EXPECT_TRUE (same (frames[0], expected.next (block))) << "block " << i;
        ++checked;
    }

    EXPECT_EQ (checked, 200);
}

// A queue of 8 slots holds 7 blocks; samples that do not fit beside the waiting ones drop their
// block whole; a pop makes room again.
TEST (BandFrameQueue, FullQueueDropsTheNewBlockWhole)
{
    BandFrameQueue queue (8, 256);
    queue.setFilterRate (rate);
    const std::vector<float> block (10, 0.1f);

    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE (queue.push (block.data(), (int) block.size())) << i;

    EXPECT_FALSE (queue.push (block.data(), (int) block.size()));
    EXPECT_EQ (queue.getNumReady(), 7);

    std::vector<BandFrame> frames (8);
    EXPECT_EQ (queue.pop (frames.data(), 8), 7);

    const std::vector<float> tooLong (200, 0.1f);
    EXPECT_TRUE (queue.push (tooLong.data(), (int) tooLong.size()));
    EXPECT_FALSE (queue.push (tooLong.data(), (int) tooLong.size()));
    EXPECT_EQ (queue.pop (frames.data(), 8), 1);
    EXPECT_EQ (frames[0].numSamples, 200);

    const std::vector<float> longerThanTheRing (300, 0.1f);
    EXPECT_FALSE (queue.push (longerThanTheRing.data(), (int) longerThanTheRing.size()));
    EXPECT_TRUE (queue.push (block.data(), (int) block.size()));
}

// A reset empties the queue at once, and the filters never see what it dropped; a new filter
// rate starts the next blocks on fresh filters.
TEST (BandFrameQueue, ResetEmptiesAndNewRateStartsFreshFilters)
{
    BandFrameQueue queue (16, 1 << 12);
    queue.setFilterRate (rate);
    ExpectedFrames expected;
    std::vector<BandFrame> frames (16);

    for (int i = 0; i < 5; ++i)
    {
        queue.push (blockOf (i).data(), (int) blockOf (i).size());

        // Blocks 0 and 1 are read; 2 to 4 still wait at the reset.
        if (i < 2)
        {
            ASSERT_EQ (queue.pop (frames.data(), 16), 1);
            EXPECT_TRUE (same (frames[0], expected.next (blockOf (i))));
        }
    }

    queue.reset();
    EXPECT_EQ (queue.getNumReady(), 0);
    EXPECT_EQ (queue.pop (frames.data(), 16), 0);

    queue.push (blockOf (5).data(), (int) blockOf (5).size());
    ASSERT_EQ (queue.pop (frames.data(), 16), 1);
    EXPECT_TRUE (same (frames[0], expected.next (blockOf (5))));

    queue.setFilterRate (rate);
    queue.push (blockOf (6).data(), (int) blockOf (6).size());
    ASSERT_EQ (queue.pop (frames.data(), 16), 1);
    EXPECT_TRUE (same (frames[0], ExpectedFrames().next (blockOf (6))));
}

// The audio thread hands blocks over while a reader pops on its own thread: every frame
// arrives, in order, as the filters make it. The producer offers a refused block again.
TEST (BandFrameQueueThreads, EveryBlockArrivesInOrderWhileBothSidesRun)
{
    constexpr int numBlocks = 3000;
    BandFrameQueue queue (32, 2048);
    queue.setFilterRate (rate);
    std::atomic<int> pushed { 0 };

    std::thread producer ([&]
    {
        for (int i = 0; i < numBlocks; ++i)
        {
            const auto block = blockOf (i);

            while (! queue.push (block.data(), (int) block.size()))
                std::this_thread::yield();

            pushed.store (i + 1, std::memory_order_release);
        }
    });

    ExpectedFrames expected;
    std::vector<BandFrame> frames (32);
    int received = 0, wrong = 0;
    const quavrel::test::Deadline deadline;

    while (received < numBlocks && ! deadline.hasPassed())
    {
        const auto count = queue.pop (frames.data(), (int) frames.size());

        for (int k = 0; k < count; ++k)
            wrong += same (frames[(size_t) k], expected.next (blockOf (received + k))) ? 0 : 1;

        received += count;

        if (count == 0)
            std::this_thread::yield();
    }

    producer.join();
    EXPECT_EQ (pushed.load(), numBlocks);
    EXPECT_EQ (received, numBlocks);
    EXPECT_EQ (wrong, 0);
}
