#include "outside/OutsideSvg.h"
#include "outside/OutsideSvgValues.h"
#include "support/EmbeddedImages.h"
#include "support/SvgTexts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using quavrel::test::CostlyLogo;
using quavrel::test::SlowLogo;
using quavrel::test::slowLogo;
using quavrel::test::svgDocument;
using quavrel::test::svgImage;

namespace
{
    juce::String realPngBase64 (int width, int height)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        return juce::Base64::toBase64 (out.getData(), out.getDataSize());
    }

    juce::String base64Of (const juce::MemoryBlock& bytes) { return juce::Base64::toBase64 (bytes.getData(), bytes.getSize()); }

    // Groups of that many attributes each nested that deep, over that many paths.
    juce::String nestedGroups (int depth, int attributes, int paths)
    {
        juce::String body;

        for (int level = 0; level < depth; ++level)
        {
            body << "<g";

            for (int i = 0; i < attributes; ++i)
                body << " font-famil" << i << "=\"x\"";

            body << ">";
        }

        body << juce::String::repeatedString ("<path d=\"M0 0 L1 1\"/>", paths);
        return svgDocument (body + juce::String::repeatedString ("</g>", depth));
    }

    // A large logo as drawing programs write it: gradients in defs, nested groups with
    // transforms and several attributes each, and hundreds of filled paths of curves.
    juce::String largeOrdinaryLogo()
    {
        juce::String body ("<defs>");

        for (int i = 0; i < 20; ++i)
            body << "<linearGradient id=\"g" << i << "\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\"><stop offset=\"0\" stop-color=\"#fff\"/>"
                 << "<stop offset=\"1\" stop-color=\"#123456\" stop-opacity=\"0.5\"/></linearGradient>";

        body << "</defs>";

        for (int group = 0; group < 4; ++group)
            body << "<g id=\"layer" << group << "\" transform=\"translate(" << group << " 1)\" opacity=\"0.9\" fill-rule=\"evenodd\" data-name=\"Layer " << group << "\">";

        for (int i = 0; i < 400; ++i)
            body << "<path fill=\"url(#g" << i % 20 << ")\" d=\"M" << i % 90 << " 5" << juce::String::repeatedString (" c1.5 -2.25 3 -2.25 4.5 0", 4) << " z\"/>";

        return svgDocument (body + juce::String::repeatedString ("</g>", 4));
    }

    // Clip paths, each of ten rectangles clipped by the next: ten to the power of the depth.
    juce::String clipPathFanOut (int depth)
    {
        juce::String body;

        for (int level = 0; level < depth; ++level)
        {
            body << "<clipPath id=\"c" << level << "\"><g>";

            for (int i = 0; i < 10; ++i)
                body << "<rect width=\"1\" height=\"1\"" << (level + 1 < depth ? " clip-path=\"url(#c" + juce::String (level + 1) + ")\"" : "") << "/>";

            body << "</g></clipPath>";
        }

        return svgDocument (body + "<rect width=\"5\" height=\"5\" clip-path=\"url(#c0)\"/>");
    }
}

struct SvgCase
{
    const char* name;
    juce::String text;
    bool accepted;
};

class OutsideSvg : public testing::TestWithParam<SvgCase> {};

TEST_P (OutsideSvg, DrawsInBoundedTimeAndMemoryOrIsRefused)
{
    const auto xml = sivorn::parseOutsideXml (GetParam().text, sivorn::OutsideSvgLimits {}.text);
    const auto why = xml != nullptr ? sivorn::checkOutsideSvg (*xml).getErrorMessage() : juce::String ("not in the XML subset");
    EXPECT_EQ (sivorn::parseOutsideSvg (GetParam().text) != nullptr, GetParam().accepted) << why;
}

