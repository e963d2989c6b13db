/*
 * Draws a history of meter readings as five coloured lines over a shared time axis. The free
 * functions fix each series' value range and getter, map readings to points, and build a line that
 * breaks at non-finite values. They also sum the seconds the snapshots cover and lay out the
 * legend row. The component appends the readings and timing of each pushed snapshot and, after the
 * first, repaints only the plot. paint keeps the panel and legend in a cached layer, refills the
 * plot each time and draws the visible series; clicking a legend item flips that series and
 * invalidates the cache.
 */
#include "OverviewGraphComponent.h"

#include "CrestFactor.h"

#include "ui/PaintHelpers.h"

#include <cmath>
#include <limits>

namespace sivorn
{

namespace
{
    const juce::Colour panelColour (0xff0c1015);
    constexpr int panelCorner = 8;
}

const std::array<OverviewSeries, numOverviewSeries>& getOverviewSeries()
{
    // Each range sets the readings that reach the plot's bottom and top edges; values outside it
    // are pinned to the nearer edge.
    static const std::array<OverviewSeries, numOverviewSeries> series { {
        { "LUFS M", "LUFS-M", juce::Colour (0xff4a9eff), { -60.0f, 0.0f },
          [] (const MeterReadouts& r) { return r.momentaryLufs; } },
        { "LUFS S", "LUFS-S", juce::Colour (0xff89c2ff), { -60.0f, 0.0f },
          [] (const MeterReadouts& r) { return r.shortTermLufs; } },
        { "True Peak", "Peak", juce::Colour (0xffe57373), { -12.0f, 3.0f },
          [] (const MeterReadouts& r) { return r.truePeakDb; } },
        { "Dynamic Range", "Dynamic", juce::Colour (0xff7fd68a), { 0.0f, 30.0f },
          [] (const MeterReadouts& r) { return r.crestDb; } },
        { "Crest", "Crest", juce::Colour (0xffb586ff), { 0.0f, 24.0f },
          [] (const MeterReadouts& r) { return getCrestFactor (r); } },
    } };

    return series;
}

float mapValueToY (float value, juce::Range<float> range, float height, float bottom) noexcept
{
    // jlimit passes a NaN through, so a NaN reading gives a NaN y and the line breaks there.
    const auto proportion = (value - range.getStart()) / range.getLength();
    // With a range of -60 to 0, a reading of -30 gives proportion 0.5 and lands halfway up; -70 is
    // clamped to the bottom.
    return bottom - juce::jlimit (0.0f, 1.0f, proportion) * height;
}

float mapSampleToX (int index, int numSamples, juce::Rectangle<float> plot) noexcept
{
    // One sample or none sits at the left edge, so the division below never sees zero.
    if (numSamples <= 1)
        return plot.getX();

    // Samples spread evenly from edge to edge: index 3 of 7 on a plot running from x 0 to 600 maps
    // to 300.
    return plot.getX() + (plot.getRight() - plot.getX()) * (float) index / (float) (numSamples - 1);
}

SeriesPath makeSeriesPath (const ReadoutHistory& history, const OverviewSeries& series,
                           juce::Rectangle<float> plot)
{
    SeriesPath result;
    // Room for three floats per point, plus a little spare.
    result.path.preallocateSpace ((int) history.size() * 3 + 8);

    const auto numSamples = (int) history.size();
    auto started = false;
    auto index = 0;

    for (const auto& readouts : history)
    {
        const auto x = mapSampleToX (index++, numSamples, plot);
        const auto y = mapValueToY (series.getValue (readouts), series.range, plot.getHeight(), plot.getBottom());

        // A skipped point ends the current line, so the next finite point starts a new sub-path
        // instead of bridging the gap.
        if (! std::isfinite (x) || ! std::isfinite (y))
        {
            started = false;
            continue;
        }

        if (started)
        {
            result.path.lineTo (x, y);
        }
        else
        {
            result.path.startNewSubPath (x, y);
            result.firstX = x;
            started = true;
        }

        // lastX follows the last drawn point; drawMetric closes the fill down to the bottom from
        // there.
        result.lastX = x;
    }

    return result;
}

OverviewEntryTime getOverviewEntryTime (const MeterSnapshot& snapshot) noexcept
{
    return { snapshot.sampleRate, snapshot.samplePosition, snapshot.numSamples };
}

double getCoveredSeconds (const OverviewTimeHistory& times) noexcept
{
    auto total = 0.0;
    auto runRate = 0.0;
    uint64_t runStart = 0, runEnd = 0;
    auto inRun = false;

    const auto closeRun = [&]
    {
        if (inRun)
            total += (double) (runEnd - runStart) / runRate;
    };

    for (const auto& entry : times)
    {
        // A rate below 1 Hz is no rate at all, and would make the seconds overflow.
        if (entry.numSamples <= 0 || ! std::isfinite (entry.sampleRate) || entry.sampleRate < 1.0)
            continue;

        const auto start = entry.samplePosition;

        // Skips an entry whose end would wrap past the largest uint64_t.
        if (start > std::numeric_limits<uint64_t>::max() - (uint64_t) entry.numSamples)
            continue;

        const auto end = start + (uint64_t) entry.numSamples;

        // Only an entry at the same rate that starts at or after the run's end extends the run; a
        // rate change or a step backwards closes it and starts a new one.
        if (inRun && entry.sampleRate == runRate && start >= runEnd)
        {
            runEnd = end;
            continue;
        }

        closeRun();
        runRate = entry.sampleRate;
        runStart = start;
        runEnd = end;
        inRun = true;
    }

    closeRun();
    return total;
}

juce::String getOverviewFooterText (double coveredSeconds)
{
    // Under a second and a half of history, and an empty one, read as one second.
    const auto seconds = std::isfinite (coveredSeconds) ? juce::jlimit (1.0, 1.0e9, std::round (coveredSeconds)) : 1.0;
    const auto whole = (int) seconds;

    return whole == 1 ? juce::String ("Last 1 second") : "Last " + juce::String (whole) + " seconds";
}

std::array<juce::Rectangle<int>, numOverviewSeries> layoutOverviewLegend (juce::Rectangle<float> legendArea)
{
    // A 500-pixel legend gives five 100-pixel items, each cut from the left of the row.
    const auto itemWidth = juce::roundToInt (legendArea.getWidth() / (float) numOverviewSeries);
    auto row = legendArea.toNearestInt();

    std::array<juce::Rectangle<int>, numOverviewSeries> items;

    for (auto& item : items)
        item = row.removeFromLeft (itemWidth);

    return items;
}

//==============================================================================
OverviewGraphComponent::OverviewGraphComponent()
{
    setInterceptsMouseClicks (true, false);
    setOpaque (true);
}

void OverviewGraphComponent::push (const MeterSnapshot& snapshot)
{
    // history and times are appended together, so index i of each describes the same snapshot.
    const auto wasEmpty = history.empty();
    history.push_back (snapshot.readouts);
    times.push_back (getOverviewEntryTime (snapshot));

    // A new entry moves only the lines and the footer; the first one brings the legend and grid too.
    if (wasEmpty)
        repaint();
    else
        repaint (getPlotRepaintArea());
}

void OverviewGraphComponent::clear()
{
    history.clear();
    times.clear();
    repaint();
}

juce::String OverviewGraphComponent::getFooterText() const
{
    // An empty history has no footer at all.
    return history.empty() ? juce::String() : getOverviewFooterText (getCoveredSeconds (times));
}

bool OverviewGraphComponent::isSeriesVisible (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, numOverviewSeries) && seriesVisible[(size_t) index];
}

