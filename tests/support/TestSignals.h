#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace quavrel::test
{

/** Fills every channel with a sine continuing from the given sample index. */
inline void fillSine (juce::AudioBuffer<float>& block, double frequency, double sampleRate, int64_t firstSample, float amplitude = 0.5f)
{
    for (int c = 0; c < block.getNumChannels(); ++c)
    {
        auto* data = block.getWritePointer (c);

        for (int i = 0; i < block.getNumSamples(); ++i)
            data[i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * (double) (firstSample + i) / sampleRate);
    }
}

/** Fills every channel with deterministic noise in [-amplitude, amplitude]. */
inline void fillNoise (juce::AudioBuffer<float>& block, juce::Random& random, float amplitude = 0.5f)
{
    for (int c = 0; c < block.getNumChannels(); ++c)
    {
        auto* data = block.getWritePointer (c);

        for (int i = 0; i < block.getNumSamples(); ++i)
            data[i] = amplitude * (2.0f * random.nextFloat() - 1.0f);
    }
}

/**
    Noise in [-1, 1] with every fifth sample replaced by one a careless processor would
    change: NaNs with sign and payload, infinities, denormals, full scale, overs and signed zeros.
*/
inline void fillNoiseWithAwkwardValues (juce::AudioBuffer<float>& block, juce::Random& random)
{
    static constexpr uint32_t awkwardBits[] = {
        0x7fc00000u, 0xffc00000u, 0x7fc12345u, 0x7f800001u, // quiet NaNs (signs, payload), a signalling one
        0x7f800000u, 0xff800000u,                           // infinities
        0x00000001u, 0x807fffffu, 0x00400000u,              // denormals
        0x3f800000u, 0xbf800000u, 0x40800000u,              // 1, -1, 4
        0x00000000u, 0x80000000u,                           // 0, -0
        0x7f7fffffu                                         // largest finite
    };

    fillNoise (block, random, 1.0f);

    for (int c = 0; c < block.getNumChannels(); ++c)
    {
        auto* data = block.getWritePointer (c);

        for (int i = random.nextInt (5); i < block.getNumSamples(); i += 5)
            std::memcpy (data + i, awkwardBits + random.nextInt ((int) std::size (awkwardBits)), sizeof (float));
    }
}

/** A sine of the given length, starting at phase 0. */
inline std::vector<float> makeSine (double frequency, double sampleRate, int length, float amplitude = 0.5f)
{
    std::vector<float> samples ((size_t) length);

    for (int i = 0; i < length; ++i)
        samples[(size_t) i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * (double) i / sampleRate);

    return samples;
}

} // namespace quavrel::test
