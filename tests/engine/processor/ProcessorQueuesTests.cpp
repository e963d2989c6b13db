/*
 * Checks that each processed block feeds the processor's four queues: the peak frame fifo, the
 * band frame fifo, the stereo sample ring and the capture ring. A HostDriver runs blocks of chosen
 * sizes and contents, usually with a play head that reports playing well past the start. The
 * helpers below drain the fifos or copy the capture ring into vectors so each test can compare
 * them with what it fed in. Further tests cover one-channel input, re-preparation, capture ring
 * sizing by sample rate, capture restarts that follow the host transport, and NaN or infinite
 * input.
 */
#include "engine/processor/PluginProcessor.h"
#include "support/HostDriver.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using quavrel::test::HostDriver;
using quavrel::test::makePosition;
using quavrel::test::Position;

namespace
{
    // Playing well past the start, so the capture ring is never restarted.
    Position playingAt (int i) { return Position { makePosition (1.0 + i * 0.01, 120.0, true) }; }

    // Popping consumes frames, so a second call returns only the frames made since. The vector is
    // cut down to the count actually popped, which is at most 2048.
    std::vector<sivorn::PeakFrame> peaksOf (SivornAudioProcessor& processor)
    {
        std::vector<sivorn::PeakFrame> frames (2048);
        frames.resize ((size_t) processor.getPeakFrameFifo().pop (frames.data(), (int) frames.size()));
        return frames;
    }

    std::vector<sivorn::BandFrame> bandsOf (SivornAudioProcessor& processor)
    {
        // Same as peaksOf, with room for up to 4096 band frames.
        std::vector<sivorn::BandFrame> frames (4096);
        frames.resize ((size_t) processor.getBandFrameFifo().pop (frames.data(), (int) frames.size()));
        return frames;
    }

    std::vector<float> captureOf (SivornAudioProcessor& processor)
    {
        juce::Array<float> samples;
        // The limit of 1 << 20 (1,048,576 samples) is far more than any of these tests writes, so
        // the whole ring content comes back.
        processor.getCaptureRing().copyLatest (samples, 1 << 20);
        return { samples.begin(), samples.end() };
    }
}

// Each block gives one peak frame, one band frame, every second pair to the stereo ring and
// its mono mix to the capture ring.
TEST (ProcessorQueues, EveryBlockFeedsEachQueueOnce)
{
    SivornAudioProcessor processor;
    HostDriver host (processor, 48000.0, 512);
    host.setPlayHead (playingAt);
    host.prepare();

    // Sizes mixing odd and even lengths test the every-second-pair rule. 100 samples give 50
    // pairs, 101 give 51 and 5 give 3, which is the 104 checked below.
    const int sizes[] = { 100, 101, 5 };
    std::vector<float> expectedMono;

    host.run (3, [&] (int i) { return sizes[i]; },
              [&] (int, juce::AudioBuffer<float>& block)
              {
                  for (int s = 0; s < block.getNumSamples(); ++s)
                  {
                      block.setSample (0, s, 0.5f);
                      block.setSample (1, s, -0.25f);
                      // The mono mix is the mean of the two channels: (0.5 + -0.25) / 2 = 0.125.
                      expectedMono.push_back (0.125f);
                  }
              });

    const auto peaks = peaksOf (processor);
    const auto bands = bandsOf (processor);
    ASSERT_EQ (peaks.size(), 3u);
    ASSERT_EQ (bands.size(), 3u);

    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (peaks[i].numSamples, sizes[i]);
        EXPECT_EQ (bands[i].numSamples, sizes[i]);
        EXPECT_EQ (peaks[i].peakLeft, 0.5f);
        // Peaks are magnitudes: the right channel's -0.25 gives 0.25, mid is |0.125| and side is
        // |(0.5 - -0.25) / 2| = 0.375.
        EXPECT_EQ (peaks[i].peakRight, 0.25f);
        EXPECT_EQ (peaks[i].peakMid, 0.125f);
        EXPECT_EQ (peaks[i].peakSide, 0.375f);
    }

    EXPECT_EQ (processor.getStereoSampleRing().getWriteIndex(), 50 + 51 + 3);
    sivorn::StereoFrame last;
    processor.getStereoSampleRing().readLatest (&last, 1);
    EXPECT_EQ (last.left, 0.5f);
    EXPECT_EQ (last.right, -0.25f);

    EXPECT_EQ (captureOf (processor), expectedMono);
}

