/*
 * Times the flattening and stroking of SVG geometry against a point budget of 2^20 points, and
 * records the heap peak that the work reaches. The first benchmark flattens a wave of half
 * circles, strokes it with round joins in user space and scales the outline to pixels. The second
 * sizes a dashed line or circle to take a set share of the budget and checks that strokeOutline
 * succeeds or refuses as each case expects. Both benchmarks share documentBudget and
 * pixelTolerance, and they read heapBytes and heapPeakBytes, resetting the peak before each
 * iteration.
 */
#include "AllocationCounter.h"

#include "outside/svg/SvgGeometry.h"
#include "outside/svg/SvgStroker.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

// The geometry under a logo read from outside, at its costliest: a long path of arcs
// flattened and stroked wide with round joins, as the reader does it (in the element's
// user space, then mapped to the button's pixels), and dashes up to a document's budget
// of points, made or refused.

using namespace sivorn::svg;

namespace
{
    constexpr double pi = 3.14159265358979323846;
    // Every PointBudget here starts from this figure, 1 048 576 points, so budget_used is a share
    // of it.
    constexpr size_t documentBudget = size_t { 1 } << 20;
    constexpr double pixelTolerance = 0.25;
    constexpr double drawnScale = 4.0;   // user space to pixels

    // Half circles of radius 5 turning one way, then the other: a stroke 24 wide is far wider
    // than the curve's radius, and every join between the arcs is a U-turn.
    Path arcWave (int64_t arcs)
    {
        Path path;
        path.moveTo ({ 0, 0 });

        // Each arc ends 10 units along x with radius 5, which makes it exactly a half circle; the
        // sweep flag alternates, so the wave turns back on itself at every join.
        for (int64_t i = 0; i < arcs; ++i)
            path.arcTo (5, 5, 0, false, i % 2 == 0, { (double) (i + 1) * 10.0, 0 });

        return path;
    }

    // The caller resets the peak and notes heapBytes first, so the result is how far above that
    // starting level the heap rose during the call.
    double peakMiBSince (int64_t before)
    {
        return (double) (quavrel::bench::heapPeakBytes.load() - before) / (1024.0 * 1024.0);
    }

    struct Stroked
    {
        bool made = false;
        size_t centrePoints = 0, outlinePoints = 0, budgetUsed = 0;
    };

    Stroked flattenAndStroke (const Path& path, const StrokeStyle& style)
    {
        // A quarter-pixel tolerance divided by the scale of 4 gives 0.0625 in user space, so
        // geometry flattened there and then scaled stays within a quarter pixel.
        const double tolerance = pixelTolerance / drawnScale;
        PointBudget budget { documentBudget };
        Polylines centreLines, outline;
        Stroked stroked;
        // Because of the short circuit, a failed flatten skips the stroke, which leaves made false
        // and the outline empty.
        stroked.made = flatten (path, {}, tolerance, budget, centreLines)
                    && strokeOutline (centreLines, style, tolerance, budget, outline);
        // The outline is scaled only after stroking, so the width of 24 user units becomes 96
        // pixels.
        transformAll (outline, Affine::scale (drawnScale, drawnScale));
        stroked.centrePoints = pointCount (centreLines);
        stroked.outlinePoints = pointCount (outline);
        stroked.budgetUsed = documentBudget - budget.left;
        benchmark::DoNotOptimize (outline.data());
        return stroked;
    }
}

static void BM_ArcsFlattenedAndStrokedWideWithRoundJoins (benchmark::State& state)
{
    const auto path = arcWave (state.range (0));
    StrokeStyle style;
    style.width = 24;
    style.join = LineJoin::round;
    style.cap = LineCap::round;
    Stroked stroked;
    double peakMiB = 0.0;

    for (auto _ : state)
    {
        const auto before = quavrel::bench::heapBytes.load();
        quavrel::bench::resetHeapPeak();
        stroked = flattenAndStroke (path, style);
        // The largest peak over all iterations is kept, not the last one.
        peakMiB = std::max (peakMiB, peakMiBSince (before));

        if (! stroked.made)
            state.SkipWithError ("the budget ran out");
    }

    state.counters["centre_points"] = (double) stroked.centrePoints;
    state.counters["outline_points"] = (double) stroked.outlinePoints;
    state.counters["budget_used"] = (double) stroked.budgetUsed / (double) documentBudget;
    state.counters["peak_MiB"] = peakMiB;
    // Items are budget points consumed, so the reported rate is points per second.
    state.SetItemsProcessed (state.iterations() * (int64_t) stroked.budgetUsed);
}

