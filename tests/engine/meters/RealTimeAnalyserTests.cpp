#include "engine/meters/MeterAnalysisCore.h"
#include "engine/meters/RealTimeAnalyser.h"
#include "engine/queues/InterleavedAudioFifo.h"
#include "support/PacedProducer.h"
#include "support/TestSignals.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using quavrel::test::PacedProducer;
using quavrel::test::waitFor;
using sivorn::MeterReadouts;
using sivorn::RealTimeAnalyser;
using Clock = std::chrono::steady_clock;

namespace
{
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

    constexpr double burstRate = 48000.0;

    /** 0.3 s of a -0.9 dB sine on both channels, then a second of quiet noise. */
    juce::AudioBuffer<float> burstThenQuietNoise()
    {
        const auto burstFrames = juce::roundToInt (0.3 * burstRate);
        juce::AudioBuffer<float> programme (2, burstFrames + (int) burstRate);
        juce::Random random (5);
        quavrel::test::fillNoise (programme, random, 0.01f);

        juce::AudioBuffer<float> burst (programme.getArrayOfWritePointers(), 2, burstFrames);
        quavrel::test::fillSine (burst, 997.0, burstRate, 0, juce::Decibels::decibelsToGain (-0.9f));
        return programme;
    }

    /** The readings of the analysis blocks a stream of the given length holds. */
    MeterReadouts readingsOfWholeAnalysisBlocks (const juce::AudioBuffer<float>& programme, int frames)
    {
        const auto n = sivorn::analysisBlockLength (burstRate);
        sivorn::MeterAnalysisCore core;
        core.prepare (burstRate, RealTimeAnalyser::maxFramesPerAnalysis, 2);
        MeterReadouts last;

        for (int start = 0; start + n <= frames; start += n)
            last = core.analyse (juce::AudioBuffer<float> (const_cast<float* const*> (programme.getArrayOfReadPointers()), 2, start, n), 120.0);

        return last;
    }

    void expectSameReadings (const MeterReadouts& a, const MeterReadouts& e)
    {
        EXPECT_NEAR (a.truePeakDb, e.truePeakDb, 0.01f);
        EXPECT_NEAR (a.integratedLufs, e.integratedLufs, 0.01f);
        EXPECT_NEAR (a.momentaryLufs, e.momentaryLufs, 0.01f);
        EXPECT_NEAR (a.correlation, e.correlation, 1.0e-4f);
        EXPECT_NEAR (a.widthDb, e.widthDb, 0.01f);
        EXPECT_NEAR (a.transientRate, e.transientRate, 1.0e-3f);
    }
}

//==============================================================================
struct BlockLengthCase
{
    const char* name;
    double sampleRate;
    int expectedFrames;
};

class AnalysisBlockLength : public testing::TestWithParam<BlockLengthCase> {};

// What arrives in 16 ms, at most 2048 frames: about 62 analysis blocks a second up to 128 kHz.
TEST_P (AnalysisBlockLength, IsWhatArrivesIn16MillisecondsAtMost2048)
{
    const auto& c = GetParam();
    EXPECT_EQ (sivorn::analysisBlockLength (c.sampleRate), c.expectedFrames);
}

