#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace sivorn
{

/**
    Audio-thread-to-analyser queue of one or two interleaved channels, two seconds long.
    A block is stored whole or not at all, and a pull never delivers part of a frame.
*/
class InterleavedAudioFifo
{
public:
    InterleavedAudioFifo() = default;

    /** Not while either side runs. */
    void prepare (double sampleRate, int numChannels);

    /**
        Producer side. Channels beyond the prepared count are ignored and a block with fewer
        repeats its last channel, so every frame is whole. False when the block was refused.
    */
    bool push (const float* const* channels, int numChannelsToPush, int numSamples) noexcept;

    /** Whether push would take the block into a queue with room for it. */
    bool accepts (const float* const* channels, int numChannelsToPush, int numSamples) const noexcept;

    /** Producer side: whether a block of the given length would fit now. */
    bool hasRoomFor (int frames) const noexcept { return fifo.getFreeSpace() >= (int64_t) frames * numChannels; }

    /** The longest block that fits into the empty queue. */
    int getMaxFramesPerPush() const noexcept { return isPrepared() ? (capacity - 1) / numChannels : 0; }

    /** Consumer side: de-interleaves up to maxFrames whole frames into the destination. */
    int pull (juce::AudioBuffer<float>& destination, int maxFrames) noexcept;

    /**
        Consumer side: de-interleaves exactly the given number of frames when at least that
        many wait; otherwise takes nothing and returns false.
    */
    bool pullExactly (juce::AudioBuffer<float>& destination, int frames) noexcept;

    /** Consumer side: drops every waiting frame without touching the producer's position. */
    void discardWaiting() noexcept;

    /** Both positions back to the start; not while either side runs. */
    void reset() noexcept;

    int getNumChannels() const noexcept { return numChannels; }
    int getCapacity() const noexcept { return capacity; }
    int getNumFramesWaiting() const noexcept { return fifo.getNumReady() / numChannels; }

private:
    /** Frames [firstFrame, firstFrame + numFrames) of one or two channels, interleaved into destination. */
    static void interleave (const float* const* sources, int numChannels, int firstFrame, int numFrames,
                            float* destination) noexcept;

    bool isPrepared() const noexcept { return capacity >= 1 && (int) buffer.size() >= capacity; }

    juce::AbstractFifo fifo { 1 };
    std::vector<float> buffer;
    int numChannels = 2;
    int capacity = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InterleavedAudioFifo)
};

} // namespace sivorn