BENCHMARK (BM_ArcsFlattenedAndStrokedWideWithRoundJoins)->Arg (100)->Arg (1000)->Arg (6000)->Unit (benchmark::kMillisecond);

namespace
{
    // The values serve both as the benchmark argument and as indexes into dashCaseNames, so the
    // order of the two must match.
    enum DashCase { buttOnALine, roundAlongACircle, runningOut, refused };

    const char* const dashCaseNames[] = { "butt dashes on a line, 95% of the budget", "round-capped dashes along a circle, 95% of the budget",
                                          "butt dashes on a line, the budget running out midway", "0.001 dashes along 1e8, refused" };

    Polylines centreLineOf (DashCase dashCase, double length)
    {
        if (dashCase != roundAlongACircle)
            return { { { { 0, 0 }, { length, 0 } }, false } };

        // A circle flattened as the reader would, long enough round for the dashes.
        const double radius = length / (2.0 * pi);
        // This is the number of chords whose sagitta is 0.25: for a length of 2000, r ≈ 318.3,
        // acos(1 − 0.000785) ≈ 0.0396, and pi / 0.0396 ≈ 79.3 gives 80 corners.
        const auto corners = (int) std::ceil (pi / std::acos (1.0 - 0.25 / radius));
        Polyline circle { {}, true };

        for (int i = 0; i < corners; ++i)
        {
            const double angle = 2.0 * pi * i / corners;
            circle.points.push_back ({ radius * std::cos (angle), radius * std::sin (angle) });
        }

        return { circle };
    }

    StrokeStyle dashStyleOf (DashCase dashCase)
    {
        StrokeStyle style;
        style.width = 2;
        style.cap = dashCase == roundAlongACircle ? LineCap::round : LineCap::butt;
        // The refused case uses a single dash length of 0.001; the others use 1 on and 1 off.
        style.dashes = dashCase == refused ? std::vector<double> { 0.001 } : std::vector<double> { 1, 1 };
        return style;
    }

    // How long a line takes the given share of the budget in dashes, from what 1000 dashes take.
    double lengthTaking (DashCase dashCase, double share)
    {
        PointBudget budget { documentBudget };
        Polylines outline;
        // A 2000-long line with 1-on, 1-off dashes gives 1000 dashes; the return value is ignored
        // because only the points used are needed, and if a dash took 4 points, a share of 0.95
        // would give floor(249 036.8) = 249 036 dashes, so a length of 498 072.
        strokeOutline (centreLineOf (dashCase, 2000), dashStyleOf (dashCase), pixelTolerance, budget, outline);
        const double perDash = (double) (documentBudget - budget.left) / 1000.0;
        return 2.0 * std::floor (share * (double) documentBudget / perDash);
    }
}

static void BM_DashesNearTheBudget (benchmark::State& state)
{
    const auto dashCase = (DashCase) state.range (0);
    // The running-out case asks for 2.5 times the budget, so stroking must stop partway; the
    // refused case, at 1e8 with dashes of 0.001, would need about 5e10 dashes.
    const double length = dashCase == refused ? 1e8 : lengthTaking (dashCase, dashCase == runningOut ? 2.5 : 0.95);
    const auto lines = centreLineOf (dashCase, length);
    const auto style = dashStyleOf (dashCase);
    size_t dashes = 0, used = 0;
    double peakMiB = 0.0;

    for (auto _ : state)
    {
        const auto before = quavrel::bench::heapBytes.load();
        quavrel::bench::resetHeapPeak();
        PointBudget budget { documentBudget };
        Polylines outline;
        const bool made = strokeOutline (lines, style, pixelTolerance, budget, outline);
        peakMiB = std::max (peakMiB, peakMiBSince (before));
        dashes = outline.size();
        used = documentBudget - budget.left;
        benchmark::DoNotOptimize (outline.data());

        // Only the two cases sized to 95% are expected to succeed; the other two must come back
        // unmade.
        if (made != (dashCase == buttOnALine || dashCase == roundAlongACircle))
            state.SkipWithError ("the budget did not stop where it should");
    }

    state.SetLabel (dashCaseNames[dashCase]);
    state.counters["dashes"] = (double) dashes;
    state.counters["budget_used"] = (double) used / (double) documentBudget;
    state.counters["peak_MiB"] = peakMiB;
}

BENCHMARK (BM_DashesNearTheBudget)->DenseRange (buttOnALine, refused)->Unit (benchmark::kMillisecond);
