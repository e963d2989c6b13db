/*
 * Checks strokeOutline, which turns polylines and a StrokeStyle of width, join, cap, miter limit
 * and dashes into closed polygons. It approximates round parts within a tolerance and charges the
 * points it makes to a PointBudget. Most tests sample the outline's winding number on a grid and
 * compare each point with what SVG would cover; checkGrid counts the misses, extras, overlaps and
 * signs. Other tests check exact areas and bounds for joins, caps, dots and dashes, and that
 * strokeOutline returns false when the budget runs short.
 */
#include "SvgGeometryTestSupport.h"

#include "outside/svg/SvgStroker.h"

#include <gtest/gtest.h>

using namespace quavrel::test::svg;

namespace
{
    constexpr double pi = 3.14159265358979323846;
    // Passed to strokeOutline as how far a round join or cap may stray. Area bounds below widen by
    // it times the arc's length, such as tolerance times pi/2 for a quarter circle of radius 1.
    constexpr double tolerance = 0.02;

    StrokeStyle styleOf (double width, LineJoin join, LineCap cap, double miterLimit = 4.0)
    {
        StrokeStyle style;
        style.width = width;
        style.join = join;
        style.cap = cap;
        style.miterLimit = miterLimit;
        return style;
    }

    Polylines stroked (const Polylines& lines, const StrokeStyle& style)
    {
        // A budget of a million points, so that only the budget tests ever run short. Every
        // polygon must come back closed.
        PointBudget budget { 1000000 };
        Polylines outline;
        EXPECT_TRUE (strokeOutline (lines, style, tolerance, budget, outline));

        for (const auto& polygon : outline)
            EXPECT_TRUE (polygon.closed);

        return outline;
    }

    // either marks points so near an edge of the shape that sampling cannot fairly demand one
    // answer.
    enum class Expected { covered, empty, either };

    /** The windings on a grid, against what should be covered: the misses, their signs, and where the outline overlaps itself. */
    struct GridCounts
    {
        int missed = 0, extra = 0, positive = 0, negative = 0, overlapping = 0;
    };

    // A miss is a point that should be covered but winds 0. An extra is a point that should be
    // empty but winds non-zero. An overlap is a point the outline winds round more than once,
    // which would be painted twice.
    GridCounts checkGrid (const Polylines& outline, Bounds bounds, double step, const std::function<Expected (Point)>& expected)
    {
        GridCounts counts;

        forEachGridPoint (bounds, step, [&] (Point p)
        {
            const int winding = windingNumber (outline, p);
            const auto wanted = expected (p);
            counts.missed += wanted == Expected::covered && winding == 0;
            counts.extra += wanted == Expected::empty && winding != 0;
            counts.positive += winding > 0;
            counts.negative += winding < 0;
            counts.overlapping += std::abs (winding) > 1;
        });

        return counts;
    }

    // Both signs at once would mean parts of the outline run against each other. The second check
    // fails an outline that covers no sample at all.
    void expectOneSign (const GridCounts& counts)
    {
        EXPECT_TRUE (counts.positive == 0 || counts.negative == 0) << counts.positive << " positive, " << counts.negative << " negative";
        EXPECT_GT (counts.positive + counts.negative, 0);
    }

    bool insideBox (Point p, double left, double top, double right, double bottom)
    {
        return p.x > left && p.x < right && p.y > top && p.y < bottom;
    }

    // Strictly inside the rectangle a segment sweeps, half the width either side.
    bool insideSegmentRectangle (Point p, Point a, Point b, double halfWidth)
    {
        // along is how far p lies past a in the direction of b, and across is its signed distance
        // from the line. The 1e-9 margins keep points on the rectangle's edge out, so they fall
        // into the caller's either band.
        const double sideLength = length (b - a);
        const Point unit = (b - a) * (1.0 / sideLength);
        const double along = dot (p - a, unit), across = cross (unit, p - a);
        return along > 1e-9 && along < sideLength - 1e-9 && std::abs (across) < halfWidth - 1e-9;
    }

