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

/**
    A picture of what stays the same from frame to frame, drawn once at the display's scale
    and then copied to the screen pixel for pixel, until its area, the scale or what it
    shows changes. What it draws must cover its area: it is an opaque image.
*/
class CachedLayer
{
public:
    /** Copies the layer into g at the area, drawing it first when it is not up to date; g's colour is left opaque. */
    template <typename Draw>
    void paint (juce::Graphics& g, juce::Rectangle<int> area, Draw&& draw)
    {
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

        if (! isUpToDate (area, scale))
        {
            prepare (area, scale);
            juce::Graphics layer (image);
            layer.addTransform (getDrawingTransform());
            draw (layer);
        }

        blit (g);
    }

    /** What the layer shows changed: it is drawn again at the next paint. */
    void invalidate() noexcept { upToDate = false; }

private:
    bool isUpToDate (juce::Rectangle<int> area, float scale) const noexcept;
    void prepare (juce::Rectangle<int> area, float scale);
    juce::AffineTransform getDrawingTransform() const noexcept;
    void blit (juce::Graphics& g) const;

    juce::Image image;
    juce::Rectangle<int> drawnArea;
    float drawnScale = 0.0f;
    bool upToDate = false;
};

} // namespace sivorn
