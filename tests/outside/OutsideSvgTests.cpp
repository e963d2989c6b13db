/*
 * Checks sivorn::readOutsideSvg, which turns SVG text into an OutsideDrawing of shape and layer
 * items, handed-on clips and overall bounds, or else gives no drawing and a refusal naming the
 * reason. One table reads typical documents into a square where units and pixels coincide, then
 * inspects fills, outlines, layers and clips in drawing order. Another feeds content a logo may
 * not hold and expects a refusal of the whole document with a phrase naming it. The last two check
 * that ink is fitted and centred into a wide box, counting passes, and that the costliest logos
 * stay under every OutsideSvgLimits cap, as reported in work.
 */
#include "outside/OutsideSvg.h"
#include "support/SvgTexts.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    using Drawing = sivorn::OutsideDrawing;
    using Item = sivorn::OutsideDrawing::Item;

    // A document of 100 units drawn into a box of 100 pixels: units and pixels are one.
    sivorn::OutsideSvgResult readSquare (const juce::String& body, const juce::String& viewBox = "0 0 100 100")
    {
        sivorn::OutsideSvgTarget target;
        target.box = { 0.0f, 0.0f, 100.0f, 100.0f };
        // The viewport placement maps the view box onto the box as SVG does. The fitting test
        // below leaves placement unset, and there the drawn ink is fitted instead.
        target.placement = sivorn::OutsideSvgTarget::Placement::viewport;
        // The root declares both namespaces, so cases may use href or xlink:href. Only the view
        // box varies from call to call.
        return sivorn::readOutsideSvg ("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\""
                                       " width=\"100\" height=\"100\" viewBox=\"" + viewBox + "\">" + body + "</svg>",
                                       target);
    }

    // Flattens nested layers depth first into shapes in drawing order. The pointers refer into the
    // drawing's items, so they are valid only while that drawing lives.
    void collectShapes (const std::vector<Item>& items, std::vector<const Item*>& into)
    {
        for (const auto& item : items)
        {
            if (item.kind == Item::Kind::layer)
                collectShapes (item.items, into);
            else
                into.push_back (&item);
        }
    }

    std::vector<const Item*> shapesOf (const Drawing& drawing)
    {
        std::vector<const Item*> shapes;
        collectShapes (drawing.items, shapes);
        return shapes;
    }

    juce::uint32 argbOf (const Item& item) { return item.fill.colour.getARGB(); }

    // Counts startNewSubPath elements, so a dashed stroke gives one per dash.
    int subPathsOf (const juce::Path& path)
    {
        int count = 0;

        for (juce::Path::Iterator it (path); it.next();)
            count += it.elementType == juce::Path::Iterator::startNewSubPath ? 1 : 0;

        return count;
    }

    // The tolerance of 0.02 absorbs float rounding from unit conversion and transforms.
    void expectBounds (const juce::Rectangle<float>& bounds, float x, float y, float w, float h)
    {
        EXPECT_NEAR (bounds.getX(), x, 0.02f);
        EXPECT_NEAR (bounds.getY(), y, 0.02f);
        EXPECT_NEAR (bounds.getWidth(), w, 0.02f);
        EXPECT_NEAR (bounds.getHeight(), h, 0.02f);
    }

    // expect inspects the drawing that was read. viewBox defaults to one that matches the
    // 100-pixel box one to one.
    struct ReadCase
    {
        const char* name;
        juce::String body;
        std::function<void (const Drawing&)> expect;
        juce::String viewBox = "0 0 100 100";
    };

    // Solid ARGB of each flattened shape in drawing order. A gradient fill's colour is not checked
    // this way.
    std::vector<juce::uint32> fillsOf (const Drawing& d)
    {
        std::vector<juce::uint32> fills;

        for (const auto* s : shapesOf (d))
            fills.push_back (argbOf (*s));

        return fills;
    }

    using Fills = std::vector<juce::uint32>;
}

