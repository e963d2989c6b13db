/*
 * Table-driven tests of readPathData. Each case gives the path data, the path expected as pathText
 * writes it, and whether the read succeeds; a failed read must keep what it read before the error.
 * The arc cases instead compare the read path with one built by Path::arcTo from the expected
 * numbers. A last test covers arcs that reduce to a line or to nothing.
 */
#include "SvgGeometryTestSupport.h"

#include "outside/svg/SvgPathData.h"

#include <gtest/gtest.h>

using namespace quavrel::test::svg;

namespace
{
    struct PathDataCase
    {
        const char* d;
        const char* made;   // as pathText writes it; quadratics become cubics
        bool read;          // false: an error, and what came before it kept
    };

    void PrintTo (const PathDataCase& c, std::ostream* os) { *os << '"' << c.d << '"'; }

    class SvgPathData : public testing::TestWithParam<PathDataCase> {};
}

TEST_P (SvgPathData, ReadsWhatSvgDrawsAndStopsAtTheFirstError)
{
    Path path;
    // Success and the text are checked separately, so a failing read still has its kept prefix
    // compared.
    EXPECT_EQ (readPathData (GetParam().d, path), GetParam().read);
    EXPECT_EQ (pathText (path), GetParam().made);
}

// Relative coordinates add to the current point: m10 20 then l30 40 ends at (40,60). A quadratic
// becomes a cubic whose controls lie two thirds of the way to its control point, so (3,3) gives
// (2,2) from (0,0) and (4,2) from (6,0). After a close, the next command starts at the subpath's
// start. Of repeated moves only the last is kept, and repeated closes give one Z.
INSTANTIATE_TEST_SUITE_P (Commands, SvgPathData, testing::Values (
    PathDataCase { "M10 20 L30 40", "M10,20 L30,40", true },
    PathDataCase { "m10 20 l30 40", "M10,20 L40,60", true },
    PathDataCase { "M0 0H10V20h-5v-5", "M0,0 L10,0 L10,20 L5,20 L5,15", true },
    PathDataCase { "M10 10C11 12 13 14 15 16", "M10,10 C11,12 13,14 15,16", true },
    PathDataCase { "M10 10c1 2 3 4 5 6", "M10,10 C11,12 13,14 15,16", true },
    PathDataCase { "M0 0Q3 3 6 0", "M0,0 C2,2 4,2 6,0", true },
    PathDataCase { "M0 0q3 3 6 0", "M0,0 C2,2 4,2 6,0", true },
    PathDataCase { "M10 10L20 10L20 20ZL30 30", "M10,10 L20,10 L20,20 Z M10,10 L30,30", true },
    PathDataCase { "M10 10l10 0l0 10zl5 5", "M10,10 L20,10 L20,20 Z M10,10 L15,15", true },
    PathDataCase { "M10 10L20 10zm5 5l1 1", "M10,10 L20,10 Z M15,15 L16,16", true },
    PathDataCase { "M1 1M2 2L3 3", "M2,2 L3,3", true },
    PathDataCase { "m1 1 z z", "M1,1 Z", true },
    PathDataCase { "", "", true },
    PathDataCase { " \t\n", "", true }));

// Extra coordinate pairs repeat the command; after a move they become lines that are relative or
// absolute like the move. So m10 20 30 40 50 60 reaches (40,60) and then (90,120).
INSTANTIATE_TEST_SUITE_P (ImplicitRepeats, SvgPathData, testing::Values (
    PathDataCase { "M10 20 30 40 50 60", "M10,20 L30,40 L50,60", true },
    PathDataCase { "m10 20 30 40 50 60", "M10,20 L40,60 L90,120", true },
    PathDataCase { "M0 0h1 2v3 4", "M0,0 L1,0 L3,0 L3,3 L3,7", true },
    PathDataCase { "M0 0c1 1 2 1 3 0 1 1 2 1 3 0", "M0,0 C1,1 2,1 3,0 C4,1 5,1 6,0", true },
    PathDataCase { "M0 0Q3 3 6 0 9 3 12 0", "M0,0 C2,2 4,2 6,0 C8,2 10,2 12,0", true }));

