/*
 * Tests the analyser's background publishing through its readouts, sequence counter and published
 * frame count. It covers the initial readings, refused empty pushes, draining everything queued in
 * one wake-up, keeping pace at high rates with a lag under 50 ms, and resets from another thread.
 * It also covers the rule of at most one publication every 16 ms on the synchronous analyse path.
 * PacedProducer pushes on its own thread while the test thread polls. Its pushed counter and
 * pushTimes are shared, with release and acquire ordering between them.
 */
#include "engine/RealTimeAnalyser.h"
#include "support/TestSignals.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using quavrel::test::waitFor;
using sivorn::RealTimeAnalyser;
using Clock = std::chrono::steady_clock;

namespace
{
    // The readings before anything is published; a sequence of 0 means nothing has been published
    // yet.
    void expectInitialReadings (const RealTimeAnalyser& analyser)
    {
        const auto& results = analyser.getResults();
        const auto r = results.loadReadouts();
        EXPECT_EQ (r.momentaryLufs, -70.0f);
        EXPECT_EQ (r.shortTermLufs, -70.0f);
        EXPECT_EQ (r.integratedLufs, -70.0f);
        EXPECT_EQ (r.truePeakDb, -70.0f);
        EXPECT_EQ (r.crestDb, 0.0f);
        EXPECT_EQ (r.correlation, 0.0f);
        EXPECT_EQ (r.widthDb, -60.0f);
        EXPECT_EQ (r.lowBandPower, 0.0f);
        EXPECT_EQ (r.transientRate, 0.0f);
        EXPECT_FALSE (r.clip);
        EXPECT_EQ (results.sequence.load(), 0u);
    }

    /** Pushes stereo blocks into the analyser at the pace of real time on a thread of its own. */
    class PacedProducer
    {
    public:
        using Fill = std::function<void (juce::AudioBuffer<float>&, int64_t firstFrame)>;

        // numBlocks truncates: 5 s at 96000 Hz with 512-frame blocks is 937.5, so 937 blocks.
        // pushTimes is sized here so the producer thread writes by index and never grows it while
        // the test thread reads it.
        PacedProducer (RealTimeAnalyser& a, double rate, int block, double seconds, Fill fillToUse)
            : analyser (a), sampleRate (rate), blockSize (block),
              numBlocks ((int) (seconds * rate / block)), fill (std::move (fillToUse)),
              buffer (2, block), pushTimes ((size_t) numBlocks)
        {
        }

        void start()
        {
            thread = std::thread ([this]
            {
                const auto begin = Clock::now();

                for (int k = 0; k < numBlocks && ! stop.load(); ++k)
                {
                    // Each deadline is measured from one fixed begin, so a late wake-up does not
                    // push later blocks back. Block k is due at k × blockSize / sampleRate
                    // seconds.
                    std::this_thread::sleep_until (begin + std::chrono::duration<double> ((double) k * blockSize / sampleRate));
                    fill (buffer, (int64_t) k * blockSize);
                    // A push that returns false counts as refused.
                    refused += analyser.pushAudio (buffer.getArrayOfReadPointers(), 2, blockSize, 120.0) ? 0 : 1;
                    pushTimes[(size_t) k] = Clock::now();
                    // The release store publishes pushTimes[k] together with the new count.
                    pushed.store (k + 1, std::memory_order_release);
                }
            });
        }

        void join() { thread.join(); }

        /** Frames pushed by the given time. */
        int64_t framesPushedBy (Clock::time_point t) const
        {
            // The acquire load pairs with the release store, so every pushTimes entry below count
            // is visible here.
            const auto count = pushed.load (std::memory_order_acquire);
            int64_t blocks = 0;

            // Push times only grow, so this counts the leading blocks pushed no later than t. For
            // example, times of 0, 5 and 11 ms with t = 6 ms give 2 blocks.
            while (blocks < count && pushTimes[(size_t) blocks] <= t)
                ++blocks;

            return blocks * blockSize;
        }

