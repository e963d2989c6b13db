/*
 * Tests the plain spectrum view and its helpers: magnitude to decibels, the decibel and
 * log-frequency axis mappings, peak picking on the smoothed spectrum, and peak label text. The
 * fixture view is 394 × 278, so after a 4-pixel inset its plot area is the 386 × 270 rectangle at
 * (4, 4) that the mapping tests use. Each test pushes 2048-sample windows into a SpectrumFifo at
 * 48 kHz and calls timerCallback by hand. The view then holds a current and a smoothed 1024-bin
 * decibel line, the paths drawn from them, and the peaks.
 */
#include "support/UiTestSupport.h"
#include "ui/views/SimpleSpectrumComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using sivorn::SimpleSpectrumComponent;
using sivorn::SpectrumFifo;
using sivorn::SpectrumPeak;

namespace
{
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();

    // A bin-centred sine: its Hann main lobe is 6 dB down one bin either side and zero beyond.
    constexpr int toneBin = 48;
    // 48 × 48000 / 2048 = 1125 Hz puts the tone exactly on bin 48.
    constexpr double toneHz = toneBin * 48000.0 / 2048.0; // 1125 Hz

    void pushSine (SpectrumFifo& fifo, double frequency, double rate, float amplitude = 1.0f)
    {
        // Pushes 2048 samples, one full window; 2047 samples leave the spectrum unchanged.
        std::vector<float> samples (2048);

        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * (double) i / rate);

        fifo.push (samples.data(), (int) samples.size());
    }

    void pushConstant (SpectrumFifo& fifo, float value)
    {
        const std::vector<float> samples (2048, value);
        fifo.push (samples.data(), (int) samples.size());
    }

    // Used to check that non-finite input never yields NaN or infinite path bounds.
    bool isFinite (juce::Rectangle<float> r)
    {
        return std::isfinite (r.getX()) && std::isfinite (r.getY()) && std::isfinite (r.getWidth()) && std::isfinite (r.getHeight());
    }

    /** Pixels clearly brighter than the background in an area: text or lines drawn there. */
    int countBright (const juce::Image& image, juce::Rectangle<int> area)
    {
        int n = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += image.getPixelAt (x, y).getBrightness() > 0.4f ? 1 : 0;

        return n;
    }

    class SpectrumViewFixture : public testing::Test
    {
    protected:
        SpectrumViewFixture()
        {
            // The rate is set before the first window, so bins map to 48 kHz frequencies.
            fifo.setSampleRate (48000.0);
            view.setSize (394, 278);
            view.setSource (&fifo);
        }

        SpectrumFifo fifo;
        SimpleSpectrumComponent view;
    };
}

//==============================================================================
namespace
{
    struct DbCase
    {
        const char* name;
        float magnitude;
        float expectedDb;
    };

    // Decibels are 20 · log10 of the magnitude, kept within −100..0. So 0.01 gives −40, and 2
    // gives +6, clamped to 0. Zero, negative and NaN magnitudes give the floor.
    const DbCase dbCases[] = {
        { "ZeroIsTheFloor", 0.0f, -100.0f },
        { "TwoIsClampedToZero", 2.0f, 0.0f },
        { "OneIsZero", 1.0f, 0.0f },
        { "AHundredthIsMinusForty", 0.01f, -40.0f },
        { "BelowTheFloorIsTheFloor", 1.0e-7f, -100.0f },
        { "NegativeIsTheFloor", -0.5f, -100.0f },
        { "NaNIsSilence", notANumber, -100.0f },
        { "InfinityIsTheTop", infinity, 0.0f },
    };

    class SpectrumDbTable : public testing::TestWithParam<DbCase> {};
}

TEST_P (SpectrumDbTable, MagnitudeToDecibels)
{
    EXPECT_NEAR (sivorn::spectrumMagnitudeToDb (GetParam().magnitude), GetParam().expectedDb, 1.0e-4f);
}

INSTANTIATE_TEST_SUITE_P (Magnitudes, SpectrumDbTable, testing::ValuesIn (dbCases), quavrel::test::CaseName());

TEST (SpectrumMappings, DecibelsRunFromTheBottomEdgeToTheTop)
{
    const juce::Rectangle<float> area (4.0f, 4.0f, 386.0f, 270.0f);
    // The range −100..0 dB maps linearly onto y = 274..4. So −50 lands halfway, at 4 + 270 / 2 =
    // 139, and values outside the range clamp to the edges.
    EXPECT_FLOAT_EQ (sivorn::spectrumDbToY (-100.0f, area), 274.0f);
    EXPECT_FLOAT_EQ (sivorn::spectrumDbToY (0.0f, area), 4.0f);
    EXPECT_FLOAT_EQ (sivorn::spectrumDbToY (-50.0f, area), 139.0f);
    EXPECT_FLOAT_EQ (sivorn::spectrumDbToY (-140.0f, area), 274.0f);
    EXPECT_FLOAT_EQ (sivorn::spectrumDbToY (6.0f, area), 4.0f);
}