// What drawing programs and hand-written files hold, each read as SVG draws it.
TEST (OutsideSvg, ReadsWhatDrawingProgramsWrite)
{
    // Lengths go at 96 per inch, so 0.25in is 24, 9pt is 12 and 2.54mm is 9.6, while 50% of a
    // height of 100 is 50. For colours, #abc doubles each digit and #aabbcc80 puts alpha last. 50%
    // of 255 rounds to 0x80 and 25% rounds to 0x40, and hsl(120, 100%, 50%) is pure green. A
    // twelve-digit hex is not read and leaves the initial black.
    const ReadCase cases[] = {
        { "ShapeWithItsPresentationAttributes", "<rect x=\"10\" y=\"20\" width=\"30\" height=\"40\" fill=\"#ff0000\"/>",
          [] (const Drawing& d) { ASSERT_EQ (shapesOf (d).size(), 1u); EXPECT_EQ (argbOf (*shapesOf (d)[0]), 0xffff0000u); expectBounds (d.bounds, 10, 20, 30, 40); } },

        { "LengthsInUnitsAndPerCent", "<rect width=\"0.25in\" height=\"50%\"/><rect x=\"50\" width=\"9pt\" height=\"2.54mm\"/>",
          [] (const Drawing& d) { auto s = shapesOf (d); ASSERT_EQ (s.size(), 2u); expectBounds (s[0]->outline.getBounds(), 0, 0, 24, 50); expectBounds (s[1]->outline.getBounds(), 50, 0, 12, 9.6f); } },

        { "ColoursInEveryForm",
          "<rect fill=\"#abc\" width=\"1\" height=\"1\"/><rect fill=\"#aabbcc80\" width=\"1\" height=\"1\"/>"
          "<rect fill=\"rgb(100%, 0%, 50%)\" width=\"1\" height=\"1\"/><rect fill=\"rgba(1,2,3,0.5)\" width=\"1\" height=\"1\"/>"
          "<rect fill=\"hsl(120, 100%, 50%)\" width=\"1\" height=\"1\"/><rect fill=\"ForestGreen\" width=\"1\" height=\"1\"/>"
          "<rect fill=\"rgb(0 128 255 / 25%)\" width=\"1\" height=\"1\"/><rect fill=\"#474747007812\" width=\"1\" height=\"1\"/>",
          [] (const Drawing& d) { EXPECT_EQ (fillsOf (d), (Fills { 0xffaabbccu, 0x80aabbccu, 0xffff0080u, 0x80010203u, 0xff00ff00u, 0xff228b22u, 0x400080ffu,
                                                                   0xff000000u })); } },

        { "StyleSheetAttributesAndStyles",
          "<style>rect { fill: #00f } .a { fill: #0f0 } #b { fill: #f00 } .c { fill: #111 !important }</style>"
          "<rect width=\"1\" height=\"1\" fill=\"#fff\"/><rect class=\"a\" width=\"1\" height=\"1\" fill=\"#fff\"/>"
          "<rect id=\"b\" class=\"a\" width=\"1\" height=\"1\"/><rect class=\"a\" style=\"fill: #ff0\" width=\"1\" height=\"1\"/>"
          "<rect class=\"a c\" style=\"fill: #ff0\" width=\"1\" height=\"1\"/><rect class=\"d a\" width=\"1\" height=\"1\"/>",
          [] (const Drawing& d) { EXPECT_EQ (fillsOf (d), (Fills { 0xff0000ffu, 0xff00ff00u, 0xffff0000u, 0xffffff00u, 0xff111111u, 0xff00ff00u })); } },

        { "RulesItCannotMatchArePassedOver",
          "<style>@media print { rect { fill: #f00 } } g rect, rect:hover, [x] { fill: #f00 } rect.k, .x { fill: #0f0 }</style>"
          "<rect class=\"k\" width=\"1\" height=\"1\"/><g><rect width=\"1\" height=\"1\"/></g>",
          [] (const Drawing& d) { EXPECT_EQ (fillsOf (d), (Fills { 0xff00ff00u, 0xff000000u })); } },

        { "InheritanceAndCurrentColour",
          "<g fill=\"#0f0\" color=\"#123456\" stroke=\"currentColor\" stroke-width=\"2\"><rect width=\"10\" height=\"10\"/>"
          "<rect fill=\"inherit\" stroke=\"none\" x=\"20\" width=\"10\" height=\"10\"/><rect fill=\"currentColor\" stroke=\"none\" x=\"40\" width=\"10\" height=\"10\"/></g>",
          [] (const Drawing& d) { EXPECT_EQ (fillsOf (d), (Fills { 0xff00ff00u, 0xff123456u, 0xff00ff00u, 0xff123456u })); } },

        { "DisplayAndVisibility",
          "<g display=\"none\"><rect width=\"5\" height=\"5\"/></g><g visibility=\"hidden\"><rect width=\"5\" height=\"5\"/>"
          "<rect visibility=\"visible\" x=\"50\" width=\"5\" height=\"5\"/></g><rect style=\"display:none\" width=\"9\" height=\"9\"/>",
          [] (const Drawing& d) { ASSERT_EQ (shapesOf (d).size(), 1u); expectBounds (d.bounds, 50, 0, 5, 5); } },

        { "OpacityOfOnePaintIsItsOwnOfMoreALayer",
          "<rect opacity=\"0.5\" width=\"5\" height=\"5\"/><g opacity=\"0.5\"><rect width=\"5\" height=\"5\"/><rect x=\"9\" width=\"5\" height=\"5\"/></g>"
          "<rect opacity=\"0.5\" stroke=\"#fff\" fill-opacity=\"0.5\" width=\"5\" height=\"5\"/>",
          [] (const Drawing& d)
          {
              // A lone shape's opacity folds into its fill alpha, so 0.5 gives 128. A group of two
              // shapes becomes a layer. A shape with both fill and stroke becomes a layer of
              // opacity 0.5, whose fill alpha carries only fill-opacity.
              ASSERT_EQ (d.items.size(), 3u);
              EXPECT_EQ (d.items[0].kind, Item::Kind::shape);
              EXPECT_EQ (d.items[0].fill.colour.getAlpha(), 128);
              EXPECT_EQ (d.items[1].kind, Item::Kind::layer);
              EXPECT_EQ (d.items[1].items.size(), 2u);
              EXPECT_EQ (d.items[2].kind, Item::Kind::layer);
              EXPECT_FLOAT_EQ (d.items[2].opacity, 0.5f);
              EXPECT_EQ (d.items[2].items.front().fill.colour.getAlpha(), 128);
          } },

        { "SymbolsAndUses",
          "<defs><symbol id=\"s\" viewBox=\"0 0 10 10\"><rect width=\"10\" height=\"10\" fill=\"#f00\"/></symbol>"
          "<rect id=\"r\" width=\"5\" height=\"5\"/></defs><use xlink:href=\"#s\" x=\"20\" y=\"20\" width=\"20\" height=\"20\"/>"
          "<use href=\"#r\" x=\"60\" y=\"60\" fill=\"#00f\"/>",
          [] (const Drawing& d) { auto s = shapesOf (d); ASSERT_EQ (s.size(), 2u); expectBounds (s[0]->outline.getBounds(), 20, 20, 20, 20); expectBounds (s[1]->outline.getBounds(), 60, 60, 5, 5); } },

        { "NestedViewportsClipWhatOverflows",
          "<svg x=\"10\" y=\"10\" width=\"20\" height=\"20\" viewBox=\"0 0 2 2\"><rect width=\"100\" height=\"100\"/></svg>"
          "<svg x=\"50\" y=\"50\" width=\"10\" height=\"10\" overflow=\"visible\"><rect width=\"20\" height=\"20\"/></svg>",
          [] (const Drawing& d) { auto s = shapesOf (d); ASSERT_EQ (s.size(), 2u); expectBounds (s[0]->outline.getBounds(), 10, 10, 20, 20); expectBounds (s[1]->outline.getBounds(), 50, 50, 20, 20); } },

        { "ConvexClipIsCutIntoTheOutline",
          "<clipPath id=\"c\"><rect width=\"50\" height=\"40\" transform=\"translate(5 5)\"/></clipPath><rect clip-path=\"url(#c)\" width=\"100\" height=\"100\"/>",
          [] (const Drawing& d) { auto s = shapesOf (d); ASSERT_EQ (s.size(), 1u); EXPECT_EQ (s[0]->clip, -1); expectBounds (d.bounds, 5, 5, 50, 40); } },

        { "CurvedClipIsHandedOn",
          "<clipPath id=\"c\" clipPathUnits=\"objectBoundingBox\"><circle cx=\"0.5\" cy=\"0.5\" r=\"0.5\"/></clipPath>"
          "<g clip-path=\"url(#c)\"><rect x=\"20\" y=\"20\" width=\"60\" height=\"60\"/></g>",
          [] (const Drawing& d)
          {
              // Unlike the convex case, where clip -1 means none is left, an objectBoundingBox
              // circle is handed on as index 0 into d.clips. It is scaled to the rect's box from
              // 20 to 80, so its centre is inside while the corner point 22,22 is not.
              auto s = shapesOf (d);
              ASSERT_EQ (s.size(), 1u);
              ASSERT_EQ (s[0]->clip, 0);
              ASSERT_EQ (d.clips.size(), 1u);
              EXPECT_TRUE (d.clips[0].contains (50.0f, 50.0f));
              EXPECT_FALSE (d.clips[0].contains (22.0f, 22.0f));
              expectBounds (d.clips[0].getBounds(), 20, 20, 60, 60);
          } },

        { "GradientsLinkedAndOfOneStop",
          "<linearGradient id=\"a\"><stop offset=\"0\" stop-color=\"#f00\"/><stop offset=\"100%\" style=\"stop-color:#00f;stop-opacity:0.5\"/></linearGradient>"
          "<linearGradient id=\"b\" xlink:href=\"#a\" x1=\"0\" x2=\"0\" y2=\"1\"/><linearGradient id=\"c\"><stop stop-color=\"#0f0\"/></linearGradient>"
          "<rect fill=\"url(#b)\" width=\"10\" height=\"100\"/><rect fill=\"url(#c)\" x=\"20\" width=\"10\" height=\"10\"/>"
          "<rect fill=\"url(#missing) #ff0\" x=\"40\" width=\"10\" height=\"10\"/><rect fill=\"url(#a)\" x=\"60\" width=\"10\" height=\"0.000001\"/>",
          [] (const Drawing& d)
          {
              // b takes a's stops through its link but its own x1 and x2, so it runs vertically.
              // One-stop c paints a solid colour, and a missing reference falls back to the colour
              // written after it. Even a box of near-zero height keeps its gradient.
              auto s = shapesOf (d);
              ASSERT_EQ (s.size(), 4u);
              ASSERT_TRUE (s[0]->fill.isGradient());
              const auto& g = *s[0]->fill.gradient;
              EXPECT_EQ (g.getColour (0).getARGB(), 0xffff0000u);
              EXPECT_EQ (g.getColour (g.getNumColours() - 1).getARGB(), 0x800000ffu);
              EXPECT_NEAR (g.point1.x, g.point2.x, 0.01f);  // vertical, as its link's coordinates say
              EXPECT_EQ (argbOf (*s[1]), 0xff00ff00u);
              EXPECT_EQ (argbOf (*s[2]), 0xffffff00u);
              EXPECT_TRUE (s[3]->fill.isGradient());
          } },

        { "RadialGradientUnderATransform",
          "<radialGradient id=\"r\" gradientUnits=\"userSpaceOnUse\" cx=\"50\" cy=\"50\" r=\"40\" fx=\"45\" gradientTransform=\"scale(1 0.5)\">"
          "<stop offset=\"0\" stop-color=\"#fff\"/><stop offset=\"1\" stop-color=\"#000\"/></radialGradient><rect fill=\"url(#r)\" width=\"100\" height=\"100\"/>",
          [] (const Drawing& d)
          {
              // The test checks only that the fill is radial and where its transform sends the
              // origin, y 25 here, not the gradient's own points.
              auto s = shapesOf (d);
              ASSERT_EQ (s.size(), 1u);
              ASSERT_TRUE (s[0]->fill.isGradient());
              EXPECT_TRUE (s[0]->fill.gradient->isRadial);
              EXPECT_NEAR (juce::Point<float> (0.0f, 0.0f).transformedBy (s[0]->fill.transform).y, 25.0f, 0.01f);
          } },

        { "DashesAndJoins",
          "<path d=\"M10 10h80\" stroke=\"#fff\" stroke-dasharray=\"10,10\" fill=\"none\"/><polyline points=\"10,50 50,90 90,50\" stroke=\"#fff\" stroke-width=\"4\" stroke-linejoin=\"round\" fill=\"none\"/>",
          [] (const Drawing& d)
          {
              // An 80-unit line dashed 10 on 10 gives four dashes and so four subpaths. The
              // polyline's outline is its stroke: a round join with width 4 reaches past y 91.9 at
              // the tip, while the inside of the V at 50,50 stays empty.
              auto s = shapesOf (d);
              ASSERT_EQ (s.size(), 2u);
              EXPECT_EQ (subPathsOf (s[0]->outline), 4);
              EXPECT_TRUE (s[1]->outline.contains (50.0f, 91.9f));
              EXPECT_FALSE (s[1]->outline.contains (50.0f, 50.0f));
          } },

        { "PathGrammarAndFillRule",
          "<path fill-rule=\"evenodd\" d=\"M10,10h80v80H10z M30 30h40v40h-40z\"/><path d=\"m1.5.5.5.5-.5.5z\"/>",
          [] (const Drawing& d)
          {
              // evenodd makes the inner square a hole. In the compact second path, m1.5.5 moves to
              // 1.5,0.5, and the relative steps .5.5 and -.5.5 reach 2,1 and 1.5,1.5, giving
              // bounds 0.5 wide and 1 tall.
              auto s = shapesOf (d);
              ASSERT_EQ (s.size(), 2u);
              EXPECT_FALSE (s[0]->outline.isUsingNonZeroWinding());
              EXPECT_FALSE (s[0]->outline.contains (50.0f, 50.0f));
              EXPECT_TRUE (s[0]->outline.contains (20.0f, 20.0f));
              expectBounds (s[1]->outline.getBounds(), 1.5f, 0.5f, 0.5f, 1.0f);
          } },

        { "ViewBoxAndAspectRatio", "<rect width=\"10\" height=\"20\"/>",
          [] (const Drawing& d) { expectBounds (d.bounds, 25, 0, 50, 100); }, "0 0 10 20" },

        { "WordsOnlyWhereNothingIsDrawn", "<defs><text>Pelmora</text></defs><rect width=\"5\" height=\"5\"/><text display=\"none\">x</text>",
          [] (const Drawing& d) { EXPECT_EQ (shapesOf (d).size(), 1u); } },
    };

    // In the style sheet cases, a type rule beats the fill attribute, an id beats a class, a style
    // attribute beats a class, !important beats a style, and an unknown class is ignored. A
    // selector list with any unmatchable part (g rect, :hover, [x]) is skipped whole, as is
    // @media. In the InheritanceAndCurrentColour case, the first rect gives two shapes, its fill
    // and its currentColor stroke.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Only ViewBoxAndAspectRatio sets its own view box. Its 10 by 20 box scales by 5 to fill
        // the height of 100, so it is 50 wide and centred at x 25.
        const auto read = readSquare (c.body, c.viewBox);
        ASSERT_TRUE (read.drawing.has_value()) << read.refusal;
        c.expect (*read.drawing);
    }
}

