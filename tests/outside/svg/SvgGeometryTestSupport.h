#pragma once

#include "outside/svg/SvgGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

// Exact measures of polygons for the geometry tests: winding numbers, areas, distances.
namespace quavrel::test::svg
{
    using namespace sivorn::svg;

    /** Names each case of a table after its name field. */
    struct CaseName
    {
        template <typename Case>
        std::string operator() (const testing::TestParamInfo<Case>& info) const { return info.param.name; }
    };

    /** How many times the polygons (each closed) wind round the point, counted exactly. */
    inline int windingNumber (const Polylines& polygons, Point p)
    {
        int winding = 0;

        for (const auto& polygon : polygons)
        {
            const auto& points = polygon.points;

            for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++)
            {
                const Point a = points[j], b = points[i];
                const double side = cross (b - a, p - a);

                if (a.y <= p.y && b.y > p.y && side > 0.0)
                    ++winding;
                else if (b.y <= p.y && a.y > p.y && side < 0.0)
                    --winding;
            }
        }

        return winding;
    }

    /** The integral of the winding number: the sum of the polygons' signed areas. */
    inline double signedArea (const Polylines& polygons)
    {
        double twice = 0.0;

        for (const auto& polygon : polygons)
            for (size_t i = 0, j = polygon.points.size() - 1; i < polygon.points.size(); j = i++)
                twice += cross (polygon.points[j], polygon.points[i]);

        return 0.5 * twice;
    }

    inline double distanceToSegment (Point p, Point a, Point b)
    {
        const Point ab = b - a;
        const double squared = dot (ab, ab);
        const double t = squared > 0.0 ? std::clamp (dot (p - a, ab) / squared, 0.0, 1.0) : 0.0;
        const Point away = p - (a + ab * t);
        return std::sqrt (dot (away, away));
    }

    inline double distanceToLine (Point p, const Polyline& line)
    {
        if (line.points.size() == 1)
            return length (p - line.points.front());

        double nearest = INFINITY;

        for (size_t i = 1; i < line.points.size(); ++i)
            nearest = std::min (nearest, distanceToSegment (p, line.points[i - 1], line.points[i]));

        if (line.closed && line.points.size() > 2)
            nearest = std::min (nearest, distanceToSegment (p, line.points.back(), line.points.front()));

        return nearest;
    }

    /** Calls back with every point of a grid over the bounds, its spacing chosen so no point lies on a round coordinate. */
    inline void forEachGridPoint (Bounds bounds, double step, const std::function<void (Point)>& visit)
    {
        for (double y = bounds.top + step * 0.37; y < bounds.bottom; y += step)
            for (double x = bounds.left + step * 0.41; x < bounds.right; x += step)
                visit ({ x, y });
    }

    inline Bounds boundsAround (const Polylines& polylines, double margin)
    {
        auto bounds = boundsOf (polylines);
        bounds.left -= margin; bounds.top -= margin; bounds.right += margin; bounds.bottom += margin;
        return bounds;
    }

    /** A path as text: "M0,0 L10,0 C1,2 3,4 5,6 Z", each number as %g writes it. */
    inline std::string pathText (const Path& path)
    {
        std::string text;
        const auto add = [&text] (const char* letter, std::initializer_list<Point> points)
        {
            text += (text.empty() ? "" : " ") + std::string (letter);
            bool first = true;

            for (const auto p : points)
            {
                char number[64];
                std::snprintf (number, sizeof (number), "%s%g,%g", first ? "" : " ", p.x, p.y);
                text += number;
                first = false;
            }
        };

        for (const auto& s : path.getSegments())
        {
            switch (s.kind)
            {
                case Path::Segment::Kind::move:  add ("M", { s.to }); break;
                case Path::Segment::Kind::line:  add ("L", { s.to }); break;
                case Path::Segment::Kind::cubic: add ("C", { s.c1, s.c2, s.to }); break;
                case Path::Segment::Kind::close: add ("Z", {}); break;
            }
        }

        return text;
    }
}
