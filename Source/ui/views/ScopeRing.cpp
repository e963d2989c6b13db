/*
 * Keeps the newest samples in a fixed ring. write stores in order from writeIndex, wrapping at the
 * end, and count tracks how many slots hold real samples, up to the capacity. copyNewest starts
 * behind writeIndex to return them oldest first.
 */
#include "ScopeRing.h"

namespace sivorn
{

void ScopeRing::reset (size_t capacity)
{
    data.assign (juce::jmax<size_t> (1, capacity), 0.0f);
    writeIndex = 0;
    count = 0;
}

void ScopeRing::write (const float* samples, size_t numSamples)
{
    if (data.empty() || samples == nullptr)
        return;

    const auto size = data.size();

    for (size_t i = 0; i < numSamples; ++i)
    {
        data[writeIndex] = samples[i];

        if (++writeIndex == size)
            writeIndex = 0;
    }

    count = juce::jmin (size, count + numSamples);
}

void ScopeRing::copyNewest (size_t n, juce::Array<float>& destination) const
{
    destination.clearQuick();

    const auto m = juce::jmin (n, count);

    if (m == 0)
        return;

    const auto size = data.size();
    destination.resize ((int) m);
    auto* out = destination.getRawDataPointer();
    // Start m slots behind the write position; adding size first keeps the unsigned subtraction
    // above zero. Example: size 8, writeIndex 2, m 5 gives index 5.
    auto index = (size + writeIndex - m) % size;

    for (size_t i = 0; i < m; ++i)
    {
        out[i] = data[index];

        if (++index == size)
            index = 0;
    }
}

} // namespace sivorn
