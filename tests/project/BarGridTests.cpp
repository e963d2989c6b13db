/*
 * Tests grid::Grid built from GridParams, given as bpm, beats per bar, sample rate, total samples
 * and bar offset. It covers the bar ranges the grid cuts the audio into and its conversions
 * between bars, seconds and samples. It also covers mapSections, which lays labelled sections of
 * given bar counts over the grid with optional colours. Tables include unusable parameters (zero,
 * negative, NaN, infinite), offsets, sample positions past 32 bits and the bar index limit.
 */
#include "project/BarGrid.h"

#include <gtest/gtest.h>

#include <limits>

using sivorn::BarRange;
using sivorn::GridParams;
using sivorn::grid::Grid;

namespace
{
    // Fields in GridParams order; the offset in bars defaults to 0.
    GridParams makeParams (double bpm, int beats, double rate, int64_t total, double offset = 0.0)
    {
        return { bpm, beats, rate, total, offset };
    }

    // nan and inf feed the tables of unusable parameters below.
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<double>::infinity();
}

struct RangesCase
{
    const char* name;
    GridParams params;
    std::vector<BarRange> expected;
};

class BarRanges : public testing::TestWithParam<RangesCase> {};

TEST_P (BarRanges, Table)
{
    EXPECT_EQ (Grid (GetParam().params).getBarRanges(), GetParam().expected);
}

