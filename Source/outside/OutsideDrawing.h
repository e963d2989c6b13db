#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace sivorn
{

/**
    A drawing made from outside text: outlines JUCE only fills. Every curve, arc and stroke
    is already cut into lines, in the pixels of the box the drawing was made for.
*/
struct OutsideDrawing
{
    struct Item
    {
        enum class Kind { shape, layer };

        Kind kind = Kind::shape;

        // A shape: its outline filled with its fill (a stroke is its outline too).
        juce::Path outline;
        juce::FillType fill;
        int clip = -1;              // into clips, where a clip is not already cut into the outline

        // A layer: its items drawn as one, at that opacity.
        float opacity = 1.0f;
        std::vector<Item> items;
    };

    std::vector<Item> items;
    std::vector<juce::Path> clips;
    juce::Rectangle<float> bounds;  // of every outline
};

} // namespace sivorn