    // Points evenly spaced in angle from 0 to degrees on a circle round the origin, first and last
    // included. For example, arcLine (3, 270, 60) puts them 270/59 degrees apart.
    Polyline arcLine (double radius, double degrees, int points)
    {
        Polyline line;

        for (int i = 0; i < points; ++i)
        {
            const double angle = degrees * pi / 180.0 * i / (points - 1);
            line.points.push_back ({ radius * std::cos (angle), radius * std::sin (angle) });
        }

        return line;
    }
}

//==============================================================================
TEST (SvgStroke, AStraightLineCoversExactlyItsRectangle)
{
    // Three directions, two of them off the axes. The extra point 0.3 of the way along is
    // collinear and must add nothing, so the 2-wide stroke's area is 2 times the length.
    for (const auto to : { Point { 10, 0 }, Point { 3, -7 }, Point { -0.5, 12 } })
    {
        const Point from { 1, 2 };
        const auto outline = stroked ({ { { from, from + (to - from) * 0.3, to }, false } }, styleOf (2, LineJoin::miter, LineCap::butt));
        ASSERT_EQ (outline.size(), 1u);
        EXPECT_NEAR (std::abs (signedArea (outline)), 2 * length (to - from), 1e-9);

        const auto counts = checkGrid (outline, boundsAround (outline, 1), 0.05, [&] (Point p)
        {
            if (insideSegmentRectangle (p, from, to, 1))
                return Expected::covered;

            // Points less than 1e-6 outside the rectangle count as either, so rounding on its
            // edges counts neither way.
            return insideSegmentRectangle (p, from, to, 1 + 1e-6) ? Expected::either : Expected::empty;
        });

        EXPECT_EQ (counts.missed, 0);
        EXPECT_EQ (counts.extra, 0);
        EXPECT_EQ (counts.overlapping, 0);
        expectOneSign (counts);
    }
}

//==============================================================================
namespace
{
    struct JoinCase
    {
        const char* name;
        LineJoin join;
        double miterLimit;
        double area;    // of the L below; a round corner's polygon lies at most the tolerance outside it
    };

    void PrintTo (const JoinCase& c, std::ostream* os) { *os << c.name; }

    class SvgStrokeJoin : public testing::TestWithParam<JoinCase> {};
}

// (0,0) to (10,0) to (10,10), 2 wide: two rectangles, and at the outer corner (10,0)-(11,-1) what the join adds.
TEST_P (SvgStrokeJoin, CoversTheCornerAsSvgDrawsIt)
{
    const auto& c = GetParam();
    const auto outline = stroked ({ { { { 0, 0 }, { 10, 0 }, { 10, 10 } }, false } }, styleOf (2, c.join, LineCap::butt, c.miterLimit));
    ASSERT_EQ (outline.size(), 1u);
    const bool isRound = c.join == LineJoin::round;
    EXPECT_GE (std::abs (signedArea (outline)), c.area - 1e-9);
    // The round join's polygon may bulge up to the tolerance past the quarter circle, adding at
    // most the tolerance times that arc's length, pi/2.
    EXPECT_LE (std::abs (signedArea (outline)), c.area + (isRound ? tolerance * pi / 2 : 1e-9));

    // A right angle's miter ratio is 1/sin(45 degrees), the square root of 2, about 1.41421. So a
    // limit of 1.4143 keeps the miter and a limit of 1.4141 bevels it.
    const bool mitred = c.join == LineJoin::miter && c.miterLimit >= std::sqrt (2.0);
    // The two legs as rectangles, (0,-1)-(10,1) and (9,0)-(11,10), grown by grown for the either
    // band.
    const auto inLegs = [] (Point p, double grown) { return insideBox (p, -grown, -1 - grown, 10 + grown, 1 + grown)
                                                            || insideBox (p, 9 - grown, -grown, 11 + grown, 10 + grown); };
    const auto counts = checkGrid (outline, { -2, -3, 13, 12 }, 0.05, [&] (Point p)
    {
        if (inLegs (p, 0))
            return Expected::covered;

        // Outside the corner square (10,-1)-(11,0), every join covers the same points.
        if (! insideBox (p, 10, -1, 11, 0))
            return inLegs (p, 1e-6) ? Expected::either : Expected::empty;

        if (mitred)
            return Expected::covered;

        // Round: the distance from the corner; bevelled: across the square, from its inner corner.
        const double out = isRound ? length (p - Point { 10, 0 }) : (p.x - 10) - p.y;
        const double slack = isRound ? tolerance : 1e-9;
        // A bevel example: (10.4,-0.4) gives out 0.8 and is covered, while (10.8,-0.8) gives 1.6
        // and is empty. A round join gets the tolerance as slack beyond its radius of 1.
        return out < 1 - 1e-9 ? Expected::covered : out > 1 + slack ? Expected::empty : Expected::either;
    });

    EXPECT_EQ (counts.missed, 0);
    EXPECT_EQ (counts.extra, 0);
    EXPECT_EQ (counts.overlapping, 0);   // the inner corner cut across, not covered twice
    expectOneSign (counts);
}