TEST (SpectrumMappings, FrequenciesRunFromTwentyHertzToNyquistOnALogScale)
{
    const juce::Rectangle<float> area (4.0f, 4.0f, 386.0f, 270.0f);

    // The norm is ln(f / 20) / ln(Nyquist / 20), so the geometric mean of 20 Hz and 24 kHz sits at
    // exactly 0.5.
    EXPECT_FLOAT_EQ (sivorn::spectrumFreqToNorm (20.0f, 48000.0), 0.0f);
    EXPECT_FLOAT_EQ (sivorn::spectrumFreqToNorm (24000.0f, 48000.0), 1.0f);
    EXPECT_NEAR (sivorn::spectrumFreqToNorm (std::sqrt (20.0f * 24000.0f), 48000.0), 0.5f, 1.0e-5f);

    // Grid lines and markers are clamped: 20 kHz lands on the right edge at 32 kHz, 10 Hz on the left.
    EXPECT_FLOAT_EQ (sivorn::spectrumFreqToX (20000.0f, 32000.0, area), area.getRight());
    EXPECT_FLOAT_EQ (sivorn::spectrumFreqToX (10.0f, 48000.0, area), area.getX());

    // A rate that leaves no range above 20 Hz puts everything on the left edge rather than at NaN.
    EXPECT_FLOAT_EQ (sivorn::spectrumFreqToX (1000.0f, 30.0, area), area.getX());
    EXPECT_FLOAT_EQ (sivorn::spectrumFreqToNorm (1000.0f, 0.0), 0.0f);
}

//==============================================================================
namespace
{
    struct PeakCase
    {
        const char* name;
        std::vector<std::pair<int, float>> raised; // bins raised above a -80 dB floor
        std::vector<int> expectedBins;
    };

    // The cases pin down the rules. A peak must be strictly above −40 dB, more than 5 dB above its
    // higher neighbour, and within bins 2..1021. Of two equal peaks two bins apart only the lower
    // bin is kept, while three bins apart both are.
    const PeakCase peakCases[] = {
        { "TwoBinsApartGiveOnePeak", { { 100, -20.0f }, { 102, -20.0f } }, { 100 } },
        { "ThreeBinsApartGiveTwo", { { 100, -20.0f }, { 103, -20.0f } }, { 100, 103 } },
        { "ExactlyMinusFortyIsNotMarked", { { 100, -40.0f } }, {} },
        { "JustAboveMinusFortyIsMarked", { { 100, -39.99f } }, { 100 } },
        { "ExactlyFiveAboveTheHigherNeighbourIsNotMarked", { { 99, -30.0f }, { 100, -25.0f } }, {} },
        { "MoreThanFiveAboveIsMarked", { { 99, -30.0f }, { 100, -24.99f } }, { 100 } },
        { "TheEdgeBinsAreNeverMarked", { { 1, -10.0f }, { 1022, -10.0f } }, {} },
        { "TheInnermostBinsAre", { { 2, -10.0f }, { 1021, -10.0f } }, { 2, 1021 } },
        { "NoLimitOnTheCount", { { 10, -10.0f }, { 20, -10.0f }, { 30, -10.0f }, { 40, -10.0f }, { 50, -10.0f } },
          { 10, 20, 30, 40, 50 } },
    };

    class SpectrumPeakTable : public testing::TestWithParam<PeakCase> {};
}

TEST_P (SpectrumPeakTable, MarksOnlyClearLocalMaxima)
{
    // Every bin starts at −80 dB, below the −40 dB threshold, and each case raises a few bins.
    std::vector<float> smoothed (1024, -80.0f);

    for (const auto& [bin, db] : GetParam().raised)
        smoothed[(size_t) bin] = db;

    std::vector<SpectrumPeak> peaks { { 7, 7.0f, 7.0f } }; // replaced, not appended to
    sivorn::findSpectrumPeaks (smoothed, 48000.0, peaks);

    std::vector<int> bins;

    for (const auto& p : peaks)
    {
        bins.push_back (p.bin);
        // Each peak carries its bin's frequency, bin × rate / 2048, and its smoothed level.
        EXPECT_FLOAT_EQ (p.frequencyHz, (float) p.bin * 48000.0f / 2048.0f);
        EXPECT_FLOAT_EQ (p.levelDb, smoothed[(size_t) p.bin]);
    }

    EXPECT_EQ (bins, GetParam().expectedBins);
}

