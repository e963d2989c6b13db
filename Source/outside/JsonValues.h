#pragma once

#include <juce_core/juce_core.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace sivorn
{

/** A JSON object: juce::var counts arrays as objects too. */
inline bool isJsonObject (const juce::var& value) noexcept
{
    return value.isObject() && ! value.isArray();
}

/**
    A text's integer the way juce::String reads it (blanks, an optional minus, digits, and
    nothing after them counts), except that it saturates: JUCE's own reading wraps, and
    negates the lowest int, which is undefined.
*/
inline int textToInt32 (const juce::String& text) noexcept
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';

    if (negative)
        ++p;

    int64_t magnitude = 0;

    for (; p.isDigit(); ++p)
        magnitude = juce::jmin ((int64_t) std::numeric_limits<int>::max() + 1, magnitude * 10 + (*p - '0'));

    return (int) juce::jlimit ((int64_t) std::numeric_limits<int>::min(), (int64_t) std::numeric_limits<int>::max(),
                               negative ? -magnitude : magnitude);
}

/**
    The value as a 32-bit integer, the way juce::var converts it, except that a double, a
    64-bit integer or a text outside the range saturates and NaN gives 0 (the framework's
    own conversion of those is undefined or wraps).
*/
inline int toInt32 (const juce::var& value) noexcept
{
    if (value.isString())
        return textToInt32 (value.toString());

    if (! value.isDouble() && ! value.isInt64())
        return (int) value;

    const auto d = (double) value;

    if (std::isnan (d))
        return 0;

    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(),
                               (double) std::numeric_limits<int>::max(), d);
}

/**
    The value's text, the way juce::var gives it, except that an object or array gives none:
    its text would be part of a heap address, different on every run.
*/
inline juce::String toText (const juce::var& value)
{
    return value.isObject() ? juce::String() : value.toString();
}

/** The value as a bool, the way juce::var converts it, with a text's number read by textToInt32. */
inline bool toBool (const juce::var& value)
{
    if (! value.isString())
        return (bool) value;

    const auto text = value.toString().trim();
    return textToInt32 (text) != 0 || text.equalsIgnoreCase ("true") || text.equalsIgnoreCase ("yes");
}

/**
    A text with the exponent of its leading number cut to nine digits when it has more (not
    counting leading zeros): JUCE reads an exponent into an int without an overflow check,
    and nine digits already make any number infinite or zero.
*/
inline juce::String withExponentOfAtMostNineDigits (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();

    if (*p == '-' || *p == '+')
        ++p;

    while (p.isDigit() || *p == '.')
        ++p;

    if (*p != 'e' && *p != 'E')
        return text;

    ++p;

    if (*p == '-' || *p == '+')
        ++p;

    while (*p == '0')
        ++p;

    const auto digits = p;
    int numDigits = 0;

    for (; p.isDigit(); ++p)
        ++numDigits;

    if (numDigits <= 9)
        return text;

    return juce::String (text.getCharPointer(), digits) + "999999999" + juce::String (p);
}

/** The value as a double, the way juce::var converts it, with a text read after withExponentOfAtMostNineDigits. */
inline double toDouble (const juce::var& value)
{
    if (! value.isString())
        return (double) value;

    return withExponentOfAtMostNineDigits (value.toString()).getDoubleValue();
}

/**
    Where jsonStableDouble holds values. JUCE 7's JSON writer prints 16 significant digits.
    Its reader keeps 18 digits after the point, leading zeros included, so it drops the last
    ones printed for a magnitude between 1e-5 and 1e-3 (below 1e-5 the writer turns to
    exponents); it reads a magnitude printed past 1.797693134862315e308 as infinity and one
    below 1e-308 as 0. Every whole number up to 1e15 is a double and is written in full.
*/
constexpr double smallestStableMagnitude = 1.0e-3;
constexpr double largestStableMagnitude = 1.0e15;

/**
    The finite value as JUCE's JSON writer and reader carry it unchanged: limited to
    +-largestStableMagnitude, 0 when nearer 0 than smallestStableMagnitude, and rounded to the
    16 significant digits the writer prints. A value so held reads back as itself; one in
    the range that already did is held as it is.
*/
inline double jsonStableDouble (double value) noexcept
{
    if (! (std::abs (value) >= smallestStableMagnitude))
        return 0.0;

    const auto limited = juce::jlimit (-largestStableMagnitude, largestStableMagnitude, value);

    // Scientific with 15 decimals: 16 significant digits, and no locale in the way.
    char digits[32];
    const auto written = std::to_chars (digits, digits + sizeof (digits), limited, std::chars_format::scientific, 15);
    auto rounded = limited;
    std::from_chars (digits, written.ptr, rounded);
    return rounded;
}

} // namespace sivorn
