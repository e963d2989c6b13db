#include "AudioCaptureRing.h"

#include "PackedFloats.h"
#include "StreamingStores.h"

#include "engine/processor/MonoMix.h"

namespace sivorn
{

uint64_t AudioCaptureRing::nextPowerOfTwo (uint64_t value) noexcept
{
    uint64_t result = 1;

    while (result < value && result < (uint64_t { 1 } << 63))
        result <<= 1;

    return result;
}

namespace
{
    /** Words for a ring of the given capacity: one per two samples, and one for a ring of one. */
    uint64_t numPairsFor (uint64_t capacity) noexcept
    {
        return juce::jmax<uint64_t> (1, capacity / 2);
    }
}

AudioCaptureRing::AudioCaptureRing (uint64_t maximum)
    : maximumCapacity (nextPowerOfTwo (maximum))
{
}

void AudioCaptureRing::prepare (uint64_t requestedCapacity)
{
    // Allocated once, zeroed, at the largest capacity; later preparations reuse it.
    const auto freshStorage = pairs == nullptr;

    if (freshStorage)
        pairs.reset (new std::atomic<uint64_t>[(size_t) numPairsFor (maximumCapacity)]());

    // Nothing is unread before the new capacity is published.
    reset (false);
    capacity.store (juce::jmin (nextPowerOfTwo (requestedCapacity), maximumCapacity), std::memory_order_release);
    reset (! freshStorage);
}

void AudioCaptureRing::setSampleRate (double newSampleRate) noexcept
{
    sampleRate.store (newSampleRate, std::memory_order_release);
}

void AudioCaptureRing::reset (bool clearSamples) noexcept
{
    // The read count goes first: a reader that sees the new reset count then sees a read
    // count at least as new, so neither position is ever negative.
    const auto written = totalWritten.load (std::memory_order_relaxed);
    readCount.store (written, std::memory_order_release);
    resetCount.store (written, std::memory_order_release);

    if (clearSamples && pairs != nullptr)
    {
        const auto numPairs = numPairsFor (capacity.load (std::memory_order_relaxed));

        for (uint64_t i = 0; i < numPairs; ++i)
            pairs[(size_t) i].store (0, std::memory_order_relaxed);
    }
}

void AudioCaptureRing::pushMixed (const float* const* channels, int numChannels, int numSamples) noexcept
{
    const auto size = capacity.load (std::memory_order_relaxed);

    if (size == 0 || channels == nullptr || numChannels <= 0 || numSamples <= 0)
        return;

    const auto n = (uint64_t) numSamples;
    const auto w = totalWritten.load (std::memory_order_relaxed);
    makeRoomFor (n, w, size);

    // When the block is longer than the ring only its last capacity samples survive.
    // The mix is made a piece at a time on the stack.
    constexpr int pieceLength = 256;
    float piece[pieceLength];

    for (auto start = n > size ? n - size : 0; start < n; start += pieceLength)
    {
        const auto count = (int) juce::jmin ((uint64_t) pieceLength, n - start);
        mixToMono (channels, numChannels, (int) start, count, piece);
        writeSamples (w + start, piece, (uint64_t) count, size);
    }

    streamedStoresDone();
    totalWritten.store (w + n, std::memory_order_release);
}

void AudioCaptureRing::push (const float* mono, int numSamples) noexcept
{
    const auto size = capacity.load (std::memory_order_relaxed);

    if (size == 0 || mono == nullptr || numSamples <= 0)
        return;

    const auto n = (uint64_t) numSamples;
    const auto w = totalWritten.load (std::memory_order_relaxed);
    makeRoomFor (n, w, size);

    const auto skipped = n > size ? n - size : 0;
    writeSamples (w + skipped, mono + skipped, n - skipped, size);
    streamedStoresDone();
    totalWritten.store (w + n, std::memory_order_release);
}

void AudioCaptureRing::makeRoomFor (uint64_t n, uint64_t w, uint64_t size) noexcept
{
    // The read position only ever moves forward, even if a consumer moved it meanwhile.
    auto r = readCount.load (std::memory_order_acquire);

    if (size - (w - r) < n)
        while (r < w + n - size
               && ! readCount.compare_exchange_weak (r, w + n - size, std::memory_order_acq_rel))
        {
        }
}

void AudioCaptureRing::writeSamples (uint64_t first, const float* source, uint64_t count, uint64_t size) noexcept
{
    const auto mask = size - 1;

    // A ring of one sample keeps it in the low half of its only word.
    if (size == 1)
    {
        if (count > 0)
            pairs[0].store (packFloats (source[count - 1], 0.0f), std::memory_order_relaxed);

        return;
    }

    const auto numPairs = size / 2;
    auto slot = first & mask;
    uint64_t i = 0;

    // A block starting on an odd slot shares its first word with the sample before it.
    if (count > 0 && (slot & 1) != 0)
    {
        auto& word = pairs[(size_t) (slot >> 1)];
        float low, high;
        unpackFloats (word.load (std::memory_order_relaxed), low, high);
        word.store (packFloats (low, source[0]), std::memory_order_relaxed);
        slot = (slot + 1) & mask;
        i = 1;
    }

    // Whole pairs, in runs up to the end of the storage.
    while (count - i >= 2)
    {
        const auto pair = slot >> 1;
        const auto run = juce::jmin ((count - i) / 2, numPairs - pair);
        const auto* from = source + i;
        auto* to = pairs.get() + pair;

        streamFloatPairs (to, from, run);

        i += 2 * run;
        slot = (slot + 2 * run) & mask;
    }

    // And a last sample alone shares its word with the oldest sample still held.
    if (i < count)
    {
        auto& word = pairs[(size_t) (slot >> 1)];
        float low, high;
        unpackFloats (word.load (std::memory_order_relaxed), low, high);
        word.store (packFloats (source[i], high), std::memory_order_relaxed);
    }
}

float AudioCaptureRing::sampleAt (uint64_t count, uint64_t size) const noexcept
{
    const auto slot = count & (size - 1);
    float low, high;
    unpackFloats (pairs[(size_t) (slot >> 1)].load (std::memory_order_relaxed), low, high);
    return (slot & 1) != 0 ? high : low;
}

AudioCaptureRing::Positions AudioCaptureRing::loadPositions() const noexcept
{
    Positions p;
    p.read = readCount.load (std::memory_order_acquire);
    p.write = totalWritten.load (std::memory_order_acquire);
    p.size = capacity.load (std::memory_order_acquire);
    return p;
}

uint64_t AudioCaptureRing::sinceReset (const std::atomic<uint64_t>& count) const noexcept
{
    const auto origin = resetCount.load (std::memory_order_acquire);
    const auto value = count.load (std::memory_order_acquire);
    return value > origin ? value - origin : 0;
}

uint64_t AudioCaptureRing::available() const noexcept
{
    const auto p = loadPositions();
    return p.write > p.read ? p.write - p.read : 0;
}

uint64_t AudioCaptureRing::pop (float* destination, uint64_t maximum) noexcept
{
    if (destination == nullptr || maximum == 0)
        return 0;

    for (;;)
    {
        const auto p = loadPositions();

        if (p.isEmpty())
            return 0;

        const auto count = juce::jmin (p.write - p.read, maximum, p.size);

        for (uint64_t i = 0; i < count; ++i)
            destination[i] = sampleAt (p.read + i, p.size);

        // When the producer overflowed meanwhile the copy may hold overwritten samples: retry.
        auto expected = p.read;

        if (readCount.compare_exchange_strong (expected, p.read + count, std::memory_order_acq_rel))
            return count;
    }
}

void AudioCaptureRing::copyLatest (juce::Array<float>& destination, uint64_t maximum) const
{
    destination.clearQuick();

    const auto p = loadPositions();

    if (maximum == 0 || p.isEmpty())
        return;

    const auto count = juce::jmin (p.write - p.read, maximum, p.size);
    copySamples (destination, p.write - count, count, p.size);
}

void AudioCaptureRing::copyWritten (juce::Array<float>& destination, uint64_t endCount, uint64_t maximum) const
{
    destination.clearQuick();

    const auto size = capacity.load (std::memory_order_acquire);
    const auto end = juce::jmin (endCount, totalWritten.load (std::memory_order_acquire));
    const auto count = juce::jmin (end, maximum, size);

    if (count > 0)
        copySamples (destination, end - count, count, size);
}

bool AudioCaptureRing::copyNumbered (uint64_t first, float* destination, uint64_t count) const noexcept
{
    const auto size = capacity.load (std::memory_order_acquire);
    const auto isTrusted = [&] (uint64_t written) { return first + count <= written && written - first <= size / 2; };

    if (destination == nullptr || size == 0 || ! isTrusted (totalWritten.load (std::memory_order_acquire)))
        return false;

    for (uint64_t i = 0; i < count; ++i)
        destination[i] = sampleAt (first + i, size);

    return isTrusted (totalWritten.load (std::memory_order_acquire));
}

void AudioCaptureRing::copySamples (juce::Array<float>& destination, uint64_t first, uint64_t count, uint64_t size) const
{
    destination.resize ((int) count);
    auto* out = destination.getRawDataPointer();

    for (uint64_t i = 0; i < count; ++i)
        out[i] = sampleAt (first + i, size);
}

void AudioCaptureRing::setPositionsForTesting (uint64_t position) noexcept
{
    resetCount.store (0, std::memory_order_release);
    totalWritten.store (position, std::memory_order_release);
    readCount.store (position, std::memory_order_release);
}

} // namespace sivorn
