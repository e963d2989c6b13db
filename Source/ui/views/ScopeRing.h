#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace sivorn
{

/** An overwriting ring of samples: the newest size() of everything written. */
class ScopeRing
{
public:
    ScopeRing() { reset (0); }

    /** Room for the capacity (at least 1), all zeros, nothing valid. */
    void reset (size_t capacity);

    void write (const float* samples, size_t numSamples);

    /** Replaces the destination's contents with the newest up to n valid samples, oldest first. */
    void copyNewest (size_t n, juce::Array<float>& destination) const;

    size_t size() const noexcept { return data.size(); }
    size_t getNumValid() const noexcept { return count; }

private:
    std::vector<float> data;
    size_t writeIndex = 0;
    size_t count = 0;
};

} // namespace sivorn
