#include "OutsideText.h"

#include "StrictJsonChecker.h"
#include "XmlSubsetChecker.h"

#include "platform/PlatformFiles.h"

namespace sivorn
{

namespace
{
    juce::Result tooLarge() { return juce::Result::fail ("Text is too large"); }
    juce::Result notUtf8() { return juce::Result::fail ("Text is not valid UTF-8"); }

    bool isContinuation (uint8_t c) noexcept { return (c & 0xc0) == 0x80; }

    // Eight bytes at a time while they are ASCII and none is zero.
    const uint8_t* skipPlainAscii (const uint8_t* p, const uint8_t* end) noexcept
    {
        constexpr uint64_t highBits = 0x8080808080808080ull, lowBits = 0x0101010101010101ull;

        for (; end - p >= 8; p += 8)
        {
            uint64_t word;
            memcpy (&word, p, sizeof (word));

            if (((word & highBits) | ((word - lowBits) & ~word & highBits)) != 0)
                break;
        }

        return p;
    }

    // JUCE's JSON writer escapes a character past U+FFFF as a surrogate pair, and its
    // reader makes two lone surrogates of that pair again: the character is lost on the
    // way back unless they are joined.
    juce::String withSurrogatePairsJoined (const juce::String& text)
    {
        juce::MemoryOutputStream joined (text.getNumBytesAsUTF8() + 1);

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            auto c = p.getAndAdvance();

            if (c >= 0xd800 && c <= 0xdbff)
            {
                auto next = p;

                if (const auto low = next.getAndAdvance(); low >= 0xdc00 && low <= 0xdfff)
                {
                    c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
                    p = next;
                }
            }

            joined.appendUTF8Char (c);
        }

        return joined.toUTF8();
    }

    void joinSurrogatePairs (juce::var& value)
    {
        if (value.isString())
        {
            // A surrogate is encoded from 0xed on, which no other text of a reader holds.
            if (std::strchr (value.toString().toRawUTF8(), '\xed') != nullptr)
                value = withSurrogatePairsJoined (value.toString());
        }
        else if (auto* array = value.getArray())
        {
            for (auto& element : *array)
                joinSurrogatePairs (element);
        }
        else if (auto* object = value.getDynamicObject())
        {
            auto& properties = object->getProperties();

            for (int i = 0; i < properties.size(); ++i)
                joinSurrogatePairs (*properties.getVarPointerAt (i));
        }
    }

    // JUCE's ValueTree::fromXml takes the value of such an attribute as a MemoryBlock in
    // base64, whose size is written before a dot ("1000000000." is a gigabyte) and is
    // allocated before any of it is read.
    bool holdsBinaryAttribute (const juce::XmlElement& element)
    {
        for (int i = 0; i < element.getNumAttributes(); ++i)
            if (element.getAttributeName (i).startsWith ("base64:"))
                return true;

        for (const auto* child : element.getChildIterator())
            if (holdsBinaryAttribute (*child))
                return true;

        return false;
    }

    template <typename Checker>
    juce::Result checkText (const juce::String& text, const OutsideTextLimits& limits, Checker&& checker)
    {
        // A juce::String holds UTF-8 and no zero byte: strlen is its size, where
        // getNumBytesAsUTF8 decodes it character by character.
        const auto* bytes = text.toRawUTF8();
        const auto size = std::strlen (bytes);

        if (size > limits.maxBytes)
            return tooLarge();

        if (! isValidOutsideUtf8 (bytes, size))
            return notUtf8();

        return checker (bytes, size, limits);
    }
}

bool isValidOutsideUtf8 (const char* bytes, size_t size) noexcept
{
    const auto* p = reinterpret_cast<const uint8_t*> (bytes);
    const auto* const end = p + size;

    while ((p = skipPlainAscii (p, end)) < end)
    {
        const auto lead = *p++;

        if (lead < 0x80)
        {
            if (lead == 0)
                return false;

            continue;
        }

        // The second byte's range depends on the lead, which rules out overlong forms,
        // surrogates and code points past U+10FFFF (RFC 3629).
        int extra = 0;
        uint8_t low = 0x80, high = 0xbf;

        if (lead >= 0xc2 && lead <= 0xdf)       { extra = 1; }
        else if (lead == 0xe0)                  { extra = 2; low = 0xa0; }
        else if (lead == 0xed)                  { extra = 2; high = 0x9f; }
        else if (lead >= 0xe1 && lead <= 0xef)  { extra = 2; }
        else if (lead == 0xf0)                  { extra = 3; low = 0x90; }
        else if (lead >= 0xf1 && lead <= 0xf3)  { extra = 3; }
        else if (lead == 0xf4)                  { extra = 3; high = 0x8f; }
        else                                    { return false; }

        if (end - p < extra || p[0] < low || p[0] > high)
            return false;

        for (int i = 1; i < extra; ++i)
            if (! isContinuation (p[i]))
                return false;

        p += extra;
    }

    return true;
}

std::optional<juce::String> textFromOutsideBytes (const void* bytes, size_t size, size_t maxBytes)
{
    if (size > maxBytes || size > (size_t) std::numeric_limits<int>::max())
        return std::nullopt;

    if (size == 0)
        return juce::String();

    if (bytes == nullptr)
        return std::nullopt;

    auto* data = static_cast<const char*> (bytes);

    if (size >= 3 && (uint8_t) data[0] == 0xef && (uint8_t) data[1] == 0xbb && (uint8_t) data[2] == 0xbf)
    {
        data += 3;
        size -= 3;
    }

    if (! isValidOutsideUtf8 (data, size))
        return std::nullopt;

    return juce::String::fromUTF8 (data, (int) size);
}

juce::Result checkOutsideJson (const juce::String& text, OutsideTextLimits limits)
{
    return checkText (text, limits, checkStrictJson);
}

juce::Result checkOutsideXml (const juce::String& text, OutsideTextLimits limits)
{
    return checkText (text, limits, checkXmlSubset);
}

juce::Result parseOutsideJson (const juce::String& text, juce::var& result, OutsideTextLimits limits)
{
    result = juce::var();

    if (const auto guard = checkOutsideJson (text, limits); guard.failed())
        return guard;

    const auto parsed = juce::JSON::parse (text, result);

    if (parsed.wasOk())
        joinSurrogatePairs (result);

    return parsed;
}

std::unique_ptr<juce::XmlElement> parseOutsideXml (const juce::String& text, OutsideTextLimits limits)
{
    if (checkOutsideXml (text, limits).failed())
        return nullptr;

    return juce::parseXML (text);
}

std::unique_ptr<juce::XmlElement> parseOutsideValueTreeXml (const juce::String& text, OutsideTextLimits limits)
{
    auto xml = parseOutsideXml (text, limits);

    if (xml == nullptr || holdsBinaryAttribute (*xml))
        return nullptr;

    return xml;
}

std::optional<juce::String> readOutsideTextFile (const juce::File& file, size_t maxBytes)
{
    const auto bytes = platform::readRegularFile (file, maxBytes);

    if (! bytes.has_value())
        return std::nullopt;

    return textFromOutsideBytes (bytes->getData(), bytes->getSize(), maxBytes);
}

} // namespace sivorn
