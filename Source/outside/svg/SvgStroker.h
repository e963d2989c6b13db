#pragma once

#include "SvgGeometry.h"

#include <vector>

/** The outline of a stroke, as SVG draws one, made into polygons for a non-zero fill. */
namespace sivorn::svg
{

enum class LineJoin { miter, round, bevel };
enum class LineCap { butt, round, square };

struct StrokeStyle
{
    double width = 1.0;
    LineJoin join = LineJoin::miter;
    LineCap cap = LineCap::butt;
    double miterLimit = 4.0;        // SVG's ratio of a miter's length to the width; at least 1
    std::vector<double> dashes;     // lengths on, off, on...; empty for a solid line
    double dashOffset = 0.0;
};

/**
    Appends the outline of the stroke along the centre lines as closed polygons, to be
    filled with the non-zero rule: everything within half the width of a line, with its
    joins and caps as SVG draws them, and, with dashes, only the dashes. Round joins and
    caps are cut into lines within the tolerance, outside the true circle. Every polygon
    winds the same way round, so no part of the stroke takes away from another; a centre
    line past a double's range is left out. False when the budget runs out.
*/
bool strokeOutline (const Polylines& centreLines, const StrokeStyle& style, double tolerance,
                    PointBudget& budget, Polylines& outline);

} // namespace sivorn::svg
