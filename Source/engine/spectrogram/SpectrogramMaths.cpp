/*
 * Pure helpers for the engine: limits on row count, overlap, hop, rate and dB range, a
 * log-frequency row map, per-bin magnitude smoothing and a fast decibel approximation that maps
 * rows to 0..1. They keep no state and write only into the buffers the caller passes in.
 */
#include "SpectrogramMaths.h"

#include "platform/Finite.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace sivorn
{

float approximateDecibels (float magnitude) noexcept
{
    // 20 log10 x = (20 / log2 10) log2 x, with log2 x = exponent + log2 mantissa and the
    // mantissa m in [1, 2) through the series of ln m in t = (m - 1) / (m + 1), t <= 1/3:
    // within a thousandth of a dB and several times faster than std::log10.
    const auto x = juce::jlimit (1.0e-9f, std::numeric_limits<float>::max(), magnitude);

    uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    // The exponent field minus the bias of 127 gives the integer part of log2 x. Forcing the field
    // back to 127 puts the mantissa in [1, 2). For example, x = 10 gives an exponent of 3 and a
    // mantissa of 1.25, so log2 is 3.3219, which gives 20.0 dB.
    const auto exponent = (float) ((int32_t) (bits >> 23) - 127);
    bits = (bits & 0x007fffffu) | 0x3f800000u;

    float mantissa;
    std::memcpy (&mantissa, &bits, sizeof (mantissa));

    const auto t = (mantissa - 1.0f) / (mantissa + 1.0f);
    const auto t2 = t * t;
    const auto lnMantissa = 2.0f * t * (1.0f + t2 * (1.0f / 3.0f + t2 * (1.0f / 5.0f + t2 * (1.0f / 7.0f + t2 * (1.0f / 9.0f)))));

    constexpr auto decibelsPerOctave = 6.020599913f;  // 20 log10 2
    constexpr auto log2e = 1.442695041f;
    return decibelsPerOctave * (exponent + lnMantissa * log2e);
}

int spectrogramRowCount (int requestedRows, int fftSize) noexcept
{
    const auto half = juce::jmax (1, fftSize / 2);
    // For example, with fftSize 2048, a request for 64 rows gives 128 and a request for 2000 gives
    // 1024. With fftSize 128 the half of 64 wins, so the result can fall below 128.
    return juce::jmin (juce::jmax (128, requestedRows), half);
}

int spectrogramOverlap (int baseOverlap, int qualityMode, int fftSize) noexcept
{
    const auto base = juce::jlimit (1, juce::jmax (1, fftSize), baseOverlap);
    // The base is limited before doubling and again after. For example, a base of 1500 with
    // fftSize 2048 in mode 1 gives 2048, which is a hop of 1.
    return juce::jlimit (1, juce::jmax (1, fftSize), qualityMode == 1 ? 2 * base : base);
}

int spectrogramHopSize (int fftSize, int overlap) noexcept
{
    return juce::jmax (1, fftSize / juce::jmax (1, overlap));
}

double spectrogramMapRate (double sampleRate) noexcept
{
    return juce::jlimit (8000.0, 192000.0, sampleRate > 0.0 ? sampleRate : 48000.0);
}

void fillSpectrogramFrequencyMap (double sampleRate, int fftSize, float minFrequencyHz, SpectrogramRowMap& map) noexcept
{
    const auto numRows = map.getNumRows();
    const auto half = fftSize / 2;
    const auto r = (float) spectrogramMapRate (sampleRate);
    const auto nyquist = r * 0.5f;
    const auto logMin = std::log10 (juce::jmax (minFrequencyHz, 1.0f));
    // The top is kept at least 1 Hz above the bottom, so the log span stays positive.
    const auto logMax = std::log10 (juce::jmax (nyquist, minFrequencyHz + 1.0f));
    const auto binsPerHz = half < 1 ? 0.0f : (float) half / nyquist;
    const auto lastBin = juce::jmax (0, half - 1);

    for (int i = 0; i < numRows; ++i)
    {
        const auto t = numRows < 2 ? 0.0f : (float) i / (float) (numRows - 1);
        const auto f = std::pow (10.0f, logMin + t * (logMax - logMin));
        const auto pos = f * binsPerHz;
        // For example, at 48000 Hz with fftSize 2048, each Hz spans 0.04267 bins. A row at 20 Hz
        // sits at 0.853, so it blends bin 0 and bin 1 at 0.853. The Nyquist row lands at 1024,
        // which is clamped to bin 1023.
        const auto lo = (int) std::floor (pos);

        map.binLow[(size_t) i] = juce::jlimit (0, lastBin, lo);
        map.binHigh[(size_t) i] = juce::jlimit (0, lastBin, juce::jmin (lo + 1, half - 1));
        map.fraction[(size_t) i] = juce::jlimit (0.0f, 1.0f, pos - (float) lo);
    }
}

int spectrogramDecimation (double sampleRate, int hopSize, float columnsPerSecond) noexcept
{
    if (! (sampleRate > 0.0) || hopSize <= 0 || ! (columnsPerSecond > 0.0f))
        return 0;

    const auto fftsPerColumn = (float) sampleRate / (float) hopSize / columnsPerSecond;
    return juce::jlimit (1, 16, (int) std::round (fftsPerColumn));
}

SpectrogramDbRange limitSpectrogramDbRange (float floorDb, float ceilingDb) noexcept
{
    const auto ceiling = juce::jlimit (-80.0f, 0.0f, ceilingDb);
    // For example, a ceiling of -20 with a floor of -10 becomes a floor of -21.
    return { juce::jlimit (-140.0f, ceiling - 1.0f, floorDb), ceiling };
}

void smoothSpectrogramMagnitudes (const float* transform, int fftSize, float smoothing,
                                  float* magnitudes, float* smoothed) noexcept
{
    const auto half = fftSize / 2;
    const auto scale = 1.0f / (float) fftSize;
    const auto keep = 1.0f - smoothing;

    for (int k = 0; k < half; ++k)
    {
        const auto re = transform[2 * k];
        const auto im = transform[2 * k + 1];
        const auto m = finiteOrZero (std::sqrt (re * re + im * im) * scale);
        magnitudes[k] = m;

        // A smoothing of 1 follows the newest magnitude alone, while 0 keeps the old value. For
        // example, 0.7 takes 0.7 of the new value and 0.3 of the old one.
        const auto next = smoothing >= 1.0f ? m : smoothing * m + keep * smoothed[k];
        smoothed[k] = finiteOr (next, m);
    }
}

void mapSpectrogramColumn (const float* smoothed, int numBins, const SpectrogramRowMap& map,
                           SpectrogramDbRange range, float* column) noexcept
{
    // With one bin or fewer, the column is left untouched.
    if (numBins <= 1)
        return;

    const auto difference = range.ceilingDb - range.floorDb;
    const auto scale = difference != 0.0f ? 1.0f / difference : 1.0f;
    const auto lastBin = numBins - 1;

    for (int i = 0; i < map.getNumRows(); ++i)
    {
        const auto a = smoothed[juce::jlimit (0, lastBin, map.binLow[(size_t) i])];
        const auto b = smoothed[juce::jlimit (0, lastBin, map.binHigh[(size_t) i])];
        const auto v = a + map.fraction[(size_t) i] * (b - a);
        const auto db = approximateDecibels (v);
        // For example, with a floor of -100 and a ceiling of 0, a row at -40 dB maps to 0.6.
        column[i] = juce::jlimit (0.0f, 1.0f, (db - range.floorDb) * scale);
    }
}

} // namespace sivorn
