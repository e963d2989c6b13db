#include "BandFrameQueue.h"

namespace sivorn
{

BandFrameQueue::BandFrameQueue (int maxBlocks, int sampleCapacity)
    : samples ((size_t) juce::nextPowerOfTwo (juce::jmax (1, sampleCapacity)), 0.0f),
      sampleMask ((uint64_t) samples.size() - 1),
      blocks (maxBlocks)
{
}

void BandFrameQueue::setFilterRate (double sampleRate) noexcept
{
    ++filterGeneration;
    filterRate = sampleRate;
}

void BandFrameQueue::reset() noexcept
{
    blocks.reset();
    discardedBefore.store (written, std::memory_order_release);
    pendingLength = 0;
    pendingDropped = false;
}

void BandFrameQueue::write (const float* mid, int numSamples) noexcept
{
    if (mid == nullptr || numSamples <= 0 || pendingDropped)
        return;

    const auto start = written + pendingLength;
    const auto n = (uint64_t) numSamples;

    // Only where the consumer is done: the block waits whole beside the others, or not at all.
    if (start + n - released.load (std::memory_order_acquire) > samples.size())
    {
        pendingDropped = true;
        return;
    }

    const auto first = (size_t) (start & sampleMask);
    const auto firstPart = juce::jmin ((size_t) n, samples.size() - first);
    std::copy (mid, mid + firstPart, samples.begin() + (std::ptrdiff_t) first);
    std::copy (mid + firstPart, mid + n, samples.begin());
    pendingLength += n;
}

bool BandFrameQueue::finishBlock() noexcept
{
    const auto length = pendingLength;
    const auto dropped = pendingDropped;
    pendingLength = 0;
    pendingDropped = false;

    if (dropped || length == 0 || length > (uint64_t) std::numeric_limits<int32_t>::max())
        return false;

    // The samples of a block the queue has no slot for are simply written over by the next one.
    if (! blocks.push ({ written, (int32_t) length, filterGeneration, filterRate }))
        return false;

    written += length;
    return true;
}

int BandFrameQueue::pop (BandFrame* destination, int maximum)
{
    if (destination == nullptr || maximum <= 0)
        return 0;

    // The audio thread measured with denormals flushed; so does this, for the same frames.
    const juce::ScopedNoDenormals noDenormals;

    constexpr int batch = 64;
    Block waiting[batch];
    int total = 0;

    while (total < maximum)
    {
        const auto count = blocks.pop (waiting, juce::jmin (batch, maximum - total));

        for (int i = 0; i < count; ++i)
        {
            measure (waiting[i], destination[total + i]);
            consumed = juce::jmax (consumed, waiting[i].firstSample + (uint64_t) waiting[i].numSamples);
        }

        total += count;

        if (count < batch)
            break;
    }

    // What a reset gave up is free as well; its blocks never come out of the queue again.
    consumed = juce::jmax (consumed, discardedBefore.load (std::memory_order_acquire));
    released.store (consumed, std::memory_order_release);
    return total;
}

void BandFrameQueue::measure (const Block& block, BandFrame& frame)
{
    if (block.filterGeneration != appliedGeneration)
    {
        prepareBandFilters ({ lowFilter, midFilter, highFilter }, block.filterRate);
        appliedGeneration = block.filterGeneration;
    }

    const auto first = (size_t) (block.firstSample & sampleMask);
    const auto n = (size_t) block.numSamples;
    const auto firstPart = juce::jmin (n, samples.size() - first);
    BandSums sums;
    filterBands (samples.data() + first, (int) firstPart, { lowFilter, midFilter, highFilter }, sums);
    filterBands (samples.data(), (int) (n - firstPart), { lowFilter, midFilter, highFilter }, sums);
    frame = makeBandFrame ({ lowFilter, midFilter, highFilter }, sums, block.numSamples);
}

} // namespace sivorn
