#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quavrel::test
{

/** A small image of a few colours, as the format writes it. */
inline juce::MemoryBlock imageFileBytes (juce::ImageFileFormat& format, int width = 4, int height = 3)
{
    juce::Image image (juce::Image::ARGB, width, height, true);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 60), (juce::uint8) (y * 80), 200));

    juce::MemoryOutputStream out;
    format.writeImageToStream (image, out);
    return out.getMemoryBlock();
}

inline juce::MemoryBlock smallPng()  { juce::PNGImageFormat png;  return imageFileBytes (png); }
inline juce::MemoryBlock smallJpeg() { juce::JPEGImageFormat jpeg; return imageFileBytes (jpeg); }

inline uint32_t pngCrc (const uint8_t* bytes, size_t size)
{
    uint32_t crc = 0xffffffffu;

    for (size_t i = 0; i < size; ++i)
    {
        crc ^= bytes[i];

        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }

    return crc ^ 0xffffffffu;
}

/** The small PNG with its header's bit depth changed, and the header's CRC made to match. */
inline juce::MemoryBlock pngOfBitDepth (uint8_t depth)
{
    auto png = smallPng();
    auto* bytes = static_cast<uint8_t*> (png.getData());
    bytes[24] = depth;
    const auto crc = pngCrc (bytes + 12, 17);
    bytes[29] = (uint8_t) (crc >> 24); bytes[30] = (uint8_t) (crc >> 16); bytes[31] = (uint8_t) (crc >> 8); bytes[32] = (uint8_t) crc;
    return png;
}

/** The small PNG with a header whose CRC does not match it. */
inline juce::MemoryBlock pngOfBadCrc()
{
    auto png = smallPng();
    static_cast<uint8_t*> (png.getData())[32] ^= 0x5a;
    return png;
}

/** The small PNG cut off halfway through its image data. */
inline juce::MemoryBlock pngOfTruncatedData()
{
    const auto png = smallPng();
    const auto* bytes = static_cast<const uint8_t*> (png.getData());
    size_t idat = 8;

    while (idat + 8 <= png.getSize() && memcmp (bytes + idat + 4, "IDAT", 4) != 0)
        idat += 12 + juce::ByteOrder::bigEndianInt (bytes + idat);

    const auto length = juce::ByteOrder::bigEndianInt (bytes + idat);
    return juce::MemoryBlock (bytes, idat + 8 + length / 2);
}

/**
    A 33-byte baseline JPEG of one component whose sampling factors are zero, cut off in
    its Huffman table: libjpeg suspends before it checks the frame.
*/
inline juce::MemoryBlock jpegOfSamplingFactorZero()
{
    static const uint8_t bytes[] = { 0xff, 0xd8,                                                                   // start of image
                                     0xff, 0xc0, 0x00, 0x0b, 0x08, 0x00, 0x01, 0x00, 0x01, 0x01, 0x01, 0x00, 0x00, // frame: 1 x 1, sampling 0 x 0
                                     0xff, 0xc4, 0x00, 0x1f, 0x00, 0x00, 0x01, 0x05, 0x01, 0x01,                   // a Huffman table...
                                     0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00 };                             // ...cut off
    return juce::MemoryBlock (bytes, sizeof (bytes));
}

} // namespace quavrel::test