// What a logo may not hold refuses it whole, saying what.
TEST (OutsideSvg, RefusesWhatALogoMayNotHold)
{
    // Each case needs no drawing and a refusal containing the fragment, which may be partial: ntit
    // matches Entity or entity. A script is refused even unused inside defs. Twenty uses each of
    // c, b and a over 20 rects make 20^4, or 160000 copies. A dash of 0.0001 along 100 units makes
    // half a million dashes.
    const struct { const char* name; juce::String text; const char* said; } cases[] = {
        { "Text", quavrel::test::svgDocument ("<text>Pelmora</text>"), "<text>" },
        { "Image", quavrel::test::svgDocument ("<image width=\"5\" height=\"5\" xlink:href=\"a.png\"/>"), "<image>" },
        { "ForeignObject", quavrel::test::svgDocument ("<foreignObject/>"), "<foreignObject>" },
        { "Switch", quavrel::test::svgDocument ("<switch><rect width=\"5\" height=\"5\"/></switch>"), "<switch>" },
        { "ScriptEvenUnused", quavrel::test::svgDocument ("<defs><script>alert(1)</script></defs><rect width=\"5\" height=\"5\"/>"), "script" },
        { "Animation", quavrel::test::svgDocument ("<rect width=\"5\" height=\"5\"><animate attributeName=\"x\"/></rect>"), "animation" },
        { "FilterApplied", quavrel::test::svgDocument ("<filter id=\"f\"/><rect filter=\"url(#f)\" width=\"5\" height=\"5\"/>"), "filter" },
        { "MaskInAStyle", quavrel::test::svgDocument ("<mask id=\"m\"/><rect style=\"mask:url(#m)\" width=\"5\" height=\"5\"/>"), "mask" },
        { "PatternPaint", quavrel::test::svgDocument ("<pattern id=\"p\"/><rect fill=\"url(#p)\" width=\"5\" height=\"5\"/>"), "pattern" },
        { "Markers", quavrel::test::svgDocument ("<marker id=\"m\"/><path marker-end=\"url(#m)\" d=\"M0 0H9\" stroke=\"#fff\"/>"), "markers" },
        { "UseOfAnotherFile", quavrel::test::svgDocument ("<use xlink:href=\"other.svg#a\"/>"), "outside the file" },
        { "PaintOfAnotherFile", quavrel::test::svgDocument ("<rect fill=\"url(other.svg#g)\" width=\"5\" height=\"5\"/>"), "outside the file" },
        { "StyleSheetImport", quavrel::test::svgDocument ("<style>@import url(a.css);</style><rect width=\"5\" height=\"5\"/>"), "imports" },
        { "Entity", "<!DOCTYPE svg [<!ENTITY a \"b\">]><svg xmlns=\"http://www.w3.org/2000/svg\"/>", "ntit" },
        { "UseOfItsAncestor", quavrel::test::svgDocument ("<g id=\"g\"><rect width=\"5\" height=\"5\"/><use xlink:href=\"#g\"/></g>"), "uses itself" },
        { "UsesOfEachOther", quavrel::test::svgDocument ("<defs><use id=\"a\" xlink:href=\"#b\"/><use id=\"b\" xlink:href=\"#a\"/></defs><use xlink:href=\"#a\"/>"), "uses itself" },
        { "NotSvg", "<html xmlns=\"http://www.w3.org/1999/xhtml\"/>", "not an SVG" },
        { "NothingDrawn", quavrel::test::svgDocument ("<rect width=\"0\" height=\"5\"/><g fill=\"none\"><path d=\"M0 0H9\"/></g>"), "draws nothing" },
        { "CopiesPastTheCap", quavrel::test::svgDocument ("<defs><g id=\"a\">" + juce::String::repeatedString ("<rect width=\"1\" height=\"1\"/>", 20) + "</g>"
                                                         "<g id=\"b\">" + juce::String::repeatedString ("<use xlink:href=\"#a\"/>", 20) + "</g>"
                                                         "<g id=\"c\">" + juce::String::repeatedString ("<use xlink:href=\"#b\"/>", 20) + "</g></defs>"
                                                         + juce::String::repeatedString ("<use xlink:href=\"#c\"/>", 20)), "too many" },
        { "PointsPastTheCap", quavrel::test::svgDocument ("<path stroke=\"#fff\" stroke-width=\"0.01\" stroke-dasharray=\"0.0001\" d=\"M0 0H100\"/>"), "too many points" },
    };

    for (const auto& c : cases)
    {
        const auto read = sivorn::readOutsideSvg (c.text);
        EXPECT_FALSE (read.drawing.has_value()) << c.name;
        EXPECT_TRUE (read.refusal.contains (c.said)) << c.name << ": " << read.refusal;
    }
}

