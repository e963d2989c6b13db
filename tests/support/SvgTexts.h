#pragma once

#include "outside/OutsideSvg.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <utility>
#include <vector>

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

/** The size cap of a logo file. */
inline size_t logoSizeCap() { return sivorn::OutsideSvgLimits {}.maxBytes; }

/** A drawing 100 units square of the given body, filled to the size cap with a comment. */
inline juce::String logoAtTheSizeCap (const juce::String& body)
{
    const juce::String opening ("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\""
                                " width=\"100\" height=\"100\" viewBox=\"0 0 100 100\">");
    const juce::String closing ("<!----></svg>");
    const auto used = (opening + body + closing).getNumBytesAsUTF8();
    jassert (used <= logoSizeCap());
    return opening + body + "<!--" + juce::String::repeatedString ("x", (int) (logoSizeCap() - used)) + "--></svg>";
}

/** As many copies of the piece as fit in the room, each made from its index. */
inline juce::String piecesFilling (size_t room, const std::function<juce::String (int)>& piece, int most = 1 << 30)
{
    juce::String text;
    size_t used = 0;

    for (int i = 0; i < most; ++i)
    {
        const auto next = piece (i);
        const auto bytes = next.getNumBytesAsUTF8();

        if (used + bytes > room)
            break;

        text << next;
        used += bytes;
    }

    return text;
}

/** Of each construct a logo may hold, the one that costs the reader most, at the size cap or a cap of its own. */
enum class CostlyLogo
{
    deepGroups,     // groups nested as deep as a logo may, each of a transform and a style, over as many shapes as may be drawn
    manyShapes,     // as many rectangles as may be drawn
    longPath,       // one filled path of lines, as long as the size cap lets it be
    arcs,           // one stroked path of arcs, nearly whole circles, as many as may be cut into lines
    wideStrokes,    // curves stroked wider than they turn, with round joins and caps
    gradients,      // shapes of gradients of many stops, each one's own, reflected
    useCopies,      // uses of a group of uses of a group of shapes, as many copies as may be drawn
    styleSheet,     // a style sheet of many rules, every shape matched by some
    manyClasses,    // shapes of many classes each, and a rule for each class
    longStyles,     // shapes of long style attributes
    clips,          // shapes clipped by a clip path of a curve, within a clipped group
};

inline constexpr CostlyLogo allCostlyLogos[] = { CostlyLogo::deepGroups, CostlyLogo::manyShapes, CostlyLogo::longPath,
                                                 CostlyLogo::arcs, CostlyLogo::wideStrokes, CostlyLogo::gradients,
                                                 CostlyLogo::useCopies, CostlyLogo::styleSheet, CostlyLogo::manyClasses,
                                                 CostlyLogo::longStyles, CostlyLogo::clips };

inline const char* nameOf (CostlyLogo kind)
{
    switch (kind)
    {
        case CostlyLogo::deepGroups:  return "DeepGroups";
        case CostlyLogo::manyShapes:  return "ManyShapes";
        case CostlyLogo::longPath:    return "LongPath";
        case CostlyLogo::arcs:        return "Arcs";
        case CostlyLogo::wideStrokes: return "WideStrokes";
        case CostlyLogo::gradients:   return "Gradients";
        case CostlyLogo::useCopies:   return "UseCopies";
        case CostlyLogo::styleSheet:  return "StyleSheet";
        case CostlyLogo::manyClasses: return "ManyClasses";
        case CostlyLogo::longStyles:  return "LongStyles";
        case CostlyLogo::clips:       return "Clips";
    }

    return "";
}

