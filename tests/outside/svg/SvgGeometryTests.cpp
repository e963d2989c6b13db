/*
 * Tests the geometry under the SVG reader against measures made independently: affine maps
 * composed, inverted and measured for stretch, endpoint arcs converted to centre form, rectangles
 * and ellipses built as segments, path bounds compared with the densely sampled mapped curve, and
 * cubics flattened within a tolerance and charged to a point budget. The local helpers supply the
 * references. cubicPoint evaluates a cubic directly, pathOf reads path data, and flattened runs
 * flatten with a budget far above what these curves need. Areas and distances come from the
 * support header, so each check measures the output rather than repeating the library's own
 * arithmetic.
 */
#include "SvgGeometryTestSupport.h"

#include "outside/svg/SvgPathData.h"

#include <gtest/gtest.h>

using namespace quavrel::test::svg;

namespace
{
    // Used to turn sweep angles into degrees and to give the exact areas of ellipses and rounded
    // corners.
    constexpr double pi = 3.14159265358979323846;

    // Bernstein form of the cubic, written out apart from the library so that flattened points and
    // bounds can be checked against it; at t = 0.5 the four weights are 1/8, 3/8, 3/8 and 1/8.
    Point cubicPoint (Point p0, Point p1, Point p2, Point p3, double t)
    {
        const double s = 1.0 - t;
        return p0 * (s * s * s) + p1 * (3 * s * s * t) + p2 * (3 * s * t * t) + p3 * (t * t * t);
    }

    // A read failure is recorded as a non-fatal expectation that carries the data, and the path
    // read so far is still returned, so the calling test goes on to report its own checks.
    Path pathOf (const char* d)
    {
        Path path;
        EXPECT_TRUE (readPathData (d, path)) << d;
        return path;
    }

    // The budget of a million points is far above what these curves need, so the tolerance alone
    // decides the output; the budget test builds its own budgets instead.
    Polylines flattened (const Path& path, const Affine& transform, double tolerance)
    {
        PointBudget budget { 1000000 };
        Polylines out;
        EXPECT_TRUE (flatten (path, transform, tolerance, budget, out));
        return out;
    }
}

TEST (SvgAffine, ComposesInvertsAndMeasuresItsStretch)
{
    // followedBy applies the left map first: (1,1) moves to (2,3) and is then scaled by (2,3) to
    // (4,9). The reverse order would give (3,5).
    const auto mapped = Affine::translation (1, 2).followedBy (Affine::scale (2, 3)).apply ({ 1, 1 });
    EXPECT_EQ (mapped, (Point { 4, 9 }));

    // A chain that mixes rotation, unequal scale, skew and translation, so the round trip through
    // the inverse exercises every coefficient.
    const auto map = Affine::rotation (0.3).followedBy (Affine::scale (3, 2)).followedBy (Affine::skewX (0.4))
                         .followedBy (Affine::translation (-5, 7));
    const auto inverse = map.inverted();
    ASSERT_TRUE (inverse.has_value());
    const auto back = inverse->apply (map.apply ({ 3.5, -2.25 }));
    EXPECT_NEAR (back.x, 3.5, 1e-12);
    EXPECT_NEAR (back.y, -2.25, 1e-12);

    // A zero scale flattens the plane onto a line, so there is no inverse to return.
    EXPECT_FALSE (Affine::scale (0, 1).inverted().has_value());
    EXPECT_FALSE ((Affine { 1, 2, 2, 4, 0, 0 }).inverted().has_value());
    EXPECT_FALSE ((Affine { 1e-200, 0, 0, 1e-200, 0, 0 }).inverted().has_value());   // the inverse overflows

    // Rotations keep lengths, so the stretches are the scale's own: 3 and |−2| = 2, since a
    // reflection's sign does not count.
    const auto stretched = Affine::rotation (0.3).followedBy (Affine::scale (3, -2)).followedBy (Affine::rotation (1.1));
    EXPECT_NEAR (stretched.largestStretch(), 3.0, 1e-12);
    EXPECT_NEAR (stretched.smallestStretch(), 2.0, 1e-12);
    // A skew keeps area, so its largest and smallest stretch multiply to 1 even though neither of
    // them is 1.
    EXPECT_NEAR (Affine::skewX (0.7).largestStretch() * Affine::skewX (0.7).smallestStretch(), 1.0, 1e-12);
}

