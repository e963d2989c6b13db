/*
 * Keeps one or two channels of audio, interleaved frame by frame, in a float buffer whose read and
 * write positions a juce::AbstractFifo tracks for one producer thread and one consumer thread.
 * prepare must run before push and pull, and it sizes the buffer to two seconds of frames. push
 * copies a whole block into the free regions the fifo reports, interleaving through the
 * streaming-store helpers. pull walks the ready regions back out into a juce::AudioBuffer. The
 * capacity and every transfer are whole frames, so both regions start on a frame boundary.
 */
#include "InterleavedAudioFifo.h"

#include "StreamingStores.h"

namespace sivorn
{

namespace
{
    /** Steps through the one or two regions the queue hands out, as one run of samples. */
    template <typename Sample>
    struct Regions
    {
        // Hands out the first region's samples, then jumps to the second when the first runs out.
        // The caller asks for no more than both sizes together, so position never passes the
        // second region's end. A first region of size 0 jumps straight to the second.
        Sample* next() noexcept
        {
            if (left == 0)
            {
                position = secondStart;
                left = secondSize;
            }

            --left;
            return position++;
        }

        Sample* position;
        int left;
        Sample* secondStart;
        int secondSize;
    };
}

void InterleavedAudioFifo::interleave (const float* const* sources, int numChannels, int firstFrame, int numFrames,
                                       float* destination) noexcept
{
    // A mono block is already laid out the way the queue stores it, so a plain copy is enough.
    // After prepare, numChannels is only 1 or 2.
    if (numChannels == 1)
    {
        std::copy (sources[0] + firstFrame, sources[0] + firstFrame + numFrames, destination);
        return;
    }

    // Stereo goes through streamInterleaved, which may write with streaming stores; push fences
    // them before it publishes.
    streamInterleaved (destination, sources[0] + firstFrame, sources[1] + firstFrame, (size_t) numFrames);
}

void InterleavedAudioFifo::prepare (double sampleRate, int newNumChannels)
{
    numChannels = juce::jlimit (1, 2, newNumChannels);
    // Capacity is two seconds of floats and a whole number of frames: at 48000 Hz stereo it is
    // 48000 * 2 * 2 = 192000. A rate below 1 is taken as 1.
    capacity = juce::jmax (numChannels, juce::roundToInt (juce::jmax (1.0, sampleRate)) * 2 * numChannels);

    if (capacity <= 0)
        capacity = numChannels;

    // The buffer is zeroed and the fifo's positions are cleared, so nothing from the old size
    // stays readable.
    buffer.assign ((size_t) capacity, 0.0f);
    fifo.setTotalSize (capacity);
    fifo.reset();
}

bool InterleavedAudioFifo::accepts (const float* const* channels, int numChannelsToPush, int numSamples) const noexcept
{
    if (channels == nullptr || numChannelsToPush <= 0 || numSamples <= 0 || ! isPrepared())
        return false;

    // Only the pointers that push can dereference are checked; a mono queue never reads a second
    // channel.
    for (int c = 0; c < juce::jmin (numChannelsToPush, numChannels); ++c)
        if (channels[c] == nullptr)
            return false;

    // This compares against the whole capacity, not the free space, and uses 64 bits so a huge
    // numSamples cannot overflow. Whether the block fits right now is for push and hasRoomFor.
    return (int64_t) numChannels * numSamples <= capacity;
}

bool InterleavedAudioFifo::push (const float* const* channels, int numChannelsToPush, int numSamples) noexcept
{
    if (! accepts (channels, numChannelsToPush, numSamples))
        return false;

    const auto total = (int64_t) numChannels * numSamples;
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToWrite ((int) total, start1, size1, start2, size2);

    // The fifo hands out at most capacity - 1 free samples, split where the buffer wraps. A block
    // that does not fit whole is refused, and nothing is written.
    if (size1 + size2 < total)
        return false;

    // Both regions hold whole frames: every push and pull moves whole frames through a queue
    // whose size is a whole number of them.
    jassert (size1 % numChannels == 0);
    const auto framesInFirst = size1 / numChannels;
    // When one channel is pushed into a stereo queue, both sources are channel 0, so each frame
    // holds that channel twice.
    const float* sources[2] = { channels[0], channels[juce::jmin (1, numChannelsToPush - 1)] };
    interleave (sources, numChannels, 0, framesInFirst, buffer.data() + start1);
    // The second region continues from where the first stopped, and either region may be empty.
    // Example: stereo, 100 frames, size1 120 gives 60 frames, then 40.
    interleave (sources, numChannels, framesInFirst, numSamples - framesInFirst, buffer.data() + start2);

    // Orders the streaming stores before finishedWrite publishes the new write position. Without
    // it, the consumer could see the position before the samples.
    streamedStoresDone();
    fifo.finishedWrite ((int) total);
    return true;
}

int InterleavedAudioFifo::pull (juce::AudioBuffer<float>& destination, int maxFrames) noexcept
{
    if (maxFrames <= 0 || ! isPrepared())
        return 0;

    // A request beyond capacity could never be met, and the clamp keeps the 64-bit product within
    // int.
    const auto requested = (int) juce::jmin ((int64_t) maxFrames * numChannels, (int64_t) capacity);
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToRead (requested, start1, size1, start2, size2);

    // Rounded down to whole frames: 5 floats ready in stereo read as 4, which is two frames.
    const auto toRead = ((size1 + size2) / numChannels) * numChannels;

    if (toRead == 0)
        return 0;

    const auto frames = toRead / numChannels;
    // Resized without keeping the old contents, reusing the allocation when it is already large
    // enough.
    destination.setSize (numChannels, frames, false, false, true);

    // For mono both pointers are channel 0, and the loop below uses only outputs[0].
    float* outputs[2] = { destination.getWritePointer (0), destination.getWritePointer (numChannels - 1) };
    Regions<const float> regions { buffer.data() + start1, size1, buffer.data() + start2, size2 };

    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < numChannels; ++c)
            outputs[c][f] = *regions.next();

    // The samples are released only after every one has been copied out, so the producer cannot
    // overwrite them mid-copy.
    fifo.finishedRead (toRead);
    return frames;
}

bool InterleavedAudioFifo::pullExactly (juce::AudioBuffer<float>& destination, int frames) noexcept
{
    // Only this side takes frames away, so what waits now is still there for the pull.
    if (frames <= 0 || ! isPrepared() || (int64_t) frames * numChannels > fifo.getNumReady())
        return false;

    return pull (destination, frames) == frames;
}

void InterleavedAudioFifo::discardWaiting() noexcept
{
    // Whole blocks go in, so everything readable is whole frames.
    fifo.finishedRead (fifo.getNumReady());
}

void InterleavedAudioFifo::reset() noexcept
{
    fifo.reset();
    std::fill (buffer.begin(), buffer.end(), 0.0f);
}

} // namespace sivorn