// At 120 bpm and 4 beats a bar lasts 2 s, which is 96000 samples at 48000 Hz. So 200000 samples
// give two whole bars and a last bar of 8000. A whole-bar offset leaves the ranges as they are,
// and a half-bar offset puts the first boundary at 48000. At 130 bpm and 44100 Hz a bar is about
// 81415.38 samples, so the first bar ends at 81416 and the second starts at 81415. 1e-320 bpm
// overflows seconds per bar to infinity.
INSTANTIATE_TEST_SUITE_P (Table, BarRanges, testing::Values (
    RangesCase { "NoAudio", GridParams {}, {} },
    RangesCase { "LastBarCut", makeParams (120, 4, 48000, 200000), { { 0, 96000 }, { 96000, 192000 }, { 192000, 200000 } } },
    RangesCase { "OffsetSkipsFirstBar", makeParams (120, 4, 48000, 200000, 1.0), { { 0, 96000 }, { 96000, 192000 }, { 192000, 200000 } } },
    RangesCase { "HalfBarOffset", makeParams (120, 4, 48000, 100000, 0.5), { { 0, 48000 }, { 48000, 100000 } } },
    RangesCase { "NegativeOffsetStartsLate", makeParams (120, 4, 48000, 100000, -0.5), { { 48000, 100000 } } },
    RangesCase { "FractionalBoundariesOverlapBySample", makeParams (130, 4, 44100, 162831), { { 0, 81416 }, { 81415, 162831 } } },
    RangesCase { "HugeOffsetIsPastTheIndexLimit", makeParams (120, 4, 48000, 200000, 1e15), {} },
    RangesCase { "ZeroTempo", makeParams (0, 4, 48000, 200000), {} },
    RangesCase { "NegativeTempo", makeParams (-120, 4, 48000, 200000), {} },
    RangesCase { "NotANumberTempo", makeParams (nan, 4, 48000, 200000), {} },
    RangesCase { "InfiniteTempo", makeParams (inf, 4, 48000, 200000), {} },
    RangesCase { "TinyTempoOverflows", makeParams (1e-320, 4, 48000, 200000), {} },
    RangesCase { "ZeroBeats", makeParams (120, 0, 48000, 200000), {} },
    RangesCase { "NegativeBeats", makeParams (120, -4, 48000, 200000), {} },
    RangesCase { "ZeroRate", makeParams (120, 4, 0, 200000), {} },
    RangesCase { "NotANumberRate", makeParams (120, 4, nan, 200000), {} },
    RangesCase { "InfiniteRate", makeParams (120, 4, inf, 200000), {} },
    RangesCase { "NotANumberOffset", makeParams (120, 4, 48000, 200000, nan), {} }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (BarGrid, Conversions)
{
    // Default GridParams give 2 s and 96000 samples per bar but no audio. So barNumberAt falls
    // back to 1.0, while the same position in a grid with audio reads as bar 1.5, counted from 1.
    const Grid grid (GridParams {});
    EXPECT_EQ (grid.getSecondsPerBar(), 2.0);
    EXPECT_EQ (grid.getSamplesPerBar(), 96000.0);
    EXPECT_EQ (grid.barNumberAt (48000), 1.0); // no ranges without audio
    EXPECT_EQ (grid.barsToSeconds (1.5), 3.0);
    EXPECT_EQ (grid.samplesToBars (48000), 0.5);

    const Grid withAudio (makeParams (120, 4, 48000, 960000));
    EXPECT_EQ (withAudio.barNumberAt (48000), 1.5);

    // 3 samples per bar: 1.5 rounds away from zero.
    const Grid tiny (makeParams (60, 3, 1, 0));
    EXPECT_EQ (tiny.getSamplesPerBar(), 3.0);
    EXPECT_EQ (tiny.barsToSamples (0.5), 2);
    EXPECT_EQ (tiny.barsToSamples (-0.5), -2);
    EXPECT_EQ (tiny.barsToSamples (1e300), std::numeric_limits<int64_t>::max());
}

TEST (BarGrid, RangesBeyond32BitSamplePositions)
{
    // 2,880,000,005 samples is past 32 bits: 30000 whole bars plus a 5-sample bar make 30001
    // ranges.
    const int64_t total = 96000LL * 30000 + 5;
    const Grid grid (makeParams (120, 4, 48000, total));
    const auto& ranges = grid.getBarRanges();

    ASSERT_EQ (ranges.size(), 30001u);
    EXPECT_EQ (ranges[29999], BarRange (96000LL * 29999, 96000LL * 30000));
    EXPECT_EQ (ranges.back(), BarRange (96000LL * 30000, total));
}

TEST (BarGrid, SkippedBarsCountTowardsTheIndexLimit)
{
    // One sample per bar; the offset puts sample 0 just before the index limit, so only
    // the bars up to the limit make ranges however long the audio is.
    const Grid grid (makeParams (60, 1, 1, 20'000'000, (double) Grid::maxBarIndex - 10.0));
    const auto& ranges = grid.getBarRanges();

    // Bars 0 to 10 give eleven one-sample ranges and then stop, although 20 million samples
    // remain.
    ASSERT_EQ (ranges.size(), 11u);
    EXPECT_EQ (ranges.front(), BarRange (0, 1));
    EXPECT_EQ (ranges.back(), BarRange (10, 11));
}

//==============================================================================
struct SpanExpectation
{
    std::string label;
    int32_t startBar, endBar;
    int64_t startSample, endSample;
    bool truncated;
};

struct SectionsCase
{
    const char* name;
    GridParams params;
    // Each section is a label and a bar count, laid out back to back.
    std::vector<std::pair<std::string, int32_t>> sections;
    std::vector<SpanExpectation> expected;
};

class MapSections : public testing::TestWithParam<SectionsCase> {};

TEST_P (MapSections, Table)
{
    const auto& c = GetParam();
    // The empty third argument means no colours.
    const auto spans = Grid (c.params).mapSections (c.sections, c.params, {});

    ASSERT_EQ (spans.size(), c.expected.size());

    for (size_t i = 0; i < spans.size(); ++i)
    {
        SCOPED_TRACE (c.expected[i].label);
        EXPECT_EQ (spans[i].label, c.expected[i].label);
        EXPECT_EQ (spans[i].startBar, c.expected[i].startBar);
        EXPECT_EQ (spans[i].endBar, c.expected[i].endBar);
        EXPECT_EQ (spans[i].startSample, c.expected[i].startSample);
        EXPECT_EQ (spans[i].endSample, c.expected[i].endSample);
        EXPECT_EQ (spans[i].truncated, c.expected[i].truncated);
        // Each span keeps the bar count asked for, even when it is cut short.
        EXPECT_EQ (spans[i].bars, c.sections[i].second);
    }
}

INSTANTIATE_TEST_SUITE_P (Table, MapSections, testing::Values (
    SectionsCase { "CutAtTheEnd", makeParams (120, 4, 48000, 200000), { { "A", 1 }, { "B", 2 }, { "C", 4 } },
                   { { "A", 1, 1, 0, 96000, false }, { "B", 2, 3, 96000, 200000, true } } },
    SectionsCase { "OffsetMovesSectionsLater", makeParams (120, 4, 48000, 200000, 1.0), { { "A", 1 }, { "B", 2 }, { "C", 4 } },
                   { { "A", 1, 1, 96000, 192000, false }, { "B", 2, 3, 192000, 200000, true } } },
    SectionsCase { "NoAudioGivesOneTruncatedSpan", makeParams (120, 4, 48000, 0), { { "A", 1 }, { "B", 2 } },
                   { { "A", 1, 1, 0, 0, true } } },
    SectionsCase { "ZeroBarSection", makeParams (120, 4, 48000, 960000), { { "A", 2 }, { "Pickup", 0 }, { "B", 1 } },
                   { { "A", 1, 2, 0, 192000, false }, { "Pickup", 3, 2, 192000, 192000, false }, { "B", 3, 3, 192000, 288000, false } } },
    SectionsCase { "NegativeOffsetClampsStart", makeParams (120, 4, 48000, 960000, -0.5), { { "A", 1 } },
                   { { "A", 1, 1, 0, 48000, false } } },
    // The offset is past the bar index limit, so the grid builds no ranges and stays cheap.
    SectionsCase { "BarsBeyond32Bits", makeParams (120, 4, 48000, std::numeric_limits<int64_t>::max(), 1e8),
                   { { "A", 2147483647 }, { "B", 2147483647 } },
                   { { "A", 1, 2147483647, 96000LL * 100000000, 96000LL * (2147483647LL + 100000000), false },
                     { "B", 2147483647, 2147483647, 96000LL * (2147483647LL + 100000000),
                       96000LL * (2 * 2147483647LL + 100000000), false } } },
    SectionsCase { "UnusableGrid", makeParams (0, 4, 48000, 960000), { { "A", 1 } }, {} }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// Colours go to spans by position: A gets the first, B gets the given nullopt, and C, past the end
// of the list, gets none.
TEST (BarGrid, ShortColourListLeavesLaterSpansWithout)
{
    const auto params = makeParams (120, 4, 48000, 960000);
    const auto spans = Grid (params).mapSections ({ { "A", 1 }, { "B", 1 }, { "C", 1 } }, params,
                                                  { std::string ("#112233"), std::nullopt });

    ASSERT_EQ (spans.size(), 3u);
    EXPECT_EQ (spans[0].colour, std::optional<std::string> ("#112233"));
    EXPECT_FALSE (spans[1].colour.has_value());
    EXPECT_FALSE (spans[2].colour.has_value());
}