//==============================================================================
namespace
{
    // Expected centre height and signed sweep in degrees for one pair of arc flags.
    struct ArcFlagsCase
    {
        bool largeArc, sweep;
        double centreY, sweepDegrees;
    };

    // Lets googletest print the flags of a failing case instead of its raw bytes.
    void PrintTo (const ArcFlagsCase& c, std::ostream* os) { *os << "large " << c.largeArc << ", sweep " << c.sweep; }

    class SvgEndpointArc : public testing::TestWithParam<ArcFlagsCase> {};

    // Point at an angle on the arc's ellipse: the radii are laid along the ellipse's own axes,
    // turned by its rotation, then moved to its centre. Used to check that the start and end
    // angles land on the requested endpoints.
    Point onArc (const CentredArc& arc, double angle)
    {
        const Point local { arc.rx * std::cos (angle), arc.ry * std::sin (angle) };
        return arc.centre + Affine::rotation (arc.rotation).apply (local);
    }

    void expectNear (Point p, Point q, double within)
    {
        EXPECT_NEAR (p.x, q.x, within);
        EXPECT_NEAR (p.y, q.y, within);
    }
}

// From (0,0) to (10,0) on a circle of radius 10: the two centres, and for each the short and long way round.
TEST_P (SvgEndpointArc, FlagsChooseTheCentreAndTheWayRound)
{
    const auto& c = GetParam();
    // The chord is 10 and the radius is 10, so the centre sits 5√3 above or below the midpoint
    // (5,0). The short way round is then 60 degrees and the long way 300, with the sign following
    // the sweep flag.
    const auto arc = centreOfArc ({ 0, 0 }, { 10, 0 }, 10, 10, 0, c.largeArc, c.sweep);
    ASSERT_TRUE (arc.has_value());
    expectNear (arc->centre, { 5, c.centreY }, 1e-12);
    EXPECT_NEAR (arc->rx, 10, 1e-12);
    EXPECT_NEAR (arc->sweepAngle * 180 / pi, c.sweepDegrees, 1e-9);
    expectNear (onArc (*arc, arc->startAngle), { 0, 0 }, 1e-12);
    expectNear (onArc (*arc, arc->startAngle + arc->sweepAngle), { 10, 0 }, 1e-12);
}

// The centre lies on the +y side exactly when the two flags differ, and the sweep flag alone sets
// the sign of the angle.
INSTANTIATE_TEST_SUITE_P (FourCombinations, SvgEndpointArc, testing::Values (
    ArcFlagsCase { false, true, 5 * std::sqrt (3.0), 60 },
    ArcFlagsCase { true, true, -5 * std::sqrt (3.0), 300 },
    ArcFlagsCase { false, false, -5 * std::sqrt (3.0), -60 },
    ArcFlagsCase { true, false, 5 * std::sqrt (3.0), -300 }));

