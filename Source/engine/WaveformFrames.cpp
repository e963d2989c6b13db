/*
 * Measures each audio block for a waveform display: the peaks of left, right, mid and side, and
 * the RMS of the mid signal in a low, a mid and a high band. prepareBandFilters sets the three
 * filters for a sample rate and clears them, and it runs before measureBlockLevels feeds them.
 * Each band's RMS is scaled against a fixed full-scale value and clamped to 0..1, and a filter
 * whose state has gone non-finite is reset and reads as silence.
 */
#include "WaveformFrames.h"

namespace sivorn
{

namespace
{
    // RMS at or above this reads as full scale.
    constexpr float fullScaleRms = 0.25f;

    // The mean square is sumOfSquares over numSamples. For 512 samples with a sum of 2.0, rms =
    // sqrt (2 / 512) = 0.0625, and the level is 0.0625 / 0.25 = 0.25.
    float bandLevel (BandFilter& filter, float sumOfSquares, int numSamples) noexcept
    {
        // Only an input far beyond any audio level gets here.
        if (! filter.hasFiniteState() || ! std::isfinite (sumOfSquares))
        {
            // Cleared so that the next block starts from silence instead of carrying the bad state
            // forward.
            filter.reset();
            return 0.0f;
        }

        // numSamples is at least 1 here, because measureBlockLevels returns before the bands for
        // numSamples <= 0.
        const auto rms = std::sqrt (sumOfSquares * (1.0f / (float) numSamples));
        return juce::jlimit (0.0f, 1.0f, rms / fullScaleRms);
    }
}

void prepareBandFilters (BandFilters filters, double sampleRate)
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    // The corner frequencies are fixed, so only the sample rate changes the coefficients.
    const auto low = Coefficients::makeLowPass (sampleRate, 200.0f);
    const auto mid = Coefficients::makeBandPass (sampleRate, 750.0f, 0.707f);
    const auto high = Coefficients::makeHighPass (sampleRate, 2000.0f);

    filters.low.setCoefficients (*low);
    filters.mid.setCoefficients (*mid);
    filters.high.setCoefficients (*high);

    // Reset after the new coefficients, so no filter history from the previous rate leaks into the
    // first block.
    filters.low.reset();
    filters.mid.reset();
    filters.high.reset();
}

void measureBlockLevels (const float* left, const float* right, int numSamples,
                         BandFilters filters, PeakFrame& peaks, BandFrame& bands) noexcept
{
    // Cleared first, so an early return for null or empty input still leaves zero levels and the
    // block's sample count.
    peaks = {};
    bands = {};
    peaks.numSamples = numSamples;
    bands.numSamples = numSamples;

    if (left == nullptr || right == nullptr || numSamples <= 0)
        return;

    float lowSum = 0.0f, midSum = 0.0f, highSum = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = finiteOrZero (left[i]);
        const auto r = finiteOrZero (right[i]);
        // Halved before adding, so two full-range samples cannot overflow.
        const auto mid = 0.5f * l + 0.5f * r;
        const auto side = 0.5f * l - 0.5f * r;

        peaks.peakLeft = juce::jmax (peaks.peakLeft, std::abs (l));
        peaks.peakRight = juce::jmax (peaks.peakRight, std::abs (r));
        peaks.peakMid = juce::jmax (peaks.peakMid, std::abs (mid));
        peaks.peakSide = juce::jmax (peaks.peakSide, std::abs (side));

        // All three bands take the mid signal, so content only in the side signal never reaches
        // the band levels.
        const auto lowBand = filters.low.processSample (mid);
        const auto midBand = filters.mid.processSample (mid);
        const auto highBand = filters.high.processSample (mid);

        lowSum += lowBand * lowBand;
        midSum += midBand * midBand;
        highSum += highBand * highBand;
    }

    bands.lowLevel = bandLevel (filters.low, lowSum, numSamples);
    bands.midLevel = bandLevel (filters.mid, midSum, numSamples);
    bands.highLevel = bandLevel (filters.high, highSum, numSamples);
    // maxLevel is the loudest of the three bands.
    bands.maxLevel = juce::jlimit (0.0f, 1.0f, juce::jmax (bands.lowLevel, juce::jmax (bands.midLevel, bands.highLevel)));
}

} // namespace sivorn
