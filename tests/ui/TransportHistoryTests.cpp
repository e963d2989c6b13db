/*
 * Checks that TransportHistory records a transport state only when it changes: on the first push,
 * on a tempo change beyond a small tolerance, on a new time signature, or on a jump back of more
 * than 0.5 in position, and never for non-finite input. A table of push sequences drives one
 * parameterised test, which compares the recorded positions, in ascending order, with the expected
 * ones. Two plain tests cover the fields an entry keeps and what a full history drops.
 */
#include "support/UiTestSupport.h"
#include "ui/TransportHistory.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using sivorn::TransportHistory;

namespace
{
    // One pushTransport call, where omitted fields default to 120 bpm in 4/4, so a case giving
    // only a position changes nothing else.
    struct Push
    {
        double ppq;
        double bpm = 120.0;
        int32_t numerator = 4;
        int32_t denominator = 4;
    };

    struct HistoryCase
    {
        const char* name;
        std::vector<Push> pushes;
        std::vector<double> expectedPositions; // ascending
    };

    // The tolerance cases bracket it, since 0.0005 bpm apart records nothing and 0.002 apart
    // records. In the visit-ahead case, 0.0, then 64.0 (a new tempo) and then the return to 0.0
    // are recorded, while 0.1 onward counts as forward play, so a jump back is not judged against
    // the largest position held, 64.0.
    const HistoryCase historyCases[] = {
        { "FirstPushAlwaysRecords", { { 3.0 } }, { 3.0 } },
        { "SteadyPlaybackAddsNothing", { { 0.0 }, { 0.5 }, { 1.0 }, { 8.0 }, { 16.0 } }, { 0.0 } },
        { "TempoWithinToleranceAddsNothing", { { 0.0, 120.0 }, { 1.0, 120.0005 } }, { 0.0 } },
        { "TempoBeyondToleranceAdds", { { 0.0, 120.0 }, { 1.0, 120.002 } }, { 0.0, 1.0 } },
        { "SignatureChangeAdds", { { 0.0 }, { 4.0, 120.0, 3, 4 }, { 5.0, 120.0, 3, 8 } }, { 0.0, 4.0, 5.0 } },
        { "JumpBackOfExactlyHalfAddsNothing", { { 10.0, 121.0 }, { 9.5, 121.0 } }, { 10.0 } },
        { "JumpBackBeyondHalfAddsAndSortsFirst", { { 0.0 }, { 10.0, 125.0 }, { 9.49, 125.0 } }, { 0.0, 9.49, 10.0 } },
        // After a tempo change far ahead, playing on from the start is one jump back, not one per tick.
        { "PlayingFromStartAfterAVisitAheadRecordsOnce",
          { { 0.0 }, { 64.0, 130.0 }, { 0.0, 130.0 }, { 0.1, 130.0 }, { 0.2, 130.0 }, { 1.0, 130.0 }, { 2.0, 130.0 } },
          { 0.0, 0.0, 64.0 } },
        { "NonFinitePositionOrTempoIsIgnored",
          { { 0.0 }, { std::numeric_limits<double>::quiet_NaN() }, { 1.0, std::numeric_limits<double>::infinity() } },
          { 0.0 } },
    };

    class TransportHistoryTable : public testing::TestWithParam<HistoryCase> {};

    std::vector<double> positionsOf (const TransportHistory& history)
    {
        std::vector<double> out;

        for (const auto& e : history.getEntries())
            out.push_back (e.ppqPosition);

        return out;
    }
}

TEST_P (TransportHistoryTable, RecordsOnlyChanges)
{
    const auto& c = GetParam();
    TransportHistory history;

    // Seconds are half the position, matching 120 bpm; the table never checks them.
    for (const auto& p : c.pushes)
        history.pushTransport (p.ppq, p.ppq * 0.5, p.bpm, p.numerator, p.denominator);

    EXPECT_EQ (positionsOf (history), c.expectedPositions);
}

INSTANTIATE_TEST_SUITE_P (Cases, TransportHistoryTable, testing::ValuesIn (historyCases),
                          quavrel::test::CaseName());

TEST (TransportHistory, KeepsEveryFieldOfAnEntry)
{
    TransportHistory history;
    history.pushTransport (12.5, 6.25, 97.0, 7, 8);

    const auto entries = history.getEntries();
    ASSERT_EQ (entries.size(), 1u);
    EXPECT_EQ (entries[0].ppqPosition, 12.5);
    EXPECT_EQ (entries[0].timeSeconds, 6.25);
    EXPECT_EQ (entries[0].bpm, 97.0);
    EXPECT_EQ (entries[0].timeSigNumerator, 7);
    EXPECT_EQ (entries[0].timeSigDenominator, 8);
}

TEST (TransportHistory, FullHistoryDropsTheSmallestPosition)
{
    TransportHistory history;

    // 1024 entries, each a tempo change at a rising position: 100 ... 1123.
    for (int i = 0; i < (int) TransportHistory::capacity; ++i)
        history.pushTransport (100.0 + i, 0.0, 60.0 + i, 4, 4);

    ASSERT_EQ (history.getEntries().size(), TransportHistory::capacity);

    // The 1025th at a larger position pushes out the smallest.
    history.pushTransport (5000.0, 0.0, 10.0, 4, 4);
    auto entries = history.getEntries();
    ASSERT_EQ (entries.size(), TransportHistory::capacity);
    // 100 was the smallest, so 101 now leads and 5000 sorts last.
    EXPECT_EQ (entries.front().ppqPosition, 101.0);
    EXPECT_EQ (entries.back().ppqPosition, 5000.0);

    // One below everything is itself the smallest, so it is the one dropped.
    history.pushTransport (1.0, 0.0, 11.0, 4, 4);
    entries = history.getEntries();
    ASSERT_EQ (entries.size(), TransportHistory::capacity);
    // 1.0 counts as a change twice over, as a jump back and a new tempo, so the front staying at
    // 101 shows that it was dropped, not refused.
    EXPECT_EQ (entries.front().ppqPosition, 101.0);
}