// The legs cover 20 + 20 less their overlap of 1, which is 39. A miter adds the whole corner
// square for 40, a bevel half of it for 39.5, and a round join a quarter disc of radius 1 for 39 +
// pi/4.
INSTANTIATE_TEST_SUITE_P (Joins, SvgStrokeJoin, testing::Values (
    JoinCase { "miter", LineJoin::miter, 4, 40 },
    JoinCase { "miter_just_within_its_limit", LineJoin::miter, 1.4143, 40 },
    JoinCase { "miter_past_its_limit", LineJoin::miter, 1.4141, 39.5 },
    JoinCase { "bevel", LineJoin::bevel, 4, 39.5 },
    JoinCase { "round", LineJoin::round, 4, 39 + pi / 4 }), CaseName());

// A corner of 30 degrees: its miter ratio 1/sin(15 degrees) is 3.86, its tip that many half-widths out.
TEST (SvgStrokeJoins, AMiterIsBevelledPastItsLimit)
{
    const Point corner { 10, 0 };
    // The second leg turns back at 30 degrees to the first. outward is the unit bisector pointing
    // away from the inside of the corner, along which the miter tip lies.
    const Point back { -std::cos (pi / 6), std::sin (pi / 6) };
    const Polylines line { { { { 0, 0 }, corner, corner + back * 10 }, false } };
    const Point outward = (Point { 1, 0 } - back) * (1.0 / length (Point { 1, 0 } - back));
    const double ratio = 1 / std::sin (pi / 12);
    // With a half-width of 1, the tip lies ratio, about 3.86, from the corner. The samples sit 3%
    // short of it and 3% beyond it, plus one 0.2 out, where any join covers.
    const Point nearTip = corner + outward * (ratio * 0.97), pastTip = corner + outward * (ratio * 1.03);
    const Point nearBevel = corner + outward * 0.2;

    struct Case { LineJoin join; double limit; bool tipCovered; };

    // A limit of 4 exceeds 3.86 and keeps the tip, while 3.85 falls short and bevels. A bevel, or
    // a round join of radius 1, never reaches the tip.
    for (const auto& c : { Case { LineJoin::miter, 4, true }, Case { LineJoin::miter, 3.85, false }, Case { LineJoin::bevel, 10, false },
                           Case { LineJoin::round, 10, false } })
    {
        const auto outline = stroked (line, styleOf (2, c.join, LineCap::butt, c.limit));
        EXPECT_EQ (windingNumber (outline, nearTip) != 0, c.tipCovered) << c.limit;
        EXPECT_EQ (windingNumber (outline, pastTip), 0);
        EXPECT_NE (windingNumber (outline, nearBevel), 0);
    }
}

//==============================================================================
namespace
{
    struct CapCase
    {
        const char* name;
        LineCap cap;
        double area;    // of (0,0) to (10,0), 2 wide
        bool coversSquareCorner, coversRoundEnd;
    };

    void PrintTo (const CapCase& c, std::ostream* os) { *os << c.name; }

    class SvgStrokeCap : public testing::TestWithParam<CapCase> {};
}

