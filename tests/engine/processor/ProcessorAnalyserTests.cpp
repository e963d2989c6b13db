#include "engine/meters/LoudnessMeter.h"
#include "engine/processor/PluginProcessor.h"
#include "support/HostDriver.h"
#include "support/TestSignals.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

using quavrel::test::HostDriver;
using quavrel::test::waitFor;
using Clock = std::chrono::steady_clock;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 480;

    /** Processes blocks of a 997 Hz sine at the pace of real time, on a thread of its own. */
    void playSine (HostDriver& host, int firstBlock, int numBlocks, float amplitude)
    {
        std::thread audio ([&]
        {
            const auto begin = Clock::now();

            for (int k = 0; k < numBlocks; ++k)
            {
                std::this_thread::sleep_until (begin + std::chrono::duration<double> (k * blockSize / rate));
                host.processOne (firstBlock + k, blockSize, [&] (int i, juce::AudioBuffer<float>& block)
                {
                    quavrel::test::fillSine (block, 997.0, rate, (int64_t) i * blockSize, amplitude);
                });
            }
        });

        audio.join();
    }

    /** The frames of the given number of host blocks that fill whole analysis blocks. */
    uint64_t wholeAnalysisBlocks (const sivorn::RealTimeAnalyser& analyser, int hostBlocks)
    {
        const auto n = (uint64_t) analyser.getAnalysisBlockLength();
        return (uint64_t) hostBlocks * blockSize / n * n;
    }

    struct Popped
    {
        size_t count = 0;
        sivorn::MeterSnapshot first, last;
    };

    Popped popAll (SivornAudioProcessor& processor)
    {
        Popped popped;
        sivorn::MeterSnapshot s;

        while (processor.getSnapshotRing().pop (s))
        {
            if (popped.count++ == 0)
                popped.first = s;

            popped.last = s;
        }

        return popped;
    }

    float sineLoudnessOnTwoChannels (float amplitude)
    {
        sivorn::LoudnessMeter meter;
        meter.prepare (rate, 2, blockSize);
        juce::AudioBuffer<float> block (2, blockSize);

        for (int k = 0; k < 60; ++k)
        {
            quavrel::test::fillSine (block, 997.0, rate, (int64_t) k * blockSize, amplitude);
            meter.processBlock (block);
        }

        return meter.getMomentaryLufs();
    }
}

// Snapshots count blocks until the analyser publishes, then carry its pass count and readings.
TEST (ProcessorAnalyserThreads, SnapshotsCarryTheAnalysersPassCountAndReadings)
{
    SivornAudioProcessor processor;
    HostDriver host (processor, rate, blockSize);
    host.prepare();
    playSine (host, 0, 60, 0.5f);

    const auto& analyser = processor.getAnalyser();
    ASSERT_TRUE (waitFor ([&] { return analyser.getPublishedFrameCount() == wholeAnalysisBlocks (analyser, 60); }));
    playSine (host, 60, 1, 0.5f);

    const auto snapshots = popAll (processor);
    ASSERT_EQ (snapshots.count, 61u);
    EXPECT_EQ (snapshots.first.sequence, 1u);
    EXPECT_EQ (snapshots.first.readouts.truePeakDb, -70.0f);

    const auto& last = snapshots.last;
    EXPECT_GE (last.sequence, 1u);
    EXPECT_LE (last.sequence, analyser.getResults().sequence.load());
    EXPECT_NEAR (last.readouts.truePeakDb, -6.02f, 0.1f);
    EXPECT_NEAR (last.readouts.correlation, 1.0f, 1.0e-4f);
    EXPECT_EQ (last.readouts.widthDb, -100.0f);
    EXPECT_NEAR (last.readouts.momentaryLufs, sineLoudnessOnTwoChannels (0.5f), 0.05f);

    processor.resetAnalysers();
    EXPECT_TRUE (waitFor ([&] { return analyser.getResults().sequence.load() == 0u
                                       && analyser.getResults().truePeakDb.load() == -70.0f; }));
}

class ProcessorChannelsAnalyserThreads : public testing::TestWithParam<int> {};

