#include "WaveformLivePanel.h"

#include "ui/PaintHelpers.h"

#include "platform/Finite.h"

#include <array>
#include <cmath>

namespace sivorn
{

namespace
{
    const juce::Colour backgroundColour (0xff0e141b);
    const juce::Colour outlineColour (0xff2a2f3a);
    const juce::Colour centreLineColour (0xff1a1f2a);

    /**
        Pops everything ready in one call into scratch sized once to the queue. Of a backlog
        wider than the panel only the newest width frames would survive the capped pushes, so
        the rest are skipped and room is made once: the drain stays linear in the width.
    */
    template <typename Queue, typename Frame, typename Append>
    void drainInto (Queue& fifo, std::vector<Frame>& scratch, std::vector<float>& history,
                    int width, Append&& append)
    {
        scratch.resize ((size_t) fifo.getCapacity());
        const auto count = fifo.pop (scratch.data(), (int) scratch.size());
        const auto first = juce::jmax (0, count - width);

        if (count > 0)
            WaveformLivePanel::trimToWidth (history, width - (count - first));

        for (int i = first; i < count; ++i)
            append (scratch[(size_t) i]);
    }
}

//==============================================================================
WaveformLivePanel::WaveformLivePanel()
{
    setOpaque (true);
    startTimerHz (60);
}

WaveformLivePanel::~WaveformLivePanel()
{
    stopTimer();
}

void WaveformLivePanel::timerCallback()
{
    updateFromFifos();
}

void WaveformLivePanel::updateFromFifos()
{
    // A panel that does not show leaves the queues alone: they fill up and the audio thread
    // drops further records until it shows again.
    const auto w = getWidth();

    if (w <= 0 || getHeight() <= 0 || ! isVisible())
        return;

    if (peakFifo != nullptr)
        drainInto (*peakFifo, peakScratch, peakHistory, w, [this, w] (const PeakFrame& f) { appendPeakFrame (f, w); });

    const auto appendBand = [this, w] (const BandFrame& f) { appendBandFrame (f, w); };

    if (bandFifo != nullptr)
        drainInto (*bandFifo, bandScratch, bandHistory, w, appendBand);

    if (bandQueue != nullptr)
        drainInto (*bandQueue, bandScratch, bandHistory, w, appendBand);

    for (auto* history : { &peakHistory, &bandHistory })
    {
        trimToWidth (*history, w);
        padToWidth (*history, w);
    }

    smoothHistory (peakHistory, peakSmoothing, true, peakDisplay);
    smoothHistory (bandHistory, bandSmoothing, false, bandDisplay);

    // Nothing new drained and no change of width: the columns on screen are these already.
    if (peakDisplay == drawnPeaks && bandDisplay == drawnBands)
        return;

    drawnPeaks = peakDisplay;
    drawnBands = bandDisplay;
    repaint();
}

void WaveformLivePanel::appendPeakFrame (const PeakFrame& frame, int width)
{
    // A level that is not finite is drawn as silence rather than poisoning the smoothing.
    pushCapped (peakHistory, finiteOrZero (std::abs (frame.peakLeft)), width);
}

void WaveformLivePanel::appendBandFrame (const BandFrame& frame, int width)
{
    pushCapped (bandHistory, finiteOrZero (frame.maxLevel), width);
}

//==============================================================================
void WaveformLivePanel::pushCapped (std::vector<float>& history, float value, int width)
{
    if (width <= 0)
        return;

    if ((int) history.size() >= width)
        history.erase (history.begin(), history.end() - (width - 1));

    history.push_back (value);
}

void WaveformLivePanel::trimToWidth (std::vector<float>& history, int width)
{
    const auto keep = (size_t) juce::jmax (0, width);

    if (history.size() > keep)
        history.erase (history.begin(), history.end() - (std::ptrdiff_t) keep);
}

void WaveformLivePanel::padToWidth (std::vector<float>& history, int width)
{
    if ((int) history.size() < width)
        history.insert (history.begin(), (size_t) width - history.size(), 0.0f);
}

void WaveformLivePanel::smoothHistory (const std::vector<float>& history, float weight, bool limitToUnit,
                                       std::vector<float>& display)
{
    display.resize (history.size());
    auto acc = history.empty() ? 0.0f : history.front();

    for (size_t i = 0; i < history.size(); ++i)
    {
        const auto x = limitToUnit ? juce::jlimit (0.0f, 1.0f, history[i]) : history[i];
        acc += weight * (x - acc);
        display[i] = acc;
    }
}

float WaveformLivePanel::sampleAt (const std::vector<float>& display, int numColumns, int column) noexcept
{
    if (display.empty() || numColumns <= 0)
        return 0.0f;

    const auto n = (int) display.size();

    if (n == 1)
        return display.front();

    const auto t = numColumns >= 2 ? (double) column / (double) (numColumns - 1) : 0.0;
    return display[(size_t) juce::jlimit (0, n - 1, (int) std::round (t * (double) (n - 1)))];
}

juce::Colour WaveformLivePanel::colourForLevel (float level) noexcept
{
    struct Step
    {
        float lowestDb;
        juce::Colour colour;
    };

    static const std::array<Step, 10> steps { {
        { -1.0f, juce::Colour::fromRGB (255, 255, 255) },
        { -3.0f, juce::Colour::fromRGB (255, 30, 30) },
        { -6.0f, juce::Colour::fromRGB (255, 143, 60) },
        { -8.0f, juce::Colour::fromRGB (255, 233, 74) },
        { -10.0f, juce::Colour::fromRGB (255, 79, 216) },
        { -12.0f, juce::Colour::fromRGB (177, 92, 255) },
        { -15.0f, juce::Colour::fromRGB (0, 246, 255) },
        { -20.0f, juce::Colour::fromRGB (0, 226, 140) },
        { -25.0f, juce::Colour::fromRGB (72, 166, 255) },
        { -30.0f, juce::Colour::fromRGB (127, 212, 255) },
    } };
    static const auto quietest = juce::Colour::fromRGB (191, 248, 255);

    const auto db = 20.0f * std::log10 (juce::jlimit (1.0e-6f, 1.0f, finiteOrZero (level)));

    for (const auto& step : steps)
        if (db >= step.lowestDb)
            return step.colour;

    return quietest;
}

//==============================================================================
void WaveformLivePanel::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();

