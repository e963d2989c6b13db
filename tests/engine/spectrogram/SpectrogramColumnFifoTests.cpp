/*
 * Checks SpectrogramColumnFifo, a queue of fixed-length float columns kept in a set number of
 * slots, one of which stays free. The tests cover the full and empty queue, sizes raised to a
 * minimum, refusal of null pointers and of wrong lengths, popLatest keeping only the newest
 * column, popInto resizing a juce::Array, and reset. A threaded test races a producer against a
 * consumer that mixes pop and popLatest.
 */
#include "engine/spectrogram/SpectrogramColumnFifo.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using sivorn::SpectrogramColumnFifo;

namespace
{
    std::vector<float> columnOf (float value, int size = 1024) { return std::vector<float> ((size_t) size, value); }

    // The producer fills each column with its id, so any mixed column is a torn copy.
    bool isUniform (const std::vector<float>& column)
    {
        for (const auto v : column)
            if (v != column.front())
                return false;

        return true;
    }
}

TEST (SpectrogramColumnFifo, HoldsOneColumnLessThanItsSlots)
{
    SpectrogramColumnFifo fifo (512, 1024);
    const auto column = columnOf (0.5f);

    // 511 columns fit into 512 slots; the 512th push is refused.
    for (int i = 0; i < 511; ++i)
        ASSERT_TRUE (fifo.push (column.data(), 1024)) << i;

    EXPECT_FALSE (fifo.push (column.data(), 1024));

    auto out = columnOf (0.0f);
    EXPECT_TRUE (fifo.pop (out.data(), 1024));
    // Checks the last value, so the whole column of 1024 was copied out.
    EXPECT_EQ (out[1023], 0.5f);
    EXPECT_TRUE (fifo.push (column.data(), 1024));
}

struct DegenerateCase
{
    const char* name;
    int slots, columnSize;
    int expectedSlots, expectedColumnSize;
};

class SpectrogramColumnFifoSizes : public testing::TestWithParam<DegenerateCase> {};

TEST_P (SpectrogramColumnFifoSizes, SmallRequestsGiveOneSlotThatHoldsNothing)
{
    const auto& c = GetParam();
    SpectrogramColumnFifo fifo (c.slots, c.columnSize);
    EXPECT_EQ (fifo.getNumSlots(), c.expectedSlots);
    EXPECT_EQ (fifo.getColumnSize(), c.expectedColumnSize);

    const auto column = columnOf (1.0f, fifo.getColumnSize());
    // A push succeeds only with more than one slot: a single slot, whether asked for or raised
    // from 0, holds nothing.
    EXPECT_EQ (fifo.push (column.data(), fifo.getColumnSize()), c.expectedSlots > 1);
}

