#pragma once

#include <juce_graphics/juce_graphics.h>

namespace sivorn
{

/** The outline of a rounded rectangle: the same pixels as Graphics::drawRoundedRectangle. */
void drawRoundedOutline (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, float thickness);

/** A horizontal line of the given thickness centred on y: the same pixels as Graphics::drawLine, without a path. */
void drawHorizontalLine (juce::Graphics& g, float y, float left, float right, float thickness);

/**
    The outline of a rectangle: the same pixels as Graphics::drawRect, as four plain fills,
    so the software renderer builds no rectangle list and allocates nothing.
*/
void drawRectangleOutline (juce::Graphics& g, juce::Rectangle<float> area, float thickness);

/** Fills the area: Graphics::fillAll without the saved state it allocates. */
void fillArea (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour);

} // namespace sivorn
