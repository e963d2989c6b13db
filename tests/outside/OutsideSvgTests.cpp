#include "outside/OutsideSvg.h"
#include "support/EmbeddedImages.h"
#include "support/SvgTexts.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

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
    EXPECT_EQ (sivorn::parseOutsideSvg (GetParam().text) != nullptr, GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P (Table, OutsideSvg, testing::Values (
    SvgCase { "Shapes", svgDocument ("<g fill=\"#ffffff\"><rect width=\"10\" height=\"5\"/><path d=\"M0 0 L5 5\"/></g>"), true },
    SvgCase { "NotSvg", "<html><rect/></html>", false },
    SvgCase { "XmlOutsideTheSubset", svgDocument ("<!-- a comment --><rect/>"), false },

    // References inside the document, followed to an end.
    SvgCase { "UseOfAPath", svgDocument ("<defs><path id=\"p\" d=\"M0 0 L5 5\"/></defs><use xlink:href=\"#p\"/><use xlink:href=\"#p\"/>"), true },
    SvgCase { "GradientLinkedToAnother", svgDocument ("<linearGradient id=\"a\"><stop offset=\"0\"/></linearGradient>"
                                                      "<linearGradient id=\"b\" xlink:href=\"#a\"/><rect fill=\"url(#b)\" width=\"5\" height=\"5\"/>"), true },
    SvgCase { "ClipPath", svgDocument ("<clipPath id=\"c\"><rect width=\"5\" height=\"5\"/></clipPath><rect clip-path=\"url(#c)\" width=\"9\" height=\"9\"/>"), true },
    SvgCase { "ReferenceToNothing", svgDocument ("<use xlink:href=\"#nothing\"/><rect fill=\"url(#none)\"/>"), true },
    SvgCase { "UseOfItself", svgDocument ("<use id=\"u\" xlink:href=\"#u\"/>"), false },
    SvgCase { "UsesInACycle", svgDocument ("<use id=\"a\" xlink:href=\"#b\"/><use id=\"b\" xlink:href=\"#a\"/>"), false },
    SvgCase { "ClipPathClippedByItself", svgDocument ("<clipPath id=\"c\"><g><rect clip-path=\"url(#c)\"/></g></clipPath><rect clip-path=\"url(#c)\"/>"), false },
    SvgCase { "ClipPathInAStyle", svgDocument ("<clipPath id=\"c\"><g><rect style=\"clip-path: url( #c )\"/></g></clipPath><rect style=\"clip-path:url(#c)\"/>"), false },
    SvgCase { "ClipPathInAStyleSheet", svgDocument ("<style>.x { clip-path: url(#c); }</style><clipPath id=\"c\"><g><rect class=\"x\"/></g></clipPath>"), false },
    // JUCE reads a property from an ancestor when the element has none of its own.
    SvgCase { "ClipPathInsideTheGroupItClips", svgDocument ("<g clip-path=\"url(#c)\"><clipPath id=\"c\"><g><rect/></g></clipPath><rect/></g>"), false },
    SvgCase { "CycleThroughASharedId", svgDocument ("<clipPath id=\"c\"/><g><clipPath id=\"c\"><g><rect clip-path=\"url(#c)\"/></g></clipPath></g>"), false },
    SvgCase { "IdThatHidesAReference", svgDocument ("<clipPath id=\"c) x\"><g><rect clip-path=\"url(#c) x)\"/></g></clipPath>"), false },
    SvgCase { "FanOutWithinTheLimit", clipPathFanOut (3), true },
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
    SvgCase { "PathWithAStrayCharacterInALine", svgDocument ("<path d=\"M1 1 H5 V! L2 2 h3e5 Z\"/>"), true },
    // JUCE's geometry overflows its ints for what is drawn far from the origin.
    SvgCase { "ShapesNearTheOrigin", svgDocument ("<g transform=\"translate(-120.5, 30) scale(2) rotate(45 10 10)\"><path d=\"M0 0 L500 500 l-20 5 A5 5 0 0 1 9 9\"/></g>"), true },
    SvgCase { "FarThroughAScale", svgDocument ("<g transform=\"scale(999999)\"><path d=\"M0 0 L999999 999999\"/></g>"), false },
    SvgCase { "FarThroughNestedTranslations", svgDocument (juce::String::repeatedString ("<g transform=\"translate(999999 0)\">", 11) + "<rect width=\"1\" height=\"1\"/>" + juce::String::repeatedString ("</g>", 11)), false },
    SvgCase { "FarThroughRelativeSteps", svgDocument ("<path d=\"m0 0" + juce::String::repeatedString (" v999999", 11) + "\"/>"), false },
    SvgCase { "FarThroughATinyViewBox", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"9000\" height=\"9000\" viewBox=\"0 0 0.0001 0.0001\"><rect width=\"1\" height=\"1\"/></svg>", false },
    SvgCase { "FarInUnits", svgDocument ("<rect width=\"999999in\" height=\"1\"/>"), false },
    SvgCase { "TransformOfManySteps", svgDocument ("<g transform=\"" + juce::String::repeatedString ("translate(1) ", 65) + "\"/>"), false },
    // JUCE scans the whole style sheet for each property of each element with a class.
    SvgCase { "StyleSheetReadForManyElements", svgDocument ("<style>" + juce::String::repeatedString (".a { fill: #fff; } ", 2000) + "</style>"
                                                            + juce::String::repeatedString ("<rect class=\"a\" width=\"1\" height=\"1\"/>", 200)), false },
    SvgCase { "SmallStyleSheet", svgDocument ("<style>.a { fill: #fff; }</style>" + juce::String::repeatedString ("<rect class=\"a\" width=\"1\" height=\"1\"/>", 200)), true },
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
    // The same kinds of thing at a size a logo has.
    SvgCase { "NestedGroupsOfAFewAttributes", nestedGroups (12, 8, 500), true },
    SvgCase { "SomePathsAndTheirUses", slowLogo (SlowLogo::pathsAndTheirUses, 200), true },
    SvgCase { "StrokedCircles", svgDocument (juce::String::repeatedString ("<circle r=\"40\" stroke=\"#fff\"/>", 100)), true },
    SvgCase { "SomeTexts", slowLogo (SlowLogo::fontFamilies, 20), true },
    SvgCase { "LargeOrdinaryLogo", largeOrdinaryLogo(), true },
    // JUCE reads an exponent, and a colour's integers, without overflow checks.
    SvgCase { "LongFractions", svgDocument ("<path d=\"M1.123456789012345 0 L2e-5 5.00000000001\"/>"), true },
    SvgCase { "LongExponent", svgDocument ("<path d=\"M0 0 L11e9999999996 5\"/>"), false },
    SvgCase { "LongIntegerInAColour", svgDocument ("<rect fill=\"rgb(-2147483648, 0, 0)\"/>"), false },
    SvgCase { "DashedStrokeInAStyle", svgDocument ("<line x2=\"9\" style=\"stroke:#fff;stroke-dasharray:1\"/>"), false }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });
