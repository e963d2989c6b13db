#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace quavrel::test
{

inline uint64_t bitsOf (double value) noexcept
{
    uint64_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

/**
    Finite doubles across the whole range, both signs: the edges (zero, the largest, the
    smallest normal and subnormal), every power of ten and its neighbours, whole numbers up
    to and past 2^53, short decimals and fractions, dense runs where JUCE's JSON reader drops
    digits and around the tempo range, and random bit patterns and magnitudes. The same
    values on every run.
*/
inline std::vector<double> doublesAcrossTheRange()
{
    using limits = std::numeric_limits<double>;
    std::vector<double> magnitudes { 0.0, limits::max(), limits::min(), limits::denorm_min(), 1.0e-310,
                                     9.999999999999999e-309, 0.1, 0.2, 0.1 + 0.2, 1.0 / 3.0, 2.0 / 3.0, 9.5, 17.25,
                                     0.0625, 1.0 / 64.0, 2.675, 123456.789, 999999.9999999999, 40.000000000000036,
                                     239.99999999999997, 1.0e15 + 0.5, 9007199254740993.0, 1.0e16, 1.0e300 };

    const auto withNeighbours = [&magnitudes] (double value)
    {
        magnitudes.push_back (value);
        magnitudes.push_back (std::nextafter (value, 0.0));
        magnitudes.push_back (std::nextafter (value, limits::infinity()));
    };

    for (int exponent = -323; exponent <= 308; ++exponent)
        withNeighbours (std::pow (10.0, exponent));

    for (int bit = 0; bit <= 64; ++bit)
        withNeighbours (std::ldexp (1.0, bit));

    for (int i = 0; i <= 1000; ++i)
        magnitudes.push_back (i);

    std::mt19937_64 random (25);

    const auto uniform = [&random] (double low, double high)
    {
        return std::uniform_real_distribution<double> (low, high) (random);
    };

    for (int i = 0; i < 2000; ++i)
    {
        magnitudes.push_back (uniform (1.0e-5, 1.0e-3));
        magnitudes.push_back (uniform (40.0, 240.0));
        magnitudes.push_back (std::pow (10.0, uniform (-330.0, 308.25)));

        const auto bits = random();
        double pattern;
        std::memcpy (&pattern, &bits, sizeof (pattern));
        magnitudes.push_back (std::isfinite (pattern) ? std::abs (pattern) : 1.0);
    }

    std::vector<double> values;

    for (const auto magnitude : magnitudes)
    {
        if (! std::isfinite (magnitude))
            continue;

        values.push_back (magnitude);
        values.push_back (-magnitude);
    }

    return values;
}

} // namespace quavrel::test