// A one-channel block is measured as that channel on both sides, as a stereo block whose
// channels are equal would be.
TEST_P (ProcessorChannelsAnalyserThreads, BlocksReadAsTheSameSignalOnBothChannels)
{
    SivornAudioProcessor processor;
    HostDriver host (processor, rate, blockSize, GetParam());
    host.prepare();
    playSine (host, 0, 50, 0.3f);

    const auto& analyser = processor.getAnalyser();
    ASSERT_TRUE (waitFor ([&] { return analyser.getPublishedFrameCount() == wholeAnalysisBlocks (analyser, 50); }));

    const auto r = analyser.getResults().loadReadouts();
    EXPECT_NEAR (r.momentaryLufs, sineLoudnessOnTwoChannels (0.3f), 0.05f);
    EXPECT_NEAR (r.correlation, 1.0f, 1.0e-4f);
    EXPECT_EQ (r.widthDb, -100.0f);
    EXPECT_NEAR (r.truePeakDb, juce::Decibels::gainToDecibels (0.3f), 0.1f);
}

INSTANTIATE_TEST_SUITE_P (Table, ProcessorChannelsAnalyserThreads, testing::Values (1, 2),
                          [] (const auto& caseInfo) { return caseInfo.param == 1 ? std::string ("OneChannel") : std::string ("TwoChannels"); });

//==============================================================================
namespace
{
    sivorn::RealTimeAnalyser& analyserOf (SivornAudioProcessor& processor)
    {
        return const_cast<sivorn::RealTimeAnalyser&> (processor.getAnalyser());
    }

    /** A quiet tone, with a full-scale click of 16 samples from clickAt when it is given. */
    void sineWithClick (juce::AudioBuffer<float>& block, int64_t firstFrame, int clickAt = -1)
    {
        quavrel::test::fillSine (block, 997.0, rate, firstFrame, 0.25f);

        if (clickAt >= 0)
            for (int c = 0; c < block.getNumChannels(); ++c)
                juce::FloatVectorOperations::fill (block.getWritePointer (c, clickAt), 1.0f, 16);
    }
}

// A host that exports faster than real time says so, and the processor waits for the
// analyser rather than lose audio: every frame is measured, and a full-scale click in the
// last block shows.
TEST (ProcessorAnalyserThreads, OfflineRenderMeasuresEveryFrame)
{
    constexpr int seconds = 20, block = 512;
    constexpr int numBlocks = seconds * (int) rate / block;

    SivornAudioProcessor processor;
    processor.setNonRealtime (true);
    HostDriver host (processor, rate, block);
    host.prepare();

    host.run (numBlocks, [] (int) { return block; }, [] (int i, juce::AudioBuffer<float>& b)
    {
        sineWithClick (b, (int64_t) i * block, i == numBlocks - 1 ? 100 : -1);
    });

    const auto& analyser = processor.getAnalyser();
    const auto n = (uint64_t) analyser.getAnalysisBlockLength();
    ASSERT_TRUE (waitFor ([&] { return analyser.getPublishedFrameCount() == (uint64_t) numBlocks * block / n * n; }))
        << analyser.getPublishedFrameCount() << " of " << numBlocks * block << " frames measured";

    const auto r = analyser.getResults().loadReadouts();
    EXPECT_GT (r.truePeakDb, -1.0f);
    EXPECT_NEAR (r.correlation, 1.0f, 1.0e-3f);
}

struct StoppedAnalyserCase
{
    const char* name;
    bool offline;
};

class ProcessorStoppedAnalyserThreads : public testing::TestWithParam<StoppedAnalyserCase> {};

