/*
 * Turns magnitude spectra pulled from a SpectrumFifo into a log-frequency plot. Each timer tick
 * pulls one frame, converts every bin to dB and folds it into an exponential moving average;
 * rebuildPaths then lays out the current line, the smoothed line, the fill under it and the peaks
 * in pixel coordinates, and pre-strokes both lines. paint only fills these prepared paths over a
 * grid, so any change of size or data must go through rebuildPaths first. The free functions map
 * magnitude to dB, dB to y and frequency to a log position, and sampleRate is the state they all
 * share.
 */
#include "SimpleSpectrumComponent.h"

#include <cmath>

namespace sivorn
{

namespace
{
    // The bottom of the plot and the value silence maps to; spectrumDbToY divides by -floorDb, so
    // it has to stay below zero.
    constexpr float floorDb = -100.0f;
    constexpr float lowestFrequencyHz = 20.0f;
    // The smallest bin distance from the previously kept peak.
    constexpr int peakSpacingBins = 3;

    const juce::Colour backgroundColour (0xff0e141b);
    const juce::Colour dbLineColour (0x221e242f);
    const juce::Colour techLineColour = juce::Colours::white.withAlpha (0.08f);
    const juce::Colour noteLineColour = juce::Colours::white.withAlpha (0.16f);
    const juce::Colour fillColour = juce::Colour::fromFloatRGBA (0.0f, 0.9f, 1.0f, 0.18f);
    const juce::Colour smoothedColour = juce::Colour::fromFloatRGBA (0.7f, 1.0f, 0.9f, 1.0f);
    const juce::Colour currentColour = juce::Colour::fromFloatRGBA (0.0f, 1.0f, 1.0f, 0.9f);
    const juce::Colour peakColour = juce::Colour::fromFloatRGBA (1.0f, 0.4f, 0.2f, 0.95f);