TEST_P (SvgStrokeCap, EndsTheLineAsSvgDrawsIt)
{
    const auto& c = GetParam();
    const auto outline = stroked ({ { { { 0, 0 }, { 10, 0 } }, false } }, styleOf (2, LineJoin::miter, c.cap));
    ASSERT_EQ (outline.size(), 1u);
    EXPECT_GE (std::abs (signedArea (outline)), c.area - 1e-9);
    // Butt caps add nothing to the body's 20. Square caps add a 1 by 2 box at each end, for 24.
    // Round caps add two half discs, for 20 + pi, and that bound widens by the tolerance times
    // both half circles' length, 2 pi.
    EXPECT_LE (std::abs (signedArea (outline)), c.area + (c.cap == LineCap::round ? tolerance * 2 * pi : 1e-9));

    // Each end is the far corner of a square cap: (-1,1) beyond the start and (11,-1) beyond the
    // end. inward steps 0.1 towards the line. For (-1,1), the probe (-0.9,0.9) lies in a square
    // cap but 1.27 from (0,0), outside a round cap, while (-0.8,0.1) lies within radius 1 and so
    // inside both.
    for (const auto end : { Point { -1, 1 }, Point { 11, -1 } })
    {
        const Point inward { end.x < 0 ? 0.1 : -0.1, end.y < 0 ? 0.1 : -0.1 };
        EXPECT_EQ (windingNumber (outline, end + inward) != 0, c.coversSquareCorner);
        EXPECT_EQ (windingNumber (outline, Point { end.x + inward.x * 2, 0.1 }) != 0, c.coversRoundEnd);
        EXPECT_EQ (windingNumber (outline, end - inward), 0);
    }
}

INSTANTIATE_TEST_SUITE_P (Caps, SvgStrokeCap, testing::Values (
    CapCase { "butt", LineCap::butt, 20, false, false },
    CapCase { "square", LineCap::square, 24, true, true },
    CapCase { "round", LineCap::round, 20 + pi, false, true }), CaseName());

// A sub-path of one point, or of points all alike: a circle, a square along the axes, or nothing.
TEST (SvgStrokeCaps, ALineOfNoLengthIsADot)
{
    struct Case { Polyline line; LineCap cap; size_t polygons; double area; };
    const Point at { 5, 5 };

    // The dots are a one-point closed line, three equal points and two equal points. A round cap
    // makes a disc of radius 1 (area pi), a square cap an axis-aligned 2 by 2 square (area 4), and
    // a butt cap nothing.
    for (const auto& c : { Case { { { at }, true }, LineCap::round, 1, pi }, Case { { { at, at, at }, false }, LineCap::round, 1, pi },
                           Case { { { at, at }, false }, LineCap::square, 1, 4 }, Case { { { at }, true }, LineCap::square, 1, 4 },
                           Case { { { at, at }, false }, LineCap::butt, 0, 0 }, Case { { { at }, true }, LineCap::butt, 0, 0 } })
    {
        // Beside a line, so that the dot is seen to wind the same way round as a line does.
        const Polylines lines { c.line, { { { 0, 0 }, { 3, 0 } }, false } };
        auto outline = stroked (lines, styleOf (2, LineJoin::miter, c.cap));
        // Relies on the outline keeping the order of its input, so the straight line's polygon
        // comes last.
        ASSERT_EQ (outline.size(), c.polygons + 1);
        const auto lineArea = signedArea ({ outline.back() });
        outline.pop_back();

        EXPECT_GE (std::abs (signedArea (outline)), c.area - 1e-9);
        EXPECT_LE (std::abs (signedArea (outline)), c.area + tolerance * 2 * pi);
        // A product of zero or more means the dot winds the same way as the line, or is absent.
        EXPECT_TRUE (signedArea (outline) * lineArea >= 0);

        if (c.cap == LineCap::square)
        {
            const auto bounds = boundsOf (outline);
            // Exact comparisons: the square's sides lie at exactly 5 plus or minus the half-width
            // of 1.
            EXPECT_EQ (bounds.left, 4);
            EXPECT_EQ (bounds.top, 4);
            EXPECT_EQ (bounds.right, 6);
            EXPECT_EQ (bounds.bottom, 6);
        }
    }
}

//==============================================================================
namespace
{
    struct ShapeCase
    {
        const char* name;
        Polyline line;
        double width;
    };

    void PrintTo (const ShapeCase& c, std::ostream* os) { *os << c.name; }

