/*
 * Checks the pure maths behind the spectrogram and the engine driven hop by hop without its
 * thread. Settings presets, row count, decimation, overlap and hop, the frequency-to-bin map, the
 * map rate, the dB range, fast decibels, magnitude smoothing and the mapping of a column onto 0 to
 * 1 are each tested against worked numbers. RealFft, with the library and with the portable
 * engine, is compared with juce::dsp::FFT on random input. The engine tests cover setter limits,
 * the bounded input queue, reset requests, and odd overlaps and row counts that must neither
 * overrun a buffer nor push a column of the wrong size.
 */
#include "engine/spectrogram/RealFft.h"
#include "engine/spectrogram/SpectrogramColumnFifo.h"
#include "engine/spectrogram/SpectrogramEngine.h"
#include "engine/spectrogram/SpectrogramMaths.h"
#include "engine/spectrogram/SpectrogramSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using sivorn::SpectrogramSettings;

struct PresetCase
{
    const char* name;
    int preset;
    int order, overlap;
    float smoothing, columnsPerSecond;
};

class SpectrogramPresets : public testing::TestWithParam<PresetCase> {};

// Presets differ only in transform order, overlap, smoothing and column rate; the 20 Hz bottom and
// the -90 to -20 dB range are the same in all of them.
TEST_P (SpectrogramPresets, FourFieldsChangeAndTheRangeStays)
{
    const auto& c = GetParam();
    const auto s = SpectrogramSettings::forQuality (c.preset);
    EXPECT_EQ (s.fftOrder, c.order);
    EXPECT_EQ (s.overlap, c.overlap);
    EXPECT_EQ (s.smoothing, c.smoothing);
    EXPECT_EQ (s.columnsPerSecond, c.columnsPerSecond);
    EXPECT_EQ (s.minFrequencyHz, 20.0f);
    EXPECT_EQ (s.floorDb, -90.0f);
    EXPECT_EQ (s.ceilingDb, -20.0f);
}

