#pragma once

#include "TestSignals.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>

namespace quavrel::test
{

/**
    Feeds the same stereo noise as two blocks, a reference and a copy that shape may change
    (put bad samples in, drop a channel...), and hands both to measure after each block.
*/
template <typename Shape, typename Measure>
void feedSideBySide (int numBlocks, int blockSize, float amplitude, juce::int64 seed, Shape&& shape, Measure&& measure)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> reference (2, blockSize), shaped (2, blockSize);

    for (int b = 0; b < numBlocks; ++b)
    {
        fillNoise (reference, random, amplitude);
        shaped.makeCopyOf (reference, true);
        shape (b, shaped, reference);
        measure (b, static_cast<const juce::AudioBuffer<float>&> (shaped), static_cast<const juce::AudioBuffer<float>&> (reference));
    }
}

/** Puts NaN and infinities into some samples of the shaped block and zeros in the reference's. */
inline void putNonFiniteSamples (juce::AudioBuffer<float>& shaped, juce::AudioBuffer<float>& reference, int step)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };

    for (int i = 0; i < shaped.getNumSamples(); i += step)
    {
        shaped.setSample (i % 2, i, bad[(size_t) (i % 3)]);
        reference.setSample (i % 2, i, 0.0f);
    }
}

} // namespace quavrel::test
