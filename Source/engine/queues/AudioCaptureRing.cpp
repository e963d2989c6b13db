#include "AudioCaptureRing.h"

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

AudioCaptureRing::AudioCaptureRing (uint64_t maximum)
    : maximumCapacity (nextPowerOfTwo (maximum))
{
}

void AudioCaptureRing::prepare (uint64_t requestedCapacity)
{
    // Allocated once, zeroed, at the largest capacity; later preparations reuse it.
    const auto freshStorage = samples == nullptr;

    if (freshStorage)
        samples.reset (new std::atomic<float>[(size_t) maximumCapacity]());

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
    // The write position goes first: a reader then sees the read position ahead of it
    // (nothing unread) rather than a stale write position over a fresh read position.
    writePosition.store (0, std::memory_order_release);
    readPosition.store (0, std::memory_order_release);

    if (clearSamples && samples != nullptr)
    {
        const auto size = capacity.load (std::memory_order_relaxed);

        for (uint64_t i = 0; i < size; ++i)
            samples[(size_t) i].store (0.0f, std::memory_order_relaxed);
    }
}

void AudioCaptureRing::pushMixed (const float* const* channels, int numChannels, int numSamples) noexcept
{
    const auto size = capacity.load (std::memory_order_relaxed);

    if (size == 0 || channels == nullptr || numChannels <= 0 || numSamples <= 0)
        return;

    const auto mask = size - 1;
    const auto n = (uint64_t) numSamples;
    const auto w = writePosition.load (std::memory_order_relaxed);
    auto r = readPosition.load (std::memory_order_acquire);

    // Give up the oldest unread samples so exactly the capacity is unread after the write.
    // The read position only ever moves forward, even if a consumer moved it meanwhile.
    if (size - (w - r) < n)
        while (r < w + n - size
               && ! readPosition.compare_exchange_weak (r, w + n - size, std::memory_order_acq_rel))
        {
        }

    // When the block is longer than the ring only its last capacity samples survive.
    // The mix is made a piece at a time on the stack, where it vectorises.
    constexpr int pieceLength = 256;
    float piece[pieceLength];

    for (auto start = n > size ? n - size : 0; start < n; start += pieceLength)
    {
        const auto count = (int) juce::jmin ((uint64_t) pieceLength, n - start);
        mixToMono (channels, numChannels, (int) start, count, piece);

        for (int i = 0; i < count; ++i)
            samples[(size_t) ((w + start + (uint64_t) i) & mask)].store (piece[i], std::memory_order_relaxed);
    }

    writePosition.store (w + n, std::memory_order_release);
}

AudioCaptureRing::Positions AudioCaptureRing::loadPositions() const noexcept
{
    Positions p;
    p.read = readPosition.load (std::memory_order_acquire);
    p.write = writePosition.load (std::memory_order_acquire);
    p.size = capacity.load (std::memory_order_acquire);
    return p;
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
            destination[i] = samples[(size_t) ((p.read + i) & (p.size - 1))].load (std::memory_order_relaxed);

        // When the producer overflowed meanwhile the copy may hold overwritten samples: retry.
        auto expected = p.read;

        if (readPosition.compare_exchange_strong (expected, p.read + count, std::memory_order_acq_rel))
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
    const auto start = p.write - count;
    destination.resize ((int) count);
    auto* out = destination.getRawDataPointer();

    for (uint64_t i = 0; i < count; ++i)
        out[i] = samples[(size_t) ((start + i) & (p.size - 1))].load (std::memory_order_relaxed);
}

void AudioCaptureRing::setPositionsForTesting (uint64_t position) noexcept
{
    writePosition.store (position, std::memory_order_release);
    readPosition.store (position, std::memory_order_release);
}

} // namespace sivorn