        RealTimeAnalyser& analyser;
        const double sampleRate;
        const int blockSize;
        const int numBlocks;
        Fill fill;
        juce::AudioBuffer<float> buffer;
        std::vector<Clock::time_point> pushTimes;
        std::atomic<int> pushed { 0 };
        std::atomic<int> refused { 0 };
        std::atomic<bool> stop { false };
        std::thread thread;
    };
}

TEST (RealTimeAnalyserThreads, ReadingsStartAtTheirInitialValuesAndEmptyPushesStoreNothing)
{
    RealTimeAnalyser analyser;
    // Checked both before and after prepare, which must not change the readings.
    expectInitialReadings (analyser);

    analyser.prepare (48000.0, 512, 2);
    expectInitialReadings (analyser);

    const float samples[4] = {};
    const float* channels[] = { samples, samples };
    // A null channel array, zero channels and zero frames are all refused.
    EXPECT_FALSE (analyser.pushAudio (nullptr, 2, 4, 120.0));
    EXPECT_FALSE (analyser.pushAudio (channels, 0, 4, 120.0));
    EXPECT_FALSE (analyser.pushAudio (channels, 2, 0, 120.0));

    // Leaves the background thread time to publish anything it had been given.
    std::this_thread::sleep_for (std::chrono::milliseconds (60));
    EXPECT_EQ (analyser.getResults().sequence.load(), 0u);
    EXPECT_EQ (analyser.getPublishedFrameCount(), 0u);
}

// A wake-up analyses everything waiting, not one block of 2048 frames.
TEST (RealTimeAnalyserThreads, EverythingWaitingIsAnalysedAtTheNextWakeUp)
{
    RealTimeAnalyser analyser;
    analyser.prepare (48000.0, 512, 2);

    juce::AudioBuffer<float> block (2, 30000);
    quavrel::test::fillSine (block, 1000.0, 48000.0, 0, 0.5f);
    // One push of 30000 frames, far more than one 2048-frame step.
    ASSERT_TRUE (analyser.pushAudio (block.getArrayOfReadPointers(), 2, 30000, 120.0));

    // At one block of 2048 frames per 16 ms this would take a quarter of a second.
    EXPECT_TRUE (waitFor ([&] { return analyser.getPublishedFrameCount() == 30000; }, 200));
    // A 200 ms window at one publication per 16 ms allows at most 12.
    EXPECT_LE (analyser.getResults().sequence.load(), 12u);
    // A sine of amplitude 0.5 peaks at 20·log10(0.5) ≈ −6.02 dB.
    EXPECT_NEAR (analyser.getResults().truePeakDb.load(), -6.02f, 0.1f);
}

struct PaceCase
{
    const char* name;
    double sampleRate;
    int blockSize;
};

class RealTimeAnalyserPaceThreads : public testing::TestWithParam<PaceCase> {};

