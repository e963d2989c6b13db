#pragma once

#include "FrameFifo.h"
#include "WaveformFrames.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace sivorn
{

/**
    The waveform panel's band levels, measured on the reading side.

    The audio thread hands over each block's mid signal; whoever pops runs the three band
    filters over it, their state carried from block to block and cleared by each new filter
    rate, and gets one BandFrame per block: the frames the audio thread would have made. The
    filters are recursive, so they cannot be vectorised along the block; here they cost the
    audio thread nothing.

    One producer and one consumer. The samples wait in a ring that the producer writes only
    where the consumer is done, so the two never touch the same sample. A block is queued
    whole or dropped: when 4095 blocks wait (as in a FrameFifo of 4096 slots) or its samples
    do not fit beside the waiting ones, which takes a reader that has been away for seconds.
    The filters then never see the dropped block.
*/
class BandFrameQueue
{
public:
    static constexpr int defaultMaxBlocks = 4096;
    static constexpr int defaultSampleCapacity = 1 << 21; // 4095 blocks of 512

    explicit BandFrameQueue (int maxBlocks = defaultMaxBlocks, int sampleCapacity = defaultSampleCapacity);

    /** Producer side: the blocks from the next one on go through fresh filters for this rate. */
    void setFilterRate (double sampleRate) noexcept;

    /** Producer side: empties the queue (the consumer drops the blocks on its next read). */
    void reset() noexcept;

    /** Producer: the next piece of the current block's mid signal. */
    void write (const float* mid, int numSamples) noexcept;

    /** Producer: ends the current block. False when it was dropped. */
    bool finishBlock() noexcept;

    /** Producer: one whole block. */
    bool push (const float* mid, int numSamples) noexcept
    {
        write (mid, numSamples);
        return finishBlock();
    }

    /**
        Consumer: measures up to maximum waiting blocks, oldest first, into the destination and
        returns how many. The first read after a new filter rate makes the filters (allocates).
    */
    int pop (BandFrame* destination, int maximum);

    int getCapacity() const noexcept { return blocks.getCapacity(); }
    int getNumReady() const noexcept { return blocks.getNumReady(); }
    int getSampleCapacity() const noexcept { return (int) samples.size(); }

private:
    struct Block
    {
        uint64_t firstSample = 0;
        int32_t numSamples = 0;
        uint32_t filterGeneration = 0;
        double filterRate = 44100.0;
    };

    void measure (const Block& block, BandFrame& frame);

    std::vector<float> samples;
    const uint64_t sampleMask;
    FrameFifo<Block> blocks;

    // Sample counts over the queue's life: the consumer is done with everything before
    // released; a reset gives up everything before discardedBefore.
    std::atomic<uint64_t> released { 0 };
    std::atomic<uint64_t> discardedBefore { 0 };

    // Producer only.
    uint64_t written = 0;
    uint64_t pendingLength = 0;
    bool pendingDropped = false;
    uint32_t filterGeneration = 0;
    double filterRate = 44100.0;

    // Consumer only. Pass-through filters until the first filter rate, as a BandFilter starts.
    BandFilter lowFilter, midFilter, highFilter;
    uint32_t appliedGeneration = 0;
    uint64_t consumed = 0;

    JUCE_DECLARE_NON_COPYABLE (BandFrameQueue)
};

} // namespace sivorn
