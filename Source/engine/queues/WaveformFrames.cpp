/*
 * Measures a block of stereo audio for the waveform panel: the peaks of each piece, and the RMS of
 * three filtered bands of the mid signal. measureBlockLevels cuts the block into pieces of 256 and
 * mixes each to mid with mixLeftRight. It then merges the piece peaks and runs filterBands over
 * the mid samples, adding squares into one BandSums for the whole block. makeBandFrame turns those
 * sums into levels. The caller owns the filters and passes them by reference through BandFilters,
 * so their state carries into the next block.
 */
#include "WaveformFrames.h"

#include "engine/processor/MonoMix.h"

#include "platform/Finite.h"

namespace sivorn
{

namespace
{
    // RMS at or above this reads as full scale.
    constexpr float fullScaleRms = 0.25f;

    // Level from a band's sum of squares: a sum of 16 over 1024 samples gives a mean of 0.015625,
    // an RMS of 0.125 and a level of 0.125 / 0.25 = 0.5. numSamples must be above 0, which
    // makeBandFrame ensures.
    float bandLevel (BandFilter& filter, float sumOfSquares, int numSamples) noexcept
    {
        // Only an input far beyond any audio level gets here.
        if (! filter.hasFiniteState() || ! std::isfinite (sumOfSquares))
        {
            // Clearing the state lets the band recover on the next block instead of carrying the
            // bad value forward.
            filter.reset();
            return 0.0f;
        }

        const auto rms = std::sqrt (sumOfSquares * (1.0f / (float) numSamples));
        return juce::jlimit (0.0f, 1.0f, rms / fullScaleRms);
    }
}

void prepareBandFilters (BandFilters filters, double sampleRate)
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    const auto low = Coefficients::makeLowPass (sampleRate, 200.0f);
    const auto mid = Coefficients::makeBandPass (sampleRate, 750.0f, 0.707f);
    const auto high = Coefficients::makeHighPass (sampleRate, 2000.0f);

    filters.low.setCoefficients (*low);
    filters.mid.setCoefficients (*mid);
    filters.high.setCoefficients (*high);

    // States are cleared after the new coefficients go in, so nothing filtered at an earlier rate
    // feeds the new filters.
    filters.low.reset();
    filters.mid.reset();
    filters.high.reset();
}

void filterBands (const float* mid, int numSamples, BandFilters filters, BandSums& sums) noexcept
{
    // Local copies, so the filter states stay in registers: the samples could alias them.
    auto low = filters.low, band = filters.mid, high = filters.high;
    // The sums start from the caller's values so successive pieces of one block add up;
    // measureBlockLevels starts each block with fresh sums.
    auto lowSum = sums.low, midSum = sums.mid, highSum = sums.high;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto m = mid[i];
        const auto lowBand = low.processSample (m);
        const auto midBand = band.processSample (m);
        const auto highBand = high.processSample (m);

        lowSum += lowBand * lowBand;
        midSum += midBand * midBand;
        highSum += highBand * highBand;
    }

    // The filtered states are written back so the next piece, and the next block, continue the
    // filters.
    filters.low = low;
    filters.mid = band;
    filters.high = high;
    sums = { lowSum, midSum, highSum };
}

BandFrame makeBandFrame (BandFilters filters, const BandSums& sums, int numSamples) noexcept
{
    BandFrame bands;
    bands.numSamples = numSamples;

    // A zero or negative count leaves every level at 0, which also keeps bandLevel from dividing
    // by it.
    if (numSamples <= 0)
        return bands;

    bands.lowLevel = bandLevel (filters.low, sums.low, numSamples);
    bands.midLevel = bandLevel (filters.mid, sums.mid, numSamples);
    bands.highLevel = bandLevel (filters.high, sums.high, numSamples);
    // maxLevel is the loudest of the three bands, each already in 0..1.
    bands.maxLevel = juce::jlimit (0.0f, 1.0f, juce::jmax (bands.lowLevel, juce::jmax (bands.midLevel, bands.highLevel)));
    return bands;
}

void measureBlockLevels (const float* left, const float* right, int numSamples,
                         BandFilters filters, PeakFrame& peaks, BandFrame& bands) noexcept
{
    // Cleared first so a refused block reports zeros with its sample count, and includePeaks
    // starts from 0.
    peaks = {};
    bands = {};
    peaks.numSamples = numSamples;
    bands.numSamples = numSamples;

    if (left == nullptr || right == nullptr || numSamples <= 0)
        return;

    constexpr int pieceLength = 256;
    float mid[pieceLength];
    // One set of sums covers the whole block, so the levels reflect every sample rather than each
    // piece.
    BandSums sums;

    for (int start = 0; start < numSamples; start += pieceLength)
    {
        // A block of 600 samples makes pieces of 256, 256 and 88.
        const auto count = juce::jmin (pieceLength, numSamples - start);
        // mid receives the piece's mid signal for filterBands, and the returned peaks are merged
        // into the block's.
        const auto piece = mixLeftRight (left + start, right + start, count, nullptr, mid);
        includePeaks (peaks, piece);
        filterBands (mid, count, filters, sums);
    }

    bands = makeBandFrame (filters, sums, numSamples);
}

} // namespace sivorn