    // Plain fills along whole pixels: cheaper than copying a kept picture of them.
    fillArea (g, bounds, backgroundColour);
    g.setColour (outlineColour);
    drawRectangleOutline (g, bounds, 1.0f);
    g.setColour (centreLineColour);
    g.drawHorizontalLine ((int) bounds.getCentreY(), bounds.getX(), bounds.getRight());

    drawColumns (g, bounds);
}

void WaveformLivePanel::drawColumns (juce::Graphics& g, juce::Rectangle<float> bounds) const
{
    if (bandDisplay.empty() || peakDisplay.empty())
        return;

    const auto w = juce::jmax (1, (int) std::floor (bounds.getWidth()));
    const auto centre = bounds.getCentreY();
    const auto half = bounds.getHeight() * 0.5f;

    for (int i = 0; i < w; ++i)
    {
        const auto h = juce::jlimit (0.0f, 1.0f, sampleAt (peakDisplay, w, i) * gain) * half;

        if (h <= 0.0f)
            continue;

        // The column's two lines from the centre, up and down, as one fill of its own pixel:
        // a 1.2-pixel line would only tint each neighbour by a tenth, and whole-pixel columns
        // fill as spans, several times faster in the software renderer.
        g.setColour (colourForLevel (sampleAt (bandDisplay, w, i)));
        g.fillRect (juce::Rectangle<float> (bounds.getX() + (float) i, centre - h, 1.0f, 2.0f * h));
    }
}

} // namespace sivorn
