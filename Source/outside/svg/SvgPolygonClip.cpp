#include "SvgPolygonClip.h"

#include <algorithm>

namespace sivorn::svg
{

namespace
{
    double twiceSignedArea (const std::vector<Point>& corners) noexcept
    {
        double sum = 0.0;

        for (size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++)
            sum += cross (corners[j], corners[i]);

        return sum;
    }

    /**
        Sutherland and Hodgman's clip of one polygon by one half-plane: what lies where the
        side is not negative. The edges it adds run along the boundary, so every point
        inside keeps its winding, even of a polygon that crosses itself.
    */
    void clipToHalfPlane (const std::vector<Point>& in, Point from, Point edge, double orientation, std::vector<Point>& out)
    {
        out.clear();

        if (in.empty())
            return;

        const auto side = [&] (Point p) { return orientation * cross (edge, p - from); };
        Point previous = in.back();
        double previousSide = side (previous);

        for (const auto point : in)
        {
            const double pointSide = side (point);

            // The sides differ in sign, so the divisor is never zero.
            if ((pointSide >= 0.0) != (previousSide >= 0.0))
                out.push_back (previous + (point - previous) * (previousSide / (previousSide - pointSide)));

            if (pointSide >= 0.0)
                out.push_back (point);

            previous = point;
            previousSide = pointSide;
        }
    }
}

void clipToConvex (Polylines& polygons, const std::vector<Point>& region)
{
    const double area = region.size() < 3 ? 0.0 : twiceSignedArea (region);

    if (! (area != 0.0) || ! std::isfinite (area))
    {
        polygons.clear();
        return;
    }

    const double orientation = area > 0.0 ? 1.0 : -1.0;
    std::vector<Point> clipped;

    for (auto& polygon : polygons)
    {
        for (size_t i = 0; i < region.size() && polygon.points.size() >= 3; ++i)
        {
            const Point from = region[i], edge = region[(i + 1) % region.size()] - from;

            if (edge == Point {})
                continue;   // a repeated corner bounds nothing

            // Most polygons lie wholly within most edges: those are left as they are.
            const auto outside = std::find_if (polygon.points.begin(), polygon.points.end(),
                                               [&] (Point p) { return orientation * cross (edge, p - from) < 0.0; });

            if (outside == polygon.points.end())
                continue;

            clipToHalfPlane (polygon.points, from, edge, orientation, clipped);
            std::swap (polygon.points, clipped);
        }
    }

    polygons.erase (std::remove_if (polygons.begin(), polygons.end(), [] (const Polyline& p) { return p.points.size() < 3; }),
                    polygons.end());
}

} // namespace sivorn::svg
