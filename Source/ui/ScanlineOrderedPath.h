#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace sivorn
{

/**
    A path's straight edges, each a sub-path of its own, ordered from left to right.

    Filled, it gives exactly the pixels of the source path filled (or of the line stroked):
    a fill counts which edges cross each scanline, where and in which direction, never in
    what order. The order matters to the cost: JUCE's software renderer sorts every
    scanline's crossings, and for a long jagged line, such as a spectrum, crossings that
    arrive nearly in order sort several times faster.

    Straight edges give the same pixels at any scale; curves are flattened as at scale 1.
    The storage is kept from one build to the next.
*/
class ScanlineOrderedPath
{
public:
    /** The source's edges, reordered. Curves are flattened as a fill at scale 1 flattens them. */
    void setFromPath (const juce::Path& source);

    /** The outline of the line stroked, as Graphics::strokePath strokes it at scale 1, reordered. */
    void setFromStroke (const juce::Path& line, const juce::PathStrokeType& stroke);

    void clear() noexcept;

    const juce::Path& getPath() const noexcept { return ordered; }
    bool isEmpty() const noexcept { return ordered.isEmpty(); }

private:
    struct Edge
    {
        float x1, y1, x2, y2;
        uint32_t key;
    };

    void sortByKey (uint32_t largestKey);

    std::vector<Edge> edges, scratch;
    juce::Path outline, ordered;
};

} // namespace sivorn