INSTANTIATE_TEST_SUITE_P (Table, OutsideSvg, testing::Values (
    SvgCase { "Shapes", svgDocument ("<g fill=\"#ffffff\"><rect width=\"10\" height=\"5\"/><path d=\"M0 0 L5 5\"/></g>"), true },
    SvgCase { "NotSvg", "<html><rect/></html>", false },
    SvgCase { "XmlOutsideTheSubset", svgDocument ("<!-- a comment --><rect/>"), false },

    // A reference names a gradient; nothing brings content in again (a <use>, a clip path).
    SvgCase { "UseOfAPath", svgDocument ("<defs><path id=\"p\" d=\"M0 0 L5 5\"/></defs><use xlink:href=\"#p\"/><use xlink:href=\"#p\"/>"), false },
    SvgCase { "GradientLinkedToAnother", svgDocument ("<linearGradient id=\"a\"><stop offset=\"0\"/></linearGradient>"
                                                      "<linearGradient id=\"b\" xlink:href=\"#a\"/><rect fill=\"url(#b)\" width=\"5\" height=\"5\"/>"), true },
    SvgCase { "ClipPath", svgDocument ("<clipPath id=\"c\"><rect width=\"5\" height=\"5\"/></clipPath><rect clip-path=\"url(#c)\" width=\"9\" height=\"9\"/>"), false },
    SvgCase { "ReferenceToNothing", svgDocument ("<use xlink:href=\"#nothing\"/><rect fill=\"url(#none)\"/>"), false },
    SvgCase { "UseOfItself", svgDocument ("<use id=\"u\" xlink:href=\"#u\"/>"), false },
    SvgCase { "UsesInACycle", svgDocument ("<use id=\"a\" xlink:href=\"#b\"/><use id=\"b\" xlink:href=\"#a\"/>"), false },
    SvgCase { "ClipPathClippedByItself", svgDocument ("<clipPath id=\"c\"><g><rect clip-path=\"url(#c)\"/></g></clipPath><rect clip-path=\"url(#c)\"/>"), false },
    SvgCase { "ClipPathInAStyle", svgDocument ("<clipPath id=\"c\"><g><rect style=\"clip-path: url( #c )\"/></g></clipPath><rect style=\"clip-path:url(#c)\"/>"), false },
    SvgCase { "ClipPathInAStyleSheet", svgDocument ("<style>.x { clip-path: url(#c); }</style><clipPath id=\"c\"><g><rect class=\"x\"/></g></clipPath>"), false },
    // JUCE reads a property from an ancestor when the element has none of its own.
    SvgCase { "ClipPathInsideTheGroupItClips", svgDocument ("<g clip-path=\"url(#c)\"><clipPath id=\"c\"><g><rect/></g></clipPath><rect/></g>"), false },
    SvgCase { "CycleThroughASharedId", svgDocument ("<clipPath id=\"c\"/><g><clipPath id=\"c\"><g><rect clip-path=\"url(#c)\"/></g></clipPath></g>"), false },
    SvgCase { "IdThatHidesAReference", svgDocument ("<clipPath id=\"c) x\"><g><rect clip-path=\"url(#c) x)\"/></g></clipPath>"), false },
    SvgCase { "FanOutWithinTheLimit", clipPathFanOut (3), false },
    SvgCase { "FanOutPastTheLimit", clipPathFanOut (6), false },

    // Nothing from outside the document.
    SvgCase { "ImageFromAFile", svgDocument ("<image xlink:href=\"/dev/zero\" width=\"5\" height=\"5\"/>"), false },
    SvgCase { "ImageFromTheWeb", svgDocument ("<image href=\"https://example.com/a.png\"/>"), false },
    SvgCase { "UseOfAnotherFile", svgDocument ("<use xlink:href=\"other.svg#p\"/>"), false },
    SvgCase { "UrlOfAnotherFile", svgDocument ("<rect fill=\"url('other.svg#g')\"/>"), false },

    // No image at all, in any of the ways JUCE would decode one: its PNG and JPEG loaders
    // crash on an image the library turns down, and it sniffs the format from the bytes.
    SvgCase { "SmallPng", svgDocument (svgImage ("image/png", realPngBase64 (16, 16))), false },
    SvgCase { "SmallPngDrawnSmall", svgDocument (svgImage ("image/png", realPngBase64 (16, 16), "width=\"100\" height=\"20\"")), false },
    SvgCase { "LargePng", svgDocument (svgImage ("image/png", quavrel::test::pngHeaderBase64 (8000, 8000))), false },
    SvgCase { "PngOfNoPixels", svgDocument (svgImage ("image/png", quavrel::test::pngHeaderBase64 (0, 5))), false },
    SvgCase { "SmallPngDrawnLarge", svgDocument (svgImage ("image/png", realPngBase64 (16, 16), "width=\"8000\" height=\"8000\"")), false },
    SvgCase { "SmallPngDrawnAtNoSize", svgDocument (svgImage ("image/png", realPngBase64 (16, 16), "width=\"-5\"")), false },
    SvgCase { "SmallPngDrawnAtZeroSize", svgDocument (svgImage ("image/png", realPngBase64 (16, 16), "width=\"0\" height=\"0\"")), false },
    SvgCase { "LargeJpeg", svgDocument (svgImage ("image/jpeg", quavrel::test::jpegHeaderBase64 (9000, 9000))), false },
    SvgCase { "SmallJpeg", svgDocument (svgImage ("image/jpeg", quavrel::test::jpegHeaderBase64 (40, 30))), false },
    SvgCase { "SmallJpegAsJuceWritesIt", svgDocument (svgImage ("image/jpeg", base64Of (quavrel::test::smallJpeg()))), false },
    SvgCase { "PngNamedJpeg", svgDocument (svgImage ("image/jpeg", quavrel::test::pngHeaderBase64 (8000, 8000))), false },
    SvgCase { "SmallPngNamedJpeg", svgDocument (svgImage ("image/jpeg", base64Of (quavrel::test::smallPng()))), false },
    SvgCase { "PngNamedGif", svgDocument (svgImage ("image/gif", base64Of (quavrel::test::smallPng()))), false },
    SvgCase { "MimeTypeInCapitals", svgDocument (svgImage ("IMAGE/PNG", base64Of (quavrel::test::smallPng()))), false },
    SvgCase { "NeitherPngNorJpeg", svgDocument (svgImage ("image/png", juce::Base64::toBase64 ("GIF89a\x10\0\x10\0", 10))), false },
    SvgCase { "ImageOtherThanBase64", svgDocument ("<image xlink:href=\"data:image/png,abc\"/>"), false },
    SvgCase { "SmallImageUsedTooOften", svgDocument ("<defs>" + svgImage ("image/png", realPngBase64 (256, 128)).replace ("<image", "<image id=\"i\"")
                                                     + "</defs>" + juce::String::repeatedString ("<use xlink:href=\"#i\"/>", 4)), false },
    SvgCase { "ImageOfAPlainHref", svgDocument ("<image href=\"data:image/png;base64," + base64Of (quavrel::test::smallPng()) + "\"/>"), false },
    SvgCase { "HrefInCapitals", svgDocument ("<image XLINK:HREF=\"data:image/png;base64," + base64Of (quavrel::test::smallPng()) + "\"/>"), false },
    SvgCase { "ImageNamingAnId", svgDocument ("<rect id=\"r\"/><image xlink:href=\"#r\"/>"), false },
    SvgCase { "ImageWithoutAnything", svgDocument ("<image/>"), false },
    SvgCase { "ImageThroughAUse", svgDocument ("<defs>" + svgImage ("image/png", base64Of (quavrel::test::smallPng())).replace ("<image", "<image id=\"i\"")
                                               + "</defs><use xlink:href=\"#i\"/>"), false },
    SvgCase { "ImageTagInCapitalsThroughAUse", svgDocument ("<defs>" + svgImage ("image/png", base64Of (quavrel::test::smallPng())).replace ("<image", "<IMAGE id=\"i\"")
                                                            + "</defs><use xlink:href=\"#i\"/>"), false },
    SvgCase { "ImageInANamespace", svgDocument (svgImage ("image/png", base64Of (quavrel::test::smallPng())).replace ("<image", "<svg:image")), false },
    SvgCase { "DataOfAUse", svgDocument ("<use xlink:href=\"data:image/png;base64," + base64Of (quavrel::test::smallPng()) + "\"/>"), false },
    SvgCase { "JpegOfSamplingFactorZero", svgDocument (svgImage ("image/jpeg", base64Of (quavrel::test::jpegOfSamplingFactorZero()))), false },
    SvgCase { "PngOfBitDepth7", svgDocument (svgImage ("image/png", base64Of (quavrel::test::pngOfBitDepth (7)))), false },

    // JUCE dashes a long path in float steps that stop advancing: never returns.
    SvgCase { "DashedStroke", svgDocument ("<line x2=\"100000000\" stroke=\"#fff\" stroke-dasharray=\"1\"/>"), false },
    // JUCE steps over a missing number by one character, past the end of the path data.
    SvgCase { "PathEndingInAVerticalLineWithoutItsNumber", svgDocument ("<path d=\"M15 30 V23 M22 30 V15 M29 9031V\"/>"), false },
    SvgCase { "PathEndingInAHorizontalLineAndBlanks", svgDocument ("<path d=\"M1 1 h , \"/>"), false },
    SvgCase { "PathEndingInALineAndAStrayCharacter", svgDocument ("<path d=\"M1 1 H5 V! \"/>"), false },
    SvgCase { "PathEndingInALineAndAnExponentOfNothing", svgDocument ("<path d=\"M1 1 h5e \"/>"), false },
    SvgCase { "PathWithLinesAndNumbers", svgDocument ("<path d=\"M1 1 H5 V5 h-2 v-2 Z\"/>"), true },
    SvgCase { "PathWithAStrayCharacterInALine", svgDocument ("<path d=\"M1 1 H5 V! L2 2 h3e5 Z\"/>"), false },
    // JUCE's geometry overflows its ints for what is drawn far from the origin.
    SvgCase { "ShapesNearTheOrigin", svgDocument ("<g transform=\"translate(-120.5, 30) scale(2) rotate(45 10 10)\"><path d=\"M0 0 L500 500 l-20 5 A5 5 0 0 1 9 9\"/></g>"), true },
    SvgCase { "FarThroughAScale", svgDocument ("<g transform=\"scale(999999)\"><path d=\"M0 0 L999999 999999\"/></g>"), false },
    SvgCase { "FarThroughNestedTranslations", svgDocument (juce::String::repeatedString ("<g transform=\"translate(999999 0)\">", 11) + "<rect width=\"1\" height=\"1\"/>" + juce::String::repeatedString ("</g>", 11)), false },
    SvgCase { "FarThroughRelativeSteps", svgDocument ("<path d=\"m0 0" + juce::String::repeatedString (" v999999", 11) + "\"/>"), false },
    // JUCE fits a view box to the width and height only for a preserveAspectRatio, which is not let in.
    SvgCase { "FarThroughATinyViewBox", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"9000\" height=\"9000\" viewBox=\"0 0 0.0001 0.0001\"><rect width=\"1\" height=\"1\"/></svg>", true },
    SvgCase { "ViewBoxFittedToItsSize", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"9000\" height=\"9000\" viewBox=\"0 0 0.0001 0.0001\" preserveAspectRatio=\"xMidYMid\"><rect width=\"1\" height=\"1\"/></svg>", false },
    SvgCase { "FarInUnits", svgDocument ("<rect width=\"999999in\" height=\"1\"/>"), false },
    SvgCase { "TransformOfManySteps", svgDocument ("<g transform=\"" + juce::String::repeatedString ("translate(1) ", 65) + "\"/>"), false },
    // JUCE scans the whole style sheet for each property of each element with a class.
    SvgCase { "StyleSheetReadForManyElements", svgDocument ("<style>" + juce::String::repeatedString (".a { fill: #fff; } ", 2000) + "</style>"
                                                            + juce::String::repeatedString ("<rect class=\"a\" width=\"1\" height=\"1\"/>", 200)), false },
    SvgCase { "SmallStyleSheet", svgDocument ("<style>.a { fill: #fff; }</style>" + juce::String::repeatedString ("<rect class=\"a\" width=\"1\" height=\"1\"/>", 200)), false },
    // JUCE compares a class with the style sheet from every '.' of it on.
    SvgCase { "ClassOfDots", svgDocument ("<style>" + juce::String::repeatedString (".a", 4000) + "</style><rect class=\"" + juce::String::repeatedString ("a.", 2000) + "\"/>"), false },
    // JUCE adds a style sheet to the one it has each time it draws it.
    SvgCase { "StyleSheetInAClipPath", svgDocument ("<clipPath id=\"c\"><style>.a { fill: #fff; }</style><rect/></clipPath><rect clip-path=\"url(#c)\"/><rect clip-path=\"url(#c)\"/>"), false },

    // Each of these, as large as it is here, took JUCE from a quarter of a second to half a
    // minute to parse and draw.
    SvgCase { "NestedGroupsOfManyAttributes", slowLogo (SlowLogo::nestedGroups, 8200), false },
    SvgCase { "NestedStrokedGroupsOfManyAttributes", slowLogo (SlowLogo::nestedStrokedGroups, 8200), false },
    SvgCase { "PathsAndTheirUses", slowLogo (SlowLogo::pathsAndTheirUses, 3200), false },
    SvgCase { "UsesOfALongPath", slowLogo (SlowLogo::usesOfALongPath, 3000), false },
    SvgCase { "ReferencesToNothing", slowLogo (SlowLogo::referencesToNothing, 16000), false },
    SvgCase { "ManySiblings", slowLogo (SlowLogo::siblings, 16000), false },
    SvgCase { "ManyTextRuns", slowLogo (SlowLogo::textRuns, 8000), false },
    SvgCase { "StyleSheetReadForSeveralElements", slowLogo (SlowLogo::styleSheet, 25), false },
    SvgCase { "LargeStrokedCircles", slowLogo (SlowLogo::largeStrokedCircles, 500), false },
    SvgCase { "StrokedArcs", slowLogo (SlowLogo::strokedArcs, 14000), false },
    SvgCase { "ManyFontFamilies", slowLogo (SlowLogo::fontFamilies, 4000), false },
    // The same kinds of thing at a size a logo has: groups only of attributes from the table,
    // and neither uses nor texts.
    SvgCase { "NestedGroupsOfAFewAttributes", nestedGroups (12, 8, 500), false },
    SvgCase { "NestedGroupsOfAFewKnownAttributes", nestedGroups (10, 5, 500).replace ("font-famil", "inkscape:label"), true },
    SvgCase { "SomePathsAndTheirUses", slowLogo (SlowLogo::pathsAndTheirUses, 200), false },
    SvgCase { "StrokedCircles", svgDocument (juce::String::repeatedString ("<circle r=\"40\" stroke=\"#fff\"/>", 100)), true },
    SvgCase { "SomeTexts", slowLogo (SlowLogo::fontFamilies, 20), false },
    SvgCase { "LargeOrdinaryLogo", largeOrdinaryLogo(), true },
    // JUCE reads an exponent, and a colour's integers, without overflow checks.
    SvgCase { "LongFractions", svgDocument ("<path d=\"M1.123456789012345 0 L2e-5 5.00000000001\"/>"), true },
    SvgCase { "LongExponent", svgDocument ("<path d=\"M0 0 L11e9999999996 5\"/>"), false },
    SvgCase { "LongIntegerInAColour", svgDocument ("<rect fill=\"rgb(-2147483648, 0, 0)\"/>"), false },
    SvgCase { "DashedStrokeInAStyle", svgDocument ("<line x2=\"9\" style=\"stroke:#fff;stroke-dasharray:1\"/>"), false }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

namespace
{
    juce::String shapes (const juce::String& shape, int count) { return juce::String::repeatedString (shape, count); }

    juce::String nested (int depth, const juce::String& inside)
    {
        return juce::String::repeatedString ("<g>", depth) + inside + juce::String::repeatedString ("</g>", depth);
    }

    // A gradient after that many elements, and that many rectangles filled with it.
    juce::String gradientFarIn (int before, int filled)
    {
        return svgDocument ("<metadata>" + shapes ("<a:b/>", before) + "</metadata><defs><linearGradient id=\"g\"><stop offset=\"0\"/></linearGradient></defs>"
                            + nested (1, shapes ("<rect width=\"5\" height=\"5\" fill=\"url(#g)\"/>", filled)));
    }

    const juce::String editorLogo = "<svg xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\""
        " xmlns:svg=\"http://www.w3.org/2000/svg\" xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\""
        " xmlns:sodipodi=\"http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd\" xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\""
        " width=\"48\" height=\"48px\" id=\"svg2\" version=\"1.1\" inkscape:version=\"0.46\" sodipodi:docname=\"logo.svg\">"
        "<sodipodi:namedview id=\"base\" pagecolor=\"#ffffff\" showgrid=\"false\"><inkscape:grid type=\"xygrid\" id=\"grid1\"/></sodipodi:namedview>"
        "<metadata id=\"metadata4\"><rdf:RDF><dc:format>image/svg+xml</dc:format><dc:title>Logo</dc:title></rdf:RDF></metadata>"
        "<title>Logo</title><defs id=\"defs3\"><inkscape:perspective id=\"perspective1\" sodipodi:type=\"inkscape:persp3d\"/>"
        "<linearGradient id=\"stops\" inkscape:collect=\"always\"><stop style=\"stop-color:#000000;stop-opacity:1;\" offset=\"0\" id=\"stop1\"/>"
        "<stop style=\"stop-color:black;stop-opacity:0\" offset=\"100%\" id=\"stop2\"/></linearGradient>"
        "<radialGradient inkscape:collect=\"always\" xlink:href=\"#stops\" id=\"shade\" gradientUnits=\"userSpaceOnUse\""
        " gradientTransform=\"matrix(1.2,0,0,0.5,-4.8,12.5)\" cx=\"24\" cy=\"25\" fx=\"24\" fy=\"25\" r=\"20.5\"/></defs>"
        "<g inkscape:label=\"Layer 1\" inkscape:groupmode=\"layer\" id=\"layer1\" style=\"display:inline\">"
        "<path sodipodi:nodetypes=\"ccc\" id=\"path1\" d=\"M 44.5,36.5 C 44.5,42 35,46 24,46 C 13,46 3.5,42 3.5,36.5 z\""
        " style=\"opacity:0.5;fill:url(#shade);fill-opacity:1;fill-rule:evenodd;stroke:none;stroke-width:1px;marker:none;visibility:visible;"
        "display:inline;overflow:visible;stroke-dasharray:none;stroke-dashoffset:0;stroke-miterlimit:4\"/>"
        "<rect y=\"6.5\" x=\"6.5\" height=\"32\" width=\"35\" ry=\"2\" rx=\"2\" id=\"rect1\" class=\"frame\""
        " style=\"fill:#ffffff;stroke:#888a85;stroke-width:1;stroke-linecap:round;stroke-linejoin:round\"/>"
        "<polygon points=\"10,30 20,12 30,30\" fill=\"#3465a4\" color=\"#000000\" font-family=\"sans-serif\"/>"
        "<g transform=\"translate(3, -2) rotate(15 24 24) scale(0.9)\"><circle cx=\"24\" cy=\"24\" r=\"6\" fill=\"none\" stroke=\"red\"/>"
        "<ellipse cx=\"24\" cy=\"24\" rx=\"3\" ry=\"2\"/><line x1=\"0\" y1=\"0\" x2=\"48\" y2=\"48\" stroke=\"#fff\"/>"
        "<polyline points=\"1 1, 2 3, 4 1\" fill=\"none\" stroke=\"#fff\"/></g></g></svg>";
}

// Each form the check lets in is one JUCE reads the way the check does; everything else is refused.
INSTANTIATE_TEST_SUITE_P (Grammar, OutsideSvg, testing::Values (
    SvgCase { "AsDrawingProgramsWriteIt", editorLogo, true },
    // Elements.
    SvgCase { "UnknownElement", svgDocument ("<foo/>"), false },
    SvgCase { "Mask", svgDocument ("<defs><mask id=\"m\"><rect width=\"5\" height=\"5\"/></mask></defs><rect width=\"5\" height=\"5\" mask=\"url(#m)\"/>"), false },
    SvgCase { "ShapeOfAnotherNamespace", svgDocument ("<x:path d=\"M0 0 L9 9\"/>"), false }, // JUCE draws it as a path
    SvgCase { "StyleSheetOfAnotherNamespace", svgDocument ("<x:style>.a{fill:#fff}</x:style><rect/>"), false },
    SvgCase { "ShapeInsideAShape", svgDocument ("<path d=\"M0 0 L9 9\"><rect/></path>"), false },
    SvgCase { "SvgInsideTheDocument", svgDocument ("<svg><rect/></svg>"), false },
    SvgCase { "NamespacedRoot", "<svg:svg xmlns:svg=\"http://www.w3.org/2000/svg\"><svg:rect/></svg:svg>", false },
    // Numbers, with no unit but px, and per cent only in a gradient.
    SvgCase { "LengthsInPixels", svgDocument ("<rect x=\"1px\" width=\"10px\" height=\"5\"/>"), true },
    SvgCase { "LengthInPoints", svgDocument ("<rect width=\"10pt\" height=\"5\"/>"), false },
    SvgCase { "LengthInPerCent", svgDocument ("<circle r=\"50%\"/>"), false },
    SvgCase { "GradientInPerCent", svgDocument ("<linearGradient id=\"g\" x2=\"100%\"><stop offset=\"50%\"/></linearGradient><rect width=\"5\" height=\"5\" fill=\"url(#g)\"/>"), true },
    SvgCase { "NumberOfAnExponentOfFourDigits", svgDocument ("<rect width=\"1e-0005\" height=\"5\"/>"), false },
    SvgCase { "NumberOfNothingButASign", svgDocument ("<path d=\"M- 1 L2 2\"/>"), false },
    // Colours.
    SvgCase { "ColoursJuceReadsAsWritten", svgDocument ("<rect fill=\"white\" stroke=\"#0a0\" width=\"5\" height=\"5\"/><rect fill=\"#a0a0a0\" stroke=\"none\"/>"), true },
    SvgCase { "ColourInherit", svgDocument ("<rect fill=\"inherit\"/>"), false }, // JUCE looks it up again in every ancestor
    SvgCase { "ColourFunction", svgDocument ("<rect fill=\"rgb(1,2,3)\"/>"), false },
    SvgCase { "ColourOfFourDigits", svgDocument ("<rect fill=\"#abcd\"/>"), false },
    SvgCase { "ColourNameInCapitals", svgDocument ("<rect fill=\"NONE\"/>"), false },
    // Transforms, function by function as JUCE reads them.
    SvgCase { "TransformsAsJuceReadsThem", svgDocument ("<g transform=\"translate(1,2) scale(2)rotate(45 1 1) skewX(5) matrix(1 0 0 1 0 0)\"><rect width=\"5\" height=\"5\"/></g>"), true },
    SvgCase { "TransformNamedByItsEnd", svgDocument ("<g transform=\"scale translate(3)\"/>"), false },
    SvgCase { "TransformsApartByAComma", svgDocument ("<g transform=\"translate(1),scale(2)\"/>"), false }, // JUCE stops at the comma
    SvgCase { "TransformStartingWithABlank", svgDocument ("<g transform=\" scale(2)\"/>"), false },      // JUCE passes over the first
    SvgCase { "TransformArgumentsRunTogether", svgDocument ("<g transform=\"translate(1-2)\"/>"), false }, // JUCE reads 1 and nothing
    SvgCase { "TransformOfTooManyArguments", svgDocument ("<g transform=\"rotate(1 2)\"/>"), false },
    SvgCase { "TransformNameInCapitals", svgDocument ("<g transform=\"SCALE(2)\"/>"), false },
    SvgCase { "SkewAllTheWay", svgDocument ("<g transform=\"skewX(90)\"><rect width=\"5\" height=\"5\"/></g>"), false },
    // JUCE composes a transform in floats, which a few steps take past their range where doubles would not be.
    SvgCase { "TransformPastTheFloats", svgDocument ("<g transform=\"" + juce::String::repeatedString ("scale(1e7) ", 6) + "scale(1e-7) scale(1e-7)\">"
                                                     "<rect width=\"0\" height=\"0\"/></g><rect width=\"1\" height=\"1\"/>"), false },
    // Styles, of the same properties.
    SvgCase { "StyleOfKnownProperties", svgDocument ("<rect width=\"5\" height=\"5\" style=\" fill : #fff ; stroke:none;;opacity:.5;\"/>"), true },
    SvgCase { "StyleValueNamingAProperty", svgDocument ("<linearGradient id=\"fill\"><stop/></linearGradient><rect width=\"5\" height=\"5\" style=\"stroke:url(#fill);opacity:.5\"/>"), false },
    SvgCase { "StylePropertyTwice", svgDocument ("<rect style=\"fill:#fff;fill:#000\"/>"), false },
    SvgCase { "StyleOfAnUnknownProperty", svgDocument ("<rect style=\"filter:url(#f)\"/>"), false },
    // JUCE finds no property it looks up inside a name that a '-' starts.
    SvgCase { "StyleOfADrawingProgramsOwnProperties", svgDocument ("<rect width=\"5\" height=\"5\" style=\"-inkscape-stroke:none;-inkscape-font-x:Sans Bold;fill:#fff\"/>"), true },
    SvgCase { "StylePropertyWithoutAValue", svgDocument ("<rect style=\"fill\"/>"), false },
    SvgCase { "ClipPathInAnAttribute", svgDocument ("<rect clip-path=\"none\"/>"), false },
    // References: to a gradient, the first element of the id in the order JUCE searches.
    SvgCase { "IdOfDefsPassedOver", svgDocument ("<defs id=\"g\"><linearGradient id=\"g\"><stop/></linearGradient></defs><rect width=\"5\" height=\"5\" fill=\"url(#g)\"/>"), true },
    SvgCase { "ReferenceToAPath", svgDocument ("<path id=\"p\" d=\"M0 0 L5 5\"/><rect fill=\"url(#p)\"/>"), false },
    SvgCase { "IdFirstOnSomethingElse", svgDocument ("<metadata><x:a id=\"g\"/></metadata><linearGradient id=\"g\"><stop/></linearGradient><rect fill=\"url(#g)\"/>"), false },
    SvgCase { "LinkToAGradientWithoutStops", svgDocument ("<linearGradient id=\"a\"/><linearGradient id=\"b\" xlink:href=\"#a\"/><rect fill=\"url(#b)\"/>"), false },
    SvgCase { "GradientUsedOftenNearTheStart", gradientFarIn (0, 500), true },
    SvgCase { "GradientUsedOftenFarIn", gradientFarIn (500, 200), false }, // JUCE searches past 500 elements for each
    // Caps on what every look-up scans.
    SvgCase { "NestedAsDeepAsTheCap", svgDocument (nested (10, "<rect width=\"5\" height=\"5\"/>")), true },
    SvgCase { "NestedDeeperThanTheCap", svgDocument (nested (11, "<rect width=\"5\" height=\"5\"/>")), false },
    SvgCase { "GroupOfTooManyChildren", svgDocument (nested (1, shapes ("<rect/>", 513))), false },
    SvgCase { "TooManyShapes", svgDocument (shapes (nested (1, shapes ("<rect/>", 300)), 4)), false },
    SvgCase { "AncestorsOfTooMuchStyle", svgDocument (juce::String::repeatedString ("<g style=\"opacity:1;fill-opacity:1;stroke-opacity:1;stroke-miterlimit:4\">", 9)
                                                      + "<rect/>" + juce::String::repeatedString ("</g>", 9)), false },
    SvgCase { "AncestorsOfTooManyAttributes", svgDocument (juce::String::repeatedString ("<g a:a=\"1\" a:b=\"1\" a:c=\"1\" a:d=\"1\" a:e=\"1\" a:f=\"1\">", 10)
                                                           + "<rect/>" + juce::String::repeatedString ("</g>", 10)), false },
    // What is drawn: points JUCE makes of paths, and how far from the origin.
    SvgCase { "ArcScaledUpFarOut", svgDocument ("<path d=\"M0 0 A1e-6 9 0 1 1 9 0\"/>"), false }, // JUCE scales its radii up to reach its end
    SvgCase { "ArcOfANegativeRadius", svgDocument ("<path d=\"M0 0 A-5 5 0 1 1 9 0\"/>"), false },
    SvgCase { "CurvesOfTooManyPoints", svgDocument ("<path d=\"M0 0 q" + juce::String::repeatedString ("1 1 2 0 ", 12300) + "\"/>"), false },
    SvgCase { "CurvesWithinThePoints", svgDocument ("<path d=\"M0 0 q" + juce::String::repeatedString ("1 1 2 0 ", 1000) + "\"/>"), true },
    SvgCase { "RoundJoinsTurningBack", svgDocument (shapes ("<path fill=\"none\" stroke=\"#fff\" stroke-width=\"0.01\" stroke-linejoin=\"round\" d=\"M50 50 L"
                                                            + juce::String::repeatedString ("50 50 50.05 50.05 ", 440) + "\"/>", 7)), false },
    SvgCase { "OutlinesAcrossTheDrawing", svgDocument ("<path d=\"M0 0" + juce::String::repeatedString (" L100 20 L0 0", 8000) + "\"/>"), false },
    SvgCase { "CircleOfTwoArcs", svgDocument ("<path d=\"M8 1 A7 7 0 0 0 8 15 A7 7 0 0 0 8 1 z\"/>"), true },
    // An arc's bulge, as far as the check allows for it, is no part of what JUCE fits into the button.
    SvgCase { "OutlinesAcrossADrawingWidenedByAnArcsReach", svgDocument ("<path d=\"M0 0 A1e6 1e6 0 0 1 100 0 L100 20 L0 20 z\"/><path d=\"M0 0"
                                                                         + juce::String::repeatedString (" L100 20 L0 0", 8000) + "\"/>"), false },
    SvgCase { "PointsOfAPolygonRunTogether", svgDocument ("<polygon points=\"1 1 2\"/>"), false }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// What the check reckons a path draws holds the bounds JUCE gives its path, and those hold
// the points the check takes it surely has: the size JUCE fits the drawing to lies between.
class OutsideSvgOutline : public testing::TestWithParam<const char*> {};

TEST_P (OutsideSvgOutline, HoldsJucesBoundsWhichHoldWhatItSurelyHas)
{
    sivorn::svg::Outline outline;
    ASSERT_TRUE (sivorn::svg::readPathData (GetParam(), outline));

    const auto juceBounds = juce::Drawable::parseSVGPath (GetParam()).getBounds().toDouble();
    const auto slack = 1.0e-4 * juce::jmax (1.0, juceBounds.getWidth(), juceBounds.getHeight());

    EXPECT_LE (outline.bounds.minX, juceBounds.getX() + slack);
    EXPECT_LE (outline.bounds.minY, juceBounds.getY() + slack);
    EXPECT_GE (outline.bounds.maxX, juceBounds.getRight() - slack);
    EXPECT_GE (outline.bounds.maxY, juceBounds.getBottom() - slack);

    EXPECT_GE (outline.sure.minX, juceBounds.getX() - slack);
    EXPECT_GE (outline.sure.minY, juceBounds.getY() - slack);
    EXPECT_LE (outline.sure.maxX, juceBounds.getRight() + slack);
    EXPECT_LE (outline.sure.maxY, juceBounds.getBottom() + slack);
}

INSTANTIATE_TEST_SUITE_P (Arcs, OutsideSvgOutline, testing::Values (
    "M8 1 A7 7 0 0 0 8 15 A7 7 0 0 0 8 1 z", "M1 8 A7 7 0 0 1 15 8", "M1 8 A7 7 0 1 1 15 8", "M1 8 A7 7 0 1 0 15 8", "M1 8 A7 7 0 0 0 15 8",
    "M0 0 A1 1 0 0 1 10 0",               // radii scaled up to reach the end
    "M0 0 A5 2 30 1 0 7 3",               // a turned ellipse
    "M0 0 A1e6 1e6 0 0 1 1 0 L1 1",       // a bulge far smaller than the check allows for
    "M0 0 A3 3 0 0 1 0.01 0",             // a short arc, inside the steps JUCE draws in
    "M0 0 A3 3 0 1 1 0.01 0",             // nearly the whole circle
    "M2 2 a4 9 -60 1 0 5 -1 l1 1 a1 1 0 0 0 1 1 z"));

namespace
{
    juce::String filledWith (const juce::String& gradient, const juce::String& shape = "<rect width=\"10\" height=\"10\" fill=\"url(#g)\"/>")
    {
        return svgDocument (gradient + shape);
    }

    // Every gradient JUCE made of the drawing, as fills of its paths.
    void forEachGradient (const juce::Drawable& drawable, const std::function<void (const juce::ColourGradient&, const juce::AffineTransform&)>& visit)
    {
        if (const auto* path = dynamic_cast<const juce::DrawablePath*> (&drawable))
            for (const auto& fill : { path->getFill(), path->getStrokeFill() })
                if (fill.isGradient())
                    visit (*fill.gradient, fill.transform);

        for (const auto* child : drawable.getChildren())
            if (const auto* inner = dynamic_cast<const juce::Drawable*> (child))
                forEachGradient (*inner, visit);
    }
}

// JUCE makes each gradient in floats and fills it in ints; each taken is one it makes from finite points.
class OutsideSvgGradient : public testing::TestWithParam<SvgCase> {};

TEST_P (OutsideSvgGradient, IsRefusedOrMadeFromFinitePoints)
{
    const auto xml = sivorn::parseOutsideSvg (GetParam().text);
    const auto raw = sivorn::parseOutsideXml (GetParam().text, sivorn::OutsideSvgLimits {}.text);
    ASSERT_NE (raw, nullptr);
    ASSERT_EQ (xml != nullptr, GetParam().accepted) << sivorn::checkOutsideSvg (*raw).getErrorMessage();

    if (xml == nullptr)
        return;

    const auto drawable = juce::Drawable::createFromSVG (*xml);
    ASSERT_NE (drawable, nullptr);

    forEachGradient (*drawable, [] (const juce::ColourGradient& gradient, const juce::AffineTransform& transform)
    {
        for (const auto value : { gradient.point1.x, gradient.point1.y, gradient.point2.x, gradient.point2.y, transform.mat00, transform.mat01,
                                  transform.mat02, transform.mat10, transform.mat11, transform.mat12 })
            EXPECT_TRUE (std::isfinite (value));
    });
}

INSTANTIATE_TEST_SUITE_P (Gradients, OutsideSvgGradient, testing::Values (
    SvgCase { "LinearAsDrawingProgramsWriteIt", filledWith ("<linearGradient id=\"g\" gradientUnits=\"userSpaceOnUse\" x1=\"10%\" y1=\"0\" x2=\"90%\" y2=\"50%\""
                                                            " gradientTransform=\"matrix(1.061966,0,0,0.837825,-0.593045,3.987819)\"/>"), true },
    SvgCase { "RadialAsDrawingProgramsWriteIt", filledWith ("<radialGradient id=\"g\" gradientUnits=\"userSpaceOnUse\" cx=\"605.71429\" cy=\"486.64789\" r=\"117.14286\""
                                                            " gradientTransform=\"matrix(-2.774389,0,0,1.969706,112.7623,-872.8854)\"/>",
                                                            "<rect width=\"48\" height=\"48\" fill=\"url(#g)\"/>"), true },
    // JUCE divides by the square of the normal the gradient's transform gives it.
    SvgCase { "LinearFlattenedByItsTransform", filledWith ("<defs><linearGradient id=\"g\" gradientTransform=\"matrix(0,0,0,0.587604,12.05631,17.52556)\""
                                                           " x1=\"12.51301\" x2=\"12.51301\" y2=\"16.885592\"/></defs>",
                                                           "<g><rect height=\"9.9739799\" width=\"5.0260191\" style=\"fill:url(#g)\"/></g>"), false },
    SvgCase { "LinearFlattenedOnlyInFloats", filledWith ("<linearGradient id=\"g\" gradientTransform=\"matrix(1 1.00000001 1 1 0 0)\" x2=\"100%\" y2=\"100%\"/>"), false },
    SvgCase { "LinearShrunkByItsTransformPastTheFloats", filledWith ("<linearGradient id=\"g\" gradientTransform=\"scale(1e-30)\"/>"), false },
    SvgCase { "LinearOfAVectorPastTheFloats", filledWith ("<linearGradient id=\"g\" x2=\"1e-24\"/>"), false },
    SvgCase { "LinearAcrossAShapeAlmostOfNoWidth", filledWith ("<linearGradient id=\"g\"/>", "<rect width=\"1e-23\" height=\"1\" fill=\"none\" stroke=\"url(#g)\"/>"), false },
    // JUCE takes the bounds of the points of an arc it draws, not of all the check allows for.
    SvgCase { "LinearAcrossAnArcAlmostOfNoWidth", filledWith ("<linearGradient id=\"g\"/>", "<path d=\"M0 0 A1e6 1e6 0 0 1 1e-30 0 L1e-30 1\" fill=\"none\" stroke=\"url(#g)\"/>"), false },
    SvgCase { "LinearThroughARotationAndAStretch", filledWith ("<linearGradient id=\"g\" gradientTransform=\"rotate(30) scale(40 0.05)\" x2=\"1\" y2=\"1\"/>"), true },
    SvgCase { "LinearAlongALineOfNoHeight", filledWith ("<linearGradient id=\"g\"/>", "<line x2=\"10\" stroke=\"url(#g)\"/>"), true },
    SvgCase { "LinearOfEqualPointsThroughAFlatTransform", filledWith ("<linearGradient id=\"g\" x2=\"0\" gradientTransform=\"scale(0)\"/>"), true }, // a colour to JUCE
    SvgCase { "RadialFlattenedByItsTransform", filledWith ("<radialGradient id=\"g\" gradientTransform=\"scale(0 1)\"/>"), true },
    // Its own transform, too, JUCE composes in floats.
    SvgCase { "GradientTransformPastTheFloats", filledWith ("<linearGradient id=\"g\" gradientTransform=\"" + juce::String::repeatedString ("scale(1e7) ", 6) + "\"/>"), false },
    // JUCE's linear filler counts a pixel's place along the gradient in ints, from its start.
    SvgCase { "LinearStartingFarFromTheDrawing", filledWith ("<linearGradient id=\"g\" gradientUnits=\"userSpaceOnUse\" x2=\"0\" y1=\"20560.5\" y2=\"20570.5\"/>",
                                                             "<rect width=\"1\" height=\"1\" fill=\"url(#g)\"/>"), false },
    SvgCase { "LinearStartingFarFromAnArcsSliver", filledWith ("<linearGradient id=\"g\" gradientUnits=\"userSpaceOnUse\" x2=\"0\" y1=\"20568.1\" y2=\"20578.1\"/>",
                                                               "<path d=\"M0 0 A18.18 18.18 0 0 1 1 0 z\" fill=\"url(#g)\"/>"), false },
    SvgCase { "LinearStartingAHundredDrawingsAway", filledWith ("<linearGradient id=\"g\" gradientUnits=\"userSpaceOnUse\" x2=\"0\" y1=\"100\" y2=\"110\"/>",
                                                                "<rect width=\"1\" height=\"1\" fill=\"url(#g)\"/>"), true },
    // JUCE sizes a gradient's table from three times its length in pixels, in an int.
    SvgCase { "RadialTooLargeForItsTable", filledWith ("<radialGradient id=\"g\" gradientUnits=\"userSpaceOnUse\" r=\"7e6\"/>",
                                                       "<rect width=\"1\" height=\"0.001\" fill=\"url(#g)\"/>"), false },
    // JUCE puts a negative corner's points outside the rectangle, where the bounds a gradient takes no longer hold them.
    SvgCase { "RectangleOfANegativeCorner", svgDocument ("<rect width=\"10\" height=\"10\" rx=\"-5\"/>"), false }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// The benchmark's logos are the costliest the check takes of each construct: each is taken,
// at the size cap, and JUCE draws it where the check reckoned.
class CostliestLogo : public testing::TestWithParam<CostlyLogo> {};

TEST_P (CostliestLogo, IsTakenAtTheSizeCapAndDrawnNearTheOrigin)
{
    const auto text = quavrel::test::costlyLogo (GetParam());
    EXPECT_EQ (text.getNumBytesAsUTF8(), quavrel::test::logoSizeCap());

    const auto xml = sivorn::parseOutsideSvg (text);
    ASSERT_NE (xml, nullptr);

    const auto drawable = juce::Drawable::createFromSVG (*xml);
    ASSERT_NE (drawable, nullptr);
    const auto bounds = drawable->getDrawableBounds();
    EXPECT_FALSE (bounds.isEmpty());
    EXPECT_LE (juce::jmax (std::abs (bounds.getX()), std::abs (bounds.getY()), std::abs (bounds.getRight()), std::abs (bounds.getBottom())), 1.0e7f);
}

INSTANTIATE_TEST_SUITE_P (EachConstruct, CostliestLogo, testing::ValuesIn (quavrel::test::allCostlyLogos));
