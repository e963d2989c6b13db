#include "StereoGoniometerComponent.h"
#include "ViewPolling.h"

#include "ui/PaintHelpers.h"

#include "platform/Finite.h"

#include <cmath>

namespace sivorn
{

namespace
{
    const juce::Colour backgroundColour (0xff0e141b);
    const juce::Colour baseDiamondColour = juce::Colours::white.withAlpha (0.18f);
    const juce::Colour clipColour (0xffff0000);
    const juce::Colour dotColour = juce::Colours::white.withAlpha (0.9f);
    constexpr float halfSqrtTwo = 0.70710677f;
    constexpr float inputLimit = 1.5f;

    /**
        A round dot 4 pixels across: the 4 x 4 square less its corners, about what fillEllipse
        covers at this size, as three plain fills. A path per dot would cost the software
        renderer an edge table and several allocations each, a thousand times a frame.
    */
    void fillDot (juce::Graphics& g, juce::Point<float> c)
    {
        g.fillRect (juce::Rectangle<float> (c.x - 2.0f, c.y - 1.0f, 4.0f, 2.0f));
        g.fillRect (juce::Rectangle<float> (c.x - 1.0f, c.y - 2.0f, 2.0f, 1.0f));
        g.fillRect (juce::Rectangle<float> (c.x - 1.0f, c.y + 1.0f, 2.0f, 1.0f));
    }

    void addDiamond (juce::Path& path, juce::Point<float> c, float radius)
    {
        path.startNewSubPath (c.x, c.y - radius);
        path.lineTo (c.x + radius, c.y);
        path.lineTo (c.x, c.y + radius);
        path.lineTo (c.x - radius, c.y);
        path.closeSubPath();
    }
}

GoniometerGeometry getGoniometerGeometry (juce::Rectangle<float> localBounds) noexcept
{
    const auto area = localBounds.reduced (5.0f);
    const auto side = juce::jmax (0.0f, juce::jmin (area.getWidth(), area.getHeight()));

    GoniometerGeometry geometry;
    geometry.square = juce::Rectangle<float> (side, side).withCentre (area.getCentre());
    geometry.centre = geometry.square.getCentre();
    geometry.pointScale = side * 0.5f * 0.8f;
    geometry.outerRadius = side * 0.5f * 0.95f;
    return geometry;
}

//==============================================================================
StereoGoniometerComponent::StereoGoniometerComponent()
{
    setOpaque (true);
    leftValues.reserve ((size_t) framesPerRead);
    rightValues.reserve ((size_t) framesPerRead);
    points.reserve ((size_t) framesPerRead / 2);
    drawnPoints.reserve ((size_t) framesPerRead / 2);
    startTimerHz (60);
}

StereoGoniometerComponent::~StereoGoniometerComponent()
{
    stopTimer();
}

void StereoGoniometerComponent::setActive (bool shouldBeActive)
{
    setPollingActive (*this, active, shouldBeActive, 60);
}

void StereoGoniometerComponent::resized()
{
}

void StereoGoniometerComponent::timerCallback()
{
    if (! active || ring == nullptr)
        return;

    if (readBuffer.size() < (size_t) framesPerRead)
        readBuffer.resize ((size_t) framesPerRead);

    pointCount = ring->readLatest (readBuffer.data(), framesPerRead);

    // The ring holds every second pair of the audio; every second pair of those makes a dot.
    leftValues.clear();
    rightValues.clear();

    for (int i = 0; i < pointCount; i += 2)
    {
        leftValues.push_back (readBuffer[(size_t) i].left);
        rightValues.push_back (readBuffer[(size_t) i].right);
    }

    pointCount = (int32_t) juce::jmin (leftValues.size(), rightValues.size());

    const auto ratio = computePointStats();
    warningLevel = juce::jlimit (0.0f, 1.0f, 0.8f * warningLevel + 0.2f * ratio);

    // While the audio stands still the ring keeps its last pairs: the same cloud, and in time
    // the same outline, is on the screen already.
    const auto outlineLook = getOutlineLook();

    if (points == drawnPoints && outlineLook == drawnOutlineLook)
        return;

    drawnPoints = points;
    drawnOutlineLook = outlineLook;

    // Everything that moves lies within the square; around it the background stays.
    repaint (getGeometry().square.expanded (3.0f).getSmallestIntegerContainer());
}

StereoGoniometerComponent::OutlineLook StereoGoniometerComponent::getOutlineLook() const noexcept
{
    const auto w = juce::jlimit (0.0f, 1.0f, warningLevel);
    return { baseDiamondColour.interpolatedWith (clipColour, w).getARGB(), 1.0f + w };
}

float StereoGoniometerComponent::computePointStats()
{
    points.clear();

    if (pointCount == 0)
        return 0.0f;

    int antiPhase = 0;

    for (size_t k = 0; k < (size_t) pointCount; ++k)
    {
        const auto l = juce::jlimit (-inputLimit, inputLimit, finiteOrZero (leftValues[k]));
        const auto r = juce::jlimit (-inputLimit, inputLimit, finiteOrZero (rightValues[k]));
        const auto mid = 0.5f * (l + r);
        const auto side = 0.5f * (l - r);
        const auto x = juce::jlimit (-1.0f, 1.0f, side * halfSqrtTwo);
        const auto y = juce::jlimit (-1.0f, 1.0f, mid * halfSqrtTwo);
        points.emplace_back (x, y);

        // Opposite signs far out: an over that cancels in mono.
        if (l * r < 0.0f && std::sqrt (x * x + y * y) > 1.0f)
            ++antiPhase;
    }

    return (float) antiPhase / (float) pointCount;
}

//==============================================================================
GoniometerGeometry StereoGoniometerComponent::getGeometry() const noexcept
{
    return getGoniometerGeometry (getLocalBounds().toFloat());
}

void StereoGoniometerComponent::drawBackground (juce::Graphics& g)
{
    const auto look = getOutlineLook();
    const auto thickness = look.thickness;

    // The outlines are stroked again only when the size or the warning's thickness changed.
    if (thickness != strokedThickness || getLocalBounds() != strokedBounds)
    {
        const auto geo = getGeometry();
        const auto c = geo.centre;

        outlines.clear();
        addDiamond (outlines, c, geo.pointScale);
        addDiamond (outlines, c, geo.outerRadius);
        outlines.startNewSubPath (c.x, geo.square.getY());
        outlines.lineTo (c.x, geo.square.getBottom());
        outlines.startNewSubPath (geo.square.getX(), c.y);
        outlines.lineTo (geo.square.getRight(), c.y);

        juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
            .createStrokedPath (outlineStroke, outlines, {}, g.getInternalContext().getPhysicalPixelScaleFactor());
        strokedThickness = thickness;
        strokedBounds = getLocalBounds();
    }

    g.setColour (juce::Colour (look.colour));
    g.fillPath (outlineStroke);
}

void StereoGoniometerComponent::paint (juce::Graphics& g)
{
    fillArea (g, getLocalBounds().toFloat(), backgroundColour);
    drawBackground (g);

    const auto geo = getGeometry();
    g.setColour (dotColour);

    for (const auto& p : points)
        fillDot (g, { geo.centre.x + p.x * geo.pointScale, geo.centre.y - p.y * geo.pointScale });
}

} // namespace sivorn
