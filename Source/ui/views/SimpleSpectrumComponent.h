#pragma once

#include "ui/PaintHelpers.h"
#include "ui/ScanlineOrderedPath.h"

#include "engine/meters/SpectrumFifo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace sivorn
{

/** A marked peak of the smoothed spectrum. */
struct SpectrumPeak
{
    int32_t bin = 0;
    float frequencyHz = 0.0f;
    float levelDb = 0.0f;
};

/** 20 log10 of a linear magnitude within -100..0 dB; 0, a negative value and NaN give -100. */
float spectrumMagnitudeToDb (float magnitude) noexcept;

/** -100 dB on the area's bottom edge, 0 dB on its top. */
float spectrumDbToY (float db, juce::Rectangle<float> area) noexcept;

/** Where a frequency lies from 20 Hz (0) to the Nyquist frequency (1) on a log scale; 0 when the rate leaves no range. */
float spectrumFreqToNorm (float frequencyHz, double sampleRate) noexcept;

/** x of a grid line or peak marker: the frequency clamped to 20 Hz..Nyquist first. */
float spectrumFreqToX (float frequencyHz, double sampleRate, juce::Rectangle<float> area) noexcept;

/**
    Bins 2 to n - 3 of the smoothed spectrum that stand more than 5 dB above both
    neighbours and above -40 dB, at least 3 bins after the previous peak.
*/
void findSpectrumPeaks (const std::vector<float>& smoothedDb, double sampleRate, std::vector<SpectrumPeak>& peaks);

/** "2.5k" from 1000 Hz up (one decimal), "440Hz" below (truncated). */
juce::String formatPeakLabel (float frequencyHz);

/**
    The magnitude spectrum of the processor's mono mix on a log-frequency axis: the latest
    line, a smoothed line with a fill beneath, grids, the A of each octave and labelled peaks.
    Pulls one transform at a time from its SpectrumFifo, 30 times a second.
*/
class SimpleSpectrumComponent : public juce::Component,
                                public juce::Timer
{
public:
    SimpleSpectrumComponent();
    ~SimpleSpectrumComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    void setSource (SpectrumFifo* newSource) noexcept { source = newSource; }
    void setActive (bool shouldBeActive);

    void rebuildPaths();

    bool hasSpectrum() const noexcept { return hasData; }
    double getSampleRate() const noexcept { return sampleRate; }
    const std::vector<float>& getCurrentDb() const noexcept { return currentDb; }
    const std::vector<float>& getSmoothedDb() const noexcept { return smoothedDb; }
    const std::vector<SpectrumPeak>& getPeaks() const noexcept { return peaks; }
    const juce::Path& getCurrentPath() const noexcept { return currentPath; }
    const juce::Path& getSmoothedPath() const noexcept { return smoothedPath; }
    const juce::Path& getFillPath() const noexcept { return fillPath; }

private:
    juce::Rectangle<float> getPlotArea() const noexcept { return getLocalBounds().toFloat().reduced (4.0f); }
    void drawGrid (juce::Graphics& g, juce::Rectangle<float> area) const;
    void drawNoteLabels (juce::Graphics& g, juce::Rectangle<float> area) const;
    void drawPeaks (juce::Graphics& g, juce::Rectangle<float> area) const;

    SpectrumFifo* source = nullptr;
    std::vector<float> magnitudes;
    std::vector<float> currentDb;
    std::vector<float> smoothedDb;
    juce::Path currentPath, smoothedPath, fillPath;

    // What paint fills for the two lines: their strokes, the edges in scanline order.
    ScanlineOrderedPath currentStroke, smoothedStroke;
    std::vector<SpectrumPeak> peaks;
    CachedLayer labels;       // the strip below the plot, with the A of each octave
    double labelsRate = 0.0;  // the rate the labels were laid out for
    bool hasData = false;
    bool active = true;
    double sampleRate = 48000.0;
    float smoothing = 0.9f;

    const juce::Font labelFont { 10.0f };
    const juce::Font messageFont { 14.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleSpectrumComponent)
};

} // namespace sivorn
