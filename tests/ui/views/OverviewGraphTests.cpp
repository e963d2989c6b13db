/*
 * Checks the overview graph's pure helpers and its component together: values are clamped to a y
 * inside a plot, sample indexes are spread across its width, a fixed-size history keeps the newest
 * readouts oldest first, and a series path breaks at non-finite values. The legend tests first
 * draw the component once with data so that its item bounds exist, then send mouseUp at those
 * bounds to toggle series. The footer tests build time histories either as the editor's 60 Hz loop
 * would or from explicit block runs. They check both the covered seconds and the text derived from
 * them, as well as where paint places that text.
 */
#include "support/UiTestSupport.h"
#include "ui/views/OverviewGraphComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using sivorn::MeterReadouts;
using sivorn::MeterSnapshot;
using sivorn::OverviewGraphComponent;

namespace
{
    // Builds a snapshot whose only set readout is the momentary loudness, which is all the history
    // and path tests read.
    MeterSnapshot withMomentary (float value)
    {
        MeterSnapshot s;
        s.readouts.momentaryLufs = value;
        return s;
    }

    // Counts one subpath per unbroken run of points, by counting the iterator's startNewSubPath
    // elements.
    int countSubPaths (const juce::Path& path)
    {
        int n = 0;

        for (juce::Path::Iterator it (path); it.next();)
            if (it.elementType == juce::Path::Iterator::startNewSubPath)
                ++n;

        return n;
    }

    struct MapCase
    {
        const char* name;
        float value;
        float low, high;
        float expectedY; // plot 100 high, bottom at 150
    };

    // With a plot 100 high whose bottom is at 150, y is 150 minus 100 times the value's fraction
    // of the range: -30 in -60 to 0 is half, giving 100. Values outside the range, minus infinity
    // included, land on the edge they passed.
    const MapCase mapCases[] = {
        { "RangeStartOnBottom", -60.0f, -60.0f, 0.0f, 150.0f },
        { "RangeEndOnTop", 0.0f, -60.0f, 0.0f, 50.0f },
        { "Middle", -30.0f, -60.0f, 0.0f, 100.0f },
        { "PeakAboveRangePinnedToTop", 5.0f, -12.0f, 3.0f, 50.0f },
        { "LoudnessBelowRangePinnedToBottom", -70.0f, -60.0f, 0.0f, 150.0f },
        { "MinusInfinityPinnedToBottom", -std::numeric_limits<float>::infinity(), -60.0f, 0.0f, 150.0f },
    };

    class ValueToYTable : public testing::TestWithParam<MapCase> {};
}

TEST_P (ValueToYTable, ClampsIntoThePlot)
{
    const auto& c = GetParam();
    EXPECT_FLOAT_EQ (sivorn::mapValueToY (c.value, { c.low, c.high }, 100.0f, 150.0f), c.expectedY);
}

INSTANTIATE_TEST_SUITE_P (Values, ValueToYTable, testing::ValuesIn (mapCases),
                          quavrel::test::CaseName());

TEST (OverviewGraph, NaNMapsToNaN)
{
    // NaN passes through unclamped instead of landing on an edge.
    EXPECT_TRUE (std::isnan (sivorn::mapValueToY (std::numeric_limits<float>::quiet_NaN(), { -60.0f, 0.0f }, 100.0f, 150.0f)));
}

TEST (OverviewGraph, KeepsTheNewest900)
{
    OverviewGraphComponent graph;

    // Pushing 0 to 900 is one more than the capacity, so the 0 is dropped and 1 becomes the
    // oldest.
    for (int i = 0; i < 901; ++i)
        graph.push (withMomentary ((float) i));

    ASSERT_EQ (graph.getNumSamples(), 900);
    EXPECT_EQ (graph.getHistory().front().momentaryLufs, 1.0f);
    EXPECT_EQ (graph.getHistory().back().momentaryLufs, 900.0f);

    // clear empties the history completely.
    graph.clear();
    EXPECT_EQ (graph.getNumSamples(), 0);
}

