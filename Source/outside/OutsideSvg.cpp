/*
 * Turns SVG text into an OutsideDrawing of filled line outlines placed in a target box, or into a
 * refusal with its reason when a limit is passed. readOutsideSvg runs its stages in order: size
 * and target checks, XML reading, style preparation, planning, then outlining at the scale that
 * fits the document's viewport into the box. For ink-fitted placement the plan is outlined again,
 * up to three passes in all, while the ink's own fit scale lies outside 0.8 to 1.25. EdgeCount
 * then measures the row crossings the lines would cost, and result.work keeps every stage's
 * counters even on refusal.
 */
#include "OutsideSvg.h"

#include "OutsideText.h"
#include "svg/SvgDocument.h"
#include "svg/SvgOutliner.h"

#include <cmath>

namespace sivorn
{

namespace
{
    using svg::Affine;

    // A drawing no larger than this share of where it lies cannot be fitted in floats.
    constexpr double finestExtent = 1.0 / (1 << 20);

    // Passes whose ink comes out within this of the box keep their lines, scaled.
    constexpr double refitRange = 1.25;

    // Shared by the check before the first pass and the check inside each pass, so both refusals
    // read the same.
    constexpr const char* tooManyPoints = "it draws too many points";

    // Passes over the plan, the first at the viewport's fit, at most.
    constexpr int maxPasses = 3;

    // How far fitted ink may lie past the box, in its heights: float's rounding, no more.
    constexpr float fitSlack = 1.0e-4f;

    // Union of every outline's bounds, reaching into layers; the empty rectangle when there are no
    // items, since the first bounds found start the union instead of the default rectangle at the
    // origin.
    juce::Rectangle<float> boundsOf (const std::vector<OutsideDrawing::Item>& items)
    {
        juce::Rectangle<float> bounds;
        bool any = false;

        for (const auto& item : items)
        {
            const auto b = item.kind == OutsideDrawing::Item::Kind::layer ? boundsOf (item.items) : item.outline.getBounds();

            // A layer whose items give no area is left out, so its empty rectangle cannot start
            // the union.
            if (b.isEmpty() && item.kind == OutsideDrawing::Item::Kind::layer)
                continue;

            bounds = any ? bounds.getUnion (b) : b;
            any = true;
        }

        return bounds;
    }

    void transformItems (std::vector<OutsideDrawing::Item>& items, const juce::AffineTransform& t)
    {
        for (auto& item : items)
        {
            item.outline.applyTransform (t);
            // The fill is moved with its outline, so a gradient stays where it was on the shape.
            item.fill = item.fill.transformed (t);
            // A shape's items are empty and a layer's outline is empty, so every item takes all
            // three steps without checking its kind.
            transformItems (item.items, t);
        }
    }

    // Clips live once in the drawing and items only index them, so they are moved here rather than
    // with each item.
    void transformDrawing (OutsideDrawing& drawing, const juce::AffineTransform& t)
    {
        transformItems (drawing.items, t);

        for (auto& clip : drawing.clips)
            clip.applyTransform (t);
    }

    // Scale and offset placing a rectangle centred within another, its shape kept.
    Affine fitInto (double x, double y, double width, double height, const juce::Rectangle<float>& box)
    {
        // For a 200 by 100 box at the origin and a 50 by 50 rectangle at the origin, scale is
        // min(4, 2) = 2, tx = (200 - 100) / 2 = 50 and ty = 0: the rectangle fills the height,
        // centred across.
        const auto scale = std::min ((double) box.getWidth() / width, (double) box.getHeight() / height);
        const auto tx = (double) box.getX() + ((double) box.getWidth() - width * scale) / 2.0 - x * scale;
        const auto ty = (double) box.getY() + ((double) box.getHeight() - height * scale) / 2.0 - y * scale;
        return { scale, 0.0, 0.0, scale, tx, ty };
    }

    // What JUCE's edge tables hold for the drawing: a point for each row each line crosses.
    class EdgeCount
    {
    public:
        // For a box 100 high and rows 1 high there are ceil(100) + 2 = 102 rows counted.
        EdgeCount (const juce::Rectangle<float>& box, double rowHeightToUse)
            : top ((double) box.getY()), rowHeight (rowHeightToUse),
              rows ((size_t) std::ceil ((double) box.getHeight() / rowHeightToUse) + 2)
        {
        }

