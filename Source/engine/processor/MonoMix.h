#pragma once

#include "engine/queues/WaveformFrames.h"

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

/**
    One pass over a block's left and right channels (a one-channel block passes its channel
    as both), for everything the block road takes from the pair:
    - mono: the mean of the two, the very value monoSampleAt gives (the float sum halved is
      the double mean rounded once; a sum too loud for a float is made of the halves instead);
    - mid: 0.5 l + 0.5 r, the signal the band levels are measured from;
    - the peaks of left, right, mid and side (0.5 l - 0.5 r);
    - evenPairs: the pairs of samples 0, 2, 4 ... packed as the stereo ring keeps them,
      (numSamples + 1) / 2 words.
    A sample that is not finite counts as 0 in all of them. mono and evenPairs may be null;
    mid may not. Written four or eight samples at a time, with the same result to the bit.
*/
PeakFrame mixLeftRight (const float* left, const float* right, int numSamples, float* mono, float* mid,
                        uint64_t* evenPairs = nullptr) noexcept;

/** Writes the mono mix of samples [start, start + count) into destination. */
void mixToMono (const float* const* channels, int numChannels, int start, int count, float* destination) noexcept;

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
