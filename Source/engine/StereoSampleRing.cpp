/*
 * A fixed ring of stereo frames that one thread fills with every step-th sample of each block and
 * another reads back as the newest run of frames. Each frame is packed into one 64-bit atomic
 * word, so a frame's left and right samples are always read from the same store. The write index
 * is published with release after the frames are stored, and readLatest acquires it before reading
 * them.
 */
#include "StereoSampleRing.h"

#include "platform/Finite.h"

#include <cstring>

namespace sivorn
{

namespace
{
    // The mask wraps an index only while numFrames is a power of two: index numFrames masked gives
    // 0.
    constexpr int32_t frameMask = StereoSampleRing::numFrames - 1;

    // memcpy keeps the exact float bits, with left in the low 32 bits and right in the high 32.
    uint64_t pack (float left, float right) noexcept
    {
        uint32_t l, r;
        std::memcpy (&l, &left, sizeof (l));
        std::memcpy (&r, &right, sizeof (r));
        return (uint64_t) l | ((uint64_t) r << 32);
    }

    StereoFrame unpack (uint64_t word) noexcept
    {
        const auto l = (uint32_t) word;
        const auto r = (uint32_t) (word >> 32);
        StereoFrame frame;
        std::memcpy (&frame.left, &l, sizeof (l));
        std::memcpy (&frame.right, &r, sizeof (r));
        return frame;
    }
}

StereoSampleRing::StereoSampleRing()
    : frames (std::make_unique<std::atomic<uint64_t>[]> ((size_t) numFrames))
{
    for (int i = 0; i < numFrames; ++i)
        frames[(size_t) i].store (0, std::memory_order_relaxed);
}

void StereoSampleRing::write (const float* left, const float* right, int numSamples, int step) noexcept
{
    if (left == nullptr || right == nullptr || numSamples <= 0 || step <= 0)
        return;

    auto w = writeIndex.load (std::memory_order_relaxed);

    // With numSamples 10 and step 4, samples 0, 4 and 8 become three frames.
    for (int i = 0; i < numSamples; i += step)
    {
        frames[(size_t) w].store (pack (finiteOrZero (left[i]), finiteOrZero (right[i])), std::memory_order_relaxed);
        w = (w + 1) & frameMask;
    }

    // The index is stored once, after the loop, so a reader that acquires it also sees every frame
    // stored before it.
    writeIndex.store (w, std::memory_order_release);
}

// Only the index is rewound; older frames stay and readLatest can still return them.
void StereoSampleRing::reset() noexcept
{
    writeIndex.store (0, std::memory_order_release);
}

int StereoSampleRing::readLatest (StereoFrame* destination, int count) const noexcept
{
    if (destination == nullptr || count <= 0)
        return 0;

    const auto w = writeIndex.load (std::memory_order_acquire);
    // Up to the whole ring is returned even when fewer frames were ever written; the rest are the
    // constructor's zeros or older frames.
    const auto m = juce::jmin (count, numFrames);

    // The newest frame goes last. With w = 2 and m = 3: slot 2 gets frame 1, slot 1 gets frame 0,
    // and slot 0 gets frame numFrames - 1, because -1 masked wraps to the top.
    for (int i = 0; i < m; ++i)
        destination[m - i - 1] = unpack (frames[(size_t) ((w - i - 1) & frameMask)].load (std::memory_order_relaxed));

    return m;
}

} // namespace sivorn
