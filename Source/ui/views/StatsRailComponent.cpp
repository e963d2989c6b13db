#include "StatsRailComponent.h"

#include "CrestFactor.h"

#include "ui/PaintHelpers.h"

#include <cmath>

namespace sivorn
{

namespace
{
    constexpr float rowCorner = 4.2f;
}

std::array<StatsRow, numStatsRows> makeStatsRows (const MeterReadouts& r)
{
    const juce::Colour loudness (0xff4a9eff);

    return { {
        { "LUFS I", r.integratedLufs, loudness },
        { "True Peak", r.truePeakDb, juce::Colour (0xffe57373) },
        { "LUFS M", r.momentaryLufs, loudness },
        { "LUFS S", r.shortTermLufs, loudness },
        { "Dynamic Range", r.crestDb, juce::Colour (0xff7fd68a) },
        { "Crest Factor", getCrestFactor (r), juce::Colour (0xffb586ff) },
        { "Correlation", r.correlation, juce::Colour (0xffffd166) },
    } };
}

juce::String formatStatValue (const juce::String& label, float value)
{
    return juce::String (value, label == "Correlation" ? 2 : 1);
}

juce::Colour getRowBackground (const StatsRow& row)
{
    const juce::Colour base (0xff161b22);

    if (row.label == "True Peak" && row.value > 0.0f)
        return base.overlaidWith (juce::Colour (0x44e53935));

    if (row.label.startsWithIgnoreCase ("LUFS") && row.value > -9.0f)
        return base.overlaidWith (juce::Colour (0x4421a0ff));

    return base;
}

//==============================================================================
void StatsRailComponent::setReadouts (const MeterReadouts& newReadouts)
{
    readouts = newReadouts;
    repaint();
}

void StatsRailComponent::resized()
{
    repaint();
}

void StatsRailComponent::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto rows = makeStatsRows (readouts);

    auto content = bounds.reduced (10.0f);
    const auto rowHeight = content.getHeight() / (float) rows.size();
    std::array<juce::Rectangle<float>, numStatsRows> rowAreas;

    for (auto& area : rowAreas)
        area = content.removeFromTop (rowHeight).reduced (0.0f, 4.0f);

    {
        // The rows are opaque: the panel is only painted where it shows, around and between them.
        const juce::Graphics::ScopedSaveState state (g);

        for (const auto& row : rowAreas)
            g.excludeClipRegion (juce::Rectangle<int>::leftTopRightBottom ((int) std::ceil (row.getX() + rowCorner),
                                                                            (int) std::ceil (row.getY()),
                                                                            (int) std::floor (row.getRight() - rowCorner),
                                                                            (int) std::floor (row.getBottom())));

        g.setColour (juce::Colour (0xff0c1015));
        g.fillRoundedRectangle (bounds, 6.0f);
    }

    g.setColour (juce::Colour (0x33000000));
    drawRoundedOutline (g, bounds.reduced (0.5f), 6.0f, 1.0f);

    const juce::Font labelFont (13.0f, juce::Font::plain);
    const juce::Font valueFont (15.0f, juce::Font::bold);

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& stat = rows[i];
        auto row = rowAreas[i];

        g.setColour (getRowBackground (stat));
        g.fillRoundedRectangle (row, rowCorner);
        g.setColour (juce::Colour (0x22000000));
        drawRoundedOutline (g, row, rowCorner, 1.0f);

        const auto accent = row.removeFromLeft (4.0f);
        g.setColour (stat.colour.withAlpha (0.85f));
        g.fillRoundedRectangle (accent, 2.0f);

        auto textArea = row.reduced (8.0f, 2.0f);
        const auto valueArea = textArea.removeFromRight ((float) juce::roundToInt (textArea.getWidth() * 0.45f));

        g.setFont (labelFont);
        g.setColour (juce::Colour (0xccffffff));
        g.drawText (stat.label, textArea, juce::Justification::centredLeft, false);

        g.setFont (valueFont);
        g.setColour (stat.colour.brighter (0.15f));
        g.drawText (formatStatValue (stat.label, stat.value), valueArea, juce::Justification::centredRight, false);
    }
}

} // namespace sivorn