// Five seconds at the pace of real time: nothing is refused, and at every moment the
// published readings cover all but at most the last 50 ms of what was pushed.
TEST_P (RealTimeAnalyserPaceThreads, KeepsUpAndPublishesWithin50Milliseconds)
{
    const auto& c = GetParam();
    RealTimeAnalyser analyser;
    // Taken before prepare, so the rate limit below is checked over the analyser's whole life.
    const auto prepared = Clock::now();
    analyser.prepare (c.sampleRate, c.blockSize, 2);

    PacedProducer producer (analyser, c.sampleRate, c.blockSize, 5.0, [&] (juce::AudioBuffer<float>& b, int64_t first)
    {
        quavrel::test::fillSine (b, 997.0, c.sampleRate, first, 0.5f);
    });

    const auto begin = Clock::now();
    producer.start();

    struct Sample { Clock::time_point time; uint64_t published; };
    std::vector<Sample> samples;
    // A 7 s limit at 2 ms or more per look is at most 3500 looks, so 4000 is enough.
    samples.reserve (4000);

    // Stops once every block is pushed, or after 7 s.
    while (producer.pushed.load() < producer.numBlocks && Clock::now() - begin < std::chrono::seconds (7))
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
        samples.push_back ({ Clock::now(), analyser.getPublishedFrameCount() });
    }

    producer.join();

    int late = 0;
    double worstLagMs = 0.0;

    for (const auto& s : samples)
    {
        // A look is late if fewer frames are published than had been pushed 50 ms before it.
        const auto limit = s.time - std::chrono::milliseconds (50);

        if ((int64_t) s.published < producer.framesPushedBy (limit))
            ++late;

        // Lag: how long ago the oldest frame not yet published was pushed.
        const auto oldestUnpublished = (int) (s.published / (uint64_t) c.blockSize);

        if (oldestUnpublished < producer.pushed.load() && producer.pushTimes[(size_t) oldestUnpublished] < s.time)
            worstLagMs = juce::jmax (worstLagMs, std::chrono::duration<double, std::milli> (s.time - producer.pushTimes[(size_t) oldestUnpublished]).count());
    }

    EXPECT_EQ (producer.refused.load(), 0);
    RecordProperty ("worstLagMs", std::to_string (worstLagMs));
    EXPECT_EQ (late, 0) << "worst lag " << worstLagMs << " ms over " << samples.size() << " looks";
    // Waits up to 500 ms for every pushed frame to be published: 937 × 512 at 96 kHz.
    EXPECT_TRUE (waitFor ([&] { return analyser.getPublishedFrameCount() == (uint64_t) producer.numBlocks * (uint64_t) c.blockSize; }, 500));

    // Never more than one publication every 16 ms.
    const auto passes = analyser.getResults().sequence.load();
    const auto elapsedMs = std::chrono::duration<double, std::milli> (Clock::now() - prepared).count();
    // About 5 s of pushing allows at most about 312 publications, and at least 150 are required.
    EXPECT_GT (passes, 150u);
    // One publication per 16 ms since prepare, plus one of slack.
    EXPECT_LE ((double) passes, elapsedMs / 16.0 + 1.0);
    EXPECT_NEAR (analyser.getResults().truePeakDb.load(), -6.02f, 0.1f);
    // A correlation of 1 is expected; it holds when both channels carry the same signal.
    EXPECT_NEAR (analyser.getResults().correlation.load(), 1.0f, 1.0e-4f);
}