TEST (OverviewGraph, HistoryIteratesOldestFirstAfterWrapping)
{
    sivorn::ReadoutHistory history (3);
    std::vector<float> seen;

    // Seven pushes into three slots wrap the ring twice over, yet iteration still runs from the
    // oldest kept, 4, to the newest, 6.
    for (int i = 0; i < 7; ++i)
        history.push_back (withMomentary ((float) i).readouts);

    for (const auto& readouts : history)
        seen.push_back (readouts.momentaryLufs);

    EXPECT_EQ (seen, (std::vector<float> { 4.0f, 5.0f, 6.0f }));
}

TEST (OverviewGraph, PointsSpreadOverThePlotOldestLeft)
{
    const juce::Rectangle<float> plot (12.0f, 46.0f, 1000.0f, 78.0f);

    // With 10 samples over a plot from x 12 that is 1000 wide, index 0 sits on the left edge and
    // index 9 on the right edge at 1012, so the step is 1000 / 9; a lone sample sits on the left
    // edge.
    EXPECT_FLOAT_EQ (sivorn::mapSampleToX (0, 10, plot), 12.0f);
    EXPECT_FLOAT_EQ (sivorn::mapSampleToX (9, 10, plot), 1012.0f);
    EXPECT_FLOAT_EQ (sivorn::mapSampleToX (0, 1, plot), 12.0f);
}

TEST (OverviewGraph, NonFiniteValueSplitsTheLineAndTheFillStartsAtTheLastRun)
{
    const auto& momentary = sivorn::getOverviewSeries()[0];
    const juce::Rectangle<float> plot (0.0f, 0.0f, 40.0f, 60.0f);
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    sivorn::ReadoutHistory history (8);
    // Five samples over a plot 40 wide step by 10, at x 0, 10, 20, 30 and 40. The NaN at index 2
    // leaves the runs 0 to 10 and 30 to 40, hence two subpaths, and firstX and lastX bound the
    // last run, where the fill is drawn.
    for (auto v : { -10.0f, -20.0f, nan, -30.0f, -40.0f })
    {
        MeterReadouts r;
        r.momentaryLufs = v;
        history.push_back (r);
    }

    const auto line = sivorn::makeSeriesPath (history, momentary, plot);
    EXPECT_EQ (countSubPaths (line.path), 2);
    EXPECT_FLOAT_EQ (line.firstX, 30.0f);
    EXPECT_FLOAT_EQ (line.lastX, 40.0f);

    // One sample makes no line at all.
    history.clear();
    history.push_back (MeterReadouts {});
    const auto single = sivorn::makeSeriesPath (history, momentary, plot);
    EXPECT_TRUE (single.path.isEmpty());
}

TEST (OverviewGraph, SeriesTableAndDefaultVisibility)
{
    const auto& series = sivorn::getOverviewSeries();
    const char* legend[] = { "LUFS-M", "LUFS-S", "Peak", "Dynamic", "Crest" };
    const bool visible[] = { false, true, true, true, false };
    OverviewGraphComponent graph;

    // Only true peak and short-term loudness are set; the crest series gives -1 minus -14, which
    // is 13.
    MeterReadouts r;
    r.truePeakDb = -1.0f;
    r.shortTermLufs = -14.0f;

    // Labels and default visibility are checked by index, so the series order is fixed, with
    // momentary and crest starting hidden.
    for (int i = 0; i < sivorn::numOverviewSeries; ++i)
    {
        EXPECT_EQ (series[(size_t) i].legendLabel, juce::String (legend[i]));
        EXPECT_EQ (graph.isSeriesVisible (i), visible[i]) << legend[i];
    }

    EXPECT_FLOAT_EQ (series[4].getValue (r), 13.0f);
    // The peak series' range is the same -12 to 3 used by the clamping case above.
    EXPECT_EQ (series[2].range, juce::Range<float> (-12.0f, 3.0f));
}

