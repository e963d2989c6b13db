/*
 * Checks SpectrumFifo from outside. Samples go in through push, and each successful
 * computeMagnitudes call takes one whole 2048-sample window from the queue, then fills 1024
 * magnitudes and the sample rate; it returns false while fewer than 2048 samples wait. The tests
 * pin down several rules: the 48000 default rate, that rates of zero or below are ignored, the
 * Hann scaling of a bin-centred sine, and that once 8191 samples wait, further ones are dropped
 * rather than overwriting older ones.
 */
#include "engine/meters/SpectrumFifo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using sivorn::SpectrumFifo;

namespace
{
    // Builds count samples of amplitude·sin(2π·cyclesPerSample·n), with n counted from first, so
    // calls with first advanced join into one continuous wave.
    std::vector<float> sine (int count, double cyclesPerSample, float amplitude, int first = 0)
    {
        std::vector<float> out ((size_t) count);

        for (int i = 0; i < count; ++i)
            out[(size_t) i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * cyclesPerSample * (first + i));

        return out;
    }
}

TEST (SpectrumFifo, SineOnABinCentrePeaksAtThatBin)
{
    SpectrumFifo fifo;
    fifo.setSampleRate (44100.0);
    // 100/2048 cycles per sample puts exactly 100 whole cycles in the window, so the energy lands
    // on bin 100 with no leakage from a partial cycle.
    const auto samples = sine (2048, 100.0 / 2048.0, 0.8f);
    fifo.push (samples.data(), (int) samples.size());

    std::vector<float> magnitudes;
    double rate = 0.0;
    ASSERT_TRUE (fifo.computeMagnitudes (magnitudes, rate));
    ASSERT_EQ (magnitudes.size(), 1024u);
    EXPECT_EQ (rate, 44100.0);

    const auto peak = std::max_element (magnitudes.begin(), magnitudes.end());
    EXPECT_EQ (peak - magnitudes.begin(), 100);
    // Hann's coherent gain is one half, and the bin holds half the sine's amplitude.
    EXPECT_NEAR (*peak, 0.8f / 4.0f, 0.002f);
    // Ten bins away, the level must be more than 60 dB below the peak.
    EXPECT_LT (magnitudes[110], *peak * 1.0e-3f);
}

TEST (SpectrumFifo, SilenceGivesZeros)
{
    SpectrumFifo fifo;
    const std::vector<float> silence (2048, 0.0f);
    fifo.push (silence.data(), 2048);

    // Five non-zero entries show that the call resizes the vector to 1024 and overwrites every
    // value.
    std::vector<float> magnitudes (5, 1.0f);
    double rate = 0.0;
    ASSERT_TRUE (fifo.computeMagnitudes (magnitudes, rate));
    // No setSampleRate call was made, so the default rate is reported.
    EXPECT_EQ (rate, 48000.0);
    EXPECT_EQ (std::count (magnitudes.begin(), magnitudes.end(), 0.0f), 1024);
}

struct FillCase
{
    const char* name;
    int pushed;
    int successfulWindows;
    int waitingAfter;
};

class SpectrumFifoFill : public testing::TestWithParam<FillCase> {};

TEST_P (SpectrumFifoFill, WholeWindowsOnlyAndFullQueueDropsTheNewest)
{
    const auto& c = GetParam();
    SpectrumFifo fifo;

    // Silence first, then a loud sine: if the queue kept the newest samples instead of
    // dropping them, a window would show the sine.
    std::vector<float> samples ((size_t) c.pushed, 0.0f);
    const auto loud = sine (c.pushed, 0.1, 1.0f);
    // Only samples from index 8191 on are loud, and jmin keeps the copy in range, so every case
    // pushing fewer than 8192 samples is pure silence.
    std::copy (loud.begin() + juce::jmin (c.pushed, 8191), loud.end(), samples.begin() + juce::jmin (c.pushed, 8191));
    fifo.push (samples.data(), c.pushed);

    std::vector<float> magnitudes;
    double rate = 0.0;
    int windows = 0;
    float largest = 0.0f;

    // Drains every complete window; each successful call consumes 2048 samples.
    while (fifo.computeMagnitudes (magnitudes, rate))
    {
        ++windows;
        largest = std::max (largest, *std::max_element (magnitudes.begin(), magnitudes.end()));
    }

    EXPECT_EQ (windows, c.successfulWindows);
    EXPECT_EQ (fifo.getNumWaiting(), c.waitingAfter);
    EXPECT_EQ (largest, 0.0f);
}

// 6000 samples give two windows (4096) and leave 1904; with 10000, only 8191 are kept, giving
// three windows and 8191 − 6144 = 2047 still waiting.
INSTANTIATE_TEST_SUITE_P (Table, SpectrumFifoFill, testing::Values (
    FillCase { "OneShortOfAWindow", 2047, 0, 2047 },
    FillCase { "ExactlyOneWindow", 2048, 1, 0 },
    FillCase { "SixThousand", 6000, 2, 1904 },
    FillCase { "TenThousandKeepsTheFirst8191", 10000, 3, 8191 - 3 * 2048 }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (SpectrumFifo, OneMoreSampleCompletesAWindowAndRateZeroIsIgnored)
{
    SpectrumFifo fifo;
    fifo.setSampleRate (96000.0);
    // Zero and negative rates must be ignored, so the 96000 set first is still reported.
    fifo.setSampleRate (0.0);
    fifo.setSampleRate (-5.0);

    const auto samples = sine (2048, 0.05, 0.5f);
    fifo.push (samples.data(), 2047);
    // A null pointer and a zero count must add nothing, so 2047 samples still wait afterwards.
    fifo.push (nullptr, 1);
    fifo.push (samples.data(), 0);

    std::vector<float> magnitudes;
    double rate = 0.0;
    EXPECT_FALSE (fifo.computeMagnitudes (magnitudes, rate));
    // A failed call leaves the output vector untouched.
    EXPECT_TRUE (magnitudes.empty());
    EXPECT_EQ (fifo.getNumWaiting(), 2047);

    fifo.push (samples.data() + 2047, 1);
    EXPECT_TRUE (fifo.computeMagnitudes (magnitudes, rate));
    EXPECT_EQ (rate, 96000.0);
    EXPECT_EQ (fifo.getNumWaiting(), 0);
}
