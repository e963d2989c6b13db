#pragma once

#include "engine/processor/MeterSnapshot.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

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
    StatsRailComponent() = default;

    void setReadouts (const MeterReadouts& newReadouts);
    const MeterReadouts& getReadouts() const noexcept { return readouts; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    MeterReadouts readouts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatsRailComponent)
};

} // namespace sivorn
