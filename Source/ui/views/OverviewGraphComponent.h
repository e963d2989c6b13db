#pragma once

#include "RecentHistory.h"

#include "ui/PaintHelpers.h"
#include "ui/ScanlineOrderedPath.h"

#include "engine/processor/MeterSnapshot.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace sivorn
{

/** One plotted reading: its labels, colour, value range and how to read it from the readouts. */
struct OverviewSeries
{
    juce::String label;
    juce::String legendLabel;
    juce::Colour colour;
    juce::Range<float> range;
    float (*getValue) (const MeterReadouts&) = nullptr;
};

constexpr int numOverviewSeries = 5;

/** The series in drawing order: LUFS M, LUFS S, True Peak, Dynamic Range, Crest. */
const std::array<OverviewSeries, numOverviewSeries>& getOverviewSeries();

/** bottom - clamp ((value - range start) / range length, 0, 1) * height. A NaN value stays NaN. */
float mapValueToY (float value, juce::Range<float> range, float height, float bottom) noexcept;

/** x of sample i of n across the plot: oldest at the left edge, newest at the right. */
float mapSampleToX (int index, int numSamples, juce::Rectangle<float> plot) noexcept;

/** A series' line through the history; a value that is not finite breaks it into separate runs. */
struct SeriesPath
{
    juce::Path path;
    float firstX = 0.0f; // where the last unbroken run began
    float lastX = 0.0f;
};

SeriesPath makeSeriesPath (const ReadoutHistory& history, const OverviewSeries& series,
                           juce::Rectangle<float> plot);

/**
    Where one entry's readings sit in the audio, as its snapshot tells: the processor's sample
    count at the block's start, the block's length and rate. An entry the editor builds from
    the transport has no length: it repeats the last block's readings and covers no time.
*/
struct OverviewEntryTime
{
    double sampleRate = 0.0;
    uint64_t samplePosition = 0;
    int64_t numSamples = 0;
};

using OverviewTimeHistory = RecentHistory<OverviewEntryTime>;

OverviewEntryTime getOverviewEntryTime (const MeterSnapshot& snapshot) noexcept;

/**
    Seconds of audio the entries cover, from the oldest block's start to the newest block's end.
    Within a run of one rate whose sample positions go forward, blocks the editor skipped count
    too; where the positions go back (a new preparation) or the rate changes, a new run starts
    and the runs' lengths add up. Entries without a length or a usable rate count nothing.
    Always finite and never negative.
*/
double getCoveredSeconds (const OverviewTimeHistory& times) noexcept;

/** "Last 6 seconds": the nearest whole second, never less than "Last 1 second". */
juce::String getOverviewFooterText (double coveredSeconds);

/** The five legend hit areas for a legend strip, left to right in series order. */
std::array<juce::Rectangle<int>, numOverviewSeries> layoutOverviewLegend (juce::Rectangle<float> legendArea);

/** The strip of history lines along the bottom of the editor, with a legend that toggles each series. */
class OverviewGraphComponent : public juce::Component
{
public:
    OverviewGraphComponent();

    void push (const MeterSnapshot& snapshot);
    void clear();

    int getNumSamples() const noexcept { return (int) history.size(); }
    const ReadoutHistory& getHistory() const noexcept { return history; }

    /** The footer's text; empty while nothing is held, as no footer is drawn then. */
    juce::String getFooterText() const;

    bool isSeriesVisible (int index) const noexcept;
    juce::Rectangle<int> getLegendBounds (int index) const noexcept;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::Rectangle<float> getLegendArea() const noexcept;
    juce::Rectangle<float> getPlotArea() const noexcept;
    juce::Rectangle<int> getPlotRepaintArea() const noexcept;
    void updateCursor (juce::Point<int> position);
    static void drawPanel (juce::Graphics& g, juce::Rectangle<float> bounds);
    static void drawGrid (juce::Graphics& g, juce::Rectangle<float> plot);
    void drawLegend (juce::Graphics& g) const; // at the items paint laid out
    void drawMetric (juce::Graphics& g, const OverviewSeries& series, juce::Rectangle<float> plot);

    ReadoutHistory history { 900 };
    OverviewTimeHistory times { 900 };
    std::array<bool, numOverviewSeries> seriesVisible { false, true, true, true, false };
    std::array<juce::Rectangle<int>, numOverviewSeries> legendBounds;
    CachedLayer background;                          // panel, outline and legend
    ScanlineOrderedPath orderedFill, orderedStroke;  // storage kept from paint to paint

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverviewGraphComponent)
};

} // namespace sivorn