juce::Rectangle<int> OverviewGraphComponent::getLegendBounds (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, numOverviewSeries) ? legendBounds[(size_t) index] : juce::Rectangle<int>();
}

//==============================================================================
void OverviewGraphComponent::mouseMove (const juce::MouseEvent& event)
{
    updateCursor (event.getPosition());
}

void OverviewGraphComponent::mouseUp (const juce::MouseEvent& event)
{
    const auto position = event.getPosition();

    for (size_t i = 0; i < legendBounds.size(); ++i)
    {
        if (legendBounds[i].contains (position))
        {
            // legendBounds is set only by a paint with data, so before that no click reaches a
            // legend item.
            seriesVisible[i] = ! seriesVisible[i];
            // The dimmed look of hidden series is drawn into the cached layer, so the layer must
            // be redrawn.
            background.invalidate();
            repaint();
            updateCursor (position);
            return;
        }
    }
}

void OverviewGraphComponent::updateCursor (juce::Point<int> position)
{
    for (const auto& item : legendBounds)
    {
        if (item.contains (position))
        {
            setMouseCursor (juce::MouseCursor::PointingHandCursor);
            return;
        }
    }

    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void OverviewGraphComponent::resized()
{
    repaint();
}

//==============================================================================
juce::Rectangle<float> OverviewGraphComponent::getLegendArea() const noexcept
{
    // For a 400 by 300 component the inset area starts at (12, 16) and is 376 by 268; the legend
    // is its top 24 pixels.
    return getLocalBounds().toFloat().reduced (12.0f, 16.0f).removeFromTop (24.0f);
}

juce::Rectangle<float> OverviewGraphComponent::getPlotArea() const noexcept
{
    // The plot starts 6 pixels below the legend, at y 46 in that example, and runs to the bottom
    // of the inset area.
    return getLocalBounds().toFloat().reduced (12.0f, 16.0f).withTrimmedTop (24.0f + 6.0f);
}

juce::Rectangle<int> OverviewGraphComponent::getPlotRepaintArea() const noexcept
{
    // A mitred joint reaches up to three stroke widths past its point; the panel and the
    // legend around the plot stay as they are.
    return getPlotArea().expanded (6.0f).getSmallestIntegerContainer();
}

void OverviewGraphComponent::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();

    // With no data, the whole component is drawn directly and no cached layer is used.
    if (history.empty())
    {
        // Opaque: the editor's black behind the rounded corners is drawn here.
        g.fillAll (juce::Colours::black);
        drawPanel (g, bounds);
        g.setColour (juce::Colour (0xff808080).withAlpha (0.35f));
        g.setFont (14.0f);
        g.drawText ("Overview: awaiting data", bounds, juce::Justification::centred, true);
        return;
    }

    const auto legendArea = getLegendArea();
    const auto plot = getPlotArea();
    // Stored for mouseUp and updateCursor, which test clicks and hovering against it.
    legendBounds = layoutOverviewLegend (legendArea);

    // The panel, its outline and the legend change only with the size, the scale and a series
    // shown or hidden: they are kept. Around the plot, inside the outline, clear of the rounded
    // corners and below the legend, the panel is one colour, cheaper filled than copied; the
    // plot is drawn again with every entry.
    auto plain = getPlotRepaintArea().getIntersection (getLocalBounds().reduced (1, panelCorner));
    // Kept below the legend's bottom so the plain fill never paints over the legend.
    plain.setTop (juce::jmax (plain.getY(), (int) std::ceil (legendArea.getBottom())));

    // A repaint confined to the plot region falls inside plain, so the cached layer is not touched
    // at all.
    if (! plain.contains (g.getClipBounds()))
    {
        const juce::Graphics::ScopedSaveState state (g);
        // The layer is drawn only outside plain, which is filled next.
        g.excludeClipRegion (plain);

        background.paint (g, getLocalBounds(), [&] (juce::Graphics& layer)
        {
            layer.fillAll (juce::Colours::black);
            drawPanel (layer, bounds);
            drawLegend (layer);
        });
    }

    fillArea (g, plain.toFloat(), panelColour);
    drawGrid (g, plot);

    const auto& series = getOverviewSeries();
    const auto drawFlags = seriesVisible;

    for (size_t i = 0; i < series.size(); ++i)
        if (drawFlags[i])
            drawMetric (g, series[i], plot);

    g.setColour (juce::Colour (0x22ffffff));
    g.setFont (12.0f);
    // The footer sits right-aligned in the bottom 18 pixels of the plot.
    g.drawText (getFooterText(), juce::Rectangle<float> (plot.getX(), plot.getBottom() - 18.0f, plot.getWidth(), 18.0f),
                juce::Justification::centredRight, false);
}

