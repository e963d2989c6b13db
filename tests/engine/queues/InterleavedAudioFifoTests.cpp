/*
 * Checks that the interleaved audio queue sizes itself to two seconds of at most two channels,
 * takes each pushed block whole or not at all, and returns frames in order with their channels
 * paired. Each test prepares a queue, pushes planar channel pointers, and pulls into a
 * juce::AudioBuffer that the pull resizes to the frames it returns.
 */
#include "engine/queues/InterleavedAudioFifo.h"

#include <gtest/gtest.h>

#include <vector>

using sivorn::InterleavedAudioFifo;

// One row of the capacity table: the rate and channel count given to prepare, what the queue
// reports back, and the longest block an empty queue accepts.
struct FifoCapacityCase
{
    const char* name;
    double sampleRate;
    int channels;
    int expectedChannels;
    int expectedCapacity;
    int largestBlock; // frames accepted into an empty queue; one more is refused
};

class InterleavedFifoCapacity : public testing::TestWithParam<FifoCapacityCase> {};

// The largest block and one frame more are each tried on a fresh queue, so the second refusal
// cannot come from the first push. Example: stereo at 48 kHz holds 192000 samples; 95999 frames
// use 191998 of the 191999 that may wait, while 96000 frames need 192000.
TEST_P (InterleavedFifoCapacity, TwoSecondsAndOneSlotKeptFree)
{
    const auto& c = GetParam();
    std::vector<float> samples ((size_t) c.largestBlock + 1, 0.25f);
    // Three pointers into one buffer serve every row, since no case passes more than three
    // channels.
    const float* channels[] = { samples.data(), samples.data(), samples.data() };

    for (const auto frames : { c.largestBlock, c.largestBlock + 1 })
    {
        InterleavedAudioFifo fifo;
        fifo.prepare (c.sampleRate, c.channels);
        EXPECT_EQ (fifo.getNumChannels(), c.expectedChannels);
        EXPECT_EQ (fifo.getCapacity(), c.expectedCapacity);

        const auto accepted = fifo.push (channels, c.channels, frames);
        EXPECT_EQ (accepted, frames == c.largestBlock) << frames << " frames";
        EXPECT_EQ (fifo.getNumFramesWaiting(), accepted ? frames : 0);
    }
}

