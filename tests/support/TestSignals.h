#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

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

} // namespace quavrel::test
