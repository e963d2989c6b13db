#pragma once

#include "engine/processor/MeterSnapshot.h"
#include "ui/PaintHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <utility>

namespace sivorn
{

/** One readout row as drawn. */
struct StatsRow
{
    juce::String label;
    float value = 0.0f;
    juce::Colour colour;
};

constexpr int numStatsRows = 7;

/** The rows, top to bottom, for the given readouts. */
std::array<StatsRow, numStatsRows> makeStatsRows (const MeterReadouts& readouts);

/** Two decimals for "Correlation", one for every other row; no unit. */
juce::String formatStatValue (const juce::String& label, float value);

/** Plain, or tinted red for a true peak above 0 dB, or blue for loudness above -9 LUFS. */
juce::Colour getRowBackground (const StatsRow& row);

/** The column of numeric readouts: the latest readouts it was handed, nothing else. */
class StatsRailComponent : public juce::Component
{
public:
    StatsRailComponent();

    void setReadouts (const MeterReadouts& newReadouts);
    const MeterReadouts& getReadouts() const noexcept { return readouts; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    std::array<juce::Rectangle<float>, numStatsRows> getRowAreas() const noexcept;
    juce::Rectangle<int> getRowBand (int index) const noexcept;
    static juce::Rectangle<int> getValueBox (juce::Rectangle<float> row);

    /** A row's label area and value area. */
    static std::pair<juce::Rectangle<float>, juce::Rectangle<float>> getTextAreas (juce::Rectangle<float> row);
    void drawBackground (juce::Graphics& g, const std::array<StatsRow, numStatsRows>& rows,
                         const std::array<juce::Rectangle<float>, numStatsRows>& rowAreas);

    MeterReadouts readouts;
    std::array<juce::String, numStatsRows> shownValues;  // as last asked to be drawn
    std::array<juce::uint32, numStatsRows> shownTints {};
    std::array<juce::uint32, numStatsRows> layerTints {}; // as the background holds them
    CachedLayer background;                               // panel, rows and labels

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatsRailComponent)
};

} // namespace sivorn