//==============================================================================
class OverviewLegend : public testing::Test
{
protected:
    // Both a push and a render are needed before the legend has bounds, since drawing without data
    // leaves them empty, as the last legend test shows.
    void SetUp() override
    {
        graph.setSize (1380, 140);
        graph.push (withMomentary (-20.0f));
        quavrel::test::render (graph);
    }

    // Sends mouseUp straight to the component, so a click is judged by where it is released.
    void clickAt (juce::Point<int> p)
    {
        graph.mouseUp (quavrel::test::mouseEventAt (graph, p.toFloat()));
    }

    OverviewGraphComponent graph;
};

TEST_F (OverviewLegend, ClickOnAnItemTogglesOnlyThatSeries)
{
    // The legend strip is 1356 wide at the top of the plot: five items of 271.
    EXPECT_EQ (graph.getLegendBounds (0), juce::Rectangle<int> (12, 16, 271, 24));
    // Item 2 starts two items in: 12 plus 2 times 271 is 554.
    EXPECT_EQ (graph.getLegendBounds (2), juce::Rectangle<int> (554, 16, 271, 24));

    const auto peak = graph.getLegendBounds (2).getCentre();
    clickAt (peak);
    EXPECT_FALSE (graph.isSeriesVisible (2));
    EXPECT_TRUE (graph.isSeriesVisible (1));
    EXPECT_TRUE (graph.isSeriesVisible (3));

    // A second click on the same item turns that series back on.
    clickAt (peak);
    EXPECT_TRUE (graph.isSeriesVisible (2));
}

TEST_F (OverviewLegend, ClickOutsideTheLegendChangesNothing)
{
    // One point lies inside the plot, one in the top-left margin, and one at legend height beyond
    // the strip's end at 1368.
    for (auto p : { juce::Point<int> (700, 100), juce::Point<int> (5, 5), juce::Point<int> (1370, 28) })
        clickAt (p);

    const bool visible[] = { false, true, true, true, false };

    for (int i = 0; i < sivorn::numOverviewSeries; ++i)
        EXPECT_EQ (graph.isSeriesVisible (i), visible[i]);
}

TEST_F (OverviewLegend, AwaitingDataKeepsTheLastLegendAreasAndFlags)
{
    const auto peak = graph.getLegendBounds (2);
    clickAt (peak.getCentre());

    // clear puts the graph back to awaiting data. The render that follows draws no legend, yet the
    // stored bounds and the hidden flag stay, so a click at the old place still toggles.
    graph.clear();
    const auto image = quavrel::test::render (graph);

    EXPECT_EQ (graph.getLegendBounds (2), peak);
    EXPECT_FALSE (graph.isSeriesVisible (2));

    // Only the panel and its text: the legend's place shows the panel colour.
    EXPECT_EQ (image.getPixelAt (peak.getX() + 30, peak.getCentreY()).getARGB(), 0xff0c1015u);

    clickAt (peak.getCentre());
    EXPECT_TRUE (graph.isSeriesVisible (2));
}

TEST (OverviewGraph, LegendIsEmptyBeforeTheFirstDrawing)
{
    OverviewGraphComponent graph;
    graph.setSize (1380, 140);
    quavrel::test::render (graph);

    // Without any pushed data the render draws no legend, so the bounds of every item stay empty.
    for (int i = 0; i < sivorn::numOverviewSeries; ++i)
        EXPECT_TRUE (graph.getLegendBounds (i).isEmpty());
}

//==============================================================================
// The footer states the span the held entries cover, whatever the block size.
namespace
{
    using sivorn::OverviewTimeHistory;

    // The size of the graph's history, the same 900 the component keeps, so older entries fall off
    // here as they do there.
    constexpr int graphCapacity = 900;