        void add (const juce::Path& path)
        {
            // Counts are reset for each path while worstRow and total carry on, so worstRow is the
            // most any one path puts in a row and total is summed over all paths.
            std::fill (counts.begin(), counts.end(), 0);
            // One slot past the last row takes the closing decrement of a line that reaches the
            // last row.
            counts.resize (rows + 1, 0);

            juce::Path::Iterator it (path);
            float x0 = 0.0f, y0 = 0.0f, startY = 0.0f;

            const auto line = [this] (double ya, double yb)
            {
                // Each line adds one at its first row and subtracts one after its last: from y 2.5
                // to 5.2 with top 0 and rows 1 high, counts[2] rises and counts[6] falls, so rows
                // 2 to 5 each get one point.
                auto first = std::floor ((std::min (ya, yb) - top) / rowHeight);
                auto last = std::floor ((std::max (ya, yb) - top) / rowHeight);

                // JUCE's tables hold only the rows within what they fill.
                if (last < 0.0 || first > (double) rows - 1.0)
                    return;

                // A line running past either end still counts in the rows it crosses inside.
                first = std::clamp (first, 0.0, (double) rows - 1.0);
                last = std::clamp (last, 0.0, (double) rows - 1.0);
                counts[(size_t) first]++;
                counts[(size_t) last + 1]--;
            };

            while (it.next())
            {
                // Only straight lines are counted, as curves in an OutsideDrawing are already cut
                // into lines.
                switch (it.elementType)
                {
                    case juce::Path::Iterator::startNewSubPath: x0 = it.x1; y0 = startY = it.y1; break;
                    case juce::Path::Iterator::lineTo:          line (y0, it.y1); x0 = it.x1; y0 = it.y1; break;
                    // Closing draws the line back to the subpath's start, which edge tables hold
                    // too.
                    case juce::Path::Iterator::closePath:       line (y0, startY); y0 = startY; break;
                    default:                                    break;
                }
            }

            (void) x0;
            long running = 0;

            // The running sum of the differences gives each row's points.
            for (size_t r = 0; r < rows; ++r)
            {
                running += counts[r];
                worstRow = std::max (worstRow, (size_t) std::max (running, 0L));
                total += (size_t) std::max (running, 0L);
            }
        }

        // A clip is filled once for the shapes in a row within it, as they are painted.
        void addItems (const std::vector<OutsideDrawing::Item>& items, const std::vector<juce::Path>& clips)
        {
            // Consecutive shapes under the same clip fill it once; a layer is painted apart, so
            // after one the next clipped shape counts its clip again.
            int clipOfTheRow = -1;

            for (const auto& item : items)
            {
                if (item.kind == OutsideDrawing::Item::Kind::layer)
                {
                    addItems (item.items, clips);
                    clipOfTheRow = -1;
                    continue;
                }

                add (item.outline);

                if (item.clip >= 0 && item.clip != clipOfTheRow)
                    add (clips[(size_t) item.clip]);

                clipOfTheRow = item.clip;
            }
        }

        size_t worstRow = 0, total = 0;

    private:
        double top, rowHeight;
        size_t rows;
        std::vector<long> counts;
    };

    // A pass outlines the plan only when a lower bound on its points stays within the limit; work
    // keeps the most points and stops of any pass but the outlines and layers of the last.
    bool outline (const svg::DrawingPlan& plan, const Affine& toDrawing, const OutsideSvgTarget& target,
                  const OutsideSvgLimits& limits, OutsideDrawing& drawing, OutsideSvgWork& work, std::string& refusal)
    {
        svg::OutlineLimits outlineLimits;
        outlineLimits.maxPoints = limits.maxPoints;
        outlineLimits.maxStops = limits.maxStops;
        outlineLimits.maxOutlines = limits.maxOutlines;

        // Counted first, so that a drawing past the points is refused at the cost of counting them.
        if (svg::pointsAtLeast (plan, toDrawing, target.tolerance, (double) limits.maxPoints) > (double) limits.maxPoints)
        {
            refusal = tooManyPoints;
            return false;
        }

        svg::OutlineWork pass;
        const auto made = svg::outlinePlan (plan, toDrawing, target.tolerance, outlineLimits, drawing, pass, refusal);
        work.passes++;
        work.points = std::max (work.points, pass.points);
        work.stops = std::max (work.stops, pass.stops);
        work.outlines = pass.outlines;
        work.layers = pass.layers;
        return made;
    }

