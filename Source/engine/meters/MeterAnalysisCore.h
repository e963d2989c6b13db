#pragma once

#include "LoudnessMeter.h"
#include "TruePeakMeter.h"

#include "engine/processor/MeterSnapshot.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>

namespace sivorn
{

/**
    Turns one analysis block of one or two channels into one set of readings: loudness,
    true peak, crest, stereo correlation and width, low-band power, transient rate and
    the clip flag, with very quiet blocks read as silence.

    Samples that are not finite are measured as 0 on entry, and a filter whose state
    overflows is cleared, so every reading is finite. A block with fewer channels than
    the core is measured as its last channel repeated. Not thread-safe: one caller.
*/
class MeterAnalysisCore
{
public:
    MeterAnalysisCore() = default;

    void prepare (double sampleRate, int maxBlockSize, int numChannels);
    void reset();

    /** The block's readings; tempos that are not above 0 keep the previous one. */
    MeterReadouts analyse (const juce::AudioBuffer<float>& block, double bpm);

    int getNumChannels() const noexcept { return numChannels; }

    /** Benchmarks only: the loudness meter, to give it a long history without hours of audio. */
    LoudnessMeter& getLoudnessMeterForBenchmarks() noexcept { return loudness; }

private:
    using Filter = juce::dsp::IIR::Filter<float>;
    using FilterPair = std::array<Filter, 2>;

    void measurableCopy (const juce::AudioBuffer<float>& block, int n);
    void updateRms (int n);
    void updateStereo (int n, bool hasSecondChannel);
    void updateLowBand (int n);
    void updateTransients (int n);

    /** Each measured channel through its filter, summed sample by sample. */
    const float* sumOfFilteredChannels (FilterPair& filters, int n);

    /** Filters one channel, clearing the filter (and the bad values) if its output overflowed. */
    static void filterInto (Filter& filter, const float* input, float* output, int n);

    double sampleRate = 44100.0;
    int numChannels = 2;
    int maxBlockSize = 512;
    bool prepared = false;

    juce::AudioBuffer<float> measurable; // the block as measured: not-finite samples as 0
    juce::AudioBuffer<float> hp20Buffer;
    juce::AudioBuffer<float> scratch;
    FilterPair hp20, lp180, hpTransient;

    LoudnessMeter loudness;
    TruePeakMeter truePeak;

    float lowBandPower = 0.0f;
    float correlation = 0.0f;
    float widthDb = -60.0f;
    float transientRate = 0.0f;
    bool clip = false;

    float rmsSlow = 0.0f;
    float transientEnvelope = 0.0f;
    bool transientArmed = false;
    double bpm = 120.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterAnalysisCore)
};

} // namespace sivorn
