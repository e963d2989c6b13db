#pragma once

#include <cstdint>
#include <string>

namespace quavrel::test
{

/** The value as a little-endian int64, as JUCE's streams write it. */
inline std::string int64Bytes (uint64_t value)
{
    std::string bytes;

    for (int i = 0; i < 8; ++i)
        bytes += (char) ((value >> (8 * i)) & 0xff);

    return bytes;
}

/** The identifier that ends each state JUCE's VST3 wrapper writes. */
inline const std::string juceTrailerIdentifier ("JUCEPrivateData");

/**
    The private data JUCE's wrapper writes: a ValueTree "JUCEPrivateData" whose one property
    "Bypass" is a bool (a var of one byte, marker 2 or 3), and no children.
*/
inline const std::string juceBypassOn ("JUCEPrivateData\0\x01\x01" "Bypass\0\x01\x01\x02\x00", 29);
inline const std::string juceBypassOff ("JUCEPrivateData\0\x01\x01" "Bypass\0\x01\x01\x03\x00", 29);

/**
    What JUCE's VST3 wrapper appends to the plug-in's own state: a zero, the private data,
    the size given as the private data's, and the identifier.
*/
inline std::string juceTrailerDeclaring (uint64_t size, const std::string& privateData)
{
    return int64Bytes (0) + privateData + int64Bytes (size) + juceTrailerIdentifier;
}

/** The trailer as JUCE writes it, with the private data's own size. */
inline std::string juceTrailer (const std::string& privateData)
{
    return juceTrailerDeclaring (privateData.size(), privateData);
}

} // namespace quavrel::test