TEST (SvgEndpointArcs, RadiiTooSmallAreScaledUpUntilTheyReach)
{
    // Radii too small for the chord of 10 are scaled by one common factor until the ellipse just
    // spans it. The centre then falls on the midpoint and either sweep is a half turn.
    struct Case { double rx, ry, rotation, expectedRx, expectedRy; };

    // For rx 2 and ry 1 the factor is 5/2, giving 5 by 2.5. Turned 90 degrees, the ry of 1 lies
    // along the chord, so the factor is 5, giving 20 by 5. A circle of 3 scales to 5 whatever its
    // rotation.
    for (const auto& c : { Case { 1, 1, 0, 5, 5 }, Case { 2, 1, 0, 5, 2.5 }, Case { 4, 1, 90, 20, 5 }, Case { 3, 3, 45, 5, 5 } })
    {
        for (const bool sweep : { false, true })
        {
            // Once the radii only just reach, both ways round are half turns, so the large-arc
            // flag set here chooses nothing and only the sweep sets the direction.
            const auto arc = centreOfArc ({ 0, 0 }, { 10, 0 }, c.rx, c.ry, c.rotation, true, sweep);
            ASSERT_TRUE (arc.has_value());
            expectNear (arc->centre, { 5, 0 }, 1e-9);
            EXPECT_NEAR (arc->rx, c.expectedRx, 1e-9);
            EXPECT_NEAR (arc->ry, c.expectedRy, 1e-9);
            EXPECT_NEAR (arc->sweepAngle, sweep ? pi : -pi, 1e-9);
            expectNear (onArc (*arc, arc->startAngle + arc->sweepAngle), { 10, 0 }, 1e-9);
        }
    }

    // Coincident endpoints and a zero radius both give no centred arc.
    EXPECT_FALSE (centreOfArc ({ 1, 1 }, { 1, 1 }, 5, 5, 0, false, true).has_value());
    EXPECT_FALSE (centreOfArc ({ 1, 1 }, { 2, 2 }, 0, 5, 0, false, true).has_value());
}

TEST (SvgEndpointArcs, AQuarterCircleFlattensWithinTheToleranceOfTheCircle)
{
    Path path;
    path.moveTo ({ 10, 0 });
    path.arcTo (10, 10, 0, false, true, { 0, 10 });
    EXPECT_EQ (path.getSegments().size(), 3u);   // two pieces of 45 degrees

    const double tolerance = 0.1;
    // Scaling by 20 makes the radius 200 in drawn space, so the tolerance of 0.1 is measured there
    // and not in path units.
    const auto lines = flattened (path, Affine::scale (20, 20), tolerance);
    ASSERT_EQ (lines.size(), 1u);
    const auto& points = lines.front().points;
    EXPECT_EQ (points.front(), (Point { 200, 0 }));
    EXPECT_EQ (points.back(), (Point { 0, 200 }));

    for (size_t i = 1; i < points.size(); ++i)
    {
        EXPECT_NEAR (length (points[i]), 200, 2e-3);   // the cubics' own error is far below the tolerance
        // A chord's midpoint lies inside the circle by the chord's sagitta, which the flattening
        // must keep below the tolerance.
        EXPECT_GT (length ((points[i - 1] + points[i]) * 0.5), 200 - tolerance);
        EXPECT_GT (cross (points[i - 1], points[i]), 0.0);   // on round, never back
    }
}

// Whatever the numbers, an arc makes only finite segments and ends where it was asked to.
TEST (SvgEndpointArcs, ExtremeNumbersMakeFiniteSegmentsEndingAtTheEnd)
{
    struct Case { Point from, to; double rx, ry, rotation; };

    // Each case pushes an input to its limit: radii far too small for a huge chord, endpoints near
    // the largest double, huge radii against a tiny chord, a subnormal radius, and a rotation of
    // −720 degrees on a chord of about 1e-13.
    for (const auto& c : { Case { { 0, 0 }, { 1e300, 1e300 }, 1e-300, 1, 0 }, Case { { -1e308, 0 }, { 1e308, 0 }, 1, 1, 30 },
                           Case { { 0, 0 }, { 1e-300, 0 }, 1e300, 1e300, 0 }, Case { { 0, 0 }, { 1, 1 }, 1e-320, 1e300, 1e300 },
                           Case { { 5, 5 }, { 5, 5.0000000000001 }, 1e-310, 1e-310, -720 } })
    {
        Path path;
        path.moveTo (c.from);
        path.arcTo (c.rx, c.ry, c.rotation, true, true, c.to);

        // Control points are checked on every segment, lines included, so no segment may carry a
        // non-finite value.
        for (const auto& s : path.getSegments())
            EXPECT_TRUE (s.to.isFinite() && s.c1.isFinite() && s.c2.isFinite());

        // Exact equality: the last segment must end on the requested point itself, not on one
        // recomputed from the centre and angles.
        EXPECT_EQ (path.getSegments().back().to, c.to);
    }
}

