#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace sivorn
{

struct StereoFrame
{
    float left = 0.0f;
    float right = 0.0f;
};

/**
    The newest 32768 left/right pairs, overwritten in a circle by the audio thread and
    read without consuming by the goniometer.

    Each pair is kept in one 64-bit word, so a reader racing the writer gets an old
    pair or a new one, never half of each.
*/
class StereoSampleRing
{
public:
    static constexpr int numFrames = 32768;

    StereoSampleRing();

    /** Audio thread. Stores the pairs of samples 0, step, 2 * step ... below numSamples. */
    void write (const float* left, const float* right, int numSamples, int step) noexcept;

    /** Audio thread. Stores pairs packed as packFloats (left, right) packs them, non-finite samples made 0 already. */
    void writePacked (const uint64_t* pairs, int numPairs) noexcept;

    /** Write index back to 0; the pairs stay. */
    void reset() noexcept;

    /** Copies the newest min (count, numFrames) pairs, oldest first; returns how many. */
    int readLatest (StereoFrame* destination, int count) const noexcept;

    int getWriteIndex() const noexcept { return writeIndex.load (std::memory_order_acquire); }

private:
    /** Stores the words from write index w on; returns the index after them. */
    int32_t storeFrom (int32_t w, const uint64_t* words, int count) noexcept;

    std::unique_ptr<std::atomic<uint64_t>[]> frames;
    std::atomic<int32_t> writeIndex { 0 };

    JUCE_DECLARE_NON_COPYABLE (StereoSampleRing)
};

} // namespace sivorn
