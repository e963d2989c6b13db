#pragma once

#include <cmath>
#include <cstddef>

namespace sivorn
{

/** The value when it is finite, otherwise the fallback: jlimit and the filters let NaN through. */
template <typename Number>
inline Number finiteOr (Number value, Number fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

/** A sample that is not finite is measured as 0. */
inline float finiteOrZero (float sample) noexcept
{
    return finiteOr (sample, 0.0f);
}

/** Copies n samples, each one that is not finite as 0. */
template <typename Sample>
inline void copyFiniteOrZero (const float* source, Sample* destination, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        destination[i] = (Sample) finiteOrZero (source[i]);
}

/**
    Watches a run of values for one that is not finite with no branch in the loop:
    x * 0 is NaN exactly for infinities and NaN, and NaN stays in the sum.
*/
class NonFiniteProbe
{
public:
    void add (float value) noexcept { probe += value * 0.0f; }
    bool sawOnlyFinite() const noexcept { return probe == 0.0f; }

private:
    float probe = 0.0f;
};

/** True when none of the n values is an infinity or NaN. */
inline bool areAllFinite (const float* data, size_t n) noexcept
{
    NonFiniteProbe probe;

    for (size_t i = 0; i < n; ++i)
        probe.add (data[i]);

    return probe.sawOnlyFinite();
}

} // namespace sivorn
