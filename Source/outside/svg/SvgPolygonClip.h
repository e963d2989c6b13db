#pragma once

#include "SvgGeometry.h"

#include <vector>

namespace sivorn::svg
{

/**
    Restricts filled polygons to a convex region (its corners in order, either way round):
    within the region every point is covered as often as before, outside it by nothing,
    whatever the fill rule. A region of no area removes everything, as does a polygon left
    with fewer than three corners.
*/
void clipToConvex (Polylines& polygons, const std::vector<Point>& region);

} // namespace sivorn::svg
