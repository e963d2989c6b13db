/*
 * Tests TruePeakMeter, which is set up by prepare(rate, block size, channels), takes blocks
 * through process and reports true peaks in decibels, overall and per channel. The tests expect a
 * crest lying between samples to be found, and the held peak to shrink by 0.995 on each silent
 * call. Readings sit at a −100 dB floor before any audio, after reset and for out-of-range
 * channels. A one-channel block is measured on both channels, and a signal split at odd lengths
 * reads as it does in one call. Non-finite input reads as zeros, and an overflow inside the
 * up-sampler must not leave later readings non-finite.
 */
#include "engine/meters/TruePeakMeter.h"
#include "support/SideBySide.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using sivorn::TruePeakMeter;

namespace
{
    // Writes the same sine into every channel, using first + i as time so that pieces filled with
    // advancing first join into one wave; over the first fadeIn samples, a raised cosine lifts the
    // gain from 0 to 1.
    void fillSineAt (juce::AudioBuffer<float>& block, double cyclesPerSample, double phase, int64_t first, float amplitude,
                     int fadeIn = 0)
    {
        for (int c = 0; c < block.getNumChannels(); ++c)
        {
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                const auto t = (double) (first + i);
                const auto gain = t < fadeIn ? 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * t / fadeIn) : 1.0;
                block.setSample (c, i, amplitude * (float) (gain * std::sin (juce::MathConstants<double>::twoPi * cyclesPerSample * t + phase)));
            }
        }
    }
}

TEST (TruePeakMeter, QuarterRateSineOffItsPeaksReadsAboveItsLargestSample)
{
    TruePeakMeter meter;
    meter.prepare (48000.0, 512, 2);
    juce::AudioBuffer<float> block (2, 512);

    for (int b = 0; b < 8; ++b)
    {
        // A quarter-rate sine at phase π/4 lands on ±sin(π/4) ≈ 0.707 at every sample, which is
        // −3.01 dB, while its crest of 1.0 lies between samples; eight blocks let the up-sampler
        // settle.
        fillSineAt (block, 0.25, juce::MathConstants<double>::pi / 4.0, b * 512, 1.0f);
        meter.process (block);
    }

    const auto largestSampleDb = juce::Decibels::gainToDecibels (block.getMagnitude (0, 512));
    EXPECT_NEAR (largestSampleDb, -3.01f, 0.01f);
    EXPECT_GT (meter.getTruePeakDb(), largestSampleDb + 2.5f);
    EXPECT_NEAR (meter.getTruePeakDb(), 0.0f, 0.5f);
}

TEST (TruePeakMeter, HeldPeakDecaysByItsFactorPerQuietCall)
{
    TruePeakMeter meter;
    meter.prepare (48000.0, 256, 1);
    juce::AudioBuffer<float> block (1, 256);

    // One block of a 1 kHz sine sets the held peak; the 200 silent calls below should leave it
    // multiplied by 0.995^200.
    fillSineAt (block, 1000.0 / 48000.0, 0.0, 0, 0.8f);
    meter.process (block);
    const auto held = juce::Decibels::decibelsToGain (meter.getTruePeakDb());

    block.clear();

    for (int i = 0; i < 200; ++i)
        meter.process (block);

    EXPECT_NEAR (juce::Decibels::decibelsToGain (meter.getTruePeakDb()) / held, std::pow (0.995, 200.0), 1.0e-4);
}

TEST (TruePeakMeter, CallLongerThanAChunkFindsAPeakInItsLastChunk)
{
    TruePeakMeter meter;
    meter.prepare (48000.0, 64, 2);
    // Although it was prepared with 64-sample blocks, the meter reports 512-sample chunks, so this
    // 2048-sample call spans four chunks.
    ASSERT_EQ (meter.getChunkSize(), 512);

    juce::AudioBuffer<float> block (2, 2048);
    block.clear();

    // One 48-sample cycle at 0.9 is placed only on channel 1, at samples 1900 to 1947, inside the
    // last chunk (1536 to 2047); channel 0 stays silent and must read the floor.
    for (int i = 1900; i < 1948; ++i)
        block.setSample (1, i, 0.9f * (float) std::sin (juce::MathConstants<double>::twoPi * (i - 1900) / 48.0));

    meter.process (block);

    EXPECT_NEAR (meter.getTruePeakDb(), juce::Decibels::gainToDecibels (0.9f), 0.3f);
    EXPECT_NEAR (meter.getChannelTruePeakDb (1), juce::Decibels::gainToDecibels (0.9f), 0.3f);
    EXPECT_EQ (meter.getChannelTruePeakDb (0), -100.0f);
}

