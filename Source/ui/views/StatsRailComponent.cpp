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
StatsRailComponent::StatsRailComponent()
{
    setOpaque (true);
}

void StatsRailComponent::setReadouts (const MeterReadouts& newReadouts)
{
    readouts = newReadouts;
    const auto rows = makeStatsRows (readouts);

    // Only a row whose text or tint changed is drawn again: a new tint across the rail's full
    // width, a new value only where it is written.
    const auto rowAreas = getRowAreas();

    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto text = formatStatValue (rows[i].label, rows[i].value);
        const auto tint = getRowBackground (rows[i]).getARGB();

        if (text == shownValues[i] && tint == shownTints[i])
            continue;

        shownValues[i] = std::move (text);

        if (tint != shownTints[i])
            repaint (getRowBand ((int) i));
        else
            repaint (getValueBox (rowAreas[i]));

        shownTints[i] = tint;
    }
}

void StatsRailComponent::resized()
{
    repaint();
}

std::array<juce::Rectangle<float>, numStatsRows> StatsRailComponent::getRowAreas() const noexcept
{
    auto content = getLocalBounds().toFloat().reduced (10.0f);
    const auto rowHeight = content.getHeight() / (float) numStatsRows;
    std::array<juce::Rectangle<float>, numStatsRows> rowAreas;

    for (auto& area : rowAreas)
        area = content.removeFromTop (rowHeight).reduced (0.0f, 4.0f);

    return rowAreas;
}

juce::Rectangle<int> StatsRailComponent::getValueBox (juce::Rectangle<float> row)
{
    // Whole pixels around the value's area, 2 more to the right: inside the row's outline
    // and clear of its corners and label, where the row is one plain colour.
    const auto box = getTextAreas (row).second.getSmallestIntegerContainer();
    return box.withRight (box.getRight() + 2);
}

juce::Rectangle<int> StatsRailComponent::getRowBand (int index) const noexcept
{
    // Whole rows of pixels, the full width: the clip cuts no shape's anti-aliased edge.
    const auto row = getRowAreas()[(size_t) index];
    return juce::Rectangle<int>::leftTopRightBottom (0, (int) std::floor (row.getY()) - 1,
                                                     getWidth(), (int) std::ceil (row.getBottom()) + 1);
}

void StatsRailComponent::paint (juce::Graphics& g)
{
    const auto rows = makeStatsRows (readouts);
    const auto rowAreas = getRowAreas();
    std::array<juce::uint32, numStatsRows> tints;

    for (size_t i = 0; i < rows.size(); ++i)
        tints[i] = getRowBackground (rows[i]).getARGB();

    if (tints != layerTints)
    {
        layerTints = tints;
        background.invalidate();
    }

    // The panel, the rows and their labels change only with the size, the scale or a row's tint:
    // they are kept. Behind a value the row is its plain tint, cheaper filled than copied.
    std::array<juce::Rectangle<int>, numStatsRows> valueBoxes;

    for (size_t i = 0; i < rows.size(); ++i)
        valueBoxes[i] = getValueBox (rowAreas[i]);

    {
        const juce::Graphics::ScopedSaveState state (g);

        for (const auto& box : valueBoxes)
            g.excludeClipRegion (box);

        if (! g.isClipEmpty())
            background.paint (g, getLocalBounds(), [&] (juce::Graphics& layer) { drawBackground (layer, rows, rowAreas); });
    }

    const juce::Font valueFont (15.0f, juce::Font::bold);
    g.setFont (valueFont);

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& stat = rows[i];

        // The accent is drawn here rather than kept: at some scales its rounded ends fall on
        // pixel corners, where drawing it elsewhere than on the screen rounds apart.
        auto row = rowAreas[i];
        const auto accent = row.removeFromLeft (4.0f);

        if (g.clipRegionIntersects (accent.getSmallestIntegerContainer()))
        {
            g.setColour (stat.colour.withAlpha (0.85f));
            g.fillRoundedRectangle (accent, 2.0f);
        }

        if (! g.clipRegionIntersects (valueBoxes[i]))
            continue;

        fillArea (g, valueBoxes[i].toFloat(), getRowBackground (stat));
        g.setColour (stat.colour.brighter (0.15f));
        g.drawText (formatStatValue (stat.label, stat.value), getTextAreas (rowAreas[i]).second,
                    juce::Justification::centredRight, false);
    }
}

std::pair<juce::Rectangle<float>, juce::Rectangle<float>> StatsRailComponent::getTextAreas (juce::Rectangle<float> row)
{
    row.removeFromLeft (4.0f);
    auto textArea = row.reduced (8.0f, 2.0f);
    const auto valueArea = textArea.removeFromRight ((float) juce::roundToInt (textArea.getWidth() * 0.45f));
    return { textArea, valueArea };
}

void StatsRailComponent::drawBackground (juce::Graphics& g, const std::array<StatsRow, numStatsRows>& rows,
                                         const std::array<juce::Rectangle<float>, numStatsRows>& rowAreas)
{
    const auto bounds = getLocalBounds().toFloat();

    // Opaque: the editor's black behind the rounded corners is drawn here.
    g.fillAll (juce::Colours::black);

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

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& stat = rows[i];
        const auto row = rowAreas[i];

        g.setColour (getRowBackground (stat));
        g.fillRoundedRectangle (row, rowCorner);
        g.setColour (juce::Colour (0x22000000));
        drawRoundedOutline (g, row, rowCorner, 1.0f);

        g.setFont (labelFont);
        g.setColour (juce::Colour (0xccffffff));
        g.drawText (stat.label, getTextAreas (rowAreas[i]).first, juce::Justification::centredLeft, false);
    }
}

} // namespace sivorn