    // What the editor's loop hands the graph: each 60 Hz tick the blocks that arrived since
    // the last one, then one entry built from the new transport, which has no length and the
    // processor's transport count (the last block's end) as its position.
    OverviewTimeHistory fedByTheEditorLoop (double rate, int blockLength, double seconds)
    {
        OverviewTimeHistory times (graphCapacity);
        uint64_t position = 0;

        for (int tick = 1; tick <= (int) (seconds * 60.0); ++tick)
        {
            // A block goes in only once it has fully arrived by this tick's time, rate times tick
            // / 60. At 48 kHz and 512 frames, tick 1 allows 800 frames, so one block at 0 goes in
            // and the transport entry then sits at 512.
            while ((double) (position + (uint64_t) blockLength) <= rate * tick / 60.0)
            {
                times.push_back ({ rate, position, blockLength });
                position += (uint64_t) blockLength;
            }

            times.push_back ({ rate, position, 0 });
        }

        return times;
    }

    enum class TransportEntry { none, atBlockEnd, atZero };

    // Consecutive blocks of one length from a start, each followed by a transport entry or not.
    struct Run
    {
        double rate;
        uint64_t start;
        int64_t length;
        int count = 1;
        TransportEntry transport = TransportEntry::none;
    };

    // Expands each run into count blocks laid end to end from its start, adding after each block
    // the transport entry the run asks for.
    OverviewTimeHistory fromRuns (const std::vector<Run>& runs)
    {
        OverviewTimeHistory times (graphCapacity);

        for (const auto& run : runs)
        {
            for (int i = 0; i < run.count; ++i)
            {
                const auto start = run.start + (uint64_t) ((int64_t) i * run.length);
                times.push_back ({ run.rate, start, run.length });

                if (run.transport == TransportEntry::atBlockEnd)
                    times.push_back ({ run.rate, start + (uint64_t) run.length, 0 });
                else if (run.transport == TransportEntry::atZero)
                    times.push_back ({ run.rate, 0, 0 });
            }
        }

        return times;
    }

    struct SpanCase
    {
        const char* name;
        int editorLoopBlockLength; // 48 kHz through the editor's loop, or 0 for the runs
        std::vector<Run> runs;
        double expectedSeconds;
        double tolerance;
        const char* expectedText;
    };

    const auto notANumber = std::numeric_limits<double>::quiet_NaN();
    const auto infinite = std::numeric_limits<double>::infinity();
    // The largest position, so a block starting 10 before it and 100 long ends beyond what a
    // uint64_t can hold.
    const auto lastPosition = std::numeric_limits<uint64_t>::max();

    // Expected spans follow from positions and rates. 900 blocks of 512 at 48 kHz are 9.6 s, shown
    // as 10. Blocks at 0 and 144000, each 48000 long, span 0 to 192000, which is 4 s. After a
    // restart the segments add: 3 s from 30 blocks of 4800 plus 2 s from 20. In the unusable case
    // only the first block's 0.5 s and the last one's 1 s count, giving 1.5 s, shown as 2.
    const SpanCase spanCases[] = {
        // 93.75 blocks and 60 transport entries a second: 900 entries are 5.85 s.
        { "EditorLoopAt48kIn512FrameBlocks", 512, {}, 5.85, 0.02, "Last 6 seconds" },
        // 750 blocks and 60 transport entries a second: 1.11 s.
        { "EditorLoopAt48kIn64FrameBlocks", 64, {}, 1.11, 0.02, "Last 1 second" },
        { "NineHundredBlocksWithoutTransportEntries", 0, { { 48000.0, 0, 512, 900 } }, 9.6, 1.0e-9, "Last 10 seconds" },
        // Each block's transport entry repeats its end, or stands at 0 with the transport
        // stopped: neither is counted again.
        { "TransportEntriesRepeatingTheBlocksEnd", 0, { { 48000.0, 0, 240, 400, TransportEntry::atBlockEnd } },
          2.0, 1.0e-9, "Last 2 seconds" },
        { "TransportEntriesAtZeroWhileStopped", 0, { { 48000.0, 96000, 240, 400, TransportEntry::atZero } },
          2.0, 1.0e-9, "Last 2 seconds" },
        // Blocks the editor passed over lie within what the graph spans.
        { "BlocksSkippedByTheEditorCount", 0, { { 48000.0, 0, 48000 }, { 48000.0, 144000, 48000 } },
          4.0, 1.0e-9, "Last 4 seconds" },
        // A new preparation counts from 0 again: the runs add up.
        { "NewPreparationCountsFromZeroAgain", 0, { { 48000.0, 240000, 4800, 30 }, { 48000.0, 0, 4800, 20 } },
          5.0, 1.0e-9, "Last 5 seconds" },
        { "SampleRateChangeWithANewPreparation", 0,
          { { 44100.0, 0, 4410, 20, TransportEntry::atZero }, { 96000.0, 0, 9600, 30, TransportEntry::atZero } },
          5.0, 1.0e-9, "Last 5 seconds" },
        { "SampleRateChangeWithPositionsGoingOn", 0, { { 48000.0, 0, 48000 }, { 96000.0, 48000, 288000 } },
          4.0, 1.0e-9, "Last 4 seconds" },
        { "UnusableRatesAndLengthsCountNothing", 0,
          { { 48000.0, 0, 24000 }, { notANumber, 24000, 24000 }, { infinite, 24000, 24000 }, { 0.0, 24000, 24000 },
            { -48000.0, 24000, 24000 }, { 1.0e-300, 24000, 24000 }, { 48000.0, 24000, -5 },
            { 48000.0, lastPosition - 10, 100 }, { 48000.0, 24000, 48000 } },
          1.5, 1.0e-9, "Last 2 seconds" },
        { "OneBlock", 0, { { 48000.0, 0, 512 } }, 512.0 / 48000.0, 1.0e-12, "Last 1 second" },
        { "OnlyATransportEntry", 0, { { 48000.0, 4096, 0 } }, 0.0, 0.0, "Last 1 second" },
        { "None", 0, {}, 0.0, 0.0, "Last 1 second" },
    };

