#pragma once

#include <juce_graphics/juce_graphics.h>

namespace sivorn
{

/** The outline of a rounded rectangle: the same pixels as Graphics::drawRoundedRectangle. */
void drawRoundedOutline (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, float thickness);

/** A horizontal line of the given thickness centred on y: the same pixels as Graphics::drawLine, without a path. */
void drawHorizontalLine (juce::Graphics& g, float y, float left, float right, float thickness);

} // namespace sivorn
