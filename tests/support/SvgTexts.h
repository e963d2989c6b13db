#pragma once

#include "outside/OutsideSvg.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace quavrel::test
{

inline const char* const svgOpening = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\""
                                      " width=\"100\" height=\"20\" viewBox=\"0 0 100 20\">";

/** An SVG document of the given body. */
inline juce::String svgDocument (const juce::String& body) { return svgOpening + body + "</svg>"; }

/** The first bytes of a PNG file of that size, as base64: enough to tell its size, not to decode it. */
inline juce::String pngHeaderBase64 (uint32_t width, uint32_t height)
{
    juce::MemoryOutputStream out;
    out.write ("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    out.writeIntBigEndian ((int) width);
    out.writeIntBigEndian ((int) height);
    out.write ("\x08\x06\0\0\0\0\0\0\0", 9);
    return juce::Base64::toBase64 (out.getData(), out.getDataSize());
}

/** The first bytes of a baseline JPEG file of that size, as base64. */
inline juce::String jpegHeaderBase64 (uint16_t width, uint16_t height)
{
    juce::MemoryOutputStream out;
    out.write ("\xff\xd8\xff\xe0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 20);
    out.write ("\xff\xc0\0\x11\x08", 5);
    out.writeShortBigEndian ((short) height);
    out.writeShortBigEndian ((short) width);
    out.write ("\x03\x01\x22\0\x02\x11\x01\x03\x11\x01", 10);
    return juce::Base64::toBase64 (out.getData(), out.getDataSize());
}

/** An image element with embedded data of the given kind. */
inline juce::String svgImage (const juce::String& mime, const juce::String& base64, const juce::String& attributes = {})
{
    return "<image x=\"0\" y=\"0\" " + attributes + " xlink:href=\"data:" + mime + ";base64," + base64 + "\"/>";
}

/** Logos that cost JUCE's SVG parser much for their size; the count sets how much. */
enum class SlowLogo
{
    nestedGroups,        // 30 groups of 270 attributes over that many empty texts
    nestedStrokedGroups, // the same over stroked rectangles
    pathsAndTheirUses,   // that many paths, each drawn again by a <use>
    usesOfALongPath,     // that many <use> of one stroked path of 4000 lines
    referencesToNothing, // that many rectangles in a group whose fill, stroke and clip path name nothing
    siblings,            // that many rectangles in one group
    textRuns,            // one text of that many runs, a <tspan> between each two
    styleSheet,          // a style sheet of 12 000 rules read for that many rectangles of a class
    largeStrokedCircles, // that many stroked circles of a radius of a million
    strokedArcs,         // one stroked path of that many arcs, each nearly all the way round
    fontFamilies,        // that many texts, each of a font family of its own
};

inline juce::String slowLogo (SlowLogo kind, int count)
{
    juce::MemoryOutputStream body;

    // Attribute names that start as the properties looked up do, so that each comparison is long.
    const auto nested = [&body, count] (const char* namePrefix, const char* leaf, const char* groupAttribute)
    {
        for (int level = 0; level < 30; ++level)
        {
            body << "<g " << groupAttribute;

            for (int i = 0; i < 270; ++i)
                body << " " << namePrefix << i << "=\"1\"";

            body << ">";
        }

        for (int i = 0; i < count; ++i)
            body << leaf;

        for (int level = 0; level < 30; ++level)
            body << "</g>";
    };

    const auto repeat = [&body, count] (const juce::String& piece) { body << juce::String::repeatedString (piece, count); };

    switch (kind)
    {
        case SlowLogo::nestedGroups:        nested ("font-famil", "<text/>", ""); break;
        case SlowLogo::nestedStrokedGroups: nested ("stroke-linejoi", "<rect/>", "stroke=\"#fff\""); break;

        case SlowLogo::pathsAndTheirUses:
            for (int i = 0; i < count; ++i)
                body << "<path id=\"p" << i << "\" d=\"M" << i % 100 << " 0 L5 5\"/><use xlink:href=\"#p" << i << "\"/>";
            break;

        case SlowLogo::usesOfALongPath:
            body << "<defs><path id=\"p\" d=\"M0 0" << juce::String::repeatedString (" l1 1 l-1 0", 2000) << "\"/></defs>";
            repeat ("<use xlink:href=\"#p\" stroke=\"#fff\" stroke-linejoin=\"round\"/>");
            break;

        case SlowLogo::referencesToNothing:
            body << "<g fill=\"url(#none)\" stroke=\"url(#none)\" clip-path=\"url(#none)\">";
            repeat ("<rect/>");
            body << "</g>";
            break;

        case SlowLogo::siblings:    body << "<g>"; repeat ("<rect/>"); body << "</g>"; break;
        case SlowLogo::textRuns:    body << "<text>"; repeat ("a<tspan/>"); body << "</text>"; break;

        case SlowLogo::styleSheet:
            body << "<style>" << juce::String::repeatedString (".a{fill:#fff}", 12000) << "</style>";
            repeat ("<rect class=\"a\"/>");
            break;

        case SlowLogo::largeStrokedCircles:
            body << "<g stroke=\"#fff\" stroke-linejoin=\"round\">";
            repeat ("<circle r=\"1000000\"/>");
            body << "</g>";
            break;

        case SlowLogo::strokedArcs:
            body << "<path stroke=\"#fff\" stroke-linejoin=\"round\" d=\"M0 0";
            repeat (" a9 9 0 1 1 1 1");
            body << "\"/>";
            break;

        case SlowLogo::fontFamilies:
            for (int i = 0; i < count; ++i)
                body << "<text font-family=\"Family " << i << "\">Pelmora</text>";
            break;
    }

    return svgDocument (body.toString());
}

/** The size cap of a logo file. */
inline size_t logoSizeCap() { return sivorn::OutsideSvgLimits {}.text.maxBytes; }

/** A drawing 100 units square of the given body, filled to the size cap with text JUCE never reads. */
inline juce::String logoAtTheSizeCap (const juce::String& body)
{
    const juce::String opening ("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\""
                                " width=\"100\" height=\"100\" viewBox=\"0 0 100 100\">");
    const juce::String closing ("<metadata></metadata></svg>");
    const auto used = (opening + body + closing).getNumBytesAsUTF8();
    jassert (used <= logoSizeCap());
    return opening + body + "<metadata>" + juce::String::repeatedString ("x", (int) (logoSizeCap() - used)) + "</metadata></svg>";
}

/** Of each construct the SVG check lets in, the logo that costs JUCE most, as far as the check's caps allow. */
enum class CostlyLogo
{
    lookups,       // 1000 shapes below 11 groups of attributes and styles that every look-up scans
    siblings,      // two groups of 510 shapes each: JUCE refits a group to all its children as each is added
    gradients,     // shapes painted with a gradient that links to another, far into the document: JUCE searches for both
    filledPath,    // two paths of as many points as fit, in one row of pixels
    points,        // two polygons of as many points as the check takes for one shape
    strokedJoins,  // round joins that turn all the way back, in six paths
    strokedCurves, // the longest stroked curves, which JUCE flattens in steps of 0.15 units
    strokedArcs,   // stroked arcs, each as 127 lines
    circles,       // stroked circles, each filling the drawing
    transforms,    // 1020 shapes of eight transforms each
    styles,        // shapes of the longest styles
};

inline constexpr CostlyLogo allCostlyLogos[] = { CostlyLogo::lookups, CostlyLogo::siblings, CostlyLogo::gradients, CostlyLogo::filledPath,
                                                 CostlyLogo::points, CostlyLogo::strokedJoins, CostlyLogo::strokedCurves, CostlyLogo::strokedArcs,
                                                 CostlyLogo::circles, CostlyLogo::transforms, CostlyLogo::styles };

inline juce::String costlyLogo (CostlyLogo kind)
{
    const auto repeat = [] (const juce::String& piece, int times) { return juce::String::repeatedString (piece, times); };
    const auto times = [] (int count, const std::function<juce::String (int)>& piece)
    {
        juce::String text;

        for (int i = 0; i < count; ++i)
            text << piece (i);

        return text;
    };

    const juce::String diagonal ("<path d=\"M0 0 L100 100\"/>");
    const juce::String zigzag ("50 50 50.05 50.05 ");

    switch (kind)
    {
        case CostlyLogo::lookups:
            return logoAtTheSizeCap (diagonal + repeat ("<g stroke-linecap=\"round\" stroke-miterlimit=\"4\" fill-rule=\"evenodd\" style=\"stroke-dashoffset:0;opacity:1\">", 9)
                                     + repeat ("<g>" + repeat ("<rect/>", 500) + "</g>", 2) + "<g>" + repeat ("<rect/>", 10) + "</g>" + repeat ("</g>", 9));

        case CostlyLogo::siblings:
            return logoAtTheSizeCap (repeat ("<g>" + times (510, [] (int i) { return "<rect x=\"" + juce::String (i % 100) + "\" y=\"" + juce::String (i / 5)
                                                                                      + "\" width=\"1\" height=\"1\"/>"; }) + "</g>", 2));

        case CostlyLogo::gradients:
        {
            const auto junk = times (26, [] (int i) { return " a:b" + juce::String (i) + "=\"1\""; });
            const auto gradient = [&] (int i) { return "<linearGradient id=\"g" + juce::String (i) + "\"" + junk + ">"
                                                       + repeat ("<stop offset=\"0.5\" stop-color=\"#fff\"" + junk + "/>", 16) + "</linearGradient>"; };
            return logoAtTheSizeCap ("<defs>" + times (14, gradient) + "<linearGradient id=\"last\" xlink:href=\"#g13\" x1=\"0\" y1=\"0\" x2=\"100\" y2=\"100\""
                                     " gradientUnits=\"userSpaceOnUse\"/></defs><g fill=\"url(#last)\" stroke=\"url(#last)\">"
                                     + repeat ("<rect x=\"1\" y=\"1\" width=\"98\" height=\"98\"/>", 64) + "</g>");
        }

        case CostlyLogo::filledPath:
            return logoAtTheSizeCap ("<path d=\"M0 0 L100 100\"/>" + repeat ("<path d=\"M50 50l" + repeat (".01.01-.01-.01", 9340) + "\"/>", 2));

        case CostlyLogo::points:
            return logoAtTheSizeCap (diagonal + repeat ("<polygon points=\"" + repeat ("50 50 50.1 50.1 ", 7500) + "\"/>", 2));

        case CostlyLogo::strokedJoins:
            return logoAtTheSizeCap (diagonal + repeat ("<path fill=\"none\" stroke=\"#fff\" stroke-width=\"0.01\" stroke-linejoin=\"round\" d=\"M50 50 L"
                                                        + repeat (zigzag, 440) + "\"/>", 6));

        case CostlyLogo::strokedCurves:
            return logoAtTheSizeCap (repeat ("<path fill=\"none\" stroke=\"#fff\" stroke-linejoin=\"round\" d=\"M0 0"
                                             + repeat (" q 50000 100000 100000 0 q 50000 -100000 100000 0", 3) + "\"/>", 6));

        case CostlyLogo::strokedArcs:
            return logoAtTheSizeCap (diagonal + repeat ("<path fill=\"none\" stroke=\"#fff\" stroke-width=\"0.01\" stroke-linejoin=\"round\" d=\"M50 50"
                                                        + repeat (" A1 1 0 1 1 50 50.01 A1 1 0 1 1 50 50", 26) + "\"/>", 7));

        case CostlyLogo::circles:
            return logoAtTheSizeCap (repeat ("<g stroke=\"#fff\" stroke-linejoin=\"round\">" + repeat ("<circle cx=\"50\" cy=\"50\" r=\"7\"/>", 140) + "</g>", 2));

        case CostlyLogo::transforms:
        {
            const juce::String transform ("rotate(1 2 3) skewX(1) scale(1.01) translate(1 1) matrix(1 0 0 1 0 0) rotate(1) skewY(1) scale(1 1)");
            return logoAtTheSizeCap (repeat ("<g>" + times (510, [&] (int i) { return "<rect transform=\"" + transform + "\" x=\"" + juce::String (i % 90)
                                                                                      + "\" width=\"1\" height=\"1\"/>"; }) + "</g>", 2));
        }

        case CostlyLogo::styles:
        {
            const juce::String style ("fill:#fff;stroke:none;opacity:1;fill-opacity:1;stroke-opacity:1;stroke-width:1;stroke-linejoin:round;"
                                      "stroke-linecap:round;fill-rule:evenodd;display:inline;stroke-dasharray:none;stroke-miterlimit:4;"
                                      "stroke-dashoffset:0;clip-rule:evenodd;color:#000;overflow:visible;visibility:visible;marker:none;"
                                      "marker-start:none;marker-mid:none;marker-end:none;isolation:auto;mix-blend-mode:normal;"
                                      "line-height:normal;font-family:sans-serif;font-size:12px;font-weight:400;font-style:normal;"
                                      "text-align:start;text-indent:0");
            return logoAtTheSizeCap (repeat ("<rect width=\"1\" height=\"1\" style=\"" + style + "\"/>", 470));
        }
    }

    return {};
}

/**
    The five ways a logo inside every limit stalled the editor past the check that predicted
    JUCE's work, each at the smallest size that showed it.
*/
enum class StallingLogo
{
    transformNamedFromItsEnd, // "scale translate(3000)", nested: a shift to that check, a scale of 3000 to JUCE
    lengthInPerCent,          // stroked circles of a radius of 100% in a view box of 4e6, one with a space before the %
    inheritedTextPositions,   // a long x list that JUCE parses again for every tspan below it
    inheritedColourFunction,  // a long rgb() fill that JUCE splits again for every shape below it
    styleSheetIds,            // a style sheet of many '#' and many elements of a class, which that check looked up again each
};

inline constexpr StallingLogo allStallingLogos[] = { StallingLogo::transformNamedFromItsEnd, StallingLogo::lengthInPerCent,
                                                     StallingLogo::inheritedTextPositions, StallingLogo::inheritedColourFunction,
                                                     StallingLogo::styleSheetIds };

inline juce::String stallingLogo (StallingLogo kind)
{
    const auto repeat = [] (const juce::String& piece, int times) { return juce::String::repeatedString (piece, times); };

    switch (kind)
    {
        case StallingLogo::transformNamedFromItsEnd:
            return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"20\" viewBox=\"0 0 100 20\">"
                   "<g transform=\"scale translate(3000)\"><g transform=\"matrix translate(3000 3000 0 0)\">"
                   "<rect width=\"300\" height=\"300\"/></g></g></svg>";

        case StallingLogo::lengthInPerCent:
            return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"20\" viewBox=\"0 0 4000000 4000000\">"
                   + repeat ("<circle r=\"100%\" stroke=\"#fff\"/>", 99) + "<circle r=\"100 %\" stroke=\"#fff\"/></svg>";

        case StallingLogo::inheritedTextPositions:
            return svgDocument ("<text x=\"" + repeat ("0 ", 12500) + "\">" + repeat ("<tspan/>", 2000) + "</text>");

        case StallingLogo::inheritedColourFunction:
            return svgDocument ("<g fill=\"rgb(" + repeat ("0,", 5000) + "0)\">" + repeat ("<rect/>", 2400) + "</g>");

        case StallingLogo::styleSheetIds:
            return svgDocument ("<style>" + repeat ("#a", 50000) + "</style>" + repeat ("<rect class=\"a\"/>", 6700));
    }

    return {};
}

} // namespace quavrel::test