//==============================================================================
TEST (SvgShapes, RectanglesRoundTheirCornersClampedToHalfTheSides)
{
    // Expected counts of straight and curved segments, and the corner radii left after clamping to
    // half of the 10 by 6 sides.
    struct Case { double rx, ry; size_t lines, cubics; double cornerRx, cornerRy; };

    // A zero radius on either axis leaves sharp corners: three lines, with the fourth side drawn
    // by the close. Radii 8 and 5 clamp to 5 and 3 and use up every straight side. An rx of 5
    // alone uses up the horizontal sides and leaves the two vertical lines. Each rounded corner is
    // two cubics.
    for (const auto& c : { Case { 0, 0, 3, 0, 0, 0 }, Case { 2, 0, 3, 0, 0, 0 }, Case { 2, 1, 4, 8, 2, 1 }, Case { 8, 5, 0, 8, 5, 3 },
                           Case { 5, 1, 2, 8, 5, 1 } })
    {
        Path path;
        path.addRectangle (1, 2, 10, 6, c.rx, c.ry);
        size_t lines = 0, cubics = 0;

        for (const auto& s : path.getSegments())
        {
            lines += s.kind == Path::Segment::Kind::line;
            cubics += s.kind == Path::Segment::Kind::cubic;
        }

        EXPECT_EQ (lines, c.lines) << c.rx << " " << c.ry;
        EXPECT_EQ (cubics, c.cubics) << c.rx << " " << c.ry;
        EXPECT_EQ (path.getSegments().back().kind, Path::Segment::Kind::close);

        // The default Affine gives the bounds in path units, which must equal the rectangle's span
        // from 1 to 11 and from 2 to 8.
        const auto bounds = path.boundsAfter ({});
        EXPECT_NEAR (bounds.left, 1, 1e-12);
        EXPECT_NEAR (bounds.top, 2, 1e-12);
        EXPECT_NEAR (bounds.right, 11, 1e-12);
        EXPECT_NEAR (bounds.bottom, 8, 1e-12);

        // Each corner takes away a square less its quarter ellipse.
        const auto outline = flattened (path, {}, 1e-4);
        // For radii 2 and 1 the expected area is 60 − (4 − π)·2 ≈ 58.28.
        EXPECT_NEAR (std::abs (signedArea (outline)), 60 - (4 - pi) * c.cornerRx * c.cornerRy, 4e-3);
        EXPECT_GT (signedArea (outline), 0.0);   // clockwise on the screen, as SVG draws it
    }

    // A zero or negative width or height makes nothing at all, rounded corners or not.
    for (const auto size : { Point { 0, 5 }, Point { 5, 0 }, Point { -1, 5 } })
    {
        Path path;
        path.addRectangle (0, 0, size.x, size.y, 1, 1);
        EXPECT_TRUE (path.isEmpty());
    }
}

TEST (SvgShapes, AnEllipseIsEightPiecesOfCubicsOnIt)
{
    Path path;
    path.addEllipse (3, 4, 10, 5);
    // One move, eight cubics and one close make ten segments.
    ASSERT_EQ (path.getSegments().size(), 10u);
    // The outline starts at the right end of the x axis: centre (3,4) plus rx 10.
    EXPECT_EQ (path.getSegments().front().to, (Point { 13, 4 }));
    EXPECT_GT (path.getSegments()[1].to.y, 4);   // towards +y first, as SVG draws it

    const auto outline = flattened (path, {}, 1e-3);
    // The area is π·10·5 = 50π, and its positive sign matches the direction the rectangles are
    // drawn in.
    EXPECT_NEAR (signedArea (outline), pi * 50, 0.05);

    // Every flattened point must satisfy the ellipse's own equation, (x−3)²/100 + (y−4)²/25 = 1.
    for (const auto p : outline.front().points)
        EXPECT_NEAR ((p.x - 3) * (p.x - 3) / 100 + (p.y - 4) * (p.y - 4) / 25, 1.0, 2e-5);

    Path none;
    none.addEllipse (0, 0, 0, 5);
    EXPECT_TRUE (none.isEmpty());
}

