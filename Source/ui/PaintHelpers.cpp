#include "PaintHelpers.h"

namespace sivorn
{

void drawRoundedOutline (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, float thickness)
{
    // A stroke of a rounded rectangle is the ring between its outward and inward offsets:
    // filling that ring skips building and sorting the stroker's outline.
    const auto half = thickness * 0.5f;
    const auto inner = area.reduced (half);

    juce::Path ring;
    ring.addRoundedRectangle (area.expanded (half), cornerSize + half);

    if (! inner.isEmpty())
        ring.addRoundedRectangle (inner, juce::jmax (0.0f, cornerSize - half));

    ring.setUsingNonZeroWinding (false);
    g.fillPath (ring);
}

void drawHorizontalLine (juce::Graphics& g, float y, float left, float right, float thickness)
{
    g.fillRect (juce::Rectangle<float> (left, y - thickness * 0.5f, right - left, thickness));
}

void drawRectangleOutline (juce::Graphics& g, juce::Rectangle<float> area, float thickness)
{
    g.fillRect (area.removeFromTop (thickness));
    g.fillRect (area.removeFromBottom (thickness));
    g.fillRect (area.removeFromLeft (thickness));
    g.fillRect (area.removeFromRight (thickness));
}

void fillArea (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    g.setColour (colour);
    g.fillRect (area);
}

//==============================================================================
bool CachedLayer::isUpToDate (juce::Rectangle<int> area, float scale) const noexcept
{
    return upToDate && image.isValid() && area == drawnArea && scale == drawnScale;
}

void CachedLayer::prepare (juce::Rectangle<int> area, float scale)
{
    const auto width = juce::jmax (1, juce::roundToInt ((float) area.getWidth() * scale));
    const auto height = juce::jmax (1, juce::roundToInt ((float) area.getHeight() * scale));

    if (! image.isValid() || image.getWidth() != width || image.getHeight() != height)
        image = juce::Image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    else
        image.clear (image.getBounds());

    drawnArea = area;
    drawnScale = scale;
    upToDate = true;
}

juce::AffineTransform CachedLayer::getDrawingTransform() const noexcept
{
    // Drawn in the component's own co-ordinates, at the scale it is shown at.
    return juce::AffineTransform::translation ((float) -drawnArea.getX(), (float) -drawnArea.getY()).scaled (drawnScale);
}

void CachedLayer::blit (juce::Graphics& g) const
{
    // Scaled back by the display's scale, the image lands on the screen's own pixels: a copy.
    // JUCE draws an image with the opacity of the current colour: a full one.
    g.setOpacity (1.0f);
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / drawnScale)
                                       .translated ((float) drawnArea.getX(), (float) drawnArea.getY()));
}

} // namespace sivorn