INSTANTIATE_TEST_SUITE_P (Spectra, SpectrumPeakTable, testing::ValuesIn (peakCases), quavrel::test::CaseName());

namespace
{
    struct LabelCase
    {
        const char* name;
        float frequency;
        const char* expected;
    };

    // Below 1 kHz the label is the frequency truncated to whole hertz. From 1 kHz it shows
    // kilohertz to one decimal, so 18750 gives 18.8k.
    const LabelCase labelCases[] = {
        { "BelowAThousandIsTruncatedHertz", 440.7f, "440Hz" },
        { "JustBelowAThousand", 999.9f, "999Hz" },
        { "AThousandIsOnePointZeroK", 1000.0f, "1.0k" },
        { "KilohertzWithOneDecimal", 2500.0f, "2.5k" },
        { "HighKilohertz", 18750.0f, "18.8k" },
    };

    class PeakLabelTable : public testing::TestWithParam<LabelCase> {};
}

TEST_P (PeakLabelTable, Formats)
{
    EXPECT_EQ (sivorn::formatPeakLabel (GetParam().frequency), juce::String (GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P (Labels, PeakLabelTable, testing::ValuesIn (labelCases), quavrel::test::CaseName());

//==============================================================================
TEST_F (SpectrumViewFixture, ATransformBecomesBothLinesFromBinOne)
{
    pushSine (fifo, toneHz, 48000.0);
    view.timerCallback();
    ASSERT_TRUE (view.hasSpectrum());
    ASSERT_EQ (view.getCurrentDb().size(), 1024u);

    // The tone's bin is -12 dB (a Hann window halves it, the transform halves it again).
    EXPECT_NEAR (view.getCurrentDb()[toneBin], -12.04f, 0.05f);
    // The smoothed line starts at 0 dB and moves a tenth of the way.
    EXPECT_NEAR (view.getSmoothedDb()[toneBin], -1.204f, 0.01f);
    // Bin 400 holds only the −100 dB floor, so its smoothed value moves from 0 to 0 + (−100 − 0) /
    // 10 = −10.
    EXPECT_NEAR (view.getSmoothedDb()[400], -10.0f, 0.01f);

    // Bin 0 is skipped: the lines start at bin 1, 23.4375 Hz at 48 kHz.
    const auto area = view.getLocalBounds().toFloat().reduced (4.0f);
    const auto first = view.getCurrentPath().getPointAlongPath (0.0f);
    EXPECT_NEAR (first.x, sivorn::spectrumFreqToX (23.4375f, 48000.0, area), 1.0e-3f);
    // Bin 1 is at the floor too, so the line starts on the bottom edge.
    EXPECT_NEAR (first.y, area.getBottom(), 1.0e-3f);

    // The fill closes the smoothed line along the bottom edge.
    const auto fill = view.getFillPath().getBounds();
    EXPECT_FLOAT_EQ (fill.getBottom(), area.getBottom());
    EXPECT_FLOAT_EQ (fill.getRight(), area.getRight());
}

TEST_F (SpectrumViewFixture, FewerThanAWindowKeepsTheLastSpectrum)
{
    pushSine (fifo, toneHz, 48000.0);
    view.timerCallback();
    const auto before = view.getCurrentDb();

    // 2047 samples are one short of a window, so nothing is read and they stay waiting.
    fifo.push (std::vector<float> (2047, 0.0f).data(), 2047);
    view.timerCallback();

    EXPECT_TRUE (view.hasSpectrum());
    EXPECT_EQ (view.getCurrentDb(), before);
    EXPECT_EQ (fifo.getNumWaiting(), 2047);
}

TEST_F (SpectrumViewFixture, ASteadyToneSettlesIntoOneLabelledPeak)
{
    // After 80 ticks the smoothed line has closed all but 0.9^80 ≈ 0.02% of the gap to −12 dB, so
    // the tone stands alone as one peak.
    for (int i = 0; i < 80; ++i)
    {
        pushSine (fifo, toneHz, 48000.0);
        view.timerCallback();
    }

    ASSERT_EQ (view.getPeaks().size(), 1u);
    const auto& peak = view.getPeaks().front();
    EXPECT_EQ (peak.bin, toneBin);
    EXPECT_FLOAT_EQ (peak.frequencyHz, (float) toneHz);
    EXPECT_NEAR (peak.levelDb, -12.04f, 0.05f);
    EXPECT_EQ (sivorn::formatPeakLabel (peak.frequencyHz), "1.1k");

    // The marker is drawn over the lines, in the peak colour.
    const auto image = quavrel::test::render (view);
    const auto area = view.getLocalBounds().toFloat().reduced (4.0f);
    // Subtracting 0.5 before rounding picks the pixel whose area contains the marker's centre
    // coordinate.
    const auto x = juce::roundToInt (sivorn::spectrumFreqToX (peak.frequencyHz, 48000.0, area) - 0.5f);
    const auto y = juce::roundToInt (sivorn::spectrumDbToY (peak.levelDb, area) - 0.5f);
    const auto marker = image.getPixelAt (x, y);
    EXPECT_GT (marker.getRed(), 200) << marker.toString();
    EXPECT_LT (marker.getBlue(), 120) << marker.toString();
}

TEST_F (SpectrumViewFixture, TheReportedRateMovesTheBins)
{
    // At 96 kHz, bin 48 is 48 × 96000 / 2048 = 2250 Hz, twice the tone frequency, so the same bin
    // lights up.
    fifo.setSampleRate (96000.0);
    pushSine (fifo, toneHz * 2.0, 96000.0);
    view.timerCallback();

    EXPECT_DOUBLE_EQ (view.getSampleRate(), 96000.0);
    EXPECT_NEAR (view.getCurrentDb()[toneBin], -12.04f, 0.05f);
}

TEST_F (SpectrumViewFixture, NotANumberIsDrawnAsSilence)
{
    // A window of NaN must read as −100 dB in every bin, with finite paths and no peaks.
    pushConstant (fifo, notANumber);
    view.timerCallback();

    ASSERT_TRUE (view.hasSpectrum());

    for (auto db : view.getCurrentDb())
        ASSERT_EQ (db, -100.0f);

    for (auto* path : { &view.getCurrentPath(), &view.getSmoothedPath(), &view.getFillPath() })
        EXPECT_TRUE (isFinite (path->getBounds()));

    EXPECT_TRUE (view.getPeaks().empty());
}

TEST_F (SpectrumViewFixture, NoSourceOrInactiveDropsTheSpectrumAndSaysSo)
{
    pushSine (fifo, toneHz, 48000.0);
    view.timerCallback();
    ASSERT_TRUE (view.hasSpectrum());

    // Deactivating stops the timer, and a tick that still arrives drops the spectrum and empties
    // the paths.
    view.setActive (false);
    EXPECT_FALSE (view.isTimerRunning());
    view.timerCallback();
    EXPECT_FALSE (view.hasSpectrum());
    EXPECT_TRUE (view.getCurrentPath().isEmpty());

    view.setActive (true);
    EXPECT_TRUE (view.isTimerRunning());
    pushSine (fifo, toneHz, 48000.0);
    view.timerCallback();
    ASSERT_TRUE (view.hasSpectrum());

    // Losing the source drops the spectrum in the same way.
    view.setSource (nullptr);
    view.timerCallback();
    EXPECT_FALSE (view.hasSpectrum());

    // The message is drawn in the middle, over the grid.
    const auto image = quavrel::test::render (view);
    // The centre 160 × 20 box holds the message text. The corner pixel, outside the 4-pixel inset,
    // must still show the plain background.
    EXPECT_GT (countBright (image, view.getLocalBounds().withSizeKeepingCentre (160, 20)), 30);
    EXPECT_EQ (image.getPixelAt (2, 2), juce::Colour (0xff0e141b));
}

TEST_F (SpectrumViewFixture, NoRoomToPlotKeepsThePathsEmpty)
{
    // A view 8 wide or 8 tall leaves no plot area after the 4-pixel inset on each side, and at 3 ×
    // 3 the area would be negative.
    for (const auto size : { juce::Point<int> (8, 100), juce::Point<int> (100, 8), juce::Point<int> (3, 3) })
    {
        view.setSize (size.x, size.y);
        pushSine (fifo, toneHz, 48000.0);
        view.timerCallback();

        EXPECT_TRUE (view.hasSpectrum());
        EXPECT_TRUE (view.getCurrentPath().isEmpty());
        EXPECT_TRUE (view.getSmoothedPath().isEmpty());
        EXPECT_TRUE (view.getFillPath().isEmpty());
        EXPECT_TRUE (view.getPeaks().empty());
        quavrel::test::render (view); // and painting it is harmless
    }

    // Given room again, the last spectrum is laid out at once.
    view.setSize (394, 278);
    EXPECT_FALSE (view.getCurrentPath().isEmpty());
}
