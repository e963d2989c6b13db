/*
 * Checks a level meter engine that mixes incoming blocks to mono and, one hop at a time, measures
 * rms, peak, rms in dB and crest over a sliding window, keeping a capped history of frames.
 * `prepare` sizes the window, hop and ring from the rate and settings. `pushBlock` queues samples.
 * Each `processNextFrame` call that finds a full hop pending publishes one frame to
 * `getLatestFrame` and `copyHistory`. `reset` clears the history and latest frame at once and the
 * queued samples at the next push. The thread tests call `reset` from one thread while another
 * pushes and measures.
 */
#include "engine/meters/LevelMetricsEngine.h"
#include "engine/processor/PluginProcessor.h"
#include "support/HostDriver.h"
#include "support/TestSignals.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

using sivorn::LevelFrame;
using sivorn::LevelMetricsEngine;
using sivorn::LevelMetricsSettings;

namespace
{
    // The settings the processor uses. In the sizing table they give a window of 0.4 × rate (19200
    // samples at 48 kHz) and a hop of rate / 20 (2400). The history limit is 601, which equals 30
    // × 20 + 1; with 0 frames per second it is 1.
    LevelMetricsSettings processorSettings (float rate) { return { rate, 0.4f, 30.0f, 20.0f }; }

    /** Pushes numSamples in blocks of blockSize whose sample i (counted from the first) is value (channel, i). */
    void pushSignal (LevelMetricsEngine& engine, int numChannels, int numSamples, int blockSize,
                     const std::function<float (int, int)>& value)
    {
        // Allocated once at full size. The fifth `setSize` argument avoids reallocation when the
        // last block is shortened.
        juce::AudioBuffer<float> block (numChannels, blockSize);

        for (int start = 0; start < numSamples; start += blockSize)
        {
            // Only the last block can be short. For example, a 19200-sample window in 512-sample
            // blocks is 37 full blocks and one of 256.
            const auto n = juce::jmin (blockSize, numSamples - start);
            block.setSize (numChannels, n, false, false, true);

            // The signal gets the absolute index `start + i`, so it runs on without a break across
            // block boundaries.
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < n; ++i)
                    block.setSample (c, i, value (c, start + i));

            engine.pushBlock (block);
        }
    }
}

//==============================================================================
struct SizingCase
{
    const char* name;
    double rate;
    int blockSize;
    LevelMetricsSettings settings;
    // The expected window and hop in samples, and the expected history limit.
    int window, hop, historyLimit;
};

class LevelMetricsSizing : public testing::TestWithParam<SizingCase> {};

TEST_P (LevelMetricsSizing, WindowHopAndRingFollowTheRate)
{
    const auto& c = GetParam();
    LevelMetricsEngine engine;
    engine.prepare (c.rate, c.blockSize, 2, c.settings);

    EXPECT_EQ (engine.getWindowSamples(), c.window);
    EXPECT_EQ (engine.getHopSamples(), c.hop);
    // The ring holds a window, a hop and one block, with at least one sample for the block. At 48
    // kHz that is 19200 + 2400 + 512 = 22112, and with block size 0 it is 19200 + 2400 + 1.
    EXPECT_EQ (engine.getRingSize(), c.window + c.hop + juce::jmax (1, c.blockSize));
    EXPECT_EQ (sivorn::levelHistoryLimit (engine.getSettings()), c.historyLimit);
}

