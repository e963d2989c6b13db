#include "engine/spectrogram/SpectrogramEngine.h"
#include "support/SpectrogramColumns.h"
#include "support/TestSignals.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using quavrel::test::drainColumns;
using quavrel::test::makeSine;
using quavrel::test::waitFor;
using sivorn::SpectrogramColumnFifo;
using sivorn::SpectrogramEngine;
using sivorn::SpectrogramSettings;

namespace
{
    /** An engine with its worker running, as the processor builds it. */
    struct RunningEngine
    {
        RunningEngine (double rate, int mode)
        {
            engine.prepare (rate);
            engine.setQualityMode (mode);
            engine.setEnabled (true);
            engine.startIfNeeded();
            EXPECT_TRUE (waitFor ([this] { return ! engine.hasPendingRequests(); }));
        }

        // Hands the signal over no faster than the worker takes it, so nothing is dropped.
        void feed (const std::vector<float>& signal)
        {
            const int chunk = 8192;

            for (size_t start = 0; start < signal.size(); start += (size_t) chunk)
            {
                const auto n = (int) std::min (signal.size() - start, (size_t) chunk);
                engine.pushSamples (signal.data() + start, n);
                EXPECT_TRUE (waitFor ([this] { return engine.getNumPendingSamples() < engine.getHopSize(); }));
            }
        }

        std::vector<std::vector<float>> columnsOnceSettled (int atLeast)
        {
            EXPECT_TRUE (waitFor ([&] { return fifo.getNumReady() >= atLeast; }));
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            return drainColumns (fifo);
        }

        SpectrogramColumnFifo fifo { 512, 1024 };
        SpectrogramEngine engine { &fifo, fifo.getColumnSize(), SpectrogramSettings::forQuality (1) };
    };

    // The row the map puts a bin on, and whether the rows far from it stay dark.
    struct ToneCheck
    {
        int nearestRow = -1;
        float nearestValue = 0.0f;
        float loudestFarValue = 0.0f;
    };

    ToneCheck checkTone (const std::vector<float>& column, double rate, int bin)
    {
        sivorn::SpectrogramRowMap map ((int) column.size());
        sivorn::fillSpectrogramFrequencyMap (rate, 4096, 20.0f, map);

        ToneCheck check;
        float nearestDistance = 1.0e9f;

        for (size_t i = 0; i < column.size(); ++i)
        {
            const auto position = (float) map.binLow[i] + map.fraction[i];
            const auto distance = std::abs (position - (float) bin);

            if (distance < nearestDistance)
            {
                nearestDistance = distance;
                check.nearestRow = (int) i;
            }

            if (distance > 16.0f)
                check.loudestFarValue = std::max (check.loudestFarValue, column[i]);
        }

        check.nearestValue = column[(size_t) check.nearestRow];
        return check;
    }

    bool allWithinZeroToOne (const std::vector<std::vector<float>>& columns)
    {
        for (const auto& c : columns)
            for (const auto v : c)
                if (! (v >= 0.0f && v <= 1.0f))
                    return false;

        return true;
    }
}

// A sine on the centre of bin 256 (3 kHz at 48 kHz) lights the row the map puts that bin
// on, and no row more than 16 bins away.
TEST (SpectrogramEngineThreads, ToneOnABinCentreLightsItsRowOnly)
{
    RunningEngine running (48000.0, 0);
    const auto bin = 256;
    running.feed (makeSine (bin * 48000.0 / 4096.0, 48000.0, 40 * 512));

    const auto columns = running.columnsOnceSettled (33);
    ASSERT_EQ (columns.size(), 33u);
    EXPECT_TRUE (allWithinZeroToOne (columns));

    const auto check = checkTone (columns.back(), 48000.0, bin);
    EXPECT_GT (check.nearestValue, 0.9f);
    EXPECT_LT (check.loudestFarValue, 0.01f);
}

TEST (SpectrogramEngineThreads, SilenceGivesZeros)
{
    RunningEngine running (48000.0, 0);
    running.feed (std::vector<float> (30 * 512, 0.0f));

    const auto columns = running.columnsOnceSettled (23);
    ASSERT_EQ (columns.size(), 23u);

    for (const auto& c : columns)
        for (const auto v : c)
            ASSERT_EQ (v, 0.0f);
}

// Bad samples reach the transform as 0, so neither the window nor the smoothed magnitudes
// keep them: the tone that follows is drawn as it would be on a fresh engine.
TEST (SpectrogramEngineThreads, NonFiniteSamplesFollowedByAToneStillDrawTheTone)
{
    RunningEngine running (48000.0, 0);
    std::vector<float> bad (2 * 512);

    for (size_t i = 0; i < bad.size(); ++i)
        bad[i] = i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN()
               : i % 3 == 1 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();

    auto signal = makeSine (256 * 48000.0 / 4096.0, 48000.0, 40 * 512);
    signal.insert (signal.begin(), bad.begin(), bad.end());
    running.feed (signal);

    const auto columns = running.columnsOnceSettled (35);
    ASSERT_EQ (columns.size(), 35u);
    EXPECT_TRUE (allWithinZeroToOne (columns));

    const auto check = checkTone (columns.back(), 48000.0, 256);
    EXPECT_GT (check.nearestValue, 0.9f);
    EXPECT_LT (check.loudestFarValue, 0.01f);
}

struct ColumnCountCase
{
    const char* name;
    double rate;
    int mode;
    int expectedColumns;
};

class SpectrogramColumnCountThreads : public testing::TestWithParam<ColumnCountCase> {};

// 64 hops of 512 samples. Standard: the eighth hop fills the first window, then every hop
// is one: 57. High quality halves the hop (and needs 16 of them per window): 113. At 96 kHz
// every second window becomes a column.
TEST_P (SpectrogramColumnCountThreads, HopsGiveTheColumnsTheOverlapAndDecimationImply)
{
    const auto& c = GetParam();
    RunningEngine running (c.rate, c.mode);
    running.feed (makeSine (1000.0, c.rate, 64 * 512));

    EXPECT_EQ ((int) running.columnsOnceSettled (c.expectedColumns).size(), c.expectedColumns);
}

INSTANTIATE_TEST_SUITE_P (Table, SpectrogramColumnCountThreads, testing::Values (
    ColumnCountCase { "Standard48k", 48000.0, 0, 57 },
    ColumnCountCase { "Standard96k", 96000.0, 0, 28 },
    ColumnCountCase { "High48k", 48000.0, 1, 113 },
    ColumnCountCase { "High96k", 96000.0, 1, 56 }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });
