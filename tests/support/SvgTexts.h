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

} // namespace quavrel::test
