#pragma once

#include <juce_core/juce_core.h>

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

inline constexpr SlowLogo allSlowLogos[] = { SlowLogo::nestedGroups, SlowLogo::nestedStrokedGroups, SlowLogo::pathsAndTheirUses,
                                             SlowLogo::usesOfALongPath, SlowLogo::referencesToNothing, SlowLogo::siblings,
                                             SlowLogo::textRuns, SlowLogo::styleSheet, SlowLogo::largeStrokedCircles,
                                             SlowLogo::strokedArcs, SlowLogo::fontFamilies };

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

} // namespace quavrel::test