    class OverviewSpanTable : public testing::TestWithParam<SpanCase> {};
}

TEST_P (OverviewSpanTable, CoversWhatTheEntriesHold)
{
    const auto& c = GetParam();
    // Histories from the editor loop are fed for 20 s, long enough to fill all 900 entries, so the
    // span measures a full history.
    const auto seconds = sivorn::getCoveredSeconds (c.editorLoopBlockLength > 0
                                                        ? fedByTheEditorLoop (48000.0, c.editorLoopBlockLength, 20.0)
                                                        : fromRuns (c.runs));

    // The span must come out finite and non-negative for every case, NaN rates and positions near
    // the top of the range included.
    ASSERT_TRUE (std::isfinite (seconds));
    EXPECT_GE (seconds, 0.0);
    EXPECT_NEAR (seconds, c.expectedSeconds, c.tolerance);
    EXPECT_EQ (sivorn::getOverviewFooterText (seconds), juce::String (c.expectedText));
}

INSTANTIATE_TEST_SUITE_P (Spans, OverviewSpanTable, testing::ValuesIn (spanCases), quavrel::test::CaseName());

TEST (OverviewGraph, FooterTextIsTheNearestWholeSecondAndNeverUnderOne)
{
    // Text rounds to the nearest whole second with halves going up, shows 1 for zero, negative and
    // NaN spans, reads 1000000000 for 1e30, and uses the singular only for 1.
    const std::pair<double, const char*> cases[] = {
        { 0.0, "Last 1 second" },      { 0.4, "Last 1 second" },
        { 1.49, "Last 1 second" },     { 1.5, "Last 2 seconds" },
        { 5.85, "Last 6 seconds" },    { 45.0, "Last 45 seconds" },
        { -3.0, "Last 1 second" },     { std::numeric_limits<double>::quiet_NaN(), "Last 1 second" },
        { 1.0e30, "Last 1000000000 seconds" },
    };

    for (const auto& [seconds, text] : cases)
        EXPECT_EQ (sivorn::getOverviewFooterText (seconds), juce::String (text)) << seconds;
}