// A second decimal point or a sign ends a number, so 1.5.5 reads as 1.5 then 0.5. An exponent may
// carry its own sign. One comma may sit among any amount of whitespace, form feeds included.
INSTANTIATE_TEST_SUITE_P (NumbersAndSeparators, SvgPathData, testing::Values (
    PathDataCase { "M1.5.5L-1-2", "M1.5,0.5 L-1,-2", true },
    PathDataCase { "M1e-3-2", "M0.001,-2", true },
    PathDataCase { "M.5.5.5.5", "M0.5,0.5 L0.5,0.5", true },
    PathDataCase { "M+1,+2E1", "M1,20", true },
    PathDataCase { "M 1,2 , 3,4", "M1,2 L3,4", true },
    PathDataCase { "M1\t2\n3\r4\f5 6", "M1,2 L3,4 L5,6", true }));

// The previous control point is reflected only after a curve of the same kind.
INSTANTIATE_TEST_SUITE_P (SmoothCurves, SvgPathData, testing::Values (
    PathDataCase { "M0 0C0 10 10 10 10 0S20 -10 20 0", "M0,0 C0,10 10,10 10,0 C10,-10 20,-10 20,0", true },
    PathDataCase { "M0 0c0 10 10 10 10 0s10 -10 10 0", "M0,0 C0,10 10,10 10,0 C10,-10 20,-10 20,0", true },
    PathDataCase { "M0 0C0 10 10 10 10 0S20 -10 20 0S30 10 30 0", "M0,0 C0,10 10,10 10,0 C10,-10 20,-10 20,0 C20,10 30,10 30,0", true },
    PathDataCase { "M0 0L10 0S20 10 30 0", "M0,0 L10,0 C10,0 20,10 30,0", true },
    PathDataCase { "M0 0Q3 3 6 0S9 3 12 0", "M0,0 C2,2 4,2 6,0 C6,0 9,3 12,0", true },
    PathDataCase { "M0 0Q3 3 6 0T12 0", "M0,0 C2,2 4,2 6,0 C8,-2 10,-2 12,0", true },
    PathDataCase { "M0 0Q3 3 6 0t6 0t6 0", "M0,0 C2,2 4,2 6,0 C8,-2 10,-2 12,0 C14,2 16,2 18,0", true },
    PathDataCase { "M0 0C1 1 2 1 3 0T9 0", "M0,0 C1,1 2,1 3,0 C3,0 5,0 9,0", true },
    PathDataCase { "M0 0T6 0", "M0,0 C0,0 2,0 6,0", true }));

// Data must open with a move and give whole groups of numbers. A close takes no numbers, a comma
// may only sit between numbers, an arc flag may only be 0 or 1, and a number or sum outside the
// double range fails. In the last case the reflected control is −1e308 + (−1e308 − 1e308) =
// −3e308, so the S is refused while its C is kept. In the case before it, the reflection stays at
// 1e308 and the read succeeds.
INSTANTIATE_TEST_SUITE_P (Errors, SvgPathData, testing::Values (
    PathDataCase { "L10 10", "", false },
    PathDataCase { "10 10", "", false },
    PathDataCase { "M10", "", false },
    PathDataCase { "M,0 0", "", false },
    PathDataCase { "M10 10 20", "M10,10", false },
    PathDataCase { "M0 0L10 10 20", "M0,0 L10,10", false },
    PathDataCase { "M0 0L10 10L", "M0,0 L10,10", false },
    PathDataCase { "M0 0C1 1 2 2", "M0,0", false },
    PathDataCase { "M0 0X5 5", "M0,0", false },
    PathDataCase { "M0 0L1 1e", "M0,0 L1,1", false },
    PathDataCase { "M0 0L1 1--2 0", "M0,0 L1,1", false },
    PathDataCase { "M0 0Z5 5", "M0,0 Z", false },
    PathDataCase { "M0 0L1 1,", "M0,0 L1,1", false },
    PathDataCase { "M0 0,L1 1", "M0,0", false },
    PathDataCase { "M0 0L1,,1", "M0,0", false },
    PathDataCase { "M0 0A10 10 0 2 0 5 5", "M0,0", false },
    PathDataCase { "M0 0 1e999 0", "M0,0", false },
    PathDataCase { "M0 0L1e308 0l1e308 0", "M0,0 L1e+308,0", false },
    PathDataCase { "M0 0L1e308 1e308H-1e308V-1e308h-1e308", "M0,0 L1e+308,1e+308 L-1e+308,1e+308 L-1e+308,-1e+308", false },
    PathDataCase { "M0 0C1e308 0 1e308 0 1e308 0S0 0 1 1", "M0,0 C1e+308,0 1e+308,0 1e+308,0 C1e+308,0 0,0 1,1", true },
    PathDataCase { "M0 0C0 1 1e308 0 -1e308 0S0 0 1 1", "M0,0 C0,1 1e+308,0 -1e+308,0", false }));