inline juce::String costlyLogo (CostlyLogo kind)
{
    const sivorn::OutsideSvgLimits limits;
    const auto cap = logoSizeCap() - 2048;
    const auto repeat = [] (const juce::String& piece, int times) { return juce::String::repeatedString (piece, times); };
    const auto rectangle = [] (int i)
    {
        return "<rect x=\"" + juce::String (i % 97) + "\" y=\"" + juce::String ((i / 97) % 97) + "\" width=\"3\" height=\"3\"/>";
    };

    switch (kind)
    {
        case CostlyLogo::deepGroups:
        {
            const auto depth = limits.maxDepth - 2;
            const auto open = repeat ("<g transform=\"translate(0.01 0.01) rotate(0.5)\" style=\"fill:#abc;stroke:none;opacity:1\">", depth);
            const auto close = repeat ("</g>", depth);
            return logoAtTheSizeCap (open + piecesFilling (cap - (size_t) (open + close).getNumBytesAsUTF8(), rectangle, limits.maxOutlines) + close);
        }

        case CostlyLogo::manyShapes:
            return logoAtTheSizeCap (piecesFilling (cap, rectangle, limits.maxOutlines));

        case CostlyLogo::longPath:
            return logoAtTheSizeCap ("<path fill=\"#fff\" d=\"M0 0" + piecesFilling (cap, [] (int i) { return i % 2 == 0 ? juce::String (" l3 .1") : juce::String (" l-3 .1"); }) + "\"/>");

        case CostlyLogo::arcs:
            return logoAtTheSizeCap ("<path fill=\"none\" stroke=\"#fff\" stroke-width=\"2\" d=\"M10 50"
                                     + piecesFilling (cap, [] (int) { return juce::String (" a40 40 0 1 1 1 1"); }, 1200) + "\"/>");

        case CostlyLogo::wideStrokes:
            return logoAtTheSizeCap ("<g fill=\"none\" stroke=\"#fff\" stroke-width=\"60\" stroke-linejoin=\"round\" stroke-linecap=\"round\">"
                                     + piecesFilling (cap, [] (int i) { return "<path d=\"M" + juce::String (i % 90) + " 10 q5 80 10 0 t10 0 t10 0\"/>"; }, 40)
                                     + "</g>");

        case CostlyLogo::gradients:
        {
            const auto stops = repeat ("<stop offset=\".1\" stop-color=\"#f00\"/><stop offset=\".9\" stop-color=\"#00f\" stop-opacity=\".5\"/>", 8);
            return logoAtTheSizeCap (piecesFilling (cap, [&] (int i)
            {
                return "<linearGradient id=\"g" + juce::String (i) + "\" x2=\"0.3\" spreadMethod=\"reflect\">" + stops + "</linearGradient>"
                       "<rect fill=\"url(#g" + juce::String (i) + ")\" x=\"" + juce::String (i % 90) + "\" width=\"10\" height=\"100\"/>";
            }, 60));
        }

        case CostlyLogo::useCopies:
            return logoAtTheSizeCap ("<defs><g id=\"a\">" + repeat ("<rect width=\"5\" height=\"5\" fill=\"#fff\"/>", 15) + "</g>"
                                     "<g id=\"b\">" + repeat ("<use xlink:href=\"#a\" x=\"1\"/>", 15) + "</g></defs>"
                                     + repeat ("<use xlink:href=\"#b\" y=\"1\"/>", limits.maxOutlines / 225));

        case CostlyLogo::styleSheet:
        {
            const auto rules = piecesFilling (cap / 2, [] (int i) { return ".c" + juce::String (i) + "{fill:#fff;stroke:#000}"; });
            const auto count = rules.length() / 24;
            return logoAtTheSizeCap ("<style>" + rules + "</style>"
                                     + piecesFilling (cap / 2, [count] (int i) { return "<rect class=\"c" + juce::String ((i * 37) % count) + "\" width=\"2\" height=\"2\"/>"; },
                                                      sivorn::OutsideSvgLimits {}.maxOutlines / 2));
        }

        case CostlyLogo::manyClasses:
        {
            juce::String classes, rules;

            for (int i = 0; i < 64; ++i)
            {
                classes << "k" << i << " ";
                rules << ".k" << i << "{fill:#" << juce::String::toHexString (0x100000 + i * 977).substring (0, 6) << "}";
            }

            return logoAtTheSizeCap ("<style>" + rules + "</style>"
                                     + piecesFilling (cap - (size_t) rules.getNumBytesAsUTF8(), [&classes] (int) { return "<rect class=\"" + classes + "\" width=\"2\" height=\"2\"/>"; },
                                                      limits.maxOutlines));
        }

        case CostlyLogo::longStyles:
        {
            const juce::String style ("fill:#fff;fill-opacity:1;fill-rule:evenodd;stroke:#000;stroke-width:0.5;stroke-linecap:round;"
                                      "stroke-linejoin:round;stroke-miterlimit:4;stroke-dasharray:none;stroke-dashoffset:0;stroke-opacity:1;"
                                      "-inkscape-stroke:none;paint-order:markers fill stroke;font-variation-settings:normal;opacity:1;"
                                      "vector-effect:none;stop-color:#000;stop-opacity:1;marker:none;display:inline;visibility:visible");
            return logoAtTheSizeCap (piecesFilling (cap, [&style] (int i) { return "<rect style=\"" + style + "\" x=\"" + juce::String (i % 90) + "\" width=\"4\" height=\"4\"/>"; },
                                                    limits.maxOutlines / 2));
        }

        case CostlyLogo::clips:
            return logoAtTheSizeCap ("<defs><clipPath id=\"c\"><path d=\"M0 0 C100 0 0 100 100 100 L0 100 Z\"/></clipPath>"
                                     "<clipPath id=\"r\"><rect x=\"5\" y=\"5\" width=\"90\" height=\"90\"/></clipPath></defs>"
                                     "<g clip-path=\"url(#r)\">"
                                     + piecesFilling (cap, [] (int i) { return "<circle clip-path=\"url(#c)\" cx=\"" + juce::String (i % 100) + "\" cy=\"50\" r=\"30\" fill=\"#fff\"/>"; },
                                                      limits.maxOutlines)
                                     + "</g>");
    }

    return {};
}