// As the brand button shows it: what a logo draws fills the box, whatever its view box says.
TEST (OutsideSvg, InkIsFittedIntoTheBoxCentred)
{
    // No placement is set, so the drawn ink, not the view box, fills the 118 by 28 box, centred at
    // 59,14.
    sivorn::OutsideSvgTarget target;
    target.box = { 0.0f, 0.0f, 118.0f, 28.0f };

    // Ink that matches its view box is fitted in one pass, while ink far smaller than the view box
    // or outside it takes a second.
    const struct { const char* name; juce::String text; int passes; } cases[] = {
        { "InkAsWideAsTheViewBox", quavrel::test::svgDocument ("<rect width=\"100\" height=\"20\"/>"), 1 },
        { "InkFarSmallerThanItsViewBox", quavrel::test::svgDocument ("<circle cx=\"70\" cy=\"5\" r=\"0.5\"/>"), 2 },
        { "InkOutsideItsViewBox", quavrel::test::svgDocument ("<rect x=\"-500\" y=\"300\" width=\"1000\" height=\"200\"/>"), 2 },
    };

    for (const auto& c : cases)
    {
        const auto read = sivorn::readOutsideSvg (c.text, target);
        ASSERT_TRUE (read.drawing.has_value()) << c.name << ": " << read.refusal;
        const auto& b = read.drawing->bounds;
        EXPECT_NEAR (b.getCentreX(), 59.0f, 0.01f) << c.name;
        EXPECT_NEAR (b.getCentreY(), 14.0f, 0.01f) << c.name;
        // The aspect ratio is kept, so only one side needs to fill the box. A 100 by 20 rect
        // scales by 1.18 to 118 wide and 23.6 tall.
        EXPECT_TRUE (std::abs (b.getWidth() - 118.0f) < 0.01f || std::abs (b.getHeight() - 28.0f) < 0.01f) << c.name;
        EXPECT_EQ (read.work.passes, c.passes) << c.name;
    }
}

// Whatever its size, each costliest logo is read within every cap, or refused at one.
TEST (OutsideSvg, CostliestLogosStayWithinTheCaps)
{
    // Each costly logo must fit under maxBytes, read into a drawing, and keep every counter in
    // work at or under its cap.
    const sivorn::OutsideSvgLimits limits;

    for (const auto kind : quavrel::test::allCostlyLogos)
    {
        const auto text = quavrel::test::costlyLogo (kind);
        EXPECT_LE (text.getNumBytesAsUTF8(), limits.maxBytes) << quavrel::test::nameOf (kind);

        const auto read = sivorn::readOutsideSvg (text);
        EXPECT_TRUE (read.drawing.has_value()) << quavrel::test::nameOf (kind) << ": " << read.refusal;
        EXPECT_LE (read.work.points, limits.maxPoints);
        EXPECT_LE (read.work.stops, limits.maxStops);
        EXPECT_LE (read.work.outlines, limits.maxOutlines);
        EXPECT_LE (read.work.edgesInWorstRow, limits.maxEdgesInARow);
        EXPECT_LE (read.work.edges, limits.maxEdges);
    }
}