void OverviewGraphComponent::drawPanel (juce::Graphics& g, juce::Rectangle<float> bounds)
{
    g.setColour (panelColour);
    g.fillRoundedRectangle (bounds, (float) panelCorner);
    g.setColour (juce::Colour (0x22ffffff));
    drawRoundedOutline (g, bounds.reduced (0.5f), (float) panelCorner, 1.0f);
}

void OverviewGraphComponent::drawGrid (juce::Graphics& g, juce::Rectangle<float> plot)
{
    g.setColour (juce::Colour (0x22ffffff));

    // Seven lines at sixths of the plot width, including both edges.
    for (int k = 0; k <= 6; ++k)
    {
        const auto x = juce::roundToInt (plot.getX() + (plot.getRight() - plot.getX()) * (float) k / 6.0f);
        g.drawVerticalLine (x, plot.getY(), plot.getBottom());
    }
}

void OverviewGraphComponent::drawMetric (juce::Graphics& g, const OverviewSeries& series, juce::Rectangle<float> plot)
{
    auto line = makeSeriesPath (history, series, plot);

    if (line.path.isEmpty())
        return;

    // The line path is copied and closed down to the plot's bottom to form the translucent area
    // under the line.
    auto fill = line.path;
    fill.lineTo (line.lastX, plot.getBottom());
    fill.lineTo (line.firstX, plot.getBottom());
    fill.closeSubPath();

    // Filled with their edges in scanline order: the very pixels of fillPath and strokePath, sooner.
    orderedFill.setFromPath (fill);
    g.setColour (series.colour.withAlpha (0.15f));
    g.fillPath (orderedFill.getPath());

    orderedStroke.setFromStroke (line.path, juce::PathStrokeType (1.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setColour (series.colour.withAlpha (0.85f));
    g.fillPath (orderedStroke.getPath());
}

void OverviewGraphComponent::drawLegend (juce::Graphics& g) const
{
    const auto& series = getOverviewSeries();
    const auto itemBackground = panelColour.brighter (0.12f).withAlpha (0.7f);
    g.setFont (12.0f);

    for (size_t i = 0; i < series.size(); ++i)
    {
        auto itemArea = legendBounds[i];
        // Hidden series draw their swatch and label at 35 percent alpha.
        const auto alpha = seriesVisible[i] ? 1.0f : 0.35f;

        g.setColour (itemBackground);
        g.fillRoundedRectangle (itemArea.toFloat().reduced (2.0f), 3.0f);

        const auto swatchArea = itemArea.removeFromLeft (16);
        g.setColour (series[i].colour.withAlpha (alpha));
        g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f)
                           .withCentre ({ (float) swatchArea.getX() + 5.0f, swatchArea.toFloat().getCentreY() }));

        g.setColour (juce::Colours::white.withAlpha (0.85f * alpha));
        g.drawText (series[i].legendLabel, itemArea.reduced (2, 1), juce::Justification::centredLeft, false);
    }
}

} // namespace sivorn