INSTANTIATE_TEST_SUITE_P (Table, LevelMetricsSizing, testing::Values (
    SizingCase { "At44k1", 44100.0, 512, processorSettings (44100.0f), 17640, 2205, 601 },
    SizingCase { "At48k", 48000.0, 512, processorSettings (48000.0f), 19200, 2400, 601 },
    SizingCase { "At192k", 192000.0, 64, processorSettings (192000.0f), 76800, 9600, 601 },
    SizingCase { "NoRateKeepsTheSettingsRate", 0.0, 0, processorSettings (48000.0f), 19200, 2400, 601 },
    SizingCase { "NoFramesPerSecondHopsAWholeSecond", 48000.0, 256, { 48000.0f, 0.4f, 30.0f, 0.0f }, 19200, 48000, 1 }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

//==============================================================================
struct SignalCase
{
    const char* name;
    int numChannels;
    std::function<float (int channel, int index)> value;
    // Expected frame, in the order rms, peak, rmsDb, crest.
    LevelFrame expected;
};

class LevelMetricsSignals : public testing::TestWithParam<SignalCase> {};

TEST_P (LevelMetricsSignals, OneFullWindow)
{
    const auto& c = GetParam();
    LevelMetricsEngine engine;
    engine.prepare (48000.0, 512, c.numChannels, processorSettings (48000.0f));

    // Pushes exactly one window's worth of samples, then takes a single frame.
    pushSignal (engine, c.numChannels, engine.getWindowSamples(), 512, c.value);
    ASSERT_TRUE (engine.processNextFrame());

    const auto frame = engine.getLatestFrame();
    EXPECT_NEAR (frame.rms, c.expected.rms, 1.0e-4f);
    EXPECT_NEAR (frame.peak, c.expected.peak, 1.0e-4f);
    EXPECT_NEAR (frame.rmsDb, c.expected.rmsDb, 1.0e-3f);
    EXPECT_NEAR (frame.crest, c.expected.crest, 1.0e-3f);

    // Even for silence, the dB value and the crest must come out finite rather than as -inf or
    // NaN.
    for (const auto v : { frame.rms, frame.peak, frame.rmsDb, frame.crest })
        EXPECT_TRUE (std::isfinite (v));

    // The one frame taken is the whole history.
    ASSERT_EQ (engine.copyHistory().size(), 1);
    EXPECT_EQ (engine.copyHistory()[0].rms, frame.rms);
}

INSTANTIATE_TEST_SUITE_P (Table, LevelMetricsSignals, testing::Values (
    SignalCase { "FullScaleSquare", 1, [] (int, int i) { return i % 2 == 0 ? 1.0f : -1.0f; }, { 1.0f, 1.0f, 0.0f, 1.0f } },
    SignalCase { "SilenceGivesTheFloor", 2, [] (int, int) { return 0.0f; }, { 0.0f, 0.0f, -100.0f, 0.0f } },
    SignalCase { "OppositeChannelsCancel", 2, [] (int c, int) { return c == 0 ? 1.0f : -1.0f; }, { 0.0f, 0.0f, -100.0f, 0.0f } },
    SignalCase { "HalfScaleSine", 1,
                 [] (int, int i) { return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / 48000.0); },
                 { 0.35355f, 0.5f, -9.0309f, 1.41421f } },
    SignalCase { "NonFiniteSamplesCountAsZero", 2,
                 [] (int c, int i) { return i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                                       : (c == 0 ? std::numeric_limits<float>::infinity() : 0.5f); },
                 { 0.17678f, 0.25f, -15.0515f, 1.41421f } }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

//==============================================================================
// The block road hands the engine the mono mix it made for everyone. The frames are those of
// the mix as it was made sample by sample in double, with non-finite samples counted as 0,
// whether the engine takes the mix given or makes its own; a block with more channels than
// prepared is mixed by the engine from the prepared ones, whatever mix comes with it.
TEST (LevelMetrics, FramesOfAGivenMixAreThoseOfTheEnginesOwn)
{
    constexpr float rate = 48000.0f;
    LevelMetricsEngine own, given;
    own.prepare (rate, 512, 2, processorSettings (rate));
    given.prepare (rate, 512, 2, processorSettings (rate));

    juce::Random random (5);
    std::vector<float> window;
    int frames = 0;

    for (int b = 0; b < 200; ++b)
    {
        // Every tenth block (b = 9, 19, …) has three channels; the rest alternate between two
        // channels (even b) and one (odd b).
        const auto numChannels = b % 10 == 9 ? 3 : (b % 2 == 0 ? 2 : 1);
        // Lengths of 300 to 306 samples keep block boundaries drifting against the 2400-sample
        // hop.
        juce::AudioBuffer<float> block (numChannels, 300 + b % 7);
        quavrel::test::fillNoiseWithAwkwardValues (block, random);

        const juce::ScopedNoDenormals noDenormals;
        std::vector<float> mix ((size_t) block.getNumSamples());

        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            double sum = 0.0;
            // Only the first two channels count. A one-channel block is divided by 1, so its mix
            // is the channel itself.
            const auto mixed = juce::jmin (numChannels, 2);

            for (int c = 0; c < mixed; ++c)
                sum += (double) (std::isfinite (block.getSample (c, i)) ? block.getSample (c, i) : 0.0f);

            // The reference mix is summed in double and narrowed to float once. It keeps every
            // sample pushed so far, so any window can be rebuilt from its tail.
            window.push_back ((float) (sum / mixed));

            // Not the mix of the two prepared channels, which the engine must make itself.
            mix[(size_t) i] = numChannels == 3 ? std::numeric_limits<float>::quiet_NaN() : window.back();
        }

        own.pushBlock (block);
        // The same block goes to both engines, but `given` also receives the precomputed mix. For
        // three-channel blocks that mix is all NaN, so using it would spoil the exact comparisons
        // below.
        given.pushBlock (block, mix.data());

        // Drains every frame `own` has pending, and `given` must have a frame at each of the same
        // points.
        while (own.processNextFrame())
        {
            ASSERT_TRUE (given.processNextFrame());
            // Early frames see a partly filled window, so the expected frame covers only the last
            // min(pushed, window) samples.
            const auto count = juce::jmin ((int) window.size(), own.getWindowSamples());
            double sumOfSquares = 0.0;
            float peak = 0.0f;

            for (auto i = window.size() - (size_t) count; i < window.size(); ++i)
            {
                sumOfSquares += (double) window[i] * (double) window[i];
                peak = juce::jmax (peak, std::abs (window[i]));
            }

            // The expected frame is built by `makeLevelFrame` from the same sum, count and peak.
            // This lets the comparisons use exact equality.
            const auto expected = sivorn::makeLevelFrame (sumOfSquares, count, peak);

            for (const auto& frame : { own.getLatestFrame(), given.getLatestFrame() })
            {
                EXPECT_EQ (frame.rms, expected.rms);
                EXPECT_EQ (frame.peak, expected.peak);
                EXPECT_EQ (frame.crest, expected.crest);
            }

            ++frames;
        }
    }

    // 200 blocks averaging about 303 samples is roughly 60,600 samples, which is about 25 hops of
    // 2400.
    EXPECT_GE (frames, 20);
}

TEST (LevelMetrics, OneFramePerHopPending)
{
    LevelMetricsEngine engine;
    // A fresh, unprepared engine has no frame to give.
    EXPECT_FALSE (engine.processNextFrame());

    engine.pushBlock (juce::AudioBuffer<float> (2, 64)); // before preparation: ignored
    EXPECT_FALSE (engine.processNextFrame());

    engine.prepare (48000.0, 512, 2, processorSettings (48000.0f));
    // 2404 = 4 × 601 samples: one hop of 2400 with 4 samples left over.
    pushSignal (engine, 2, 2404, 601, [] (int, int) { return 0.25f; });

    EXPECT_TRUE (engine.processNextFrame());
    EXPECT_FALSE (engine.processNextFrame());
    EXPECT_EQ (engine.getPendingSamples(), 4.0f);
    EXPECT_NEAR (engine.getLatestFrame().rms, 0.25f, 1.0e-6f); // a partly filled window measures what it has
}

TEST (LevelMetrics, HistoryKeepsTheNewest601Frames)
{
    // A window of one hop, so each frame measures exactly the block pushed before it.
    LevelMetricsEngine engine;
    // 0.05 s × 48000 = 2400 samples, the same as the hop of 48000 / 20.
    engine.prepare (48000.0, 2400, 1, { 48000.0f, 0.05f, 30.0f, 20.0f });
    ASSERT_EQ (engine.getWindowSamples(), engine.getHopSamples());

    constexpr int numFrames = 650;

    for (int k = 0; k < numFrames; ++k)
    {
        // Frame k has the constant level (k + 1) / 1000, so each kept frame's rms identifies it.
        pushSignal (engine, 1, 2400, 2400, [k] (int, int) { return (float) (k + 1) / 1000.0f; });
        ASSERT_TRUE (engine.processNextFrame());
    }

    const auto history = engine.copyHistory();
    ASSERT_EQ (history.size(), 601);
    // 650 frames against a cap of 601 drops the first 49. The oldest kept frame is therefore k =
    // 49, with level 50 / 1000 = (650 - 600) / 1000.
    EXPECT_NEAR (history.getFirst().rms, (float) (numFrames - 600) / 1000.0f, 1.0e-6f);
    EXPECT_NEAR (history.getLast().rms, (float) numFrames / 1000.0f, 1.0e-6f);
}

TEST (LevelMetrics, ResetClearsHistoryAtOnceAndTheRingAtTheNextPush)
{
    LevelMetricsEngine engine;
    engine.prepare (48000.0, 512, 2, processorSettings (48000.0f));
    // 4800 samples are two hops, so frames are still pending when the reset comes.
    pushSignal (engine, 2, 4800, 512, [] (int, int) { return 0.9f; });
    ASSERT_TRUE (engine.processNextFrame());

    engine.reset();
    EXPECT_TRUE (engine.copyHistory().isEmpty());
    EXPECT_EQ (engine.getLatestFrame().rms, 0.0f);
    EXPECT_FALSE (engine.processNextFrame()); // the earlier samples are gone

    pushSignal (engine, 2, 2400, 512, [] (int, int) { return 0.1f; });
    // Only the 2400 samples pushed after the reset are counted.
    EXPECT_EQ (engine.getPendingSamples(), 2400.0f);
    ASSERT_TRUE (engine.processNextFrame());
    // A peak of 0.1 shows that no 0.9 sample from before the reset stayed in the ring.
    EXPECT_NEAR (engine.getLatestFrame().peak, 0.1f, 1.0e-6f);
}

// The pushing thread measures a constant level throughout while another thread resets
// again and again: a frame is either that level or the cleared frame of a reset, never a
// window that a reset half cleared, and the history never outgrows its cap.
TEST (LevelMetricsThreads, ResetRequestedDuringPushes)
{
    LevelMetricsEngine engine;
    // By the sizing rule this gives a window of 960 samples and a hop of 120, so each 256-sample
    // push yields two or three frames.
    engine.prepare (48000.0, 256, 2, { 48000.0f, 0.02f, 1.0f, 400.0f });

    std::atomic<bool> stop { false };
    std::atomic<long> frames { 0 }, badFrames { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 256);
        block.clear();
        juce::FloatVectorOperations::fill (block.getWritePointer (0), 0.5f, 256);
        juce::FloatVectorOperations::fill (block.getWritePointer (1), 0.5f, 256);

        while (! stop.load (std::memory_order_relaxed))
        {
            engine.pushBlock (block);

            while (engine.processNextFrame())
            {
                const auto f = engine.getLatestFrame();
                // A constant 0.5 in both channels measures rms 0.5, peak 0.5 and crest 1.
                const bool measured = std::abs (f.rms - 0.5f) < 1.0e-6f && f.peak == 0.5f && std::abs (f.crest - 1.0f) < 1.0e-5f;
                // The frame a reset clears is all zeros, including rmsDb. That sets it apart from
                // measured silence, which reads -100 dB.
                const bool resetSince = f.rms == 0.0f && f.peak == 0.0f && f.rmsDb == 0.0f && f.crest == 0.0f;
                const bool good = measured || resetSince;
                // Counted in atomics because the main thread reads them after the join.
                badFrames += good ? 0 : 1;
                ++frames;
            }
        }
    });

    // Enough resets, with frames measured between them.
    long resets = 0, oversized = 0, badCopies = 0;
    // The deadline bounds the loop. If it passes first, the count checks below fail instead of the
    // test hanging.
    const quavrel::test::Deadline deadline;

    while ((resets < 200 || frames.load() < 200) && ! deadline.hasPassed())
    {
        engine.reset();
        ++resets;

        for (int i = 0; i < 20; ++i)
        {
            // Copied while the other thread pushes. Every copied frame must be a measured one, so
            // a cleared frame never becomes part of the history.
            const auto history = engine.copyHistory();
            oversized += history.size() > sivorn::levelHistoryLimit (engine.getSettings()) ? 1 : 0;

            for (const auto& f : history)
                badCopies += std::abs (f.rms - 0.5f) < 1.0e-6f ? 0 : 1;
        }

        // Room for frames between resets, however slow a sanitizer makes the pushing thread.
        std::this_thread::sleep_for (std::chrono::microseconds (500));
    }

    stop = true;
    audio.join();

    EXPECT_GE (resets, 200);
    EXPECT_GE (frames.load(), 200);
    EXPECT_EQ (badFrames.load(), 0);
    EXPECT_EQ (badCopies, 0);
    EXPECT_EQ (oversized, 0);

    // With the threads done, a last reset leaves one fresh block pending.
    engine.reset();
    juce::AudioBuffer<float> block (2, 100);
    block.clear();
    engine.pushBlock (block);
    // Exactly the 100 samples pushed after the last reset are pending.
    EXPECT_EQ (engine.getPendingSamples(), 100.0f);
    EXPECT_TRUE (engine.copyHistory().isEmpty());
}

// The meter reset comes from the message thread while the host's audio thread runs.
TEST (LevelMetricsThreads, ProcessorResetWhileProcessing)
{
    SivornAudioProcessor processor;
    // Runs the full processor at 48 kHz in 128-sample blocks.
    quavrel::test::HostDriver host (processor, 48000.0, 128);
    host.prepare();

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::Random random (7);

        while (! stop.load (std::memory_order_relaxed))
            host.processOne (blocks++, 128, [&] (int, juce::AudioBuffer<float>& b) { quavrel::test::fillNoise (b, random); });
    });

    int resets = 0;
    const quavrel::test::Deadline deadline;

    while ((resets < 200 || blocks.load() < 200) && ! deadline.hasPassed())
    {
        // Resets the processor's analysers from this thread while the other thread keeps
        // processing. The only checks made are the two counts below and that neither thread
        // crashes or stalls.
        processor.resetAnalysers();
        ++resets;
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    stop = true;
    audio.join();

    EXPECT_GE (resets, 200);
    EXPECT_GE (blocks.load(), 200);
}