    // Widths larger than the curve's radius, turns that double back, and closed shapes, where the
    // inner side of the stroke folds over itself.
    const ShapeCase hardShapes[] = {
        { "tight_arc", arcLine (3, 270, 60), 10 },
        { "tighter_arc", arcLine (1, 300, 40), 8 },
        { "u_turn", { { { 0, 0 }, { 10, 0 }, { 0, 1 } }, false }, 4 },
        { "exact_u_turn", { { { 0, 0 }, { 10, 0 }, { 3, 0 } }, false }, 3 },
        { "zigzag", { { { 0, 0 }, { 1, 3 }, { 2, 0 }, { 3, 3 }, { 4, 0 }, { 4.2, 0.1 } }, false }, 3 },
        { "short_leg_then_sharp_turn", { { { -0.7, 0 }, { 0, 0 }, { 5, 8.66 } }, false }, 2 },
        { "small_closed_square", { { { 0, 0 }, { 2, 0 }, { 2, 2 }, { 0, 2 } }, true }, 6 },
        { "closed_there_and_back", { { { 0, 0 }, { 10, 0 } }, true }, 2 },
        { "closed_concave", { { { 0, 0 }, { 10, 0 }, { 4, 3 }, { 10, 10 }, { 0, 10 } }, true }, 3 },
    };

    struct StyleCase
    {
        const char* name;
        LineJoin join;
        LineCap cap;
        double miterLimit;
    };

    const StyleCase hardStyles[] = { { "round", LineJoin::round, LineCap::round, 4 }, { "miter_butt", LineJoin::miter, LineCap::butt, 4 },
                                     { "bevel_square", LineJoin::bevel, LineCap::square, 4 },
                                     { "long_miter_round_cap", LineJoin::miter, LineCap::round, 10 } };

    void PrintTo (const StyleCase& c, std::ostream* os) { *os << c.name; }

    // Names each combined case shape_style, such as u_turn_bevel_square.
    std::string shapeAndStyle (const testing::TestParamInfo<std::tuple<ShapeCase, StyleCase>>& info)
    {
        return std::string (std::get<0> (info.param).name) + "_" + std::get<1> (info.param).name;
    }

    class SvgStrokeShape : public testing::TestWithParam<std::tuple<ShapeCase, StyleCase>> {};

    // What SVG covers for sure: each segment's rectangle, and with round joins and caps, every point within half the width.
    Expected expectedCoverage (Point p, const Polyline& line, const StrokeStyle& style)
    {
        const double halfWidth = style.width / 2;
        const double distance = distanceToLine (p, line);
        // The farthest any join or cap can reach, as a multiple of the half-width. It is the miter
        // limit for miter joins, the square root of 2 for the corner of a square cap on an open
        // line, and otherwise 1. For example, a width of 10 with a miter limit of 10 reaches 50.
        const double reach = halfWidth * std::max ({ 1.0, style.join == LineJoin::miter ? style.miterLimit : 1.0,
                                                     style.cap == LineCap::square && ! line.closed ? std::sqrt (2.0) : 1.0 });

        if (distance > reach + tolerance + 1e-9)
            return Expected::empty;

        // Beyond half the width only joins and caps can cover a point, and which one does is not
        // worked out here.
        if (distance >= halfWidth)
            return Expected::either;   // no rectangle holds it

        // With round joins and round caps, or round joins on a closed line, the stroke is exactly
        // the set of points within half the width of the line. So only the thin band at that
        // distance is uncertain.
        if (style.join == LineJoin::round && (style.cap == LineCap::round || line.closed))
            return distance < halfWidth - 1e-9 ? Expected::covered : Expected::either;

        const auto& points = line.points;
        // A closed line also has the segment from its last point back to its first, hence the
        // modulo below.
        const size_t segments = line.closed ? points.size() : points.size() - 1;

        for (size_t i = 0; i < segments; ++i)
            if (insideSegmentRectangle (p, points[i], points[(i + 1) % points.size()], halfWidth))
                return Expected::covered;

        return Expected::either;
    }
}