// The graph's own entries: the snapshots' transport positions loop and stand still, but the
// processor's sample count goes on, and that is what is spanned.
TEST (OverviewGraph, FooterFollowsTheSnapshotsItHolds)
{
    OverviewGraphComponent graph;
    // An empty graph has no footer text at all, rather than a one-second text.
    EXPECT_EQ (graph.getFooterText(), juce::String());

    MeterSnapshot s;
    s.sampleRate = 48000.0;
    s.numSamples = 480;

    for (int i = 0; i < 800; ++i)
    {
        // Each snapshot is 480 samples at 48 kHz, which is 10 ms, with the processor's sample
        // count rising steadily while the transport position loops and then stops; 800 of them
        // span 8 s.
        s.samplePosition = (uint64_t) i * 480;
        s.positionSeconds = i < 400 ? std::fmod (i * 0.01, 0.5) : 3.0;   // a loop, then stopped
        s.isPlaying = i < 400;
        graph.push (s);

        if (i == 0)
        {
            // A single 10 ms snapshot already reads as the minimum of one second.
            EXPECT_EQ (graph.getFooterText(), juce::String ("Last 1 second"));
        }
    }

    EXPECT_EQ (graph.getFooterText(), juce::String ("Last 8 seconds"));

    // Full, the oldest go: 900 entries of 10 ms.
    for (int i = 800; i < 1000; ++i)
    {
        // Only the sample count moves now, while the stopped transport fields stay as the last
        // snapshot left them.
        s.samplePosition = (uint64_t) i * 480;
        graph.push (s);
    }

    EXPECT_EQ (graph.getFooterText(), juce::String ("Last 9 seconds"));

    // clear drops the held snapshots and, with them, the footer text.
    graph.clear();
    EXPECT_EQ (graph.getFooterText(), juce::String());
}

// What paint draws in the footer is that text: right-aligned, it starts where its width says.
TEST (OverviewGraph, FooterDrawsTheSpanItStates)
{
    OverviewGraphComponent graph;
    graph.setSize (1380, 140);

    MeterSnapshot s;
    s.sampleRate = 48000.0;
    s.numSamples = 4800;

    // Sixty snapshots of 4800 samples at 48 kHz are 0.1 s each, 6 s in all.
    for (int i = 0; i < 60; ++i)
    {
        s.samplePosition = (uint64_t) i * 4800;
        graph.push (s);
    }

    ASSERT_EQ (graph.getFooterText(), juce::String ("Last 6 seconds"));
    // Rendering once with data sets the legend bounds that the clicks below aim at.
    quavrel::test::render (graph);

    // Hide the drawn series, so the footer strip holds the panel, the grid and the text.
    for (int i = 0; i < sivorn::numOverviewSeries; ++i)
        if (graph.isSeriesVisible (i))
            graph.mouseUp (quavrel::test::mouseEventAt (graph, graph.getLegendBounds (i).getCentre().toFloat()));

    const auto image = quavrel::test::render (graph);
    // The strip is the bottom 18 pixels of a plot ending at y 124 and spans x 12 to 1368; the
    // background is sampled near its top left, away from the right-aligned text.
    const juce::Rectangle<int> strip (12, 124 - 18, 1356, 18);
    const auto background = image.getPixelAt (strip.getX() + 100, strip.getY() + 1);
    int leftmostLit = -1;

    // Columns are scanned left to right, and the loop stops at the first one holding any pixel
    // other than the background.
    for (int x = strip.getX() + 2; x < strip.getRight() && leftmostLit < 0; ++x)
    {
        // Grid lines fall every 226 pixels from x 12, a sixth of the 1356 width, and each is
        // skipped together with the pixel after it.
        if ((x - 12) % 226 <= 1)
            continue; // a grid line

        for (int y = strip.getY(); y < strip.getBottom(); ++y)
            if (image.getPixelAt (x, y) != background)
                leftmostLit = x;
    }

    const auto width = juce::Font (12.0f).getStringWidthFloat ("Last 6 seconds");
    // Right-aligned text starts its own width left of the strip's right edge, and the check allows
    // 3 pixels either way.
    EXPECT_NEAR ((float) leftmostLit, (float) strip.getRight() - width, 3.0f);
}