    const juce::PathStrokeType smoothedStrokeType (1.8f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    const juce::PathStrokeType currentStrokeType (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

    constexpr float dbLines[] = { 0.0f, -20.0f, -40.0f, -60.0f, -80.0f };
    constexpr float techFreqs[] = { 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f };
    constexpr float noteFreqs[] = { 55.0f, 110.0f, 220.0f, 440.0f, 880.0f, 1760.0f, 3520.0f };

    double getNyquist (double sampleRate) noexcept { return sampleRate * 0.5; }

    /** Bin i of n at i * rate / 2n. */
    float binFrequency (int bin, int numBins, double sampleRate) noexcept
    {
        // Example: bin 512 of 1024 at 48000 Hz is 512 x 48000 / 2048 = 12000 Hz; the last bin, n -
        // 1, lies just below Nyquist.
        return (float) ((double) bin * sampleRate / (double) (2 * numBins));
    }
}

float spectrumMagnitudeToDb (float magnitude) noexcept
{
    // NaN fails "above 0", so it is drawn as silence.
    const auto db = magnitude > 0.0f ? 20.0f * std::log10 (magnitude) : floorDb;
    // Example: 0.1 gives -20 dB, 2.0 gives +6 dB clamped to 0, and 1e-6 gives -120 dB clamped to
    // -100.
    return juce::jlimit (floorDb, 0.0f, db);
}

float spectrumDbToY (float db, juce::Rectangle<float> area) noexcept
{
    // Example: -40 dB gives (-40 + 100) / 100 = 0.6, so y sits 60% of the height above the bottom
    // edge.
    return area.getBottom() - juce::jlimit (0.0f, 1.0f, (db - floorDb) / -floorDb) * area.getHeight();
}

float spectrumFreqToNorm (float frequencyHz, double sampleRate) noexcept
{
    const auto nyquist = getNyquist (sampleRate);

    // A rate of 40 Hz or less leaves no range above 20 Hz: everything sits at the left edge.
    if (! (nyquist > (double) lowestFrequencyHz) || ! (frequencyHz > 0.0f))
        return 0.0f;

    const auto logLow = std::log10 ((double) lowestFrequencyHz);
    // Example: at 48000 Hz, 1000 Hz gives (3 - 1.301) / (4.380 - 1.301), about 0.55. Below 20 Hz
    // the result is negative and above Nyquist it exceeds 1, so callers clamp first.
    return (float) ((std::log10 ((double) frequencyHz) - logLow) / (std::log10 (nyquist) - logLow));
}

float spectrumFreqToX (float frequencyHz, double sampleRate, juce::Rectangle<float> area) noexcept
{
    const auto nyquist = (float) getNyquist (sampleRate);
    // Keeps grid lines inside the plot: at a 22050 Hz rate the 20000 Hz line lands on the right
    // edge instead of beyond it.
    const auto clamped = nyquist > lowestFrequencyHz ? juce::jlimit (lowestFrequencyHz, nyquist, frequencyHz)
                                                     : lowestFrequencyHz;
    return area.getX() + spectrumFreqToNorm (clamped, sampleRate) * area.getWidth();
}

void findSpectrumPeaks (const std::vector<float>& smoothedDb, double sampleRate, std::vector<SpectrumPeak>& peaks)
{
    peaks.clear();
    const auto n = (int) smoothedDb.size();

    // Two bins are kept clear of each end and every candidate is compared only with its direct
    // neighbours; fewer than 5 bins yield no peaks.
    for (int j = 2; j <= n - 3; ++j)
    {
        const auto v = smoothedDb[(size_t) j];
        const auto neighbours = juce::jmax (smoothedDb[(size_t) j - 1], smoothedDb[(size_t) j + 1]);

        // Spacing is measured from the last accepted peak, so of two close peaks the
        // lower-frequency one wins: peaks at bins 10 and 12 keep only 10.
        if (v > neighbours + 5.0f && v > -40.0f && (peaks.empty() || j - peaks.back().bin >= peakSpacingBins))
            peaks.push_back ({ j, binFrequency (j, n, sampleRate), v });
    }
}

juce::String formatPeakLabel (float frequencyHz)
{
    // Example: 2500 gives "2.5k", while 999.9 gives "999Hz" because the cast truncates.
    if (frequencyHz >= 1000.0f)
        return juce::String (frequencyHz / 1000.0f, 1) + "k";

    return juce::String ((int) frequencyHz) + "Hz";
}

//==============================================================================
SimpleSpectrumComponent::SimpleSpectrumComponent()
{
    setOpaque (true);

    // Sized once for the transform, so a pull never grows them.
    const auto n = (size_t) SpectrumFifo::numBins;
    magnitudes.reserve (n);
    currentDb.reserve (n);
    smoothedDb.reserve (n);
    peaks.reserve (n);

    // Room for one point per bin in every path, plus the fill's closing corners.
    for (auto* path : { &currentPath, &smoothedPath, &fillPath })
        path->preallocateSpace (3 * (int) n + 16);

    // Runs from construction, matching active starting out true.
    startTimerHz (30);
}

SimpleSpectrumComponent::~SimpleSpectrumComponent()
{
    stopTimer();
}

void SimpleSpectrumComponent::setActive (bool shouldBeActive)
{
    // Skips a repeated call so a running timer is not restarted.
    if (shouldBeActive == active)
        return;

    active = shouldBeActive;

    if (active)
        startTimerHz (30);
    else
        stopTimer();
}

//==============================================================================
void SimpleSpectrumComponent::timerCallback()
{
    // Clears only once, through hasData, and repaints so the "No Spectrum Data" message appears;
    // smoothedDb is kept, so smoothing resumes from the old values when data returns.
    if (! active || source == nullptr)
    {
        if (hasData)
        {
            hasData = false;
            currentPath.clear();
            repaint();
        }

        return;
    }

    // Starts from the current rate, so a rate the source leaves untouched or reports as non-finite
    // or non-positive keeps the previous one.
    auto reportedRate = sampleRate;

    if (source->computeMagnitudes (magnitudes, reportedRate))
    {
        if (std::isfinite (reportedRate) && reportedRate > 0.0)
            sampleRate = reportedRate;

        // Bins added by a larger frame start at 0 dB in smoothedDb; existing values are kept.
        currentDb.resize (magnitudes.size(), 0.0f);
        smoothedDb.resize (magnitudes.size(), 0.0f);

        for (size_t i = 0; i < magnitudes.size(); ++i)
        {
            const auto db = spectrumMagnitudeToDb (magnitudes[i]);
            currentDb[i] = db;
            // Each tick moves the smoothed value a tenth of the way: -100 smoothed against a -40
            // input gives 0.9 x -100 + 0.1 x -40 = -94.
            smoothedDb[i] = smoothing * smoothedDb[i] + (1.0f - smoothing) * db;
        }

        // An empty frame clears hasData, so rebuildPaths leaves every path empty and paint shows
        // the message.
        hasData = ! currentDb.empty();
        rebuildPaths();
        repaint();
        return;
    }

    // Nothing new: the picture on screen is already this one, and redrawing the two long
    // lines is the costliest thing the view does.
    if (! hasData)
        currentPath.clear();
}

void SimpleSpectrumComponent::resized()
{
    // The paths hold pixel positions from getPlotArea, so a new size needs them laid out again.
    if (hasData)
        rebuildPaths();
}

void SimpleSpectrumComponent::rebuildPaths()
{
    currentPath.clear();
    smoothedPath.clear();
    fillPath.clear();
    peaks.clear();
    currentStroke.clear();
    smoothedStroke.clear();

    const auto area = getPlotArea();
    const auto n = (int) currentDb.size();

    if (! hasData || n <= 1 || area.isEmpty())
        return;

    // The fill is the smoothed line closed along the bottom, built in the same pass.
    for (int i = 1; i < n; ++i)
    {
        const auto f = juce::jmax (lowestFrequencyHz, binFrequency (i, n, sampleRate));
        const auto x = area.getX() + spectrumFreqToNorm (f, sampleRate) * area.getWidth();
        const auto current = spectrumDbToY (currentDb[(size_t) i], area);
        const auto smoothed = spectrumDbToY (smoothedDb[(size_t) i], area);

        if (i == 1)
        {
            currentPath.startNewSubPath (x, current);
            smoothedPath.startNewSubPath (x, smoothed);
            fillPath.startNewSubPath (x, smoothed);
        }
        else
        {
            currentPath.lineTo (x, current);
            smoothedPath.lineTo (x, smoothed);
            fillPath.lineTo (x, smoothed);
        }
    }

    // Drops from the last point to the bottom-right corner, then to the bottom-left, and
    // closeSubPath returns to the first point.
    fillPath.lineTo (area.getRight(), area.getBottom());
    fillPath.lineTo (area.getX(), area.getBottom());
    fillPath.closeSubPath();

    // Peaks come from the smoothed values, so markers sit on the smoothed line, at the same
    // sampleRate.
    findSpectrumPeaks (smoothedDb, sampleRate, peaks);

    // Stroked here rather than in paint, as the paths are built here; filled, they are the
    // very pixels strokePath would draw, at a fraction of the renderer's cost. The fill's
    // edges run left to right already.
    smoothedStroke.setFromStroke (smoothedPath, smoothedStrokeType);
    currentStroke.setFromStroke (currentPath, currentStrokeType);
}

//==============================================================================
void SimpleSpectrumComponent::paint (juce::Graphics& g)
{
    const auto area = getPlotArea();

    // A new rate moves every A, so the cached label strip must be drawn again.
    if (labelsRate != sampleRate)
    {
        labelsRate = sampleRate;
        labels.invalidate();
    }

    // The background and the grid lines are plain fills, cheaper drawn than copied; the A of
    // each octave, text, is kept in a picture of the strip below the plot it shows in.
    fillArea (g, getLocalBounds().toFloat(), backgroundColour);
    // Background, grid and labels go first so the data lines are drawn over them.
    drawGrid (g, area);

    labels.paint (g, getLocalBounds().withTop ((int) area.getBottom()), [&] (juce::Graphics& layer)
    {
        layer.fillAll (backgroundColour);
        drawNoteLabels (layer, area);
    });

    // currentPath is also empty when the plot area had no size at the last rebuild.
    if (! hasData || currentPath.isEmpty())
    {
        g.setColour (juce::Colours::white.withAlpha (0.6f));
        g.setFont (messageFont);
        g.drawText ("No Spectrum Data", area.toNearestInt(), juce::Justification::centred, true);
        return;
    }

    // The translucent fill goes under both lines.
    if (! fillPath.isEmpty())
    {
        g.setColour (fillColour);
        g.fillPath (fillPath);
    }

    g.setColour (smoothedColour);
    g.fillPath (smoothedStroke.getPath());
    g.setColour (currentColour);
    g.fillPath (currentStroke.getPath());

    drawPeaks (g, area);
}

void SimpleSpectrumComponent::drawGrid (juce::Graphics& g, juce::Rectangle<float> area) const
{
    // One-pixel grid lines are filled rectangles: the same pixels as a stroked line, without a path.
    g.setColour (dbLineColour);

    // There is no line at -100 dB: that is the plot's bottom edge.
    for (auto db : dbLines)
        g.drawHorizontalLine (juce::roundToInt (spectrumDbToY (db, area)), area.getX(), area.getRight());

    g.setColour (techLineColour);

    // At a low rate, frequencies above Nyquist clamp and stack on the right edge.
    for (auto f : techFreqs)
        g.drawVerticalLine (juce::roundToInt (spectrumFreqToX (f, sampleRate, area)), area.getY(), area.getBottom());

    g.setColour (noteLineColour);

    for (auto f : noteFreqs)
        g.drawVerticalLine (juce::roundToInt (spectrumFreqToX (f, sampleRate, area)), area.getY(), area.getBottom());
}

void SimpleSpectrumComponent::drawNoteLabels (juce::Graphics& g, juce::Rectangle<float> area) const
{
    // Below the plot, mostly outside the component: only their tops show.
    g.setColour (noteLineColour);
    g.setFont (labelFont);

    for (auto f : noteFreqs)
    {
        const auto x = juce::roundToInt (spectrumFreqToX (f, sampleRate, area));
        // A 20 by 12 box centred on the note's line, starting 2 px below the plot.
        g.drawFittedText ("A", x - 10, (int) (area.getBottom() + 2.0f), 20, 12, juce::Justification::centred, 1);
    }
}

void SimpleSpectrumComponent::drawPeaks (juce::Graphics& g, juce::Rectangle<float> area) const
{
    g.setColour (peakColour);
    g.setFont (labelFont);

    for (const auto& peak : peaks)
    {
        const auto x = spectrumFreqToX (peak.frequencyHz, sampleRate, area);
        const auto y = spectrumDbToY (peak.levelDb, area);
        // A 6 px dot centred on the peak, its label in a 40 by 12 box whose top sits 16 px above
        // the peak.
        g.fillEllipse (x - 3.0f, y - 3.0f, 6.0f, 6.0f);
        g.drawFittedText (formatPeakLabel (peak.frequencyHz), (int) (x - 20.0f), (int) (y - 16.0f), 40, 12,
                          juce::Justification::centred, 1);
    }
}

} // namespace sivorn
