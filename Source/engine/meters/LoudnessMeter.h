#pragma once

#include "GatedBlockIndex.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace sivorn
{

/**
    Momentary (0.4 s), short-term (3 s) and integrated loudness of one or two channels,
    fed one analysis block at a time.

    The weighting is this meter's own: a 38 Hz high-pass, then a +4 dB shelf at 4 kHz,
    both with Q 1/sqrt(2), in double precision. Blocks are gated as they arrive, by one
    relative gate 10 dB below the ungated mean and never below 1e-7.

    Not thread-safe: the owner calls it from one thread at a time.
*/
class LoudnessMeter
{
public:
    static constexpr double highPassFrequency = 38.0;
    static constexpr double shelfFrequency = 4000.0;
    static constexpr double shelfGainDb = 4.0;
    static constexpr double filterQ = 0.7071067811865476;

    LoudnessMeter() = default;

    void prepare (double sampleRate, int numChannels, int maxBlockSize);
    void reset();

    /** Measures one block. A one-channel block feeds every meter channel. */
    void processBlock (const juce::AudioBuffer<float>& block);

    float getMomentaryLufs() const noexcept { return momentaryLufs; }
    float getShortTermLufs() const noexcept { return shortTermLufs; }
    float getIntegratedLufs() const noexcept { return integratedLufs; }

    int getNumChannels() const noexcept { return numChannels; }
    const GatedBlockIndex& getIntegratedHistory() const noexcept { return integrated; }

    /** Benchmarks only: adds a measured block to the integrated history without audio. */
    void addHistoryForBenchmarks (LoudnessBlock block) { integrated.add (block); updateIntegrated(); }

private:
    /** The newest whole blocks whose lengths add up to at most a window's length. */
    class Window
    {
    public:
        void setLength (int64_t samples);
        void clear() noexcept;
        void push (LoudnessBlock block);

        int64_t getCount() const noexcept { return count; }
        double getSum() const noexcept { return sum; }

    private:
        void popFront() noexcept;

        std::vector<LoudnessBlock> ring = std::vector<LoudnessBlock> (256);
        size_t head = 0, size = 0;
        int64_t length = 0, count = 0;
        double sum = 0.0;
        size_t evictionsSinceResum = 0;
    };

    void prepareFilters();
    void updateIntegrated();

    double sampleRate = 44100.0;
    int numChannels = 2;
    int maxBlockSize = 512;
    int momentaryWindowSamples = 0;
    int shortTermWindowSamples = 0;

    Window momentaryBlocks, shortTermBlocks;
    GatedBlockIndex integrated;

    float momentaryLufs = -70.0f;
    float shortTermLufs = -70.0f;
    float integratedLufs = -70.0f;

    juce::AudioBuffer<double> weightedBuffer;
    std::vector<juce::dsp::IIR::Filter<double>> hpFilters;
    std::vector<juce::dsp::IIR::Filter<double>> shelfFilters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessMeter)
};

/** 10 log10 of a mean power, minus 0.691; powers that are not finite or not above 0 read as 1e-12. */
float powerToLufs (double meanPower) noexcept;

} // namespace sivorn
