/*
 * Checks clipToConvex, which cuts a list of closed polylines in place down to a convex region
 * given by its corners. Each parameterised case clips one polygon to the square (5,5)-(15,15),
 * first wound one way and then the other. It then checks how many polygons are left, their total
 * signed area, that every point lies in the region, and that the winding number at grid points
 * over the region matches the unclipped polygon's. Two further tests show that regions of no area
 * remove everything and that a region with a repeated corner clips as a triangle.
 */
#include "SvgGeometryTestSupport.h"

#include "outside/svg/SvgPolygonClip.h"

#include <gtest/gtest.h>

using namespace quavrel::test::svg;

namespace
{
    // Corners run left-top, right-top, right-bottom, left-bottom. Reversing them flips the sign of
    // the signed area, which is why "straddling" expects 25 and its reversed twin expects -25.
    std::vector<Point> box (double left, double top, double right, double bottom, bool reversed = false)
    {
        std::vector<Point> corners { { left, top }, { right, top }, { right, bottom }, { left, bottom } };

        if (reversed)
            std::reverse (corners.begin(), corners.end());

        return corners;
    }

    struct ClipCase
    {
        const char* name;
        std::vector<Point> polygon;
        double area;        // signed, of what is left within the region (5,5)-(15,15)
        // How many polygons clipToConvex should leave; zero when nothing of the polygon reaches
        // the region.
        size_t polygonsLeft;
    };

    void PrintTo (const ClipCase& c, std::ostream* os) { *os << c.name; }

    class SvgClipToConvex : public testing::TestWithParam<ClipCase> {};
}

TEST_P (SvgClipToConvex, KeepsWhatLiesInTheRegionWoundAsBefore)
{
    const auto& c = GetParam();

    // The region is tried in both windings, so the result must not depend on which way round its
    // corners run.
    for (const bool reversed : { false, true })
    {
        Polylines polygons { { c.polygon, true } };
        const auto region = box (5, 5, 15, 15, reversed);
        clipToConvex (polygons, region);
        ASSERT_EQ (polygons.size(), c.polygonsLeft);
        EXPECT_NEAR (signedArea (polygons), c.area, 1e-9);

        for (const auto& polygon : polygons)
        {
            EXPECT_GE (polygon.points.size(), 3u);

            for (const auto p : polygon.points)
                EXPECT_TRUE (p.x >= 5 - 1e-12 && p.x <= 15 + 1e-12 && p.y >= 5 - 1e-12 && p.y <= 15 + 1e-12);
        }

        // The same winding as before at points inside the region.
        const Polylines before { { c.polygon, true } };

        // Samples every 0.5 across the region, edges included, to show that winding survives
        // clipping. For "wound_twice", points in the overlap still count 2. For "crossing_itself",
        // the two lobes keep opposite signs, which is why its expected area is 0.
        forEachGridPoint ({ 5, 5, 15, 15 }, 0.5, [&] (Point p) { EXPECT_EQ (windingNumber (polygons, p), windingNumber (before, p)); });
    }
}

// For "triangle_over_a_corner", the part of the square above the line x + y = 20 is left: half of
// 100, so 50. "round_the_region" keeps the whole square.
INSTANTIATE_TEST_SUITE_P (Polygons, SvgClipToConvex, testing::Values (
    ClipCase { "straddling", box (0, 0, 10, 10), 25, 1 },
    ClipCase { "straddling_the_other_way_round", box (0, 0, 10, 10, true), -25, 1 },
    ClipCase { "wholly_inside", box (6, 7, 9, 8), 3, 1 },
    ClipCase { "wholly_outside", box (20, 20, 30, 30), 0, 0 },
    ClipCase { "round_the_region", box (0, 0, 20, 20), 100, 1 },
    ClipCase { "triangle_over_a_corner", { { 0, 20 }, { 20, 0 }, { 20, 20 } }, 50, 1 },
    ClipCase { "wound_twice", { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 }, { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 } }, 50, 1 },
    ClipCase { "crossing_itself", { { 0, 0 }, { 20, 20 }, { 20, 0 }, { 0, 20 } }, 0, 1 }), CaseName());

TEST (SvgClipToConvexRegions, ARegionOfNoAreaRemovesEverything)
{
    // An empty list, two points, three points on one line and three equal points all enclose no
    // area.
    for (const auto& region : { std::vector<Point> {}, std::vector<Point> { { 0, 0 }, { 10, 10 } },
                                std::vector<Point> { { 0, 0 }, { 5, 5 }, { 10, 10 } }, std::vector<Point> { { 1, 1 }, { 1, 1 }, { 1, 1 } } })
    {
        Polylines polygons { { box (0, 0, 10, 10), true } };
        clipToConvex (polygons, region);
        EXPECT_TRUE (polygons.empty());
    }
}

TEST (SvgClipToConvexRegions, ARepeatedCornerAndATriangleClipAsTheirShape)
{
    Polylines polygons { { box (0, 0, 10, 10), true }, { box (100, 100, 110, 110), true } };
    // The repeated corner leaves the triangle (0,0),(10,0),(0,10). It halves the first box to 50,
    // and the second box lies wholly outside and is dropped, leaving one polygon.
    clipToConvex (polygons, { { 0, 0 }, { 10, 0 }, { 10, 0 }, { 0, 10 } });
    ASSERT_EQ (polygons.size(), 1u);
    EXPECT_NEAR (signedArea (polygons), 50, 1e-9);
}