INSTANTIATE_TEST_SUITE_P (Table, AnalysisBlockLength, testing::Values (
    BlockLengthCase { "At8kHz", 8000.0, 128 },
    BlockLengthCase { "At44k1Hz", 44100.0, 706 },
    BlockLengthCase { "At48kHz", 48000.0, 768 },
    BlockLengthCase { "At96kHz", 96000.0, 1536 },
    BlockLengthCase { "At192kHz", 192000.0, 2048 },
    BlockLengthCase { "NoRate", 0.0, 1 }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

struct HostFeedCase
{
    const char* name;
    int hostBlock;
    double wakeIntervalMs;
};

class AnalysisBlocksFromHost : public testing::TestWithParam<HostFeedCase> {};

// The analyser's rules (its block length, and pulling only whole blocks of it) applied at
// each wake-up to whatever a host has pushed: the readings, among them the true-peak hold
// that decays once per block, are the same whatever the host's block size and however
// the wake-ups fall, and a second of audio adds about 62 blocks to the loudness history.
TEST_P (AnalysisBlocksFromHost, ReadingsDoNotDependOnHostBlocksOrWakeUps)
{
    const auto& c = GetParam();
    const auto programme = burstThenQuietNoise();
    const auto total = programme.getNumSamples();
    const auto n = sivorn::analysisBlockLength (burstRate);

    sivorn::InterleavedAudioFifo fifo;
    fifo.prepare (burstRate, 2);
    sivorn::MeterAnalysisCore core;
    core.prepare (burstRate, RealTimeAnalyser::maxFramesPerAnalysis, 2);
    juce::AudioBuffer<float> work (2, RealTimeAnalyser::maxFramesPerAnalysis);
    MeterReadouts last;
    int analysisBlocks = 0;

    const auto wakeUp = [&]
    {
        while (fifo.pullExactly (work, n))
        {
            ASSERT_EQ (work.getNumSamples(), n);
            last = core.analyse (work, 120.0);
            ++analysisBlocks;
        }
    };

    const auto wakeFrames = c.wakeIntervalMs * burstRate / 1000.0;
    auto nextWake = wakeFrames;

    for (int start = 0; start < total; start += c.hostBlock)
    {
        const auto length = juce::jmin (c.hostBlock, total - start);
        const float* channels[] = { programme.getReadPointer (0, start), programme.getReadPointer (1, start) };
        ASSERT_TRUE (fifo.push (channels, 2, length));

        for (; nextWake <= start + length; nextWake += wakeFrames)
            wakeUp();
    }

    wakeUp();

    EXPECT_EQ (analysisBlocks, total / n);
    EXPECT_EQ (fifo.getNumFramesWaiting(), total % n);
    expectSameReadings (last, readingsOfWholeAnalysisBlocks (programme, total));

    // The hold decays about 0.0435 dB per block for the 62 blocks after the burst's last one.
    EXPECT_NEAR (last.truePeakDb, -0.9f + 62.0f * 20.0f * std::log10 (0.995f), 0.15f);
}

INSTANTIATE_TEST_SUITE_P (Table, AnalysisBlocksFromHost, testing::Values (
    HostFeedCase { "HostBlocks32", 32, 5.0 },
    HostFeedCase { "HostBlocks512", 512, 5.0 },
    HostFeedCase { "HostBlocks2048", 2048, 5.0 },
    HostFeedCase { "HostBlocks441WakingIrregularly", 441, 7.3 }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (RealTimeAnalyserThreads, ReadingsStartAtTheirInitialValuesAndEmptyPushesStoreNothing)
{
    RealTimeAnalyser analyser;
    expectInitialReadings (analyser);

    analyser.prepare (48000.0, 512, 2);
    expectInitialReadings (analyser);

    const float samples[4] = {};
    const float* channels[] = { samples, samples };
    EXPECT_FALSE (analyser.pushAudio (nullptr, 2, 4, 120.0));
    EXPECT_FALSE (analyser.pushAudio (channels, 0, 4, 120.0));
    EXPECT_FALSE (analyser.pushAudio (channels, 2, 0, 120.0));

    std::this_thread::sleep_for (std::chrono::milliseconds (60));
    EXPECT_EQ (analyser.getResults().sequence.load(), 0u);
    EXPECT_EQ (analyser.getPublishedFrameCount(), 0u);
}

// A backlog is analysed in whole analysis blocks, all of them; the remainder waits for more.
// (How soon the backlog is cleared is a benchmark figure.)
TEST (RealTimeAnalyserThreads, EverythingWaitingIsAnalysedInWholeBlocks)
{
    RealTimeAnalyser analyser;
    analyser.prepare (48000.0, 512, 2);
    const auto n = (uint64_t) analyser.getAnalysisBlockLength();

    juce::AudioBuffer<float> block (2, 30000);
    quavrel::test::fillSine (block, 1000.0, 48000.0, 0, 0.5f);
    ASSERT_TRUE (analyser.pushAudio (block.getArrayOfReadPointers(), 2, 30000, 120.0));

    ASSERT_TRUE (waitFor ([&] { return analyser.getPublishedFrameCount() == 30000 / n * n; }));
    EXPECT_NEAR (analyser.getResults().truePeakDb.load(), -6.02f, 0.1f);

    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_EQ (analyser.getPublishedFrameCount(), 30000 / n * n);
}

struct PaceCase
{
    const char* name;
    double sampleRate;
    int blockSize;
};

class RealTimeAnalyserPaceThreads : public testing::TestWithParam<PaceCase> {};

// Five seconds at the pace of real time: every whole analysis block of what was taken in is
// measured and published, and never more than one publication every 16 ms. (Whether a
// block had to be refused, and how far the publications trail the audio, depends on the
// machine: those are benchmark figures.)
TEST_P (RealTimeAnalyserPaceThreads, KeepsUpWithRealTimeAndMeasuresEveryBlock)
{
    const auto& c = GetParam();
    RealTimeAnalyser analyser;
    const auto prepared = Clock::now();
    analyser.prepare (c.sampleRate, c.blockSize, 2);

    PacedProducer producer (analyser, c.sampleRate, c.blockSize, 5.0, [&] (juce::AudioBuffer<float>& b, int64_t first)
    {
        quavrel::test::fillSine (b, 997.0, c.sampleRate, first, 0.5f);
    });

    producer.start();
    producer.join();

    const auto n = (uint64_t) analyser.getAnalysisBlockLength();
    const auto taken = (uint64_t) producer.framesTaken();
    RecordProperty ("refusedBlocks", producer.refused.load());
    ASSERT_TRUE (waitFor ([&] { return analyser.getPublishedFrameCount() == taken / n * n; }));

    const auto passes = analyser.getResults().sequence.load();
    const auto elapsedMs = std::chrono::duration<double, std::milli> (Clock::now() - prepared).count();
    EXPECT_GT (passes, 0u);
    EXPECT_LE ((double) passes, elapsedMs / 16.0 + 1.0);
    EXPECT_NEAR (analyser.getResults().truePeakDb.load(), -6.02f, 0.1f);
    EXPECT_NEAR (analyser.getResults().correlation.load(), 1.0f, 1.0e-4f);
}

INSTANTIATE_TEST_SUITE_P (Table, RealTimeAnalyserPaceThreads, testing::Values (
    PaceCase { "At96kHz", 96000.0, 512 },
    PaceCase { "At192kHz", 192000.0, 1024 }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// The thread cuts the queue as the rules above do: small host blocks at the pace of real
// time, met by wake-ups wherever they fall, read as the stream's whole analysis blocks.
TEST (RealTimeAnalyserThreads, ReadingsOfSmallHostBlocksAreThoseOfWholeAnalysisBlocks)
{
    const auto programme = burstThenQuietNoise();
    RealTimeAnalyser analyser;
    analyser.prepare (burstRate, 32, 2);

    PacedProducer producer (analyser, burstRate, 32, programme.getNumSamples() / burstRate,
                            [&] (juce::AudioBuffer<float>& b, int64_t first)
    {
        for (int ch = 0; ch < 2; ++ch)
            b.copyFrom (ch, 0, programme, ch, (int) first, b.getNumSamples());
    });

    producer.start();
    producer.join();

    const auto total = (int) producer.framesTaken();
    const auto n = analyser.getAnalysisBlockLength();
    ASSERT_TRUE (waitFor ([&] { return analyser.getPublishedFrameCount() == (uint64_t) (total / n * n); }));
    expectSameReadings (analyser.getResults().loadReadouts(), readingsOfWholeAnalysisBlocks (programme, total));
}

// Resets arrive from another thread while blocks are pushed. After the last one the
// readings describe only what came after it: nothing from before is left in the queue
// or in the history, and nothing was refused on the way.
TEST (RealTimeAnalyserThreads, ResetWhileBlocksArePushed)
{
    const double rate = 48000.0;
    RealTimeAnalyser analyser;
    analyser.prepare (rate, 480, 2);

    std::atomic<bool> quiet { false };
    std::atomic<int> quietBlocks { 0 };
    juce::Random random (17);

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
        std::this_thread::sleep_for (std::chrono::milliseconds (5 + (i * 7) % 20));
        analyser.reset();
    }

    quiet = true;
    ASSERT_TRUE (waitFor ([&] { return quietBlocks.load() > 0 && producer.pushed.load() > 0; }));
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    analyser.reset();
    const auto takenAtReset = (uint64_t) producer.framesTaken();

    producer.join();

    // Once the quiet tone alone fills the history, the readings are its own: nothing loud from
    // before the reset is left in them.
    const auto quietPeakDb = juce::Decibels::gainToDecibels (0.05f);
    const auto settled = waitFor ([&]
    {
        const auto r = analyser.getResults().loadReadouts();
        return std::abs (r.truePeakDb - quietPeakDb) < 0.1f && std::abs (r.integratedLufs - r.momentaryLufs) < 0.2f;
    });

    // Nothing from before the reset is measured, bar the block that was being pushed as it came.
    const auto takenAfter = (uint64_t) producer.framesTaken() - takenAtReset;
    const auto r = analyser.getResults().loadReadouts();
    EXPECT_TRUE (settled) << "true peak " << r.truePeakDb << ", integrated " << r.integratedLufs << ", momentary " << r.momentaryLufs;
    EXPECT_GT (analyser.getResults().sequence.load(), 0u);
    EXPECT_LE (analyser.getPublishedFrameCount(), takenAfter + 2 * 480u);
    EXPECT_LT (r.integratedLufs, -20.0f);
}

// With no thread to carry it out later, a reset is carried out at once: the readings are
// back at their initial values, and nothing from before it is measured when a thread runs again.
TEST (RealTimeAnalyserThreads, ResetWhileTheThreadIsStoppedIsCarriedOutAtOnce)
{
    RealTimeAnalyser analyser;
    analyser.prepare (48000.0, 512, 2);
    const auto n = analyser.getAnalysisBlockLength();

    juce::AudioBuffer<float> loud (2, 3 * n);
    quavrel::test::fillSine (loud, 997.0, 48000.0, 0, 0.9f);
    ASSERT_TRUE (analyser.pushAudio (loud.getArrayOfReadPointers(), 2, 2 * n, 120.0));
    ASSERT_TRUE (waitFor ([&] { return analyser.getPublishedFrameCount() == (uint64_t) (2 * n); }));

    analyser.stopThread (1000);
    ASSERT_TRUE (analyser.pushAudio (loud.getArrayOfReadPointers(), 2, 3 * n, 120.0));
    analyser.reset();
    expectInitialReadings (analyser);
    EXPECT_EQ (analyser.getPublishedFrameCount(), 0u);

    analyser.startThread();
    juce::AudioBuffer<float> quiet (2, 2 * n);
    quavrel::test::fillSine (quiet, 997.0, 48000.0, 0, 0.05f);
    ASSERT_TRUE (analyser.pushAudio (quiet.getArrayOfReadPointers(), 2, 2 * n, 120.0));
    ASSERT_TRUE (waitFor ([&] { return analyser.getPublishedFrameCount() == (uint64_t) (2 * n); }));
    EXPECT_NEAR (analyser.getResults().truePeakDb.load(), juce::Decibels::gainToDecibels (0.05f), 0.1f);
}

// The meter reset comes from the message thread while the host prepares again and again on
// another, pushing between preparations: a reset is carried out by whichever side holds the
// analysis then, never by two at once, and the last preparation leaves a working analyser.
TEST (RealTimeAnalyserThreads, ResetsWhileTheHostPreparesAgainAndAgain)
{
    RealTimeAnalyser analyser;
    std::atomic<bool> preparing { true };
    std::atomic<int> preparations { 0 };

    std::thread host ([&]
    {
        juce::AudioBuffer<float> block (2, 512);
        quavrel::test::fillSine (block, 997.0, 48000.0, 0, 0.5f);

        for (int i = 0; i < 30; ++i)
        {
            analyser.prepare (i % 2 == 0 ? 48000.0 : 44100.0, 512, 2);
            preparations.store (i + 1);

            for (int b = 0; b < 4; ++b)
                analyser.pushAudio (block.getArrayOfReadPointers(), 2, 512, 120.0);
        }

        preparing = false;
    });

    int resets = 0;

    while (preparing.load() || resets == 0)
    {
        analyser.reset();
        ++resets;
        std::this_thread::yield();
    }

    host.join();
    EXPECT_EQ (preparations.load(), 30);
    EXPECT_GT (resets, 0);

    analyser.prepare (48000.0, 512, 2);
    juce::AudioBuffer<float> block (2, 2 * analyser.getAnalysisBlockLength());
    quavrel::test::fillSine (block, 997.0, 48000.0, 0, 0.5f);
    ASSERT_TRUE (analyser.pushAudio (block.getArrayOfReadPointers(), 2, block.getNumSamples(), 120.0));
    ASSERT_TRUE (waitFor ([&] { return analyser.getPublishedFrameCount() == (uint64_t) block.getNumSamples(); }));
    EXPECT_NEAR (analyser.getResults().truePeakDb.load(), -6.02f, 0.1f);
}

class RealTimeAnalyserRemainderThreads : public testing::TestWithParam<bool> {};

// Asked for at once, everything pushed is measured, the frames short of a whole analysis
// block too, and published before the call returns: by the thread, or with no thread
// running by the caller.
TEST_P (RealTimeAnalyserRemainderThreads, EverythingPushedIsMeasuredWhenAskedFor)
{
    const auto threadRuns = GetParam();
    RealTimeAnalyser analyser;
    analyser.prepare (48000.0, 512, 2);
    const auto n = analyser.getAnalysisBlockLength();

    if (! threadRuns)
        analyser.stopThread (1000);

    // A quiet tone, and a full-scale click in the frames after the last whole block.
    juce::AudioBuffer<float> block (2, 2 * n + n / 2);
    quavrel::test::fillSine (block, 997.0, 48000.0, 0, 0.25f);

    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (block.getWritePointer (c, 2 * n + 10), 1.0f, 16);

    ASSERT_TRUE (analyser.pushAudio (block.getArrayOfReadPointers(), 2, block.getNumSamples(), 120.0));
    ASSERT_TRUE (analyser.measureEverythingPushed (quavrel::test::generousLimitMs));
    EXPECT_EQ (analyser.getPublishedFrameCount(), (uint64_t) block.getNumSamples());
    EXPECT_GT (analyser.getResults().truePeakDb.load(), -1.0f);

    // Nothing new: answered at once, and nothing more is published.
    const auto sequence = analyser.getResults().sequence.load();
    EXPECT_TRUE (analyser.measureEverythingPushed (quavrel::test::generousLimitMs));
    EXPECT_EQ (analyser.getResults().sequence.load(), sequence);
}

INSTANTIATE_TEST_SUITE_P (Table, RealTimeAnalyserRemainderThreads, testing::Values (true, false),
                          [] (const auto& caseInfo) { return caseInfo.param ? std::string ("ThreadRunning") : std::string ("ThreadStopped"); });

TEST (RealTimeAnalyserThreads, SynchronousAnalysePublishesAtMostEvery16Milliseconds)
{
    RealTimeAnalyser analyser;
    analyser.prepare (48000.0, 512, 2);
    analyser.stopThread (1000);

    // Two analysis blocks and a shorter tail: quick to analyse even in a sanitized build.
    constexpr uint64_t blockFrames = 1600;
    juce::AudioBuffer<float> block (2, (int) blockFrames);
    quavrel::test::fillSine (block, 997.0, 48000.0, 0, 0.25f);

    // "Too soon to publish" can only be asserted when the calls in question all fell within
    // one interval; a machine that stalls for longer times nothing here.
    const auto fellWithinOneInterval = [] (Clock::time_point since) { return Clock::now() - since < std::chrono::milliseconds (15); };

    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    const auto firstCall = Clock::now();
    analyser.analyse (block, 120.0, true, true);
    EXPECT_EQ (analyser.getResults().sequence.load(), 1u);
    EXPECT_EQ (analyser.getPublishedFrameCount(), blockFrames);
    EXPECT_NEAR (analyser.getResults().truePeakDb.load(), -12.04f, 0.1f);

    // Too soon to publish: measured now, published with the next call that may publish.
    analyser.analyse (block, 120.0, false, true);

    if (! fellWithinOneInterval (firstCall))
        GTEST_SKIP() << "two calls took over 15 ms";

    EXPECT_EQ (analyser.getResults().sequence.load(), 1u);

    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    const auto thirdCall = Clock::now();
    analyser.analyse (block, 120.0, false, true);
    EXPECT_EQ (analyser.getResults().sequence.load(), 2u);
    EXPECT_EQ (analyser.getPublishedFrameCount(), 3 * blockFrames);

    // The reset is carried out first; the block after it is too soon to publish.
    analyser.reset();
    analyser.analyse (block, 120.0, false, true);

    if (! fellWithinOneInterval (thirdCall))
        GTEST_SKIP() << "two calls took over 15 ms";

    expectInitialReadings (analyser);
    EXPECT_EQ (analyser.getPublishedFrameCount(), 0u);
}