// Wide strokes on tight curves and U-turns: no hole, nothing beyond, and never a winding of the other sign.
TEST_P (SvgStrokeShape, CoversWhatSvgDrawsWithWindingsOfOneSign)
{
    const auto& shape = std::get<0> (GetParam());
    const auto& styleCase = std::get<1> (GetParam());
    const auto style = styleOf (shape.width, styleCase.join, styleCase.cap, styleCase.miterLimit);
    const auto outline = stroked ({ shape.line }, style);
    // The sampled area spans the line grown by the half-width plus 1, and the outline grown by 1,
    // so stray polygons far from the line are still seen.
    auto bounds = boundsAround ({ shape.line }, shape.width / 2 + 1);
    bounds.add (boundsAround (outline, 1));
    const auto counts = checkGrid (outline, bounds, 0.1, [&] (Point p) { return expectedCoverage (p, shape.line, style); });

    EXPECT_EQ (counts.missed, 0);
    EXPECT_EQ (counts.extra, 0);
    expectOneSign (counts);
}

INSTANTIATE_TEST_SUITE_P (HardShapes, SvgStrokeShape, testing::Combine (testing::ValuesIn (hardShapes), testing::ValuesIn (hardStyles)),
                          shapeAndStyle);

// Where the inner offset line exists, the outline follows it: nowhere covered twice, to darken the edge.
TEST (SvgStrokeShapes, ACurveNarrowerThanItsRadiusIsOutlinedWithoutOverlap)
{
    // Half-widths of 2 and 9 both stay under the radius of 10, so the inner offset curve exists
    // for each width.
    const auto arc = arcLine (10, 180, 90);

    for (const double width : { 4.0, 18.0 })
    {
        for (const auto join : { LineJoin::round, LineJoin::miter })
        {
            const auto style = styleOf (width, join, LineCap::butt);
            const auto outline = stroked ({ arc }, style);
            const auto counts = checkGrid (outline, boundsAround (outline, 1), 0.13, [&] (Point p) { return expectedCoverage (p, arc, style); });
            EXPECT_EQ (counts.missed, 0);
            EXPECT_EQ (counts.extra, 0);
            EXPECT_EQ (counts.overlapping, 0) << width;
            expectOneSign (counts);
        }
    }
}

TEST (SvgStrokeShapes, AllSubPathsTogetherWindOneWay)
{
    Polylines lines;

    // Each shape goes in once as given and once reversed and moved 40 across, with a single-point
    // dot at (20,20). This strokes sub-paths of opposite directions together.
    for (const auto& shape : hardShapes)
    {
        lines.push_back (shape.line);
        auto reversed = shape.line;
        std::reverse (reversed.points.begin(), reversed.points.end());

        for (auto& p : reversed.points)
            p = p + Point { 40, 0 };

        lines.push_back (reversed);
    }

    lines.push_back ({ { { 20, 20 } }, true });

    for (const auto& style : hardStyles)
    {
        const auto outline = stroked (lines, styleOf (3, style.join, style.cap, style.miterLimit));
        // Every sample is either, so only expectOneSign can fail.
        expectOneSign (checkGrid (outline, boundsAround (outline, 1), 0.5, [] (Point) { return Expected::either; }));
    }
}

TEST (SvgStrokeShapes, AClosedLineIsTwoLoopsWithNothingBetween)
{
    const Polylines square { { { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 } }, true } };
    const auto outline = stroked (square, styleOf (2, LineJoin::miter, LineCap::round));
    ASSERT_EQ (outline.size(), 2u);
    // The outer loop encloses 12 by 12 and the inner 8 by 8. They wind opposite ways, so the
    // centre winds 0 and the ring covers 80. A closed line has no ends, so the round cap adds
    // nothing, and (10.9,10.9) lies in the mitred outer corner.
    EXPECT_NEAR (std::abs (signedArea (outline)), 12 * 12 - 8 * 8, 1e-9);
    EXPECT_EQ (windingNumber (outline, { 5, 5 }), 0);
    EXPECT_NE (windingNumber (outline, { 10.9, 10.9 }), 0);
    EXPECT_NE (windingNumber (outline, { 0.5, 5 }), 0);
    EXPECT_EQ (windingNumber (outline, { 11.1, 5 }), 0);
}

//==============================================================================
namespace
{
    struct DashCase
    {
        std::vector<double> dashes;
        double offset, lineLength;
        // Each dash's expected extent along the line, from and to, in order.
        std::vector<std::pair<double, double>> made;   // each dash from, to along the line
    };

    void PrintTo (const DashCase& c, std::ostream* os)
    {
        for (const auto d : c.dashes)
            *os << d << ' ';

        *os << "offset " << c.offset;
    }

