/*
 * Turns a drawing plan into JUCE outlines in the drawing's pixels. outlinePlan builds an Outliner,
 * which walks the plan's steps once and keeps a stack of item lists: beginLayer opens a list, and
 * endLayer folds that list into the one below at the layer's opacity. A fill is flattened straight
 * into pixels, while a stroke is flattened and outlined in its own user space and then mapped into
 * pixels. Both go through addOutline, which cuts them to their convex clips, hands one non-convex
 * clip on to JUCE as a path, and picks a colour or gradient fill. One point budget and one stop
 * budget are shared by all the work, and only the first refusal's reason is kept, while
 * pointsAtLeast and inkAtMost estimate cost and extent without outlining anything.
 */
#include "SvgOutliner.h"

#include "SvgPolygonClip.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace sivorn::svg
{

namespace
{
    // A full turn in radians. The exterior angles of a simple convex polygon add up to this in
    // size.
    constexpr double twoPi = 6.283185307179586;

    // One polygon that turns the same way at every corner, once round.
    bool isConvex (const Polylines& polygons)
    {
        // Several polygons, or fewer than three corners, never count as convex, so a clip of
        // several pieces is always handed on to JUCE rather than cut in.
        if (polygons.size() != 1 || polygons.front().points.size() < 3)
            return false;

        const auto& p = polygons.front().points;
        const auto n = p.size();
        // The direction of the first corner that bends. Straight corners, whose cross product is
        // 0, take no part in the sign test.
        int sign = 0;
        double turned = 0.0;

        for (size_t i = 0; i < n; ++i)
        {
            const auto a = p[(i + 1) % n] - p[i];
            const auto b = p[(i + 2) % n] - p[(i + 1) % n];
            const auto turn = cross (a, b);

            if (turn != 0.0)
            {
                const auto s = turn > 0.0 ? 1 : -1;

                if (sign != 0 && s != sign)
                    return false;

                sign = s;
            }

            // atan2 of the cross and dot products is the signed angle turned at corner i + 1. A
            // pentagram turns one way at every corner but sums to 4π, so the test below rejects
            // it.
            turned += std::atan2 (turn, dot (a, b));
        }

        return sign != 0 && std::abs (std::abs (turned) - twoPi) < 1.0e-6;
    }

    juce::Path toJucePath (const Polylines& polygons, bool evenOdd)
    {
        juce::Path path;
        // Non-zero winding unless even-odd is asked for.
        path.setUsingNonZeroWinding (! evenOdd);

        for (const auto& polygon : polygons)
        {
            // A piece with fewer than three points encloses nothing and is left out of the path.
            if (polygon.points.size() < 3)
                continue;

            path.startNewSubPath ((float) polygon.points.front().x, (float) polygon.points.front().y);

            for (size_t i = 1; i < polygon.points.size(); ++i)
                path.lineTo ((float) polygon.points[i].x, (float) polygon.points[i].y);

            path.closeSubPath();
        }

        return path;
    }

    std::vector<Point> regionOf (const Bounds& b)
    {
        // The bounds as a four-cornered convex polygon, so clipToConvex can cut to them.
        return { { b.left, b.top }, { b.right, b.top }, { b.right, b.bottom }, { b.left, b.bottom } };
    }

    // A transform that flattens the shape leaves nothing to draw.
    bool draws (const Affine& toDevice, double stretch) noexcept
    {
        // A zero determinant maps the shape onto a line or a point. The stretch must be positive
        // and finite because the stroke tolerance is divided by it.
        return toDevice.isFinite() && toDevice.determinant() != 0.0 && stretch > 0.0 && std::isfinite (stretch);
    }

    // How far a stroke reaches from its centre line, in user units: a miter to its limit, a square cap to its corner.
    double reachOfStroke (const StrokeStyle& style) noexcept
    {
        // A miter limit below 1 counts as 1, and round or bevel joins reach no farther than half
        // the width. For example, width 4 with miter limit 4 reaches 8, and a square cap alone
        // reaches 2·√2 ≈ 2.83.
        const auto join = style.join == LineJoin::miter ? std::max (style.miterLimit, 1.0) : 1.0;
        const auto cap = style.cap == LineCap::square ? std::sqrt (2.0) : 1.0;
        return std::max (join, cap) * style.width * 0.5;
    }

    class Outliner
    {
    public:
        // The point budget starts full, and run reports the amount used as maxPoints minus what is
        // left.
        Outliner (const DrawingPlan& p, const Affine& f, double t, const OutlineLimits& l, OutsideDrawing& d)
            : plan (p), toDrawing (f), tolerance (t), limits (l), drawing (d), clips (p.clips.size())
        {
            budget.left = limits.maxPoints;
            stopBudget = limits.maxStops;
        }

        bool run (OutlineWork& work, std::string& why)
        {
            // The bottom list is the drawing's top level. It is never popped, so stack.back()
            // always exists.
            std::vector<std::vector<OutsideDrawing::Item>> stack (1);
            std::vector<double> opacities;
            bool ok = true;

            for (const auto& step : plan.steps)
            {
                // Work stops at the first refusal.
                if (! ok)
                    break;

                if (step.kind == PlanStep::Kind::beginLayer)
                {
                    stack.emplace_back();
                    opacities.push_back (step.opacity);
                }
                else if (step.kind == PlanStep::Kind::endLayer)
                {
                    auto items = std::move (stack.back());
                    stack.pop_back();
                    const auto opacity = (float) opacities.back();
                    opacities.pop_back();
                    closeLayer (std::move (items), opacity, stack.back());
                }
                else
                {
                    // step.shape indexes plan.shapes.
                    ok = outlineShape (plan.shapes[(size_t) step.shape], stack.back());
                }
            }

            // Closes any layers still open after the last step. The opacity is popped only after
            // closeLayer has read it.
            while (ok && stack.size() > 1)
            {
                auto items = std::move (stack.back());
                stack.pop_back();
                closeLayer (std::move (items), (float) opacities.back(), stack.back());
                opacities.pop_back();
            }

            // After a refusal, the open layers are not closed, so only the top-level items reach
            // the drawing.
            drawing.items = std::move (stack.front());
            work.points = limits.maxPoints - budget.left;
            work.stops = limits.maxStops - stopBudget;
            work.outlines = outlines;
            work.layers = layers;
            why = refusal;
            return ok;
        }

    private:
        // Each plan clip is resolved lazily, at most once, and cached here by index for every
        // shape it clips.
        struct ResolvedClip
        {
            bool resolved = false;
            // True when the clip leaves nothing visible, so every shape under it draws nothing.
            bool empty = false;
            // True when the clip is one convex polygon, which clipToConvex can cut in directly.
            bool convex = false;
            Polylines polygons;         // in the drawing's pixels
            bool evenOdd = false;
            Bounds bounds;
            int handedOn = -1;          // into drawing.clips
        };

        const DrawingPlan& plan;
        const Affine toDrawing;
        const double tolerance;
        const OutlineLimits& limits;
        OutsideDrawing& drawing;
        std::vector<ResolvedClip> clips;
        PointBudget budget;
        // Stops left for gradients. makeGradientFill draws on it, and run reports the amount used.
        size_t stopBudget = 0;
        int outlines = 0, layers = 0;
        std::string refusal;

        // Only the first reason is kept. It always returns false, so callers can return its result
        // straight away.
        bool refuse (std::string why)
        {
            if (refusal.empty())
                refusal = std::move (why);

            return false;
        }

        bool outOfPoints() { return refuse ("it draws too many points"); }

        void closeLayer (std::vector<OutsideDrawing::Item> items, float opacity, std::vector<OutsideDrawing::Item>& into)
        {
            // An empty layer adds nothing and is not counted among the layers.
            if (items.empty())
                return;

            // A layer of one item is that item at the layer's opacity.
            if (items.size() == 1)
            {
                auto& item = items.front();

                // A nested layer's opacity multiplies, so 0.5 inside 0.5 gives 0.25. Any other
                // item takes the opacity into its fill.
                if (item.kind == OutsideDrawing::Item::Kind::layer)
                    item.opacity *= opacity;
                else
                    item.fill.setOpacity (item.fill.getOpacity() * opacity);

                into.push_back (std::move (item));
                return;
            }

            OutsideDrawing::Item layer;
            layer.kind = OutsideDrawing::Item::Kind::layer;
            layer.opacity = opacity;
            layer.items = std::move (items);
            // Counts only layers kept as layers, not the ones folded into their single item.
            ++layers;
            into.push_back (std::move (layer));
        }

        ResolvedClip* resolve (int index)
        {
            auto& clip = clips[(size_t) index];

            if (clip.resolved)
                return &clip;

            // Marked before flattening, so later lookups never flatten the clip again.
            clip.resolved = true;
            const auto& planned = plan.clips[(size_t) index];
            // Maps the clip's user space into the drawing's pixels.
            auto toDevice = planned.toDocument.followedBy (toDrawing);

            if (planned.objectBoundingBox)
            {
                const auto& box = planned.objectBounds;

                // Written as negations so that NaN sizes also count as empty: a bounding-box clip
                // of nothing clips everything away.
                if (! (box.width() > 0.0) || ! (box.height() > 0.0))
                {
                    clip.empty = true;
                    return &clip;
                }

                // Maps the unit square onto the box. With a box at left 10, top 20, width 40 and
                // height 30, the point (0.5, 0.5) becomes (30, 35) before toDevice applies.
                toDevice = Affine::scale (box.width(), box.height())
                               .followedBy (Affine::translation (box.left, box.top))
                               .followedBy (toDevice);
            }

            for (const auto& piece : planned.pieces)
            {
                const auto pieceToDevice = piece.toClipSpace.followedBy (toDevice);

                // A piece whose map collapses it or is not finite adds nothing.
                if (! pieceToDevice.isFinite() || pieceToDevice.determinant() == 0.0)
                    continue;

                // Flattening shares the point budget, and false means the budget ran out.
                if (! flatten (*piece.path, pieceToDevice, tolerance, budget, clip.polygons))
                {
                    outOfPoints();
                    return nullptr;
                }
            }

            // Areas only: a line or a point clips everything away.
            Polylines areas;

            for (auto& polygon : clip.polygons)
                if (polygon.points.size() >= 3)
                    areas.push_back (std::move (polygon));

            clip.polygons = std::move (areas);
            // Even-odd applies only to a clip of one piece that asks for it. Several pieces are
            // joined under non-zero winding.
            clip.evenOdd = planned.pieces.size() == 1 && planned.pieces.front().evenOdd;
            clip.empty = clip.polygons.empty();
            clip.convex = isConvex (clip.polygons);
            clip.bounds = boundsOf (clip.polygons);
            return &clip;
        }

        // The convex clips around a shape, cut in; the one that is not, handed on to JUCE.
        bool applyClips (int index, Polylines& polygons, int& handedOn)
        {
            // Stays -1 when every clip on the way up is convex or there are none.
            handedOn = -1;

            // Climbs from the shape's own clip through each parent to -1, so the clips nest.
            for (; index >= 0; index = plan.clips[(size_t) index].parent)
            {
                auto* clip = resolve (index);

                if (clip == nullptr)
                    return false;

                if (clip->empty)
                {
                    // An empty clip anywhere on the chain hides the shape. The cleared polygons
                    // then make addOutline draw nothing.
                    polygons.clear();
                    return true;
                }

                if (clip->convex)
                {
                    clipToConvex (polygons, clip->polygons.front().points);
                    continue;
                }

                // A shape may have only one non-convex clip above it. Meeting the same one twice
                // is allowed.
                if (handedOn >= 0 && handedOn != clip->handedOn)
                    return refuse ("it clips with a clip path within another that is not convex");

                if (clip->handedOn < 0)
                {
                    // Each non-convex clip becomes a JUCE path only once, and every shape under it
                    // shares that path by index.
                    clip->handedOn = (int) drawing.clips.size();
                    drawing.clips.push_back (toJucePath (clip->polygons, clip->evenOdd));
                }

                handedOn = clip->handedOn;

                // Cut to the clip's bounds too, so the outline's own are no larger than what shows.
                clipToConvex (polygons, regionOf (clip->bounds));
            }

            return true;
        }

        bool addOutline (Polylines& polygons, bool evenOdd, const PlannedPaint& paint, const PlannedShape& shape,
                         const Affine& toDevice, std::vector<OutsideDrawing::Item>& into)
        {
            int handedOn = -1;

            // Clipping happens in pixels, before empty pieces are dropped.
            if (! applyClips (shape.clip, polygons, handedOn))
                return false;

            // A polygon of fewer than three corners covers nothing.
            polygons.erase (std::remove_if (polygons.begin(), polygons.end(), [] (const Polyline& p) { return p.points.size() < 3; }),
                            polygons.end());
            // The bounds are taken after clipping, so they are what actually shows.
            const auto bounds = boundsOf (polygons);

            // Nor does one of no width or no height: left out, it stays out of the ink fitted too.
            if (! (bounds.width() > 0.0 && bounds.height() > 0.0))
                return true;

            OutsideDrawing::Item item;

            if (paint.kind == PlannedPaint::Kind::colour)
            {
                // The planner has already multiplied the paint's opacity into the colour's alpha,
                // so the fill adds none.
                item.fill = juce::FillType (toJuceColour (paint.colour, 1.0));
            }
            else
            {
                GradientUse use;
                use.userToDevice = toDevice;
                // Gradient units resolve against the shape's own path bounds in user space, not
                // against the clipped outline.
                use.userBounds = shape.path->boundsAfter (Affine());
                use.viewportWidth = shape.viewportWidth;
                use.viewportHeight = shape.viewportHeight;
                use.deviceBounds = bounds;
                use.opacity = paint.opacity;

                // Takes stops from the shared stop budget.
                const auto made = makeGradientFill (plan.gradients[(size_t) paint.gradient], use, stopBudget, item.fill);

                if (made == GradientFill::tooCostly)
                    return refuse ("its gradients take too many stops to draw");

                // A gradient that makes no fill draws nothing, and that is not a refusal.
                if (made == GradientFill::none)
                    return true;
            }

            item.outline = toJucePath (polygons, evenOdd);

            // Very small outlines can come to an empty bounding box once their points are
            // converted to float.
            if (item.outline.getBounds().isEmpty())
                return true;

            // Only outlines that survive clipping and painting count toward the limit.
            if (++outlines > limits.maxOutlines)
                return refuse ("it draws too many shapes");

            item.clip = handedOn;
            into.push_back (std::move (item));
            return true;
        }

        bool outlineShape (const PlannedShape& shape, std::vector<OutsideDrawing::Item>& into)
        {
            const auto toDevice = shape.toDocument.followedBy (toDrawing);
            const auto stretch = toDevice.largestStretch();

            // A collapsed or non-finite map draws nothing, and that is not a refusal.
            if (! draws (toDevice, stretch))
                return true;

            if (shape.fill.kind != PlannedPaint::Kind::none)
            {
                Polylines polygons;

                // A fill is flattened straight into pixels at the drawing's tolerance.
                if (! flatten (*shape.path, toDevice, tolerance, budget, polygons))
                    return outOfPoints();

                if (! addOutline (polygons, shape.evenOdd, shape.fill, shape, toDevice, into))
                    return false;
            }

            if (shape.stroke.kind != PlannedPaint::Kind::none)
            {
                // The tolerance is scaled into user units, so the error stays within it after
                // mapping. For example, 0.25 px at a stretch of 4 becomes 0.0625.
                const auto userTolerance = tolerance / stretch;
                Polylines centre, outline;

                if (! flatten (*shape.path, Affine(), userTolerance, budget, centre)
                     || ! strokeOutline (centre, shape.strokeStyle, userTolerance, budget, outline))
                    return outOfPoints();

                // The stroke is outlined first and then mapped, so a non-uniform map stretches the
                // stroke's width along with its path.
                transformAll (outline, toDevice);

                // A stroke outline is always filled by non-zero winding.
                if (! addOutline (outline, false, shape.stroke, shape, toDevice, into))
                    return false;
            }

            return true;
        }
    };
}

// A lower bound made only by counting. It returns as soon as the sum passes enough, so the result
// may exceed enough while leaving later shapes uncounted.
double pointsAtLeast (const DrawingPlan& plan, const Affine& documentToDrawing, double tolerance, double enough)
{
    double needed = 0.0;

    for (const auto& shape : plan.shapes)
    {
        const auto toDevice = shape.toDocument.followedBy (documentToDrawing);
        const auto stretch = toDevice.largestStretch();

        if (! draws (toDevice, stretch))
            continue;

        // A fill makes what its path flattens to, a solid stroke that again at least, once along each side.
        if (shape.fill.kind != PlannedPaint::Kind::none)
            needed += flattenedPointCount (*shape.path, toDevice, tolerance);

        if (shape.stroke.kind != PlannedPaint::Kind::none)
            needed += flattenedPointCount (*shape.path, Affine(), tolerance / stretch) * (shape.strokeStyle.dashes.empty() ? 2.0 : 1.0);

        if (needed > enough)
            break;
    }

    return needed;
}

// Each shape counts by its segment ends plus its cubic control points, which hold the curve. Clips
// are not applied, so the result can only be too large.
Bounds inkAtMost (const DrawingPlan& plan, const Affine& documentToDrawing)
{
    Bounds ink;

    for (const auto& shape : plan.shapes)
    {
        const auto toDevice = shape.toDocument.followedBy (documentToDrawing);
        const auto stretch = toDevice.largestStretch();

        if (! draws (toDevice, stretch) || (shape.fill.kind == PlannedPaint::Kind::none && shape.stroke.kind == PlannedPaint::Kind::none))
            continue;

        // A curve lies within its control points.
        Bounds bounds;

        for (const auto& segment : shape.path->getSegments())
        {
            bounds.add (toDevice.apply (segment.to));

            if (segment.kind == Path::Segment::Kind::cubic)
            {
                bounds.add (toDevice.apply (segment.c1));
                bounds.add (toDevice.apply (segment.c2));
            }
        }

        if (bounds.isEmpty())
            continue;

        if (shape.stroke.kind != PlannedPaint::Kind::none)
        {
            // Reach in user units times the largest stretch bounds the stroke in pixels, even
            // under uneven scaling.
            const auto reach = reachOfStroke (shape.strokeStyle) * stretch;
            bounds = { bounds.left - reach, bounds.top - reach, bounds.right + reach, bounds.bottom + reach };
        }

        ink.add (bounds);
    }

    return ink;
}

bool outlinePlan (const DrawingPlan& plan, const Affine& documentToDrawing, double tolerance,
                  const OutlineLimits& limits, OutsideDrawing& drawing, OutlineWork& work, std::string& refusal)
{
    // The drawing is reset first, so a refused outline leaves only what run had moved into it.
    drawing = {};
    Outliner outliner (plan, documentToDrawing, tolerance, limits, drawing);
    return outliner.run (work, refusal);
}

} // namespace sivorn::svg
