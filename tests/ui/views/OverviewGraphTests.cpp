#include "support/UiTestSupport.h"
#include "ui/views/OverviewGraphComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using sivorn::MeterReadouts;
using sivorn::MeterSnapshot;
using sivorn::OverviewGraphComponent;

namespace
{
    MeterSnapshot withMomentary (float value)
    {
        MeterSnapshot s;
        s.readouts.momentaryLufs = value;
        return s;
    }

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
    EXPECT_TRUE (std::isnan (sivorn::mapValueToY (std::numeric_limits<float>::quiet_NaN(), { -60.0f, 0.0f }, 100.0f, 150.0f)));
}

TEST (OverviewGraph, KeepsTheNewest900)
{
    OverviewGraphComponent graph;

    for (int i = 0; i < 901; ++i)
        graph.push (withMomentary ((float) i));

    ASSERT_EQ (graph.getNumSamples(), 900);
    EXPECT_EQ (graph.getHistory().front().momentaryLufs, 1.0f);
    EXPECT_EQ (graph.getHistory().back().momentaryLufs, 900.0f);

    graph.clear();
    EXPECT_EQ (graph.getNumSamples(), 0);
}

TEST (OverviewGraph, HistoryIteratesOldestFirstAfterWrapping)
{
    sivorn::ReadoutHistory history (3);
    std::vector<float> seen;

    for (int i = 0; i < 7; ++i)
        history.push_back (withMomentary ((float) i).readouts);

    for (const auto& readouts : history)
        seen.push_back (readouts.momentaryLufs);

    EXPECT_EQ (seen, (std::vector<float> { 4.0f, 5.0f, 6.0f }));
}

TEST (OverviewGraph, PointsSpreadOverThePlotOldestLeft)
{
    const juce::Rectangle<float> plot (12.0f, 46.0f, 1000.0f, 78.0f);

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

    MeterReadouts r;
    r.truePeakDb = -1.0f;
    r.shortTermLufs = -14.0f;

    for (int i = 0; i < sivorn::numOverviewSeries; ++i)
    {
        EXPECT_EQ (series[(size_t) i].legendLabel, juce::String (legend[i]));
        EXPECT_EQ (graph.isSeriesVisible (i), visible[i]) << legend[i];
    }

    EXPECT_FLOAT_EQ (series[4].getValue (r), 13.0f);
    EXPECT_EQ (series[2].range, juce::Range<float> (-12.0f, 3.0f));
}

//==============================================================================
class OverviewLegend : public testing::Test
{
protected:
    void SetUp() override
    {
        graph.setSize (1380, 140);
        graph.push (withMomentary (-20.0f));
        quavrel::test::render (graph);
    }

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
    EXPECT_EQ (graph.getLegendBounds (2), juce::Rectangle<int> (554, 16, 271, 24));

    const auto peak = graph.getLegendBounds (2).getCentre();
    clickAt (peak);
    EXPECT_FALSE (graph.isSeriesVisible (2));
    EXPECT_TRUE (graph.isSeriesVisible (1));
    EXPECT_TRUE (graph.isSeriesVisible (3));

    clickAt (peak);
    EXPECT_TRUE (graph.isSeriesVisible (2));
}

TEST_F (OverviewLegend, ClickOutsideTheLegendChangesNothing)
{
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

    for (int i = 0; i < sivorn::numOverviewSeries; ++i)
        EXPECT_TRUE (graph.getLegendBounds (i).isEmpty());
}
