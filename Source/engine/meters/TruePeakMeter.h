#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

namespace sivorn
{

/**
    Inter-sample peak of one or two channels: every block is up-sampled four times
    (two half-band polyphase IIR stages) and its largest magnitude held with a decay
    of 0.995 per call.

    Not thread-safe: the owner calls it from one thread at a time.
*/
class TruePeakMeter
{
public:
    static constexpr float decayPerCall = 0.995f;

    TruePeakMeter() = default;

    void prepare (double sampleRate, int maxBlockSize, int numChannels);
    void reset();

    /** Measures one block; a block with fewer channels repeats its last channel. */
    void process (const juce::AudioBuffer<float>& block);

    float getTruePeakDb() const noexcept;
    float getChannelTruePeakDb (int channel) const noexcept;

    int getChunkSize() const noexcept { return chunkSize; }

private:
    int numChannels = 0;
    double sampleRate = 44100.0;
    int chunkSize = 0;
    int oversamplingFactor = 4;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    std::vector<float> channelPeaks;
    float overallPeak = 0.0f;
    juce::AudioBuffer<float> chunkBuffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TruePeakMeter)
};

/** A linear peak in dB, floored at 1e-12 and limited to -100 dB. */
float peakToDb (float peak) noexcept;

} // namespace sivorn