TEST (ProcessorQueues, OneChannelBlockIsBothSides)
{
    SivornAudioProcessor processor;
    // The fourth argument runs the host with a single channel.
    HostDriver host (processor, 48000.0, 256, 1);
    host.setPlayHead (playingAt);
    host.prepare();

    host.run (2, [] (int) { return 256; },
              [] (int i, juce::AudioBuffer<float>& block) { quavrel::test::fillSine (block, 440.0, 48000.0, i * 256); });

    for (const auto& frame : peaksOf (processor))
    {
        EXPECT_GT (frame.peakLeft, 0.4f);
        // A lone channel is used as both left and right, so mid equals left and side, their
        // half-difference, is zero.
        EXPECT_EQ (frame.peakRight, frame.peakLeft);
        EXPECT_EQ (frame.peakMid, frame.peakLeft);
        EXPECT_EQ (frame.peakSide, 0.0f);
    }

    std::vector<sivorn::StereoFrame> pairs (256);
    processor.getStereoSampleRing().readLatest (pairs.data(), (int) pairs.size());

    for (const auto& pair : pairs)
        EXPECT_EQ (pair.left, pair.right);

    // Two 256-sample blocks give 512 mono samples.
    EXPECT_EQ (captureOf (processor).size(), 512u);
}

TEST (ProcessorQueues, PreparingAgainEmptiesEveryQueue)
{
    SivornAudioProcessor processor;
    HostDriver host (processor, 48000.0, 512);
    host.setPlayHead (playingAt);
    host.prepare();
    host.run (4, [] (int) { return 512; },
              [] (int i, juce::AudioBuffer<float>& block) { quavrel::test::fillSine (block, 440.0, 48000.0, i * 512); });

    ASSERT_EQ (processor.getPeakFrameFifo().getNumReady(), 4);
    ASSERT_GT (processor.getCaptureRing().getWritePosition(), 0u);

    // Re-preparing at a new rate must empty all four queues and give the capture ring the new
    // rate.
    processor.prepareToPlay (96000.0, 512);

    EXPECT_EQ (processor.getPeakFrameFifo().getNumReady(), 0);
    EXPECT_EQ (processor.getBandFrameFifo().getNumReady(), 0);
    EXPECT_EQ (processor.getStereoSampleRing().getWriteIndex(), 0);
    EXPECT_EQ (processor.getCaptureRing().getWritePosition(), 0u);
    EXPECT_EQ (processor.getCaptureRing().getSampleRate(), 96000.0);
}

struct ProcessorCaptureCase
{
    const char* name;
    double rate;
    uint64_t expectedCapacity;
};

class ProcessorCaptureRing : public testing::TestWithParam<ProcessorCaptureCase> {};

TEST_P (ProcessorCaptureRing, SizedForTenMinutesAtMostTenMillionSamples)
{
    SivornAudioProcessor processor;
    // Before any prepareToPlay the capture ring has no storage.
    EXPECT_EQ (processor.getCaptureRing().getCapacity(), 0u);

    processor.prepareToPlay (GetParam().rate, 512);
    EXPECT_EQ (processor.getCaptureRing().getCapacity(), GetParam().expectedCapacity);
    EXPECT_EQ (processor.getCaptureRing().getSampleRate(), GetParam().rate);
}