TEST (TruePeakMeter, SineInOddLengthCallsReadsAsInOneCall)
{
    const auto cycles = 997.0 / 48000.0;
    const int total = 6000;

    TruePeakMeter whole, pieces;
    whole.prepare (48000.0, 1024, 2);
    pieces.prepare (48000.0, 1024, 2);

    juce::AudioBuffer<float> all (2, total);
    fillSineAt (all, cycles, 0.3, 0, 0.7f, 480); // faded in: an abrupt start overshoots in both
    whole.process (all);

    // Odd lengths that never line up with the meter's chunks, cycled until all 6000 samples have
    // been fed.
    const int lengths[] = { 49, 101, 77, 63, 93, 51, 87 };
    float highest = -100.0f;
    int start = 0;

    for (size_t k = 0; start < total; ++k)
    {
        const auto n = juce::jmin (lengths[k % std::size (lengths)], total - start);
        juce::AudioBuffer<float> piece (2, n);
        fillSineAt (piece, cycles, 0.3, start, 0.7f, 480);
        pieces.process (piece);
        // The highest reading after any piece is tracked, so an overshoot at a piece boundary
        // shows even if it later decays.
        highest = juce::jmax (highest, pieces.getTruePeakDb());
        start += n;
    }

    EXPECT_NEAR (pieces.getTruePeakDb(), whole.getTruePeakDb(), 0.02f);
    // No intermediate reading may exceed the single-call reading by more than 0.05 dB.
    EXPECT_LT (highest, whole.getTruePeakDb() + 0.05f);
}

TEST (TruePeakMeter, FloorsAndChannelIndices)
{
    TruePeakMeter meter;
    EXPECT_EQ (meter.getTruePeakDb(), -100.0f);

    meter.prepare (44100.0, 128, 2);
    EXPECT_EQ (meter.getTruePeakDb(), -100.0f);

    juce::AudioBuffer<float> block (2, 128);
    fillSineAt (block, 0.01, 0.0, 0, 0.5f);
    meter.process (block);
    EXPECT_GT (meter.getTruePeakDb(), -7.0f);

    // An index below zero, or one equal to the channel count, reads the floor.
    EXPECT_EQ (meter.getChannelTruePeakDb (-1), -100.0f);
    EXPECT_EQ (meter.getChannelTruePeakDb (2), -100.0f);

    meter.reset();
    EXPECT_EQ (meter.getTruePeakDb(), -100.0f);
    EXPECT_EQ (meter.getChannelTruePeakDb (0), -100.0f);
}

TEST (TruePeakMeter, OneChannelBlockIsMeasuredOnBothChannels)
{
    TruePeakMeter meter;
    meter.prepare (48000.0, 256, 2);
    // A one-channel block goes into a meter prepared for two channels.
    juce::AudioBuffer<float> block (1, 256);
    fillSineAt (block, 0.02, 0.0, 0, 0.6f);
    meter.process (block);

    EXPECT_NEAR (meter.getChannelTruePeakDb (0), juce::Decibels::gainToDecibels (0.6f), 0.2f);
    EXPECT_EQ (meter.getChannelTruePeakDb (1), meter.getChannelTruePeakDb (0));
}

// Not-finite samples are measured as zeros before the up-sampler, so its filters never hold them.
TEST (TruePeakMeter, NonFiniteSamplesAreMeasuredAsZero)
{
    TruePeakMeter withBad, withZeros;
    withBad.prepare (48000.0, 256, 2);
    withZeros.prepare (48000.0, 256, 2);

    quavrel::test::feedSideBySide (40, 256, 0.5f, 12,
        [] (int b, juce::AudioBuffer<float>& shaped, juce::AudioBuffer<float>& zeros)
        {
            if (b == 5)
                quavrel::test::putNonFiniteSamples (shaped, zeros, 4);
        },
        [&] (int b, const juce::AudioBuffer<float>& shaped, const juce::AudioBuffer<float>& zeros)
        {
            withBad.process (shaped);
            withZeros.process (zeros);
            // The two meters must agree exactly after every call, not only at the end.
            ASSERT_EQ (withBad.getTruePeakDb(), withZeros.getTruePeakDb()) << "call " << b;
            ASSERT_EQ (withBad.getChannelTruePeakDb (1), withZeros.getChannelTruePeakDb (1)) << "call " << b;
        });

    // The audio must still register well above the floor, so the equal readings are not both stuck
    // at −100 dB.
    EXPECT_GT (withBad.getTruePeakDb(), -10.0f);
}

// A value the up-sampler cannot hold must not leave its filters poisoned for good.
TEST (TruePeakMeter, OverflowInsideTheUpSamplerIsForgotten)
{
    TruePeakMeter meter;
    meter.prepare (48000.0, 256, 1);
    juce::AudioBuffer<float> block (1, 256);

    block.clear();
    // Alternating ±float max, a full-scale pattern whose filtered sums cannot be held in float.
    for (int i = 0; i < 256; ++i)
        block.setSample (0, i, (i % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::max());
    meter.process (block);

    // Three ordinary blocks afterwards must give finite readings.
    for (int b = 0; b < 3; ++b)
    {
        fillSineAt (block, 0.02, 0.0, b * 256, 0.5f);
        meter.process (block);
    }

    EXPECT_TRUE (std::isfinite (meter.getTruePeakDb()));
    EXPECT_TRUE (std::isfinite (meter.getChannelTruePeakDb (0)));

    // After reset, a 0.5 sine must read about −6 dB, with nothing of the overflow left behind.
    meter.reset();
    fillSineAt (block, 0.02, 0.0, 0, 0.5f);
    meter.process (block);
    EXPECT_NEAR (meter.getTruePeakDb(), juce::Decibels::gainToDecibels (0.5f), 0.2f);
}