//==============================================================================
namespace
{
    struct BoundsCase
    {
        const char* d;
        Affine transform;
    };

    void PrintTo (const BoundsCase& c, std::ostream* os) { *os << '"' << c.d << '"'; }

    class SvgPathBounds : public testing::TestWithParam<BoundsCase> {};
}

// Against the bounds of the mapped curve sampled densely: not the control points'.
TEST_P (SvgPathBounds, AreTheCurvesOwnNotTheirControlPoints)
{
    // last carries each segment's end point forward as the start of the next cubic, because a
    // segment stores only its own control and end points.
    const auto path = pathOf (GetParam().d);
    const auto& transform = GetParam().transform;
    const auto bounds = path.boundsAfter (transform);
    Bounds sampled;
    Point last;

    for (const auto& s : path.getSegments())
    {
        // Each cubic is sampled at 20001 values of t and each sample is mapped, because under
        // rotation or skew the bounds of a mapped curve can differ from the mapped bounds of the
        // unmapped curve.
        if (s.kind == Path::Segment::Kind::cubic)
            for (int i = 0; i <= 20000; ++i)
                sampled.add (transform.apply (cubicPoint (last, s.c1, s.c2, s.to, i / 20000.0)));
        else
            sampled.add (transform.apply (s.to));

        last = s.to;
    }

    EXPECT_NEAR (bounds.left, sampled.left, 1e-6);
    EXPECT_NEAR (bounds.top, sampled.top, 1e-6);
    EXPECT_NEAR (bounds.right, sampled.right, 1e-6);
    EXPECT_NEAR (bounds.bottom, sampled.bottom, 1e-6);
}

// The cases include control points that overshoot the ends along a line, a curve only 1e-9 high
// with far control points, a second subpath after a move, and two arcs under rotation.
INSTANTIATE_TEST_SUITE_P (Curves, SvgPathBounds, testing::Values (
    BoundsCase { "M0 0C0 10 10 10 10 0", {} },
    BoundsCase { "M0 0C0 10 10 10 10 0", Affine::rotation (pi / 2) },
    BoundsCase { "M0 0C30 0 -20 0 10 0", {} },
    BoundsCase { "M0 0C30 30 -20 30 10 0", Affine::rotation (0.4).followedBy (Affine::scale (3, 0.5)) },
    BoundsCase { "M0 0C1000 0 1000 1e-9 1e-9 1e-9", {} },
    BoundsCase { "M0 0L10 5M3 3C3 -4 9 -4 9 3", Affine::skewX (0.5) },
    BoundsCase { "M10 0A10 5 0 0 1 -10 0A10 5 0 0 1 10 0", Affine::rotation (pi / 6) }));

TEST (SvgPathBoundsOf, AClosedPointIsAPointAndALoneMoveIsNothing)
{
    // At t = 0.5 the curve's y is 3/8·10 + 3/8·10 = 7.5, its highest point, while the control
    // points reach 10.
    EXPECT_NEAR (pathOf ("M0 0C0 10 10 10 10 0").boundsAfter ({}).bottom, 7.5, 1e-12);

    // A close after a move makes a one-point subpath that still has bounds. A move alone adds
    // nothing under any map.
    const auto dot = pathOf ("M3 4Z").boundsAfter ({});
    EXPECT_FALSE (dot.isEmpty());
    EXPECT_EQ (dot.left, 3);
    EXPECT_EQ (dot.bottom, 4);
    EXPECT_TRUE (pathOf ("M3 4").boundsAfter ({}).isEmpty());
    EXPECT_TRUE (pathOf ("M3 4").boundsAfter (Affine::scale (2, 2)).isEmpty());
}

