/*
 * Shows a scope trace in a panel that it fills. The inner component polls its ScopeHistory from a
 * 60 Hz timer, but only while active and with a history set. It copies up to samplesShown of the
 * newest samples and repaints only when they differ from those last drawn. paint draws the
 * background, outline and centre line, then one stroked path across the width, reusing the path
 * and outline storage from frame to frame.
 */
#include "OscPanel.h"
#include "ViewPolling.h"

#include "ui/PaintHelpers.h"

#include "platform/Finite.h"

namespace sivorn
{

namespace
{
    const juce::Colour backgroundColour (0xff0e141b);
    const juce::Colour outlineColour (0xff1e242f);
    const juce::Colour centreLineColour = juce::Colour (0xff1a80ff).withAlpha (0.2f);
    const juce::Colour traceColour (0xff4a9eff);
}

//==============================================================================
OscPanel::OscPanel()
{
    setOpaque (true); // the oscilloscope fills it
    addAndMakeVisible (oscilloscope);
    // Starts inactive, so nothing is polled until setActive (true).
    oscilloscope.setActive (false);
}

void OscPanel::resized()
{
    oscilloscope.setBounds (getLocalBounds());
}

//==============================================================================
OscPanel::OscilloscopeComponent::OscilloscopeComponent()
{
    setOpaque (true);
    samples.ensureStorageAllocated (samplesShown);
    drawnSamples.ensureStorageAllocated (samplesShown);
    // Each point of a Path line takes three floats: a marker, x and y.
    path.preallocateSpace (3 * samplesShown);
    startTimerHz (60);
}

OscPanel::OscilloscopeComponent::~OscilloscopeComponent()
{
    stopTimer();
}

void OscPanel::OscilloscopeComponent::setActive (bool shouldBeActive)
{
    setPollingActive (*this, active, shouldBeActive, 60);
}

void OscPanel::OscilloscopeComponent::timerCallback()
{
    if (! active || source == nullptr)
        return;

    source->snapshot (samplesShown, samples);
    // An empty snapshot leaves hasData false, and paint then draws no trace.
    hasData = ! samples.isEmpty();

    // Without new samples (the audio stopped) the trace on screen is this one already.
    if (samples == drawnSamples)
        return;

    drawnSamples = samples;
    repaint();
}

void OscPanel::OscilloscopeComponent::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto centerY = bounds.getCentreY();

    // Plain fills along whole pixels: cheaper than copying a kept picture of them.
    fillArea (g, bounds, backgroundColour);
    g.setColour (outlineColour);
    drawRectangleOutline (g, bounds, 1.0f);
    g.setColour (centreLineColour);
    g.drawHorizontalLine ((int) centerY, bounds.getX(), bounds.getRight());

    const auto n = samples.size();

    // A single sample cannot form a line, and the step below would divide by zero.
    if (! hasData || n <= 1)
        return;

    path.clear();
    path.preallocateSpace (3 * n);

    const auto halfHeight = bounds.getHeight() * 0.5f;
    // With 1024 samples across 1023 pixels, step is 1 pixel per sample.
    const auto step = bounds.getWidth() / (float) (n - 1);
    // Values beyond ±1 are clamped to the edges; with a 200-pixel height, 0.5 sits 50 pixels above
    // the centre.
    const auto sampleToY = [&] (float s) { return centerY - juce::jlimit (-1.0f, 1.0f, finiteOrZero (s)) * halfHeight; };

    path.startNewSubPath (bounds.getX(), sampleToY (samples[0]));

    for (int i = 1; i < n; ++i)
        path.lineTo (bounds.getX() + (float) i * step, sampleToY (samples[i]));

    // As Graphics::strokePath strokes it, into storage kept from frame to frame.
    juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
        .createStrokedPath (outline, path, {}, g.getInternalContext().getPhysicalPixelScaleFactor());
    g.setColour (traceColour);
    g.fillPath (outline);
}

} // namespace sivorn
