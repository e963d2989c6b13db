#pragma once

#include "SvgDrawingPlan.h"
#include "outside/OutsideDrawing.h"

#include <string>

namespace sivorn::svg
{

struct OutlineLimits
{
    size_t maxPoints = (size_t) 1 << 18;   // made by flattening, stroking and clipping, in all
    size_t maxStops = (size_t) 1 << 14;    // of the gradients JUCE gets, repeats laid out
    int maxOutlines = 2048;                // fills and strokes JUCE draws
};

struct OutlineWork
{
    size_t points = 0, stops = 0;
    int outlines = 0, layers = 0;
};

/**
    Makes the plan into outlines in the drawing's pixels: each shape's fill and stroke
    flattened within the tolerance there (a stroke in its own user space, so that a
    stretched one stays so), cut to the clips around it where they are convex, with the
    one clip that is not handed on for JUCE to clip with. False, with the reason, past
    the caps.
*/
/**
    The points outlining the plan makes at least, counted without making any: what its
    fills flatten to, and its strokes' centre lines, twice for a solid one. Counting
    stops once past enough.
*/
double pointsAtLeast (const DrawingPlan& plan, const Affine& documentToDrawing, double tolerance, double enough);

/** Bounds holding all the plan draws, clips left out and strokes by their farthest joins and caps. */
Bounds inkAtMost (const DrawingPlan& plan, const Affine& documentToDrawing);

bool outlinePlan (const DrawingPlan& plan, const Affine& documentToDrawing, double tolerance,
                  const OutlineLimits& limits, OutsideDrawing& drawing, OutlineWork& work, std::string& refusal);

} // namespace sivorn::svg
