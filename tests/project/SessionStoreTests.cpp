/*
 * Drives SessionStore through its append, read and reset calls and checks the segments it reports.
 * A table test appends audio runs and gaps to a fresh session, then compares each segment's kind,
 * bounds and bucket counts, and the covered end time. Further tests check that a merged segment
 * joins its bucket lists in order, that resetSession empties the store, that the self-check
 * rewrites its report, and that appends racing with reads never yield a half-updated segment.
 */
#include "project/SessionStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using sivorn::SegmentKind;
using sivorn::SessionBucket;
using sivorn::SessionStore;

namespace
{
    struct Append
    {
        SegmentKind kind;
        double start, end;
        // Bucket count for an audio append; gap rows leave it at zero and it is not used for them.
        int buckets = 0;
    };

    struct Expected
    {
        SegmentKind kind;
        double start, end;
        size_t values;
    };

    constexpr auto audio = SegmentKind::Audio;
    constexpr auto gap = SegmentKind::Gap;
}

struct StoreCase
{
    const char* name;
    std::vector<Append> appends;
    std::vector<Expected> segments;
    // Expected covered end: the largest end seen rather than the last, as the out-of-order row
    // shows with 5 after a later append ending at 2.
    double coveredEnd;
};

class SessionStoreTable : public testing::TestWithParam<StoreCase> {};

TEST_P (SessionStoreTable, SegmentsAfterAppends)
{
    SessionStore store;
    store.resetSession (0.0, "s");

    for (const auto& a : GetParam().appends)
    {
        // Every audio append uses identical buckets, so only the counts matter to the table.
        if (a.kind == audio)
            store.appendAudio (a.start, a.end, std::vector<SessionBucket> ((size_t) a.buckets, SessionBucket { -0.25f, 0.75f, 0.5f }));
        else
            store.appendGap (a.start, a.end);
    }

    const auto segments = store.getSegments();
    ASSERT_EQ (segments.size(), GetParam().segments.size());

    for (size_t i = 0; i < segments.size(); ++i)
    {
        const auto& e = GetParam().segments[i];
        EXPECT_EQ (segments[i].kind, e.kind) << i;
        EXPECT_DOUBLE_EQ (segments[i].startSec, e.start) << i;
        EXPECT_DOUBLE_EQ (segments[i].endSec, e.end) << i;
        EXPECT_EQ (segments[i].values.minValues.size(), e.values) << i;
        EXPECT_EQ (segments[i].values.maxValues.size(), e.values) << i;
    }

    EXPECT_EQ (store.getCoveredEndSec(), GetParam().coveredEnd);
}

// The rows bound the merge tolerance: a start 0.0000005 or 0.0000009 past the previous end still
// joins it, while a 0.1 hole starts a new segment. Zero-length, reversed and NaN-start appends
// leave no segment and no coverage.
INSTANTIATE_TEST_SUITE_P (Table, SessionStoreTable, testing::Values (
    StoreCase { "EmptyOrReversedIgnored", { { audio, 2, 2, 3 }, { gap, 3, 1 }, { audio, std::nan (""), 1, 1 } }, {}, 0.0 },
    StoreCase { "AudioWithinToleranceMerges", { { audio, 0, 1, 2 }, { audio, 1.0000005, 2, 3 } }, { { audio, 0, 2, 5 } }, 2.0 },
    StoreCase { "AudioAfterHoleDoesNotMerge", { { audio, 0, 1, 2 }, { audio, 1.1, 2, 3 } }, { { audio, 0, 1, 2 }, { audio, 1.1, 2, 3 } }, 2.0 },
    StoreCase { "GapBetweenAudio", { { audio, 0, 1, 1 }, { gap, 1, 2 }, { audio, 2, 3, 1 } },
                { { audio, 0, 1, 1 }, { gap, 1, 2, 0 }, { audio, 2, 3, 1 } }, 3.0 },
    StoreCase { "GapsMerge", { { gap, 0, 1 }, { gap, 1.0000009, 4 } }, { { gap, 0, 4, 0 } }, 4.0 },
    StoreCase { "OutOfOrderIsAppended", { { audio, 0, 5, 1 }, { audio, 1, 2, 1 } }, { { audio, 0, 5, 1 }, { audio, 1, 2, 1 } }, 5.0 }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (SessionStore, MergedSegmentKeepsBothBucketListsInOrder)
{
    SessionStore store;
    store.appendAudio (0, 1, { { -0.1f, 0.1f, 0.0f } });
    store.appendAudio (1, 2, { { -0.2f, 0.2f, 0.0f }, { -0.3f, 0.3f, 0.0f } });

    const auto segments = store.getSegments();
    ASSERT_EQ (segments.size(), 1u);
    EXPECT_EQ (segments[0].values.minValues, (std::vector<float> { -0.1f, -0.2f, -0.3f }));
    EXPECT_EQ (segments[0].values.maxValues, (std::vector<float> { 0.1f, 0.2f, 0.3f }));

    // Resetting to a later start still brings the covered end back to zero, not to the new start.
    store.resetSession (10.0, "next");
    EXPECT_TRUE (store.getSegments().empty());
    EXPECT_EQ (store.getCoveredEndSec(), 0.0);
}

TEST (SessionStore, SelfCheckPassesWithItsReport)
{
    // The report starts non-empty, so the exact match below proves the self-check replaces its
    // text rather than appending to it.
    juce::String report ("left over");
    EXPECT_TRUE (sivorn::runSessionStoreSelfCheck (report));
    EXPECT_EQ (report, "SessionStore self-check PASSED\n"
                       "  Segments: 4 (2 AUDIO, 2 GAP)\n"
                       "  CoveredEndSec: 6.000000\n"
                       "  Segments ordered: YES\n"
                       "  Coalescing: OK\n");
}

TEST (SessionStoreThreads, ConcurrentAppendsAndReadsStayConsistent)
{
    SessionStore store;
    std::atomic<bool> stop { false };
    std::atomic<int> badReads { 0 };

    // Each writer appends contiguous audio on its own time line; the reader checks that
    // every copy it gets is whole.
    std::vector<std::thread> writers;

    for (int w = 0; w < 3; ++w)
    {
        writers.emplace_back ([&store, w]
        {
            // Writer w appends 2000 one-second runs from 1000 * w, so the last writer ends at 2000
            // + 1999 + 1 = 4000, the covered end checked below.
            const auto base = 1000.0 * w;

            for (int i = 0; i < 2000; ++i)
                store.appendAudio (base + i, base + i + 1, { { -1.0f, 1.0f, 0.0f } });
        });
    }

    std::thread reader ([&]
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (3);

        while (! stop.load() && std::chrono::steady_clock::now() < deadline)
            for (const auto& s : store.getSegments())
                if (s.values.minValues.size() != s.values.maxValues.size() || s.endSec <= s.startSec)
                    ++badReads;
    });

    for (auto& t : writers)
        t.join();

    stop = true;
    reader.join();

    size_t buckets = 0;
    for (const auto& s : store.getSegments())
        buckets += s.values.minValues.size();

    EXPECT_EQ (badReads.load(), 0);
    // Three writers times 2000 single-bucket appends; merging may regroup buckets but must not
    // lose any.
    EXPECT_EQ (buckets, 6000u);
    EXPECT_EQ (store.getCoveredEndSec(), 4000.0);
}
