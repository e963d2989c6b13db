#pragma once

#include "engine/queues/AudioCaptureRing.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace quavrel::test
{

/** first, first + 1, ...: samples in which one repeated, skipped or out of order shows. */
inline std::vector<float> makeRamp (int64_t first, int count)
{
    std::vector<float> samples ((size_t) count);

    for (int i = 0; i < count; ++i)
        samples[(size_t) i] = (float) (first + i);

    return samples;
}

/** Pushes the ramp into the ring as a one-channel block. */
inline void pushRamp (sivorn::AudioCaptureRing& ring, int64_t first, int count)
{
    const auto samples = makeRamp (first, count);
    const float* channels[] = { samples.data() };
    ring.pushMixed (channels, 1, count);
}

/** Fills every channel with the running sample number and advances it: the block's mono mix is that number exactly. */
inline void fillCount (juce::AudioBuffer<float>& block, int64_t& next)
{
    for (int i = 0; i < block.getNumSamples(); ++i, ++next)
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            block.setSample (ch, i, (float) next);
}

} // namespace quavrel::test
