#pragma once

#include "platform/Finite.h"

namespace sivorn
{

/**
    The mean of all channels at one sample. A sample that is not finite is measured as 0;
    the sum is kept in double, so loud finite samples cannot add up to infinity.
*/
inline float monoSampleAt (const float* const* channels, int numChannels, int index) noexcept
{
    double sum = 0.0;

    for (int c = 0; c < numChannels; ++c)
        sum += (double) finiteOrZero (channels[c][index]);

    return (float) (sum / (double) numChannels);
}

/** Writes the mono mix of samples [start, start + count) into destination. */
inline void mixToMono (const float* const* channels, int numChannels, int start, int count, float* destination) noexcept
{
    for (int i = 0; i < count; ++i)
        destination[i] = monoSampleAt (channels, numChannels, start + i);
}

/**
    Feeds a block's mono mix to a consumer in chunks of at most the scratch's length,
    so blocks longer than the scratch need no allocation.
*/
template <typename Consumer>
void forEachMonoChunk (const float* const* channels, int numChannels, int numSamples,
                       float* scratch, int scratchLength, Consumer&& consume)
{
    if (numChannels <= 0 || scratchLength <= 0)
        return;

    for (int start = 0; start < numSamples; start += scratchLength)
    {
        const auto count = numSamples - start < scratchLength ? numSamples - start : scratchLength;
        mixToMono (channels, numChannels, start, count, scratch);
        consume (static_cast<const float*> (scratch), count);
    }
}

} // namespace sivorn