// Both rates push 937 blocks, of 5.33 ms each.
INSTANTIATE_TEST_SUITE_P (Table, RealTimeAnalyserPaceThreads, testing::Values (
    PaceCase { "At96kHz", 96000.0, 512 },
    PaceCase { "At192kHz", 192000.0, 1024 }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// Resets arrive from another thread while blocks are pushed. After the last one the
// readings describe only what came after it: nothing from before is left in the queue
// or in the history, and nothing was refused on the way.
TEST (RealTimeAnalyserThreads, ResetWhileBlocksArePushed)
{
    const double rate = 48000.0;
    RealTimeAnalyser analyser;
    // 480 frames at 48 kHz is 10 ms per block, so 3 s is 300 blocks.
    analyser.prepare (rate, 480, 2);

    std::atomic<bool> quiet { false };
    std::atomic<int> quietBlocks { 0 };
    juce::Random random (17);

    // Loud noise of amplitude 0.9 until quiet is set, then a quiet 0.05 sine. Any leftover noise
    // would show in the true peak.
    PacedProducer producer (analyser, rate, 480, 3.0, [&] (juce::AudioBuffer<float>& b, int64_t first)
    {
        if (quiet.load())
        {
            quavrel::test::fillSine (b, 997.0, rate, first, 0.05f);
            ++quietBlocks;
        }
        else
        {
            quavrel::test::fillNoise (b, random, 0.9f);
        }
    });

    producer.start();

    for (int i = 0; i < 25; ++i)
    {
        // 25 resets, spaced 5 to 24 ms apart as (i × 7) % 20 + 5.
        std::this_thread::sleep_for (std::chrono::milliseconds (5 + (i * 7) % 20));
        analyser.reset();
    }

    quiet = true;
    // Ensures quiet blocks are flowing before the last reset.
    ASSERT_TRUE (waitFor ([&] { return quietBlocks.load() > 0 && producer.pushed.load() > 0; }, 1000));
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    analyser.reset();
    // Read after the reset, so the block being pushed during it may still count as after it.
    const auto pushedAtReset = producer.pushed.load();

    producer.join();
    std::this_thread::sleep_for (std::chrono::milliseconds (200));

    // Nothing from before the reset is measured, bar the block that was being pushed as it came.
    const auto pushedAfter = (uint64_t) (producer.numBlocks - pushedAtReset);
    const auto r = analyser.getResults().loadReadouts();
    EXPECT_EQ (producer.refused.load(), 0);
    EXPECT_GT (analyser.getResults().sequence.load(), 0u);
    // Up to two blocks of slack beyond those pushed after the reset.
    EXPECT_LE (analyser.getPublishedFrameCount(), (pushedAfter + 2) * 480u);
    // Allows up to 50 blocks (500 ms) to be missing; jmin keeps the unsigned subtraction from
    // wrapping.
    EXPECT_GE (analyser.getPublishedFrameCount(), (pushedAfter - juce::jmin (pushedAfter, (uint64_t) 50)) * 480u);
    // gainToDecibels(0.05) ≈ −26 dB; a remnant of the 0.9 noise would raise the peak well above
    // it.
    EXPECT_NEAR (r.truePeakDb, juce::Decibels::gainToDecibels (0.05f), 0.1f);
    // The integrated loudness matches the momentary loudness only when the history holds nothing
    // but the steady quiet sine.
    EXPECT_NEAR (r.integratedLufs, r.momentaryLufs, 0.2f);
    EXPECT_LT (r.integratedLufs, -20.0f);
}

TEST (RealTimeAnalyserThreads, SynchronousAnalysePublishesAtMostEvery16Milliseconds)
{
    RealTimeAnalyser analyser;
    analyser.prepare (48000.0, 512, 2);
    // Stops the analyser's background thread, so only the analyse calls below measure and publish.
    analyser.stopThread (1000);

    juce::AudioBuffer<float> block (2, 5000);
    quavrel::test::fillSine (block, 997.0, 48000.0, 0, 0.25f);

    // Moves past 16 ms since prepare, so the first analyse may publish.
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    analyser.analyse (block, 120.0, true, true);
    EXPECT_EQ (analyser.getResults().sequence.load(), 1u);
    EXPECT_EQ (analyser.getPublishedFrameCount(), 5000u);
    // Amplitude 0.25 gives 20·log10(0.25) ≈ −12.04 dB.
    EXPECT_NEAR (analyser.getResults().truePeakDb.load(), -12.04f, 0.1f);

    // Too soon to publish: measured now, published with the next call that may publish.
    analyser.analyse (block, 120.0, false, true);
    EXPECT_EQ (analyser.getResults().sequence.load(), 1u);

    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    analyser.analyse (block, 120.0, false, true);
    EXPECT_EQ (analyser.getResults().sequence.load(), 2u);
    // Three blocks of 5000 frames: the second block was measured without being published and is
    // included now.
    EXPECT_EQ (analyser.getPublishedFrameCount(), 15000u);

    // The reset is carried out first; the block after it is too soon to publish.
    analyser.reset();
    analyser.analyse (block, 120.0, false, true);
    // The reset clears the readings, and the block after it is too soon to publish, so nothing new
    // appears.
    expectInitialReadings (analyser);
    EXPECT_EQ (analyser.getPublishedFrameCount(), 0u);
}