INSTANTIATE_TEST_SUITE_P (Table, SpectrogramColumnFifoSizes, testing::Values (
    DegenerateCase { "ZeroSlots", 0, 16, 1, 16 },
    DegenerateCase { "OneSlot", 1, 16, 1, 16 },
    DegenerateCase { "ZeroColumnSize", 4, 0, 4, 1 }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (SpectrogramColumnFifo, WrongSizesAndNullPointersAreRefused)
{
    SpectrogramColumnFifo fifo (8, 1024);
    const auto shortColumn = columnOf (1.0f, 1023);

    // Wrong lengths and null data are refused, and nothing is queued.
    EXPECT_FALSE (fifo.push (shortColumn.data(), 1023));
    EXPECT_FALSE (fifo.push (nullptr, 1024));
    EXPECT_EQ (fifo.getNumReady(), 0);

    const auto column = columnOf (0.25f);
    ASSERT_TRUE (fifo.push (column.data(), 1024));

    auto out = columnOf (9.0f, 1023);
    EXPECT_FALSE (fifo.pop (out.data(), 1023));
    EXPECT_FALSE (fifo.popLatest (out.data(), 1023));
    EXPECT_FALSE (fifo.pop (nullptr, 1024));
    // Refused pops leave the destination untouched (still 9) and the queued column in place.
    EXPECT_EQ (out[0], 9.0f);
    EXPECT_EQ (fifo.getNumReady(), 1);
}

TEST (SpectrogramColumnFifo, PopLatestKeepsOnlyTheNewestEvenAcrossTheWrap)
{
    SpectrogramColumnFifo fifo (8, 4);
    std::vector<float> out (4, -1.0f);

    EXPECT_FALSE (fifo.popLatest (out.data(), 4));
    // On an empty queue popLatest returns false and writes nothing.
    EXPECT_EQ (out[0], -1.0f);

    for (int i = 1; i <= 5; ++i)
        fifo.push (columnOf ((float) i, 4).data(), 4);

    ASSERT_TRUE (fifo.popLatest (out.data(), 4));
    // Columns 1 to 4 are discarded along with the one taken, so nothing stays ready.
    EXPECT_EQ (out, columnOf (5.0f, 4));
    EXPECT_EQ (fifo.getNumReady(), 0);

    // The ready columns now run past the end of the slots.
    for (int i = 6; i <= 11; ++i)
        fifo.push (columnOf ((float) i, 4).data(), 4);

    // Even when the ready columns wrap past the end of the slots, the newest (11) is the one
    // returned, and the queue is left empty.
    ASSERT_TRUE (fifo.popLatest (out.data(), 4));
    EXPECT_EQ (out, columnOf (11.0f, 4));
    EXPECT_FALSE (fifo.pop (out.data(), 4));
}

TEST (SpectrogramColumnFifo, PopIntoReplacesTheArrayAndResetEmpties)
{
    SpectrogramColumnFifo fifo (8, 4);
    fifo.push (columnOf (1.0f, 4).data(), 4);
    fifo.push (columnOf (2.0f, 4).data(), 4);

    juce::Array<float> array { 7.0f, 7.0f, 7.0f, 7.0f, 7.0f, 7.0f };
    ASSERT_TRUE (fifo.popInto (array));
    // The array shrinks from 6 values to the column size of 4 and receives the oldest column.
    EXPECT_EQ (array, (juce::Array<float> { 1.0f, 1.0f, 1.0f, 1.0f }));

    fifo.reset();
    std::vector<float> out (4);
    EXPECT_FALSE (fifo.pop (out.data(), 4));
    EXPECT_FALSE (fifo.popInto (array));
    // After the reset both pops fail, and the array keeps the size from its last fill.
    EXPECT_EQ (array.size(), 4);
}

// A worker-like producer and a view-like consumer: every column arrives whole and in
// order, pop never skips one and popLatest only skips older ones, and the last column
// pushed is the last one taken.
TEST (SpectrogramColumnFifoThreads, ColumnsArriveWholeAndInOrder)
{
    constexpr int numColumns = 3000;
    // Only 64 slots for 3000 columns, so the producer keeps running into a full queue.
    SpectrogramColumnFifo fifo (64, 1024);
    std::atomic<bool> stop { false };

    // Retries a full queue, so every column goes in exactly once.
    std::thread producer ([&]
    {
        auto column = columnOf (0.0f);

        // Ids start at 1, so the first column taken follows the initial last of 0.
        for (int id = 1; id <= numColumns && ! stop.load (std::memory_order_relaxed);)
        {
            std::fill (column.begin(), column.end(), (float) id);

            if (fifo.push (column.data(), 1024))
                ++id;
            else
                std::this_thread::yield();
        }
    });

    const quavrel::test::Deadline deadline;
    auto out = columnOf (0.0f);
    int popped = 0, torn = 0, skippedByPop = 0, backwards = 0;
    float last = 0.0f;

    for (int round = 0; last < (float) numColumns && ! deadline.hasPassed(); ++round)
    {
        // Every third round takes only the newest column; the others take the oldest.
        const auto latest = round % 3 == 0;

        if (! (latest ? fifo.popLatest (out.data(), 1024) : fifo.pop (out.data(), 1024)))
        {
            std::this_thread::yield();
            continue;
        }

        ++popped;
        torn += isUniform (out) ? 0 : 1;
        // Values must rise strictly, whichever pop took them.
        backwards += out[0] > last ? 0 : 1;
        // A plain pop must give exactly the next id; only popLatest may skip ahead.
        skippedByPop += ! latest && out[0] != last + 1.0f ? 1 : 0;
        last = out[0];
    }

    stop = true;
    producer.join();

    EXPECT_EQ (last, (float) numColumns);
    EXPECT_GT (popped, 0);
    EXPECT_EQ (torn, 0);
    EXPECT_EQ (backwards, 0);
    EXPECT_EQ (skippedByPop, 0);
    // The consumer stops at the last id pushed, so nothing may be left behind.
    EXPECT_EQ (fifo.getNumReady(), 0);
}