// Three channels come back as two, and the capacity follows the kept channels: 44100 × 2 s × 2 =
// 176400.
INSTANTIATE_TEST_SUITE_P (Table, InterleavedFifoCapacity, testing::Values (
    FifoCapacityCase { "StereoAt48k", 48000.0, 2, 2, 192000, 95999 },
    FifoCapacityCase { "MonoAt48k", 48000.0, 1, 1, 96000, 95999 },
    FifoCapacityCase { "StereoAt192k", 192000.0, 2, 2, 768000, 383999 },
    FifoCapacityCase { "ThreeChannelsKeepTwo", 44100.0, 3, 2, 176400, 88199 }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (InterleavedAudioFifo, BlockThatDoesNotFitIsRefusedWhole)
{
    InterleavedAudioFifo fifo;
    fifo.prepare (48000.0, 2);
    std::vector<float> samples (96000, 0.5f);
    const float* channels[] = { samples.data(), samples.data() };

    ASSERT_TRUE (fifo.push (channels, 2, 90000));
    EXPECT_FALSE (fifo.push (channels, 2, 6000)); // 12000 samples, 11999 free
    EXPECT_EQ (fifo.getNumFramesWaiting(), 90000);
    // 5999 frames are 11998 samples, leaving one free slot that a two-sample frame cannot use.
    EXPECT_TRUE (fifo.push (channels, 2, 5999));
    EXPECT_FALSE (fifo.push (channels, 2, 1));
    EXPECT_EQ (fifo.getNumFramesWaiting(), 95999);

    juce::AudioBuffer<float> out (2, 16);
    // A zero-frame pull, a null channel list, zero channels, zero frames and an unprepared queue
    // all give nothing.
    EXPECT_EQ (fifo.pull (out, 0), 0);
    EXPECT_FALSE (fifo.push (nullptr, 2, 10));
    EXPECT_FALSE (fifo.push (channels, 0, 10));
    EXPECT_FALSE (fifo.push (channels, 2, 0));

    InterleavedAudioFifo unprepared;
    EXPECT_FALSE (unprepared.push (channels, 2, 1));
    EXPECT_EQ (unprepared.pull (out, 10), 0);
}

// Pushes and pulls of awkward sizes around a tiny queue: every frame arrives once, in order,
// with its two channels together, however the wrap falls; an exact pull takes all it asks
// for or nothing.
TEST (InterleavedAudioFifo, FramesStayWholeAndInOrderAcrossTheWrap)
{
    InterleavedAudioFifo fifo;
    fifo.prepare (7.0, 2); // 28 samples: at most 13 whole frames wait
    ASSERT_EQ (fifo.getCapacity(), 28);

    juce::Random random (42);
    juce::AudioBuffer<float> out (2, 32);
    std::vector<float> left (16), right (16);
    int nextPushed = 0, nextExpected = 0, mismatches = 0, refused = 0;

    for (int round = 0; round < 5000; ++round)
    {
        // Pushes of up to 9 frames against at most 13 waiting make refusals likely, which the
        // final check on refused expects.
        const auto pushFrames = 1 + random.nextInt (9);

        for (int i = 0; i < pushFrames; ++i)
        {
            left[(size_t) i] = (float) (nextPushed + i);
            // The right channel holds a different negative value for each frame, so swapped or
            // shifted channels show as mismatches.
            right[(size_t) i] = -(float) (nextPushed + i) - 0.5f;
        }

        const float* channels[] = { left.data(), right.data() };

        if (fifo.push (channels, 2, pushFrames))
            nextPushed += pushFrames;
        else
            ++refused;

        // Every other round takes exactly a number of frames, or nothing when fewer wait.
        const auto wanted = 1 + random.nextInt (7);
        const auto waiting = fifo.getNumFramesWaiting();
        auto frames = 0;

        if (round % 2 == 0)
            frames = fifo.pull (out, wanted);
        else if (fifo.pullExactly (out, wanted))
            frames = wanted;

        // Even rounds use pull, which gives min(wanted, waiting); odd rounds use pullExactly, all
        // or nothing. With 5 waiting and 7 wanted, pull gives 5 and pullExactly 0.
        const auto expected = round % 2 == 0 ? juce::jmin (wanted, waiting) : (waiting >= wanted ? wanted : 0);
        EXPECT_EQ (frames, expected) << "round " << round;
        EXPECT_TRUE (frames == 0 || out.getNumSamples() == frames);

        for (int f = 0; f < frames; ++f, ++nextExpected)
            mismatches += (out.getSample (0, f) != (float) nextExpected || out.getSample (1, f) != -(float) nextExpected - 0.5f);

        EXPECT_EQ (out.getNumChannels(), 2);
    }

    EXPECT_EQ (mismatches, 0);
    EXPECT_GT (refused, 0);
    // Every pushed frame is either pulled or still waiting, so none is lost or doubled.
    EXPECT_EQ (nextExpected + fifo.getNumFramesWaiting(), nextPushed);
}

TEST (InterleavedAudioFifo, OneChannelBlockFillsBothSidesAndDiscardKeepsFramesWhole)
{
    InterleavedAudioFifo fifo;
    fifo.prepare (1000.0, 2);
    const float mono[] = { 1.0f, 2.0f, 3.0f };
    const float* channels[] = { mono };

    ASSERT_TRUE (fifo.push (channels, 1, 3));
    // After the discard nothing waits, so the second push starts from an empty queue.
    fifo.discardWaiting();
    EXPECT_EQ (fifo.getNumFramesWaiting(), 0);

    ASSERT_TRUE (fifo.push (channels, 1, 3));
    juce::AudioBuffer<float> out;
    // A default-constructed buffer with no channels is still filled, and the mono block comes back
    // copied into both channels.
    ASSERT_EQ (fifo.pull (out, 10), 3);

    for (int f = 0; f < 3; ++f)
    {
        EXPECT_EQ (out.getSample (0, f), mono[f]);
        EXPECT_EQ (out.getSample (1, f), mono[f]);
    }
}
