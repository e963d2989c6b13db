/*
 * Compares two estimates made from a drawing plan with what outlining then makes. pointsAtLeast
 * must never exceed the points that outlinePlan counts in its work, across fills, strokes, joins,
 * caps, dashes, clips and scales. inkAtMost must enclose the bounds of every drawn item. planOf
 * takes an SVG body through readXml, Document::prepare and planDrawing, and records each failure
 * as an expectation.
 */
#include "outside/svg/SvgDocument.h"
#include "outside/svg/SvgOutliner.h"
#include "support/SvgTexts.h"

#include <gtest/gtest.h>

// A drawing is refused on a count of the points it makes at least, before any is made: the
// count must never pass what outlining makes, or a logo within the caps would be refused.
namespace
{
    // Holds the prepared document together with its plan, so the document stays alive for as long
    // as the plan is in use.
    struct Planned
    {
        std::unique_ptr<sivorn::svg::Document> document;
        sivorn::svg::DrawingPlan plan;
    };

    Planned planOf (const juce::String& body)
    {
        const auto text = quavrel::test::svgDocument (body);
        // The text is passed to readXml as its raw UTF-8 bytes and their count.
        auto xml = sivorn::svg::readXml ({ text.toRawUTF8(), text.getNumBytesAsUTF8() });
        EXPECT_NE (xml.tree, nullptr) << xml.refusal;

        Planned planned;
        std::string refusal;
        planned.document = sivorn::svg::Document::prepare (std::move (xml.tree), {}, refusal);
        EXPECT_NE (planned.document, nullptr) << refusal;
        EXPECT_TRUE (sivorn::svg::planDrawing (*planned.document, {}, planned.plan, refusal)) << refusal;
        return planned;
    }
}

TEST (SvgOutliner, PointsCountedAreNeverMoreThanThoseMade)
{
    // The cases cover each way of making points: curves and arcs in a fill, repeated points and an
    // open subpath, butt caps, round joins on a circle, miters and square caps on sharp turns,
    // dashes, a stroke under unequal scale, round caps on zero-length subpaths, and a clip by a
    // curve.
    const struct { const char* name; const char* body; } cases[] = {
        { "FilledCurves", "<path fill=\"#fff\" d=\"M10 10 C90 0 0 90 90 90 Q50 99 10 90 A40 20 30 1 1 10 10 Z\"/>" },
        { "FilledLinesAndRepeats", "<path fill=\"#fff\" d=\"M0 0 L0 0 L0 0 H50 V50 Z M60 60 L70 70\"/>" },
        { "OpenStrokeButt", "<path fill=\"none\" stroke=\"#fff\" stroke-width=\"3\" d=\"M10 10 C90 0 0 90 90 90 L10 90\"/>" },
        { "ClosedStrokeRoundJoins", "<circle r=\"40\" cx=\"50\" cy=\"50\" fill=\"none\" stroke=\"#fff\" stroke-width=\"9\" stroke-linejoin=\"round\"/>" },
        { "SharpTurnsMiterAndSquareCaps", "<polyline points=\"0 0 50 1 0 2 50 3 0 4\" fill=\"none\" stroke=\"#fff\" stroke-width=\"4\" stroke-linecap=\"square\"/>" },
        { "DashedAlongACircle", "<circle r=\"40\" cx=\"50\" cy=\"50\" fill=\"none\" stroke=\"#fff\" stroke-dasharray=\"1 7\"/>" },
        { "StretchedStroke", "<g transform=\"scale(9 0.1)\"><path fill=\"#fff\" stroke=\"#fff\" d=\"M1 1 Q5 300 9 1\"/></g>" },
        { "DotsOfRoundCaps", "<path stroke=\"#fff\" stroke-width=\"6\" stroke-linecap=\"round\" d=\"M20 20 Z M40 40 L40 40\"/>" },
        { "ClippedByACurve", "<clipPath id=\"c\"><circle r=\"30\" cx=\"50\" cy=\"50\"/></clipPath><rect clip-path=\"url(#c)\" width=\"90\" height=\"90\" stroke=\"#fff\"/>" },
    };

    for (const auto& c : cases)
    {
        const auto planned = planOf (c.body);

        // Scales from 0.1 to 30 change how many points the tolerance of 0.05 needs, so the
        // estimate is checked both where curves need few points and where they need many.
        for (const double scale : { 0.1, 1.0, 30.0 })
        {
            const auto toDrawing = sivorn::svg::Affine::scale (scale, scale);
            sivorn::OutsideDrawing drawing;
            sivorn::svg::OutlineWork work;
            std::string refusal;
            ASSERT_TRUE (sivorn::svg::outlinePlan (planned.plan, toDrawing, 0.05, {}, drawing, work, refusal)) << c.name << ": " << refusal;

            const auto counted = sivorn::svg::pointsAtLeast (planned.plan, toDrawing, 0.05, 1.0e9);
            // A count of zero would pass the upper check trivially, so the count must also be
            // positive.
            EXPECT_GT (counted, 0.0) << c.name << " at " << scale;
            EXPECT_LE (counted, (double) work.points) << c.name << " at " << scale;
        }
    }
}

// The bounds ink is fitted by before any line is made hold all of it.
TEST (SvgOutliner, InkAtMostHoldsAllThatIsDrawn)
{
    // In each case the ink reaches past the path: a curve whose control points lie outside it,
    // miters on sharp turns under a miter limit of 50, and square caps on a rotated line.
    const char* const bodies[] = {
        "<path fill=\"#fff\" d=\"M10 10 C90 -40 0 140 90 90 Z\"/>",
        "<polyline points=\"0 0 50 1 0 2\" fill=\"none\" stroke=\"#fff\" stroke-width=\"4\" stroke-miterlimit=\"50\"/>",
        "<path stroke=\"#fff\" stroke-width=\"6\" stroke-linecap=\"square\" d=\"M20 20 L30 40\" transform=\"rotate(30)\"/>",
    };

    for (const auto* body : bodies)
    {
        const auto planned = planOf (body);
        sivorn::OutsideDrawing drawing;
        sivorn::svg::OutlineWork work;
        std::string refusal;
        ASSERT_TRUE (sivorn::svg::outlinePlan (planned.plan, {}, 0.05, {}, drawing, work, refusal)) << refusal;

        const auto ink = sivorn::svg::inkAtMost (planned.plan, {});

        for (const auto& item : drawing.items)
        {
            const auto drawn = item.outline.getBounds();
            // Each edge may differ from the drawn bounds by 1e-3 to allow for rounding.
            EXPECT_LE (ink.left, drawn.getX() + 1.0e-3) << body;
            EXPECT_LE (ink.top, drawn.getY() + 1.0e-3) << body;
            EXPECT_GE (ink.right, drawn.getRight() - 1.0e-3) << body;
            EXPECT_GE (ink.bottom, drawn.getBottom() - 1.0e-3) << body;
        }
    }
}
