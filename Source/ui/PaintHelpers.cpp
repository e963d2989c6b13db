#include "PaintHelpers.h"

namespace sivorn
{

void drawRoundedOutline (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, float thickness)
{
    g.drawRoundedRectangle (area, cornerSize, thickness);
}

void drawHorizontalLine (juce::Graphics& g, float y, float left, float right, float thickness)
{
    g.fillRect (juce::Rectangle<float> (left, y - thickness * 0.5f, right - left, thickness));
}

} // namespace sivorn