// The table matches rounding min(rate × 600, 10,000,000) up to a power of two. At 8 kHz, 4,800,000
// rounds up to 8,388,608 (2^23). The other rates exceed ten million and give 16,777,216 (2^24).
INSTANTIATE_TEST_SUITE_P (Table, ProcessorCaptureRing, testing::Values (
    ProcessorCaptureCase { "At8k", 8000.0, 8388608 },
    ProcessorCaptureCase { "At44k1", 44100.0, 16777216 },
    ProcessorCaptureCase { "At48k", 48000.0, 16777216 },
    ProcessorCaptureCase { "At192k", 192000.0, 16777216 }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

struct CaptureRestartCase
{
    const char* name;
    // An empty script leaves the host without a play head.
    quavrel::test::ScriptedPlayHead::Script playHead;
    int blocks;
    uint64_t expectedWritePosition;
    uint64_t largestWritePositionSeen;
};

class ProcessorCaptureRestart : public testing::TestWithParam<CaptureRestartCase> {};

// The capture ring restarts after the block in which the host stops, and after every block
// while the host stands within its first 0.1 s.
TEST_P (ProcessorCaptureRestart, FollowsTheHostTransport)
{
    const auto& c = GetParam();
    SivornAudioProcessor processor;
    HostDriver host (processor, 48000.0, 480);

    if (c.playHead)
        host.setPlayHead (c.playHead);

    host.prepare();

    uint64_t largest = 0;
    // 480 samples is 10 ms at 48 kHz. The after-block callback keeps the largest write position
    // seen, so a restart at the end still shows how far the ring had grown.
    host.run (c.blocks, [] (int) { return 480; },
              [] (int, juce::AudioBuffer<float>& block) { block.applyGain (0.0f); },
              [&] (int, const juce::AudioBuffer<float>&) { largest = std::max (largest, processor.getCaptureRing().getWritePosition()); });

    EXPECT_EQ (processor.getCaptureRing().getWritePosition(), c.expectedWritePosition);
    EXPECT_EQ (largest, c.largestWritePositionSeen);
}

INSTANTIATE_TEST_SUITE_P (Table, ProcessorCaptureRestart, testing::Values (
    CaptureRestartCase { "StoppedAtZero", [] (int) { return Position { makePosition (0.0, 120.0, false) }; }, 20, 0, 0 },
    CaptureRestartCase { "NoPlayHeadStandsAtZero", {}, 5, 0, 0 },
    CaptureRestartCase { "PlayingAccumulates", playingAt, 20, 20 * 480, 20 * 480 },
    CaptureRestartCase { "PlayThenStop", [] (int i) { return Position { makePosition (1.0 + i * 0.01, 120.0, i < 30) }; },
                         31, 0, 30 * 480 },
    CaptureRestartCase { "StoppedLaterKeepsGoing", [] (int) { return Position { makePosition (5.0, 120.0, false) }; },
                         10, 10 * 480, 10 * 480 }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (ProcessorQueues, NonFiniteSamplesLeaveEveryQueueFinite)
{
    SivornAudioProcessor processor;
    HostDriver host (processor, 48000.0, 512);
    host.setPlayHead (playingAt);
    host.prepare();

    host.run (3, [] (int) { return 512; },
              [] (int i, juce::AudioBuffer<float>& block)
              {
                  // Only the first block is poisoned, alternating NaN and infinity on both
                  // channels; the later blocks carry a 750 Hz sine.
                  if (i > 0)
                      return quavrel::test::fillSine (block, 750.0, 48000.0, i * 512);

                  for (int ch = 0; ch < block.getNumChannels(); ++ch)
                      for (int s = 0; s < block.getNumSamples(); ++s)
                          block.setSample (ch, s, s % 2 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                                             : std::numeric_limits<float>::infinity());
              });

    for (const auto& f : peaksOf (processor))
        for (const auto v : { f.peakLeft, f.peakRight, f.peakMid, f.peakSide })
            EXPECT_TRUE (std::isfinite (v));

    const auto bands = bandsOf (processor);
    ASSERT_EQ (bands.size(), 3u);
    // The last band frame, from the sine, must show a level again; NaN or infinity from the first
    // block must not linger.
    EXPECT_GT (bands.back().midLevel, 0.5f);

    for (const auto& f : bands)
        for (const auto v : { f.lowLevel, f.midLevel, f.highLevel, f.maxLevel })
            EXPECT_TRUE (std::isfinite (v));

    // Three 512-sample blocks at one pair in two give 768 pairs, the whole stereo ring content.
    std::vector<sivorn::StereoFrame> pairs (768);
    processor.getStereoSampleRing().readLatest (pairs.data(), (int) pairs.size());

    for (const auto& p : pairs)
        EXPECT_TRUE (std::isfinite (p.left) && std::isfinite (p.right));

    for (const auto v : captureOf (processor))
        EXPECT_TRUE (std::isfinite (v));
}