//==============================================================================
namespace
{
    struct FlattenCase
    {
        const char* name;
        Point p0, p1, p2, p3;
        Affine transform;
        double tolerance;
    };

    void PrintTo (const FlattenCase& c, std::ostream* os) { *os << c.name; }

    class SvgFlattenCubic : public testing::TestWithParam<FlattenCase> {};
}

// Points at even steps of the curve, and every piece of the curve within the tolerance of its chord, in the mapped space.
TEST_P (SvgFlattenCubic, StaysWithinTheToleranceWhereItIsDrawn)
{
    const auto& c = GetParam();
    Path path;
    path.moveTo (c.p0);
    path.cubicTo (c.p1, c.p2, c.p3);
    const auto lines = flattened (path, c.transform, c.tolerance);
    ASSERT_EQ (lines.size(), 1u);
    const auto& points = lines.front().points;
    // Points are expected at even steps of t, with piece i starting at t = i / pieces.
    const size_t pieces = points.size() - 1;
    ASSERT_GE (pieces, 2u);
    const auto curveAt = [&] (double t) { return c.transform.apply (cubicPoint (c.p0, c.p1, c.p2, c.p3, t)); };
    double farthest = 0.0;

    for (size_t i = 0; i < pieces; ++i)
    {
        const double t0 = (double) i / (double) pieces, t1 = (double) (i + 1) / (double) pieces;
        // The allowed error on each point grows with the map's largest stretch, because mapped
        // coordinates grow with it.
        const double scale = c.transform.largestStretch() * 100;
        EXPECT_NEAR (points[i].x, curveAt (t0).x, 1e-12 * scale);
        EXPECT_NEAR (points[i].y, curveAt (t0).y, 1e-12 * scale);

        // Each piece is probed at 31 points inside it; the chord's ends are the curve's own
        // points.
        for (int k = 1; k < 32; ++k)
            farthest = std::max (farthest, distanceToSegment (curveAt (t0 + (t1 - t0) * k / 32.0), points[i], points[i + 1]));
    }

    EXPECT_LE (farthest, c.tolerance);
    EXPECT_GT (farthest, c.tolerance * 0.1);   // and not far more pieces than the tolerance asks for
}

// Most cases keep the same S curve so that only the map changes. The loop and the cusp test curves
// whose direction turns sharply.
INSTANTIATE_TEST_SUITE_P (Curves, SvgFlattenCubic, testing::Values (
    FlattenCase { "s_curve", { 0, 0 }, { 10, 20 }, { 20, -20 }, { 30, 0 }, {}, 0.1 },
    FlattenCase { "stretched", { 0, 0 }, { 10, 20 }, { 20, -20 }, { 30, 0 }, Affine::scale (20, 5), 0.25 },
    FlattenCase { "shrunk", { 0, 0 }, { 100, 200 }, { 200, -200 }, { 300, 0 }, Affine::scale (0.01, 0.01), 0.01 },
    FlattenCase { "skewed_rotated", { 0, 0 }, { 10, 20 }, { 20, -20 }, { 30, 0 },
                  Affine::skewX (0.8).followedBy (Affine::rotation (2)).followedBy (Affine::translation (100, -50)), 0.01 },
    FlattenCase { "loop", { 0, 0 }, { 30, 30 }, { -20, 30 }, { 10, 0 }, {}, 0.05 },
    FlattenCase { "cusp", { 0, 0 }, { 10, 10 }, { 0, 10 }, { 10, 0 }, {}, 0.1 }), CaseName());

