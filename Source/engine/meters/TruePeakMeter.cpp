/*
 * Measures true peak by running each block through a two-stage 4x oversampler and taking the
 * largest absolute oversampled value, per channel and over all channels. Both held peaks fall by
 * decayPerCall unless a louder value replaces them: the channel peaks once per chunk, the overall
 * peak once per process call. prepare must come before process, and reset clears the peaks and the
 * filter state.
 */
#include "TruePeakMeter.h"

#include "platform/Finite.h"

#include <cmath>

namespace sivorn
{

namespace
{
    /** Largest magnitude; allFinite turns false when any value is not finite. */
    float peakOf (const float* data, size_t n, bool& allFinite) noexcept
    {
        float peak = 0.0f;
        NonFiniteProbe probe;

        for (size_t i = 0; i < n; ++i)
        {
            peak = juce::jmax (peak, std::abs (data[i]));
            probe.add (data[i]);
        }

        // Combined with &&, so a non-finite value on any channel marks the whole chunk.
        allFinite = allFinite && probe.sawOnlyFinite();
        return finiteOrZero (peak);
    }
}

float peakToDb (float peak) noexcept
{
    // The 1e-12 floor keeps the log finite at silence: 1e-12 is -240 dB, which the -100 floor then
    // reports as -100.
    return juce::Decibels::gainToDecibels (juce::jmax (peak, 1.0e-12f), -100.0f);
}

void TruePeakMeter::prepare (double newSampleRate, int maxBlockSize, int newNumChannels)
{
    sampleRate = juce::jmax (1.0, newSampleRate);
    numChannels = juce::jlimit (1, 2, newNumChannels);
    const auto block = juce::jmax (1, maxBlockSize);

    oversamplingFactor = 4;
    // Two stages of 2x give the factor of 4 set above.
    oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        (size_t) numChannels, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, false);

    // For a block of 512 this is max (4096, 2048) = 4096 frames.
    chunkSize = juce::jmax (block * oversamplingFactor * 2, block * 4);
    oversampler->initProcessing ((size_t) chunkSize);

    channelPeaks.assign ((size_t) numChannels, 0.0f);
    chunkBuffer.setSize (numChannels, chunkSize);

    reset();

    // The first real call must do no first-use work.
    juce::AudioBuffer<float> warmupBlock (numChannels, chunkSize);
    warmupBlock.clear();
    oversampler->processSamplesUp (juce::dsp::AudioBlock<const float> (warmupBlock));
    oversampler->reset();
}

void TruePeakMeter::reset()
{
    if (oversampler != nullptr)
        oversampler->reset();

    std::fill (channelPeaks.begin(), channelPeaks.end(), 0.0f);
    overallPeak = 0.0f;
}

void TruePeakMeter::process (const juce::AudioBuffer<float>& block)
{
    const auto n = block.getNumSamples();
    const auto m = block.getNumChannels();

    // Before the first prepare there is nothing to measure with.
    if (n <= 0 || m <= 0 || numChannels <= 0 || oversampler == nullptr)
        return;

    float blockPeak = 0.0f;

    for (int start = 0; start < n; start += chunkSize)
    {
        const auto length = juce::jmin (n - start, chunkSize);
        // With avoidReallocating set, a shorter last chunk reuses the existing allocation instead
        // of allocating on the audio path.
        chunkBuffer.setSize (numChannels, length, false, false, true);

        // Channels the block lacks read its last channel, so a mono block measures the same signal
        // on both.
        for (int j = 0; j < numChannels; ++j)
            copyFiniteOrZero (block.getReadPointer (juce::jmin (j, m - 1), start), chunkBuffer.getWritePointer (j), length);

        const auto oversampledBlock = oversampler->processSamplesUp (juce::dsp::AudioBlock<const float> (chunkBuffer));
        bool allFinite = true;

        // A one-channel block fills both chunk channels and is measured on both.
        for (int k = 0; k < numChannels; ++k)
        {
            const auto p = peakOf (oversampledBlock.getChannelPointer ((size_t) k), oversampledBlock.getNumSamples(), allFinite);
            channelPeaks[(size_t) k] = juce::jmax (channelPeaks[(size_t) k] * decayPerCall, p);
            blockPeak = juce::jmax (blockPeak, p);
        }

        // Only an overflow inside the up-sampler gets here; its filters would stay poisoned.
        if (! allFinite)
            oversampler->reset();
    }

    // Decays once per call, however many chunks the block was cut into.
    overallPeak = juce::jmax (overallPeak * decayPerCall, blockPeak);
}

float TruePeakMeter::getTruePeakDb() const noexcept
{
    return peakToDb (overallPeak);
}

float TruePeakMeter::getChannelTruePeakDb (int channel) const noexcept
{
    // A channel out of range reads as the silence floor.
    if (channel < 0 || (size_t) channel >= channelPeaks.size())
        return -100.0f;

    return peakToDb (channelPeaks[(size_t) channel]);
}

} // namespace sivorn