// Nothing makes room while the analyser's thread is stopped: in real time the blocks that
// find the queue full are dropped as ever, and offline the processor does not wait for a
// thread that is not there. Either way the render runs to its end.
TEST_P (ProcessorStoppedAnalyserThreads, RenderRunsToItsEnd)
{
    SivornAudioProcessor processor;
    processor.setNonRealtime (GetParam().offline);
    HostDriver host (processor, rate, blockSize);
    host.prepare();
    analyserOf (processor).stopThread (1000);

    const int numBlocks = 3 * (int) rate / blockSize;
    host.run (numBlocks, [] (int) { return blockSize; }, [] (int i, juce::AudioBuffer<float>& b) { sineWithClick (b, (int64_t) i * blockSize); });

    EXPECT_EQ (processor.getTransportSequence(), (uint64_t) numBlocks);
    EXPECT_EQ (processor.getAnalyser().getPublishedFrameCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P (Table, ProcessorStoppedAnalyserThreads, testing::Values (
    StoppedAnalyserCase { "RealTime", false },
    StoppedAnalyserCase { "Offline", true }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

class ProcessorLongBlockThreads : public testing::TestWithParam<StoppedAnalyserCase> {};

// At 8 kHz a block of 16384 frames is longer than the analyser's two-second queue, so it
// goes in in pieces that fit: offline every frame is measured; in real time, where nothing
// waits, at least what fits in the empty queue.
TEST_P (ProcessorLongBlockThreads, BlocksLongerThanTheQueueAreMeasured)
{
    constexpr double lowRate = 8000.0;
    constexpr int block = 16384, numBlocks = 4;

    SivornAudioProcessor processor;
    processor.setNonRealtime (GetParam().offline);
    HostDriver host (processor, lowRate, block);
    host.prepare();

    host.run (numBlocks, [] (int) { return block; }, [] (int i, juce::AudioBuffer<float>& b)
    {
        quavrel::test::fillSine (b, 997.0, lowRate, (int64_t) i * block, 0.5f);
    });

    const auto& analyser = processor.getAnalyser();
    const auto n = (uint64_t) analyser.getAnalysisBlockLength();
    const auto fitsWhenEmpty = (uint64_t) (2 * (int) lowRate - 1) / n * n;
    const auto expected = GetParam().offline ? (uint64_t) numBlocks * block / n * n : fitsWhenEmpty;

    ASSERT_TRUE (waitFor ([&] { return analyser.getPublishedFrameCount() >= expected; }))
        << analyser.getPublishedFrameCount() << " frames measured";

    if (GetParam().offline)
    {
        EXPECT_EQ (analyser.getPublishedFrameCount(), expected);
        EXPECT_NEAR (analyser.getResults().truePeakDb.load(), -6.02f, 0.1f);
    }
    else
    {
        EXPECT_GT (analyser.getResults().truePeakDb.load(), -70.0f);
    }
}

INSTANTIATE_TEST_SUITE_P (Table, ProcessorLongBlockThreads, testing::Values (
    StoppedAnalyserCase { "RealTime", false },
    StoppedAnalyserCase { "Offline", true }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

struct LastBlockCase
{
    const char* name;
    bool stopInLastBlock;
    std::function<void (SivornAudioProcessor&, HostDriver&)> afterLastBlock;
};

class ProcessorLastPartialBlockThreads : public testing::TestWithParam<LastBlockCase> {};

// A short file: a second of a quiet tone, then a last block with a full-scale click that
// falls in the frames short of a whole analysis block. When the transport stops, on
// release, or when the readings are asked for at once, that remainder is measured too.
TEST_P (ProcessorLastPartialBlockThreads, ClickInTheRemainderIsMeasured)
{
    constexpr int block = 483, numBlocks = 101, clickAt = 300;
    const auto& c = GetParam();

    SivornAudioProcessor processor;
    HostDriver host (processor, rate, block);
    host.setPlayHead ([&c] (int i)
    {
        const auto playing = ! (c.stopInLastBlock && i == numBlocks - 1);
        return quavrel::test::Position (quavrel::test::makePosition (1.0 + i * block / rate, 120.0, playing));
    });
    host.prepare();

    host.run (numBlocks, [] (int) { return block; }, [] (int i, juce::AudioBuffer<float>& b)
    {
        sineWithClick (b, (int64_t) i * block, i == numBlocks - 1 ? clickAt : -1);
    });

    const auto& analyser = processor.getAnalyser();
    const auto n = analyser.getAnalysisBlockLength();
    ASSERT_GT ((numBlocks - 1) * block + clickAt, numBlocks * block / n * n) << "the click must fall in the remainder";

    if (c.afterLastBlock)
        c.afterLastBlock (processor, host);

    EXPECT_TRUE (waitFor ([&] { return analyser.getPublishedFrameCount() == (uint64_t) (numBlocks * block); }))
        << analyser.getPublishedFrameCount() << " of " << numBlocks * block << " frames measured";
    EXPECT_GT (analyser.getResults().truePeakDb.load(), -1.0f);
}

INSTANTIATE_TEST_SUITE_P (Table, ProcessorLastPartialBlockThreads, testing::Values (
    LastBlockCase { "TransportStops", true, {} },
    LastBlockCase { "Released", false, [] (SivornAudioProcessor&, HostDriver& host) { host.release(); } },
    LastBlockCase { "AskedForAtOnce", false, [] (SivornAudioProcessor& processor, HostDriver&)
                    {
                        EXPECT_TRUE (processor.measureEverythingPushed (quavrel::test::generousLimitMs));
                        EXPECT_EQ (processor.getAnalyser().getPublishedFrameCount(), (uint64_t) (101 * 483));
                    } }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });
