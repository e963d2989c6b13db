#include "ScanlineOrderedPath.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace sivorn
{

namespace
{
    // Edges are ordered by their left end to 1/256 of a pixel, the renderer's own resolution.
    constexpr double keyUnitsPerPixel = 256.0;
    constexpr int digitBits = 11;
    constexpr uint32_t digitMask = (1u << digitBits) - 1;
}

void ScanlineOrderedPath::setFromPath (const juce::Path& source)
{
    edges.clear();
    auto left = std::numeric_limits<float>::max();

    // Flattened with the tolerance a fill uses, so curves become the same edges. An edge along
    // a scanline crosses none, so the fill passes it by; so does this.
    for (juce::PathFlatteningIterator it (source); it.next();)
    {
        if (it.y1 == it.y2)
            continue;

        left = std::min ({ left, it.x1, it.x2 });
        edges.push_back ({ it.x1, it.y1, it.x2, it.y2, 0 });
    }

    ordered.clear();
    ordered.setUsingNonZeroWinding (source.isUsingNonZeroWinding());

    if (edges.empty())
        return;

    uint32_t largestKey = 0;

    for (auto& e : edges)
    {
        const auto units = (double) (std::min (e.x1, e.x2) - left) * keyUnitsPerPixel;
        e.key = units > 0.0 ? (uint32_t) std::min (units, (double) std::numeric_limits<uint32_t>::max()) : 0u;
        largestKey = std::max (largestKey, e.key);
    }

    sortByKey (largestKey);

    // An open sub-path is not closed by a fill, so each edge stands alone.
    ordered.preallocateSpace (6 * (int) edges.size());

    for (const auto& e : edges)
    {
        ordered.startNewSubPath (e.x1, e.y1);
        ordered.lineTo (e.x2, e.y2);
    }
}

void ScanlineOrderedPath::sortByKey (uint32_t largestKey)
{
    // A radix sort, a digit at a time from the lowest: linear, whatever order the edges came
    // in (a stroke's outline runs out along one side and back along the other).
    scratch.resize (edges.size());

    for (int shift = 0; shift < 32 && (largestKey >> shift) != 0; shift += digitBits)
    {
        std::array<uint32_t, digitMask + 1> starts {};

        for (const auto& e : edges)
            ++starts[(e.key >> shift) & digitMask];

        uint32_t total = 0;

        for (auto& start : starts)
            total += std::exchange (start, total);

        for (const auto& e : edges)
            scratch[starts[(e.key >> shift) & digitMask]++] = e;

        edges.swap (scratch);
    }
}

void ScanlineOrderedPath::setFromStroke (const juce::Path& line, const juce::PathStrokeType& stroke)
{
    stroke.createStrokedPath (outline, line);
    setFromPath (outline);
}

void ScanlineOrderedPath::clear() noexcept
{
    edges.clear();
    ordered.clear();
}

} // namespace sivorn