namespace
{
    // The arguments that arcTo is expected to receive for the arc read from d, which starts at
    // (10,10).
    struct ArcCase
    {
        const char* d;
        double rx, ry, rotation;
        bool largeArc, sweep;
        Point to;
    };

    void PrintTo (const ArcCase& c, std::ostream* os) { *os << '"' << c.d << '"'; }

    class SvgPathDataArc : public testing::TestWithParam<ArcCase> {};
}

// A flag is one character: "0150" is large-arc 0, sweep 1, then 50.
TEST_P (SvgPathDataArc, ReadsFlagsWrittenTogetherOrApart)
{
    const auto& c = GetParam();
    Path read, expected;
    ASSERT_TRUE (readPathData (c.d, read));
    expected.moveTo ({ 10, 10 });
    expected.arcTo (c.rx, c.ry, c.rotation, c.largeArc, c.sweep, c.to);
    EXPECT_EQ (pathText (read), pathText (expected));
    // More than a move and one segment shows that the arc became curves rather than a line or
    // nothing.
    EXPECT_GT (read.getSegments().size(), 2u);
}

// The first case packs both flags and the next number together. In the last case a radius of −25
// must draw the same arc as 25, and the relative end is (10 − 50.5, 10 + 0.5) = (−40.5, 10.5).
INSTANTIATE_TEST_SUITE_P (Flags, SvgPathDataArc, testing::Values (
    ArcCase { "M10 10a25 25 -30 0150 50", 25, 25, -30, false, true, { 60, 60 } },
    ArcCase { "M10 10a25 25 -30 0 1 50 50", 25, 25, -30, false, true, { 60, 60 } },
    ArcCase { "M10 10a25,25,-30,0,1,50,50", 25, 25, -30, false, true, { 60, 60 } },
    ArcCase { "M10 10A25 25-30 1 0 60 60", 25, 25, -30, true, false, { 60, 60 } },
    ArcCase { "M10 10A25 25 0 11 60 60", 25, 25, 0, true, true, { 60, 60 } },
    ArcCase { "M10 10A25 25 0 1,1-40-40", 25, 25, 0, true, true, { -40, -40 } },
    ArcCase { "M10 10a-25 25 0 00-50.5.5", 25, 25, 0, false, false, { -40.5, 10.5 } }));

TEST (SvgPathDataArcs, ZeroRadiusIsALineAndTheSamePointIsNothing)
{
    Path path;
    // A zero radius makes a straight line to (20,20). The relative arc by 0 0 and the absolute arc
    // to (20,20) both end where they start, so they add nothing.
    EXPECT_TRUE (readPathData ("M10 10A0 5 0 0 1 20 20a5 5 0 0 1 0 0A5 5 0 0 1 20 20", path));
    EXPECT_EQ (pathText (path), "M10,10 L20,20");
}