#ifdef QUAVREL_LOGO_FILE
/** The shipped logo's text. */
inline juce::String shippedLogo()
{
    return juce::File (QUAVREL_LOGO_FILE).loadFileAsString();
}

/** The shipped logo as drawing programs export it: each should draw as the shipped logo does. */
inline std::vector<std::pair<juce::String, juce::String>> shippedLogoExports()
{
    const auto logo = shippedLogo();
    const auto withRoot = [&logo] (const juce::String& from, const juce::String& to) { return logo.replace (from, to); };
    const juce::String root ("width=\"252\" height=\"48\"");

    return {
        { "InkscapeComment", withRoot ("<svg ", "<!-- Created with Inkscape (http://www.inkscape.org/) -->\n<svg ") },
        { "Doctype", withRoot ("<svg ", "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n<svg ") },
        { "IllustratorRoot", withRoot (root, root + " version=\"1.1\" x=\"0px\" y=\"0px\" xml:space=\"preserve\"") },
        { "SizeInPoints", withRoot (root, "width=\"189pt\" height=\"36pt\"") },
        { "SizeInMillimetres", withRoot (root, "width=\"66.675mm\" height=\"12.7mm\"") },
        { "SizeInPerCent", withRoot (root, "width=\"100%\" height=\"100%\"") },
        { "RgbFunction", logo.replace ("#ffffff", "rgb(255,255,255)") },
        { "NamedInCapitals", logo.replace ("#ffffff", "White") },
    };
}
#endif

/** The ways a logo stalled or broke the editor past the last check in front of JUCE's parser, each at its smallest. */
enum class HostileLogo
{
    styleNamedAfterStopOpacity, // a root style whose drawing program's property repeats stop-opacity, over many gradient shapes
    descsBesideStops,           // one gradient's stops among thousands of empty descs, used by two thousand shapes
    tinyCircle,                 // one circle of radius 1e-38
    gradientHeavy,              // shapes of gradients linking to gradients of many stops, reflected, far along their href chains
};

inline constexpr HostileLogo allHostileLogos[] = { HostileLogo::styleNamedAfterStopOpacity, HostileLogo::descsBesideStops,
                                                   HostileLogo::tinyCircle, HostileLogo::gradientHeavy };

inline juce::String hostileLogo (HostileLogo kind)
{
    const auto repeat = [] (const juce::String& piece, int times) { return juce::String::repeatedString (piece, times); };
    const juce::String gradient ("<defs><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"#fff\"/><stop offset=\"1\" stop-color=\"#000\"/></linearGradient></defs>");

    switch (kind)
    {
        case HostileLogo::styleNamedAfterStopOpacity:
            return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"20\" viewBox=\"0 0 100 20\" style=\"-inkscape-"
                   + repeat ("stop-opacity", 40) + ":1\">" + gradient + repeat ("<rect fill=\"url(#g)\" width=\"9\" height=\"9\"/>", 1016) + "</svg>";

        case HostileLogo::descsBesideStops:
            return svgDocument ("<defs><linearGradient id=\"g\">" + repeat ("<stop offset=\".5\" stop-color=\"#fff\"/>" + repeat ("<desc/>", 500), 16)
                                + "</linearGradient></defs>" + repeat ("<rect fill=\"url(#g)\" width=\"9\" height=\"9\"/>", 2028));

        case HostileLogo::tinyCircle:
            return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"20\"><circle r=\"1e-38\" fill=\"#fff\"/></svg>";

        case HostileLogo::gradientHeavy:
        {
            juce::String defs ("<defs><radialGradient id=\"g0\" spreadMethod=\"reflect\" r=\"0.01\">"
                               + repeat ("<stop offset=\"0\" stop-color=\"#f0f\"/><stop offset=\"1\" stop-color=\"#0f0\" stop-opacity=\"0\"/>", 32)
                               + "</radialGradient>");

            for (int i = 1; i < 16; ++i)
                defs << "<radialGradient id=\"g" << i << "\" xlink:href=\"#g" << (i - 1) << "\" gradientTransform=\"rotate(" << i << ")\"/>";

            return svgDocument (defs + "</defs>" + repeat ("<circle fill=\"url(#g15)\" stroke=\"url(#g15)\" cx=\"50\" cy=\"10\" r=\"40\"/>", 200));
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