    class SvgStrokeDashes : public testing::TestWithParam<DashCase> {};
}

TEST_P (SvgStrokeDashes, FollowThePatternFromItsOffset)
{
    const auto& c = GetParam();
    auto style = styleOf (2, LineJoin::miter, LineCap::butt);
    style.dashes = c.dashes;
    style.dashOffset = c.offset;
    // The interior point a quarter of the way along makes dashes carry across a vertex of the
    // polyline.
    const auto outline = stroked ({ { { { 0, 0 }, { c.lineLength * 0.25, 0 }, { c.lineLength, 0 } }, false } }, style);
    ASSERT_EQ (outline.size(), c.made.size());

    for (size_t i = 0; i < outline.size(); ++i)
    {
        const auto bounds = boundsOf ({ outline[i] });
        EXPECT_NEAR (bounds.left, c.made[i].first, 1e-9) << i;
        EXPECT_NEAR (bounds.right, c.made[i].second, 1e-9) << i;
        // Each dash is butt capped and 2 wide, so it is a rectangle with twice its length as area.
        EXPECT_NEAR (std::abs (signedArea ({ outline[i] })), 2 * (c.made[i].second - c.made[i].first), 1e-9);
    }
}

// With {2, 1} the pattern repeats every 3. An offset of 31 acts as 1 and starts one unit into the
// first dash, making 0..1. Offsets of -1 and -31 start in the gap, at 2 of 3, so the first dash is
// 1..3. An odd list like {3} runs as {3, 3}. The zero gaps in {5, 0} still end one dash and begin
// the next. {20, 5} on a line of 10 gives one dash, cut at the line's end.
INSTANTIATE_TEST_SUITE_P (Patterns, SvgStrokeDashes, testing::Values (
    DashCase { { 2, 1 }, 0, 10, { { 0, 2 }, { 3, 5 }, { 6, 8 }, { 9, 10 } } },
    DashCase { { 2, 1 }, 1, 10, { { 0, 1 }, { 2, 4 }, { 5, 7 }, { 8, 10 } } },
    DashCase { { 2, 1 }, 31, 10, { { 0, 1 }, { 2, 4 }, { 5, 7 }, { 8, 10 } } },
    DashCase { { 2, 1 }, -1, 10, { { 1, 3 }, { 4, 6 }, { 7, 9 } } },
    DashCase { { 2, 1 }, -31, 10, { { 1, 3 }, { 4, 6 }, { 7, 9 } } },
    DashCase { { 3 }, 0, 10, { { 0, 3 }, { 6, 9 } } },
    DashCase { { 1, 2, 3 }, 0, 24, { { 0, 1 }, { 3, 6 }, { 7, 9 }, { 12, 13 }, { 15, 18 }, { 19, 21 } } },
    DashCase { { 5, 0 }, 0, 12, { { 0, 5 }, { 5, 10 }, { 10, 12 } } },
    DashCase { { 20, 5 }, 0, 10, { { 0, 10 } } }));

TEST (SvgStrokeDashing, AClosedLineIsDashedAlongItsClosingSegmentToo)
{
    const Polylines square { { { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 } }, true } };
    auto style = styleOf (2, LineJoin::miter, LineCap::butt);
    // The perimeter of 40 gives dashes at 0..5, 10..15, 20..25 and 30..35. Running round from
    // (0,0) in point order, that puts one dash on each side.
    style.dashes = { 5, 5 };
    const auto outline = stroked (square, style);
    ASSERT_EQ (outline.size(), 4u);
    const Bounds expected[] = { { 0, -1, 5, 1 }, { 9, 0, 11, 5 }, { 5, 9, 10, 11 }, { -1, 5, 1, 10 } };

    for (size_t i = 0; i < 4; ++i)
    {
        const auto bounds = boundsOf ({ outline[i] });
        EXPECT_NEAR (bounds.left, expected[i].left, 1e-9);
        EXPECT_NEAR (bounds.top, expected[i].top, 1e-9);
        EXPECT_NEAR (bounds.right, expected[i].right, 1e-9);
        EXPECT_NEAR (bounds.bottom, expected[i].bottom, 1e-9);
    }

    // Dashes round the corners, mitred: a right-angled L covers its length times the width.
    style.dashes = { 15, 5 };
    const auto cornered = stroked (square, style);
    ASSERT_EQ (cornered.size(), 2u);
    // Each dash of 15 runs 10 along one side and 5 round the corner: 20 + 10, less the overlap of
    // 1, plus the mitred corner's 1, makes 30.
    EXPECT_NEAR (std::abs (signedArea ({ cornered[0] })), 30, 1e-9);
    EXPECT_NEAR (std::abs (signedArea ({ cornered[1] })), 30, 1e-9);
}

