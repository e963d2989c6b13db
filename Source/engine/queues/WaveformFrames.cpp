#include "WaveformFrames.h"

#include "platform/Finite.h"

namespace sivorn
{

namespace
{
    // RMS at or above this reads as full scale.
    constexpr float fullScaleRms = 0.25f;

    float bandLevel (BandFilter& filter, float sumOfSquares, int numSamples) noexcept
    {
        // Only an input far beyond any audio level gets here.
        if (! filter.hasFiniteState() || ! std::isfinite (sumOfSquares))
        {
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

    filters.low.reset();
    filters.mid.reset();
    filters.high.reset();
}

void measureBlockLevels (const float* left, const float* right, int numSamples,
                         BandFilters filters, PeakFrame& peaks, BandFrame& bands) noexcept
{
    peaks = {};
    bands = {};
    peaks.numSamples = numSamples;
    bands.numSamples = numSamples;

    if (left == nullptr || right == nullptr || numSamples <= 0)
        return;

    // Local copies, so the filter states stay in registers: the samples could alias them.
    auto low = filters.low, mid = filters.mid, high = filters.high;
    float lowSum = 0.0f, midSum = 0.0f, highSum = 0.0f;
    float peakLeft = 0.0f, peakRight = 0.0f, peakMid = 0.0f, peakSide = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = finiteOrZero (left[i]);
        const auto r = finiteOrZero (right[i]);
        // Halved before adding, so two full-range samples cannot overflow.
        const auto m = 0.5f * l + 0.5f * r;
        const auto side = 0.5f * l - 0.5f * r;

        peakLeft = juce::jmax (peakLeft, std::abs (l));
        peakRight = juce::jmax (peakRight, std::abs (r));
        peakMid = juce::jmax (peakMid, std::abs (m));
        peakSide = juce::jmax (peakSide, std::abs (side));

        const auto lowBand = low.processSample (m);
        const auto midBand = mid.processSample (m);
        const auto highBand = high.processSample (m);

        lowSum += lowBand * lowBand;
        midSum += midBand * midBand;
        highSum += highBand * highBand;
    }

    peaks.peakLeft = peakLeft;
    peaks.peakRight = peakRight;
    peaks.peakMid = peakMid;
    peaks.peakSide = peakSide;

    filters.low = low;
    filters.mid = mid;
    filters.high = high;

    bands.lowLevel = bandLevel (filters.low, lowSum, numSamples);
    bands.midLevel = bandLevel (filters.mid, midSum, numSamples);
    bands.highLevel = bandLevel (filters.high, highSum, numSamples);
    bands.maxLevel = juce::jlimit (0.0f, 1.0f, juce::jmax (bands.lowLevel, juce::jmax (bands.midLevel, bands.highLevel)));
}

} // namespace sivorn
