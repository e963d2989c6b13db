#pragma once

#include <juce_core/juce_core.h>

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
    The value as a 32-bit integer, the way juce::var converts it, except that a double or a
    64-bit integer outside the range saturates and NaN gives 0 (the framework's own
    conversion of those is undefined or wraps).
*/
inline int toInt32 (const juce::var& value) noexcept
{
    if (! value.isDouble() && ! value.isInt64())
        return (int) value;

    const auto d = (double) value;

    if (std::isnan (d))
        return 0;

    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(),
                               (double) std::numeric_limits<int>::max(), d);
}

} // namespace sivorn
