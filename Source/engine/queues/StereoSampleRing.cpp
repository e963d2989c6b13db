#include "StereoSampleRing.h"
#include "PackedFloats.h"

#include "platform/Finite.h"

namespace sivorn
{

namespace
{
    constexpr int32_t frameMask = StereoSampleRing::numFrames - 1;

    StereoFrame unpack (uint64_t word) noexcept
    {
        StereoFrame frame;
        unpackFloats (word, frame.left, frame.right);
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

    for (int i = 0; i < numSamples; i += step)
    {
        frames[(size_t) w].store (packFloats (finiteOrZero (left[i]), finiteOrZero (right[i])), std::memory_order_relaxed);
        w = (w + 1) & frameMask;
    }

    writeIndex.store (w, std::memory_order_release);
}

void StereoSampleRing::reset() noexcept
{
    writeIndex.store (0, std::memory_order_release);
}

int StereoSampleRing::readLatest (StereoFrame* destination, int count) const noexcept
{
    if (destination == nullptr || count <= 0)
        return 0;

    const auto w = writeIndex.load (std::memory_order_acquire);
    const auto m = juce::jmin (count, numFrames);

    for (int i = 0; i < m; ++i)
        destination[m - i - 1] = unpack (frames[(size_t) ((w - i - 1) & frameMask)].load (std::memory_order_relaxed));

    return m;
}

} // namespace sivorn
