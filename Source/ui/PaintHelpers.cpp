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

} // namespace sivorn