TEST (SvgStrokeDashing, DashesOfNoLengthAreDotsWithRoundCaps)
{
    auto style = styleOf (2, LineJoin::miter, LineCap::round);
    // Zero-length dashes every 4 along a line of 10 fall at 0, 4 and 8. With round caps, each
    // becomes a disc of radius 1 centred there, which is checked through the mean of its points.
    style.dashes = { 0, 4 };
    const Polylines line { { { { 0, 0 }, { 10, 0 } }, false } };
    const auto dots = stroked (line, style);
    ASSERT_EQ (dots.size(), 3u);

    for (size_t i = 0; i < 3; ++i)
    {
        Point mean;

        for (const auto p : dots[i].points)
            mean = mean + p * (1.0 / (double) dots[i].points.size());

        EXPECT_NEAR (mean.x, 4.0 * (double) i, 1e-9);
        EXPECT_NEAR (mean.y, 0.0, 1e-9);
        EXPECT_NEAR (std::abs (signedArea ({ dots[i] })), pi, tolerance * 2 * pi);
    }

    style.cap = LineCap::butt;
    // Butt caps give a zero-length dash no area, so nothing is made.
    EXPECT_TRUE (stroked (line, style).empty());
}

TEST (SvgStrokeDashing, ChargesEachDashAndItsPointsBeforeMakingThem)
{
    auto style = styleOf (2, LineJoin::miter, LineCap::butt);
    style.dashes = { 1, 1 };
    const Polylines line { { { { 0, 0 }, { 100, 0 } }, false } };

    PointBudget ample { 100000 };
    Polylines outline;
    // Dashes {1, 1} along 100 make 50 dashes. The drop in the budget shows the charge per dash:
    // four corners plus one, 250 in all.
    ASSERT_TRUE (strokeOutline (line, style, tolerance, ample, outline));
    ASSERT_EQ (outline.size(), 50u);
    const size_t needed = 100000 - ample.left;
    EXPECT_EQ (needed, 50u * 4 + 50);   // four corners and the dash itself

    for (const size_t budgeted : { needed, needed - 1 })
    {
        PointBudget budget { budgeted };
        Polylines made;
        // With exactly the points needed, all 50 dashes are made. With one point fewer,
        // strokeOutline returns false after making 49, and those 49 stay in the output.
        EXPECT_EQ (strokeOutline (line, style, tolerance, budget, made), budgeted == needed);
        EXPECT_EQ (made.size(), budgeted == needed ? 50u : 49u);
    }

    // Far more dashes than the budget holds: refused before any is made.
    style.dashes = { 0.001 };
    PointBudget budget { 1000000 };
    Polylines none;
    EXPECT_FALSE (strokeOutline ({ { { { 0, 0 }, { 1e8, 0 } }, false } }, style, tolerance, budget, none));
    EXPECT_TRUE (none.empty());
    EXPECT_EQ (budget.left, 0u);
}

TEST (SvgStrokeBudget, RoundPartsFinerThanTheBudgetAreRefused)
{
    PointBudget budget { 1000 };
    Polylines outline;
    // A dot of radius 5e8 drawn within 1e-6 needs more than 1000 points, so it is refused and
    // nothing is made.
    EXPECT_FALSE (strokeOutline ({ { { { 0, 0 } }, true } }, styleOf (1e9, LineJoin::round, LineCap::round), 1e-6, budget, outline));
    EXPECT_TRUE (outline.empty());

    PointBudget another { 1000 };
    // A tolerance of 0 is refused too, even for a short line.
    EXPECT_FALSE (strokeOutline ({ { { { 0, 0 }, { 1, 0 } }, false } }, styleOf (2, LineJoin::round, LineCap::round), 0, another, outline));
}