    // The work counters are kept, so a refused result still tells how far reading got.
    OutsideSvgResult refused (OutsideSvgResult result, const std::string& why)
    {
        result.drawing.reset();
        result.refusal = juce::String::fromUTF8 (why.data(), (int) why.size());
        return result;
    }
}

OutsideSvgResult readOutsideSvg (const juce::String& text, const OutsideSvgTarget& target, const OutsideSvgLimits& limits)
{
    OutsideSvgResult result;
    const auto* bytes = text.toRawUTF8();
    const auto size = text.getNumBytesAsUTF8();

    // Checked before any parsing, so an oversized text costs nothing more.
    if (size > limits.maxBytes)
        return refused (std::move (result), "the file is too large");

    // Written as negations so that a NaN tolerance or row height is refused too.
    if (target.box.isEmpty() || ! (target.tolerance > 0.0) || ! (target.rowHeight > 0.0))
        return refused (std::move (result), "there is no box to draw it in");

    svg::XmlLimits xmlLimits;
    xmlLimits.maxBytes = limits.maxBytes;
    xmlLimits.maxDepth = limits.maxDepth;
    xmlLimits.maxElements = limits.maxElements;

    auto xml = svg::readXml ({ bytes, size }, xmlLimits);

    if (xml.tree == nullptr)
        return refused (std::move (result), xml.refusal);

    // Recorded before the later stages, so it is in the result even when they refuse.
    result.work.elements = (int) xml.tree->elements.size();

    std::string refusal;
    svg::CascadeLimits cascadeLimits;
    cascadeLimits.work = limits.maxStyleWork;
    auto document = svg::Document::prepare (std::move (xml.tree), cascadeLimits, refusal);

    if (document == nullptr)
        return refused (std::move (result), refusal);

    svg::PlanLimits planLimits;
    planLimits.maxVisits = limits.maxVisits;
    planLimits.maxShapes = limits.maxShapes;
    planLimits.maxLayers = limits.maxLayers;
    planLimits.maxDepth = limits.maxDepth * 2;

    svg::DrawingPlan plan;

    if (! svg::planDrawing (*document, planLimits, plan, refusal))
        return refused (std::move (result), refusal);

    // The first pass fits the document's viewport, its size from the plan, centred in the box.
    auto toDrawing = fitInto (0.0, 0.0, plan.documentWidth, plan.documentHeight, target.box);
    OutsideDrawing drawing;

    // Ink drawn larger than the viewport is refused before the first pass where even the least
    // scale it can be drawn at takes too many points: that pass would make its lines only for
    // them to be made again.
    if (target.placement == OutsideSvgTarget::Placement::inkFitted)
    {
        // The ink is bounded from above, so the fit scale made from it is the least the ink could
        // need: half the viewport's size gives about 2.
        const auto ink = svg::inkAtMost (plan, toDrawing);
        const auto refit = ink.isEmpty() ? 1.0 : fitInto (ink.left, ink.top, ink.width(), ink.height(), target.box).a;

        // An infinite fit scale skips this check; the passes below refuse it.
        if (refit > refitRange && std::isfinite (refit)
             && svg::pointsAtLeast (plan, toDrawing.followedBy (Affine::scale (refit, refit)), target.tolerance, (double) limits.maxPoints)
                    > (double) limits.maxPoints)
            return refused (std::move (result), tooManyPoints);
    }

    if (! outline (plan, toDrawing, target, limits, drawing, result.work, refusal))
        return refused (std::move (result), refusal);

    if (target.placement == OutsideSvgTarget::Placement::inkFitted)
    {
        // The ink as actually outlined, in the box's pixels.
        const auto ink = boundsOf (drawing.items);

        if (ink.isEmpty())
            return refused (std::move (result), "it draws nothing");

        // The ink in the document's units, against where it lies.
        const auto scale = toDrawing.a;
        // Extent and reach are taken back into document units by dividing by the scale, so the
        // ratio does not depend on the box.
        const auto extent = std::max ((double) ink.getWidth(), (double) ink.getHeight()) / scale;
        const auto reach = std::max ({ plan.documentWidth, plan.documentHeight,
                                       std::abs (((double) ink.getX() - toDrawing.e) / scale),
                                       std::abs (((double) ink.getBottom() - toDrawing.f) / scale) });

        // With reach 1000 the ink must span at least 1000 / 2^20, about 0.00095 units; NaN fails
        // too.
        if (! (extent >= finestExtent * reach))
            return refused (std::move (result), "what it draws is too small to fit");

        // Lines cut much coarser or finer than the box needs are cut again, at the scale their
        // ink asks for, which may change the ink a little: a few times at most.
        auto refit = fitInto (ink.getX(), ink.getY(), ink.getWidth(), ink.getHeight(), target.box);

        // Pass 1 checks the first outline; each later pass follows an outline recut at the ink's
        // scale, so pass 3 checks the third and last outline.
        for (int pass = 1;; ++pass)
        {
            if (! refit.isFinite() || ! (refit.a > 0.0))
                return refused (std::move (result), "what it draws cannot be fitted");

            // Within 1 / 1.25 to 1.25, that is 0.8 to 1.25, the existing lines are kept and only
            // scaled.
            if (refit.a <= refitRange && refit.a >= 1.0 / refitRange)
                break;

            if (pass == maxPasses)
                return refused (std::move (result), "what it draws cannot be fitted");

            // The recut composes the fit onto the scale used so far, so the ink lands near the
            // box.
            toDrawing = toDrawing.followedBy (refit);

            if (! outline (plan, toDrawing, target, limits, drawing, result.work, refusal))
                return refused (std::move (result), refusal);

            const auto again = boundsOf (drawing.items);

            if (again.isEmpty())
                return refused (std::move (result), "it draws nothing");

            refit = fitInto (again.getX(), again.getY(), again.getWidth(), again.getHeight(), target.box);
        }

        // Affine keeps the scale in a and d and the offsets in e and f, while JUCE's constructor
        // takes a row at a time, hence this order.
        transformDrawing (drawing, { (float) refit.a, 0.0f, (float) refit.e, 0.0f, (float) refit.d, (float) refit.f });
    }

    // Taken for every placement, after any final transform.
    drawing.bounds = boundsOf (drawing.items);

    if (! std::isfinite (drawing.bounds.getX()) || ! std::isfinite (drawing.bounds.getRight())
         || ! std::isfinite (drawing.bounds.getY()) || ! std::isfinite (drawing.bounds.getBottom()))
        return refused (std::move (result), "what it draws is not finite");

    // What a float could not place within the box, it does not draw outside it either.
    if (target.placement == OutsideSvgTarget::Placement::inkFitted
         && ! target.box.expanded (target.box.getHeight() * fitSlack).contains (drawing.bounds))
        return refused (std::move (result), "what it draws cannot be fitted");

    // Rows follow the target box and its row height, so crossings above or below the box are not
    // counted.
    EdgeCount edges (target.box, target.rowHeight);
    edges.addItems (drawing.items, drawing.clips);
    result.work.edgesInWorstRow = edges.worstRow;
    result.work.edges = edges.total;

    // Refused when either the busiest row or the total passes its limit; both counts stay in work.
    if (edges.worstRow > limits.maxEdgesInARow || edges.total > limits.maxEdges)
        return refused (std::move (result), "it crosses the rows of pixels too often");

    result.drawing = std::move (drawing);
    return result;
}

OutsideSvgResult readOutsideSvgFile (const juce::File& file, const OutsideSvgTarget& target, const OutsideSvgLimits& limits)
{
    // A failed read gives one refusal naming the byte limit, whatever the cause.
    const auto text = readOutsideTextFile (file, limits.maxBytes);

    if (! text.has_value())
    {
        OutsideSvgResult result;
        result.refusal = "it is not a regular file of UTF-8 text within " + juce::String ((juce::int64) limits.maxBytes) + " bytes";
        return result;
    }

    return readOutsideSvg (*text, target, limits);
}

} // namespace sivorn