TEST (SvgFlatten, AStraightCubicIsOneLine)
{
    struct Case { Point p1, p2; };

    // The control points lie on the chord in order, at its ends, reversed within it, or 0.05 off
    // it. The rotation keeps those distances, so each curve stays within the tolerance of 0.1 and
    // flattens to its two ends.
    for (const auto& c : { Case { { 3, 0 }, { 7, 0 } }, Case { { 0, 0 }, { 10, 0 } }, Case { { 9, 0 }, { 1, 0 } },
                           Case { { 3, 0.05 }, { 7, -0.05 } } })
    {
        Path path;
        path.moveTo ({ 0, 0 });
        path.cubicTo (c.p1, c.p2, { 10, 0 });
        const auto lines = flattened (path, Affine::rotation (0.3), 0.1);
        ASSERT_EQ (lines.size(), 1u);
        EXPECT_EQ (lines.front().points.size(), 2u);
    }

    // Along the line, but beyond its ends: not one line.
    Path overshooting;
    overshooting.moveTo ({ 0, 0 });
    overshooting.cubicTo ({ 30, 0 }, { -20, 0 }, { 10, 0 });
    EXPECT_GT (flattened (overshooting, {}, 0.1).front().points.size(), 2u);
}

TEST (SvgFlatten, KeepsDotsAndMakesNothingOfALoneMove)
{
    struct Case { const char* d; const char* made; };

    // Points print as whole numbers joined by spaces, subpaths are joined by " | ", and a closed
    // subpath ends in Z. A lone move makes no polyline, a closed move keeps its one point, and
    // repeated points are not merged. After a close, the next line starts from the subpath's
    // start, and a trailing move is dropped.
    for (const auto& c : { Case { "M1 1", "" }, Case { "M1 1Z", "1,1 Z" }, Case { "M1 1L1 1L1 1", "1,1 1,1 1,1" },
                           Case { "M0 0L10 0M5 5L6 6Z", "0,0 10,0 | 5,5 6,6 Z" }, Case { "M0 0L1 0ZL0 1", "0,0 1,0 Z | 0,0 0,1" },
                           Case { "M0 0L1 0M7 7", "0,0 1,0" } })
    {
        std::string made;

        for (const auto& line : flattened (pathOf (c.d), {}, 0.1))
        {
            made += made.empty() ? "" : " | ";

            for (size_t i = 0; i < line.points.size(); ++i)
                made += (i > 0 ? " " : "") + std::to_string ((int) line.points[i].x) + "," + std::to_string ((int) line.points[i].y);

            made += line.closed ? " Z" : "";
        }

        EXPECT_EQ (made, c.made) << c.d;
    }
}

TEST (SvgFlatten, ChargesEveryPointBeforeMakingIt)
{
    Path path;
    path.moveTo ({ 0, 0 });

    for (int i = 0; i < 100; ++i)
        path.cubicTo ({ i * 10.0 + 3, 20 }, { i * 10.0 + 7, -20 }, { i * 10.0 + 10, 0 });

    // Flattening once with an ample budget gives the exact number of points this path needs.
    const auto needed = pointCount (flattened (path, {}, 0.01));
    ASSERT_GT (needed, 500u);

    // Exactly enough succeeds, and any less, zero included, fails. In every case no more points
    // are made than budgeted, and the budget ends at zero after a success or a refusal alike.
    for (const size_t budgeted : { needed, needed - 1, needed / 2, (size_t) 0 })
    {
        PointBudget budget { budgeted };
        Polylines out;
        EXPECT_EQ (flatten (path, {}, 0.01, budget, out), budgeted == needed);
        EXPECT_LE (pointCount (out), budgeted);
        EXPECT_EQ (budget.left, 0u);
    }

    // A curve that would need more points than there are is refused before any is made.
    Path huge;
    huge.moveTo ({ 0, 0 });
    // Control points 1e200 away would ask for more points than the budget of 1000.
    huge.cubicTo ({ 0, 1e200 }, { 1e200, 1e200 }, { 1e200, 0 });
    PointBudget budget { 1000 };
    Polylines out;
    EXPECT_FALSE (flatten (huge, {}, 0.1, budget, out));
    EXPECT_LE (pointCount (out), 1u);

    PointBudget enough { 1000 };
    // Mapping 1e300 by 1e10 goes past the largest double, so this straight line is refused even
    // though it needs only two points.
    EXPECT_FALSE (flatten (pathOf ("M0 0L1e300 1e300"), Affine::scale (1e10, 1e10), 0.1, enough, out));
}
