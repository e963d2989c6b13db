/*
 * Keeps the newest stereo pairs in a ring of atomic 64-bit words, one packed pair per word,
 * written by one thread and read by others without consuming. write and writePacked both hand
 * their words to storeFrom, which wraps the index with frameMask. They then publish the new write
 * index with a release store. readLatest acquires that index and walks backwards from it.
 */
#include "StereoSampleRing.h"
#include "PackedFloats.h"

#include "platform/Finite.h"

namespace sivorn
{

namespace
{
    // numFrames is a power of two, so masking with 32767 wraps any index into the ring, negatives
    // included.
    constexpr int32_t frameMask = StereoSampleRing::numFrames - 1;

    /** Pairs first .. first + count - 1 of a block, taking every step-th sample, packed as stored. */
    template <int fixedStep = 0>
    void packPairs (const float* left, const float* right, int first, int count, int step, uint64_t* words) noexcept
    {
        // A fixed step gives the compiler a constant stride to vectorise; with fixedStep 0 the
        // runtime step is used.
        const auto stride = fixedStep > 0 ? fixedStep : step;

        for (int k = 0; k < count; ++k)
        {
            const auto i = (first + k) * stride;
            // Each sample passes through finiteOrZero before packing, which matches the input that
            // writePacked expects.
            words[k] = packFloats (finiteOrZero (left[i]), finiteOrZero (right[i]));
        }
    }

    template <int fixedStep>
    void packPairs (const float* left, const float* right, int first, int count, uint64_t* words) noexcept
    {
        packPairs<fixedStep> (left, right, first, count, fixedStep, words);
    }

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
    // Every word starts as packed zeros, so a read before any write returns silent pairs.
    for (int i = 0; i < numFrames; ++i)
        frames[(size_t) i].store (0, std::memory_order_relaxed);
}

void StereoSampleRing::write (const float* left, const float* right, int numSamples, int step) noexcept
{
    if (left == nullptr || right == nullptr || numSamples <= 0 || step <= 0)
        return;

    // A relaxed load is enough because only this thread writes the index.
    auto w = writeIndex.load (std::memory_order_relaxed);
    // Counts the samples 0, step, 2 * step and so on below numSamples: 512 samples at step 2 give
    // 511 / 2 + 1 = 256 pairs.
    const auto numPairs = (numSamples - 1) / step + 1;

    // The pairs are made a piece at a time on the stack, where that vectorises, and then stored.
    constexpr int pieceLength = 256;
    uint64_t words[pieceLength];

    for (int first = 0; first < numPairs; first += pieceLength)
    {
        const auto count = juce::jmin (pieceLength, numPairs - first);

        if (step == 2)
            packPairs<2> (left, right, first, count, words);
        else
            packPairs (left, right, first, count, step, words);

        // The index carries through every piece and is published only once, after all of them.
        w = storeFrom (w, words, count);
    }

    // Release ordering means a reader that acquires this index sees every word stored before it.
    writeIndex.store (w, std::memory_order_release);
}

void StereoSampleRing::writePacked (const uint64_t* pairs, int numPairs) noexcept
{
    if (pairs == nullptr || numPairs <= 0)
        return;

    writeIndex.store (storeFrom (writeIndex.load (std::memory_order_relaxed), pairs, numPairs), std::memory_order_release);
}

int32_t StereoSampleRing::storeFrom (int32_t w, const uint64_t* words, int count) noexcept
{
    // One atomic word each, in runs up to the ring's end.
    for (int done = 0; done < count;)
    {
        // A run stops at the ring's end: w = 32760 with count 20 stores 8 words up to 32767, then
        // 12 from 0.
        const auto run = juce::jmin (count - done, numFrames - w);

        for (int k = 0; k < run; ++k)
            frames[(size_t) (w + k)].store (words[done + k], std::memory_order_relaxed);

        done += run;
        w = (w + run) & frameMask;
    }

    return w;
}

void StereoSampleRing::reset() noexcept
{
    // Only the index moves, so readLatest afterwards still returns the old pairs, starting from
    // the top of the ring.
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
