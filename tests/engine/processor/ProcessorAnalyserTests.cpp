#include "engine/meters/LoudnessMeter.h"
#include "engine/processor/PluginProcessor.h"
#include "support/HostDriver.h"
#include "support/TestSignals.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <chrono>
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