INSTANTIATE_TEST_SUITE_P (Table, SpectrogramPresets, testing::Values (
    PresetCase { "Preset0", 0, 11, 4, 0.8f, 75.0f },
    PresetCase { "Preset1", 1, 12, 8, 0.7f, 90.0f },
    PresetCase { "Preset2", 2, 13, 8, 0.7f, 60.0f },
    PresetCase { "OtherIsDefault", 7, 12, 8, 0.7f, 90.0f }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (SpectrogramMaths, RowCountIsLimitedTo128UpToHalfTheFft)
{
    // The requested row count is raised to at least 128 and limited to half the transform size:
    // 5000 rows with a 4096 transform give 2048, and 100 give 128.
    EXPECT_EQ (sivorn::spectrogramRowCount (1024, 2048), 1024);
    EXPECT_EQ (sivorn::spectrogramRowCount (1024, 4096), 1024);
    EXPECT_EQ (sivorn::spectrogramRowCount (1024, 8192), 1024);
    EXPECT_EQ (sivorn::spectrogramRowCount (100, 4096), 128);
    EXPECT_EQ (sivorn::spectrogramRowCount (5000, 4096), 2048);
}

struct DecimationCase
{
    const char* name;
    double rate;
    int expected;
};

class SpectrogramDecimation : public testing::TestWithParam<DecimationCase> {};

// Halving the hop and doubling the wanted rate leave the ratio unchanged, so both modes give the
// same factor. At 48 kHz a hop of 512 gives 93.75 columns per second, close to 90, so 1; at 96 kHz
// it gives 187.5, so 2.
TEST_P (SpectrogramDecimation, KeepsTheColumnRateNearTheWantedOneInBothModes)
{
    const auto& c = GetParam();
    EXPECT_EQ (sivorn::spectrogramDecimation (c.rate, 512, 90.0f), c.expected);
    EXPECT_EQ (sivorn::spectrogramDecimation (c.rate, 256, 180.0f), c.expected);
}

INSTANTIATE_TEST_SUITE_P (Table, SpectrogramDecimation, testing::Values (
    DecimationCase { "At44k1", 44100.0, 1 },
    DecimationCase { "At48k", 48000.0, 1 },
    DecimationCase { "At88k2", 88200.0, 2 },
    DecimationCase { "At96k", 96000.0, 2 },
    DecimationCase { "At176k4", 176400.0, 4 },
    DecimationCase { "At192k", 192000.0, 4 },
    DecimationCase { "Unknown", 0.0, 0 }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (SpectrogramMaths, OverlapAndHopOfEachMode)
{
    // Mode 0 uses the overlap as given (4096 / 8 = 512), mode 1 halves the hop to 256, and mode 2
    // matches mode 0.
    EXPECT_EQ (sivorn::spectrogramHopSize (4096, sivorn::spectrogramOverlap (8, 0, 4096)), 512);
    EXPECT_EQ (sivorn::spectrogramHopSize (4096, sivorn::spectrogramOverlap (8, 1, 4096)), 256);
    EXPECT_EQ (sivorn::spectrogramHopSize (4096, sivorn::spectrogramOverlap (8, 2, 4096)), 512);
    // 4096 / 3 rounds down to a hop of 1365.
    EXPECT_EQ (sivorn::spectrogramHopSize (4096, sivorn::spectrogramOverlap (3, 0, 4096)), 1365);
    // An overlap of 2^30 leaves a hop of a single sample.
    EXPECT_EQ (sivorn::spectrogramHopSize (4096, sivorn::spectrogramOverlap (1 << 30, 1, 4096)), 1);
}

TEST (SpectrogramMaths, FrequencyMapAt48kHz)
{
    sivorn::SpectrogramRowMap map (1024);
    // At 48 kHz a 4096-point bin is 11.72 Hz wide, so the bottom row, 20 Hz, sits at bin 1.7067:
    // binLow 1, fraction 0.7067.
    sivorn::fillSpectrogramFrequencyMap (48000.0, 4096, 20.0f, map);

    EXPECT_EQ (map.binLow[0], 1);
    EXPECT_EQ (map.binHigh[0], 2);
    EXPECT_NEAR (map.fraction[0], 0.7067f, 1.0e-3f);

    // Row 512 lands at about bin 59.33 (near 695 Hz), far below the middle bin, so most rows go to
    // low frequencies.
    EXPECT_EQ (map.binLow[512], 59);
    EXPECT_EQ (map.binHigh[512], 60);
    EXPECT_NEAR (map.fraction[512], 0.3259f, 2.0e-3f);

    // The top row reaches the last bin, 2047, which is both its low and its high bin.
    EXPECT_EQ (map.binLow[1023], 2047);
    EXPECT_EQ (map.binHigh[1023], 2047);

    // A row's bin position never falls below the one of the row beneath it.
    for (int i = 1; i < 1024; ++i)
        EXPECT_GE ((float) map.binLow[(size_t) i] + map.fraction[(size_t) i],
                   (float) map.binLow[(size_t) i - 1] + map.fraction[(size_t) i - 1]);
}

TEST (SpectrogramMaths, MapRateFallsBackAndIsLimited)
{
    // A rate of 0 or below falls back to 48 kHz; other rates are kept between 8 kHz and 192 kHz.
    EXPECT_EQ (sivorn::spectrogramMapRate (0.0), 48000.0);
    EXPECT_EQ (sivorn::spectrogramMapRate (-5.0), 48000.0);
    EXPECT_EQ (sivorn::spectrogramMapRate (4000.0), 8000.0);
    EXPECT_EQ (sivorn::spectrogramMapRate (300000.0), 192000.0);
    EXPECT_EQ (sivorn::spectrogramMapRate (44100.0), 44100.0);
}

TEST (SpectrogramMaths, DbRangeLimitsTheCeilingFirst)
{
    // The floor is raised to -140 dB and the ceiling lowered to 0 dB.
    const auto wide = sivorn::limitSpectrogramDbRange (-150.0f, 10.0f);
    EXPECT_EQ (wide.floorDb, -140.0f);
    EXPECT_EQ (wide.ceilingDb, 0.0f);

    const auto inverted = sivorn::limitSpectrogramDbRange (-10.0f, -30.0f);
    // The ceiling is kept and the floor moved to 1 dB below it.
    EXPECT_EQ (inverted.floorDb, -31.0f);
    EXPECT_EQ (inverted.ceilingDb, -30.0f);

    const auto low = sivorn::limitSpectrogramDbRange (-100.0f, -95.0f);
    // The ceiling is raised to -80 dB and the floor of -100 dB is kept.
    EXPECT_EQ (low.ceilingDb, -80.0f);
    EXPECT_EQ (low.floorDb, -100.0f);
}

TEST (SpectrogramMaths, ApproximateDecibelsStayWithinAThousandthOfADecibel)
{
    double worst = 0.0;

    // Steps of 1% span 18 decades; the reference clamps at 1e-9, which is -180 dB.
    for (double x = 1.0e-12; x < 1.0e6; x *= 1.01)
    {
        const auto exact = 20.0 * std::log10 (std::max (x, 1.0e-9));
        worst = std::max (worst, std::abs ((double) sivorn::approximateDecibels ((float) x) - exact));
    }

    EXPECT_LT (worst, 1.0e-3);
    EXPECT_NEAR (sivorn::approximateDecibels (0.0f), -180.0f, 1.0e-3f);
    // Even an infinite input gives a finite result.
    EXPECT_TRUE (std::isfinite (sivorn::approximateDecibels (std::numeric_limits<float>::infinity())));
}

TEST (SpectrogramMaths, SmoothingWeighsTheNewestAndNeverTurnsNonFinite)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto huge = std::numeric_limits<float>::max();

    // Four bins of an 8-point transform: magnitudes 1, 0.5 and then bad bins.
    const float transform[] = { 6.4f, 4.8f, 4.0f, 0.0f, nan, 0.0f, huge, huge };
    float magnitudes[4] = {}, smoothed[4] = { 1.0f, 1.0f, 1.0f, 1.0f };

    sivorn::smoothSpectrogramMagnitudes (transform, 8, 1.0f, magnitudes, smoothed);
    EXPECT_FLOAT_EQ (magnitudes[0], 1.0f);
    EXPECT_FLOAT_EQ (magnitudes[1], 0.5f);
    EXPECT_EQ (magnitudes[2], 0.0f);
    EXPECT_EQ (magnitudes[3], 0.0f);
    // A smoothing of 1 takes the new magnitude in full.
    EXPECT_FLOAT_EQ (smoothed[1], 0.5f);

    sivorn::smoothSpectrogramMagnitudes (transform, 8, 0.0f, magnitudes, smoothed);
    // A smoothing of 0 keeps the old value, which here is already 0.5.
    EXPECT_FLOAT_EQ (smoothed[1], 0.5f);

    float state[4] = { 0.0f, 0.0f, 0.0f, huge };
    sivorn::smoothSpectrogramMagnitudes (transform, 8, 0.7f, magnitudes, state);
    // A weight of 0.7 on the newest: 0.7 × 1 + 0.3 × 0 = 0.7 and 0.7 × 0.5 = 0.35; the huge
    // starting value must not turn non-finite.
    EXPECT_FLOAT_EQ (state[0], 0.7f);
    EXPECT_FLOAT_EQ (state[1], 0.35f);

    for (const auto v : state)
        EXPECT_TRUE (std::isfinite (v));
}

TEST (SpectrogramMaths, ColumnMapsTheRangeOntoZeroToOne)
{
    sivorn::SpectrogramRowMap map (3);
    map.binLow = { 0, 1, 2 };
    map.binHigh = { 1, 2, 3 };
    map.fraction = { 0.0f, 0.5f, 0.0f };

    const float smoothed[] = { 0.1f, 0.001f, 0.0f, 1.0f };
    float column[3] = {};

    // Row 1 blends bins 1 and 2 half and half: 0.0005, about -66 dB, maps to (-66 + 90) / 70.
    sivorn::mapSpectrogramColumn (smoothed, 4, map, { -90.0f, -20.0f }, column);
    EXPECT_EQ (column[0], 1.0f);                                   // -20 dB
    EXPECT_NEAR (column[1], (20.0f * std::log10 (0.0005f) + 90.0f) / 70.0f, 1.0e-4f);
    EXPECT_EQ (column[2], 0.0f);                                   // silence is -180 dB

    // A zero-width range still maps without dividing by zero.
    sivorn::mapSpectrogramColumn (smoothed, 4, map, { -40.0f, -40.0f }, column);
    EXPECT_EQ (column[0], 1.0f);
    EXPECT_EQ (column[2], 0.0f);
}

namespace
{
    /** The largest difference between a transform's bins and the framework's, for random input. */
    double worstDifferenceFromTheFramework (int order, sivorn::RealFft& fft)
    {
        // Random input in [-1, 1), seeded by the order, so every run compares the same signal.
        const auto size = 1 << order;
        juce::Random random (order);

        std::vector<float> input ((size_t) size), full ((size_t) size * 2), half ((size_t) size);

        for (auto& s : input)
            s = 2.0f * random.nextFloat() - 1.0f;

        std::copy (input.begin(), input.end(), full.begin());
        // The framework needs a buffer of twice the size; only its first size floats are compared,
        // so forward must give the same layout there.
        juce::dsp::FFT (order).performRealOnlyForwardTransform (full.data(), false);
        fft.forward (input.data(), half.data());

        double worst = 0.0;

        for (int i = 0; i < size; ++i)
            worst = std::max (worst, (double) std::abs (half[(size_t) i] - full[(size_t) i]));

        return worst;
    }
}

class RealFftOrders : public testing::TestWithParam<int> {};

TEST_P (RealFftOrders, MatchesTheFrameworksRealTransform)
{
    const auto order = GetParam();
    const auto size = 1 << order;

    sivorn::RealFft fft (order);
    ASSERT_EQ (fft.getSize(), size);
    // By default the transform uses the library exactly when the build has it.
    EXPECT_EQ (fft.usesLibrary(), sivorn::RealFft::isLibraryAvailable());
    // The allowed error grows with the transform size: 1e-5 × 4096 ≈ 0.04 at order 12.
    EXPECT_LT (worstDifferenceFromTheFramework (order, fft), 1.0e-5 * size) << "order " << order;
}

// The transform a build without FFTW runs, also where FFTW is there.
TEST_P (RealFftOrders, PortableTransformMatchesTheFrameworksToo)
{
    const auto order = GetParam();
    sivorn::RealFft fft (order, sivorn::RealFft::Engine::portable);
    ASSERT_EQ (fft.getSize(), 1 << order);
    EXPECT_FALSE (fft.usesLibrary());
    EXPECT_LT (worstDifferenceFromTheFramework (order, fft), 1.0e-5 * (1 << order)) << "order " << order;
}

// Orders 1 and 2 check the smallest transforms as well as the sizes the presets use.
INSTANTIATE_TEST_SUITE_P (Orders, RealFftOrders, testing::Values (1, 2, 3, 5, 8, 11, 12, 13));

//==============================================================================
// The engine without its thread: its settings and the buffer guards of odd settings.
namespace
{
    // Pushes hops of 0.25 and processes each one at once, then returns how many columns have been
    // queued.
    int hopsToColumns (sivorn::SpectrogramEngine& engine, sivorn::SpectrogramColumnFifo& fifo, int hops)
    {
        std::vector<float> hop ((size_t) engine.getHopSize(), 0.25f);

        for (int i = 0; i < hops; ++i)
        {
            engine.pushSamples (hop.data(), (int) hop.size());
            engine.processNextHopWithoutThread();
        }

        return fifo.getNumReady();
    }
}

TEST (SpectrogramEngine, SettersLimitWhatTheyStore)
{
    sivorn::SpectrogramColumnFifo fifo (8, 1024);
    sivorn::SpectrogramEngine engine (&fifo, 1024, SpectrogramSettings::forQuality (1));

    EXPECT_EQ (engine.getNumRows(), 1024);
    EXPECT_EQ (engine.getFftSize(), 4096);
    // The input queue holds four transforms' worth of samples: 4 × 4096.
    EXPECT_EQ (engine.getInputCapacity(), 16384);
    EXPECT_EQ (engine.getDecimation(), 1);
    EXPECT_EQ (engine.getDbRange().floorDb, -90.0f);
    EXPECT_EQ (engine.getDbRange().ceilingDb, -20.0f);
    EXPECT_FALSE (engine.isEnabled());
    EXPECT_FALSE (engine.isThreadRunning());

    // Stored after the same limits as limitSpectrogramDbRange.
    engine.setDbRange (-150.0f, 10.0f);
    EXPECT_EQ (engine.getDbRange().floorDb, -140.0f);
    EXPECT_EQ (engine.getDbRange().ceilingDb, 0.0f);

    // Smoothing above 1 is stored as 1, and a decimation of 0 as 1.
    engine.setSmoothing (1.5f);
    EXPECT_EQ (engine.getSmoothing(), 1.0f);
    engine.setDecimation (0);
    EXPECT_EQ (engine.getDecimation(), 1);

    EXPECT_EQ (engine.getHopSize(), 512);
    // Quality mode 1 halves the hop, and mode 0 restores it.
    engine.setQualityMode (1);
    EXPECT_EQ (engine.getHopSize(), 256);
    engine.setQualityMode (0);
    EXPECT_EQ (engine.getHopSize(), 512);
}

TEST (SpectrogramEngine, InputQueueKeepsTheStartOfABlockThatDoesNotFit)
{
    sivorn::SpectrogramColumnFifo fifo (8, 1024);
    sivorn::SpectrogramEngine engine (&fifo, 1024, SpectrogramSettings::forQuality (1));
    std::vector<float> block (20000, 0.5f);

    engine.pushSamples (block.data(), (int) block.size());
    // Of 20000 samples only the first 16383 fit, one less than the capacity of 16384; the rest of
    // the block is dropped.
    EXPECT_EQ (engine.getNumPendingSamples(), 16383);

    // A null block and an empty block add nothing.
    engine.pushSamples (nullptr, 10);
    engine.pushSamples (block.data(), 0);
    EXPECT_EQ (engine.getNumPendingSamples(), 16383);

    // A reset drops everything handed over before it, once the worker gets to it.
    engine.reset();
    // The reset only stays pending until the next hop is processed, which applies it.
    EXPECT_TRUE (engine.hasPendingRequests());
    engine.processNextHopWithoutThread();
    EXPECT_EQ (engine.getNumPendingSamples(), 0);
    EXPECT_FALSE (engine.hasPendingRequests());
}

struct OddSettingsCase
{
    const char* name;
    int overlap;
    int requestedRows, fifoColumnSize;
    int hops, expectedColumns;
};

class SpectrogramOddSettings : public testing::TestWithParam<OddSettingsCase> {};

TEST_P (SpectrogramOddSettings, WindowStillFillsAndNothingOverruns)
{
    const auto& c = GetParam();
    auto settings = SpectrogramSettings::forQuality (1);
    settings.overlap = c.overlap;

    // 4096 slots are more than any of these runs fills, so only a column of the wrong size can be
    // refused.
    sivorn::SpectrogramColumnFifo fifo (4096, c.fifoColumnSize);
    sivorn::SpectrogramEngine engine (&fifo, c.requestedRows, settings);
    // With 4096 + 32 - 1 hops of one sample, full windows start at hop 4096, giving 32 windows,
    // and one in sixteen is 2 columns.
    EXPECT_EQ (hopsToColumns (engine, fifo, c.hops), c.expectedColumns);
}

INSTANTIATE_TEST_SUITE_P (Table, SpectrogramOddSettings, testing::Values (
    // 4096 / 8 = 512: the eighth hop completes the first window.
    OddSettingsCase { "OverlapEight", 8, 1024, 1024, 10, 3 },
    // 4096 / 3 = 1365: the fourth hop completes the first window, pushing out its oldest sample.
    OddSettingsCase { "OverlapThree", 3, 1024, 1024, 10, 7 },
    // Hops of one sample, and at 48 kHz only every sixteenth window becomes a column.
    OddSettingsCase { "OverlapBeyondTheFft", 100000, 1024, 1024, 4095 + 32, 2 },
    // Columns of 2048 rows do not fit a queue of 1024-value columns: all are dropped.
    OddSettingsCase { "RowsDifferFromTheQueue", 8, 5000, 1024, 12, 0 }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });
