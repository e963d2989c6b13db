/*
 * Turns each block into a set of meter readouts. analyse makes a two-channel finite copy of the
 * block, high-passes each channel at 20 Hz, and then updates, in order, true peak, slow RMS,
 * stereo correlation and width, low-band power, transient rate and loudness. Filter states, the
 * smoothed RMS, the transient envelope and its armed flag, and bpm all carry over from call to
 * call. When the slow RMS falls below -60 dB, most readouts are forced to their silence values.
 * analyse calls prepare itself on first use.
 */
#include "MeterAnalysisCore.h"

#include "platform/Finite.h"

#include <cmath>

namespace sivorn
{

void MeterAnalysisCore::prepare (double newSampleRate, int newMaxBlockSize, int newNumChannels)
{
    sampleRate = juce::jmax (1.0, newSampleRate);
    maxBlockSize = juce::jmax (1, newMaxBlockSize);
    // Channels are held to one or two; the per-channel filters are indexed only up to numChannels.
    numChannels = juce::jlimit (1, 2, newNumChannels);

    // The copy always has two channels, so a mono block can be read as both sides.
    measurable.setSize (2, maxBlockSize);
    hp20Buffer.setSize (numChannels, maxBlockSize);
    scratch.setSize (numChannels, maxBlockSize);

    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    const auto highPass20 = Coefficients::makeHighPass (sampleRate, 20.0f);
    const auto lowPass180 = Coefficients::makeLowPass (sampleRate, 180.0f);
    const auto highPass2500 = Coefficients::makeHighPass (sampleRate, 2500.0f);

    for (size_t c = 0; c < (size_t) numChannels; ++c)
    {
        hp20[c].coefficients = highPass20;
        lp180[c].coefficients = lowPass180;
        hpTransient[c].coefficients = highPass2500;
    }

    loudness.prepare (sampleRate, numChannels, maxBlockSize);
    truePeak.prepare (sampleRate, maxBlockSize, numChannels);
    prepared = true;
    reset();
}

void MeterAnalysisCore::reset()
{
    lowBandPower = rmsSlow = correlation = transientRate = transientEnvelope = 0.0f;
    widthDb = -60.0f;
    clip = transientArmed = false;
    // Until analyse gets a finite, positive bpm, transient rates are counted against 120.
    bpm = 120.0;

    for (auto* pair : { &hp20, &lp180, &hpTransient })
        for (auto& filter : *pair)
            filter.reset();

    loudness.reset();
    truePeak.reset();
}

MeterReadouts MeterAnalysisCore::analyse (const juce::AudioBuffer<float>& block, double newBpm)
{
    const auto n = block.getNumSamples();
    const auto m = block.getNumChannels();

    if (! prepared)
        prepare (sampleRate, n, m);

    if (std::isfinite (newBpm) && newBpm > 0.0)
        bpm = newBpm;

    MeterReadouts readouts;

    if (n <= 0 || m <= 0)
        return readouts;

    measurableCopy (block, n);
    // A view onto the copy with no extra copying: two channels, or one for a mono block.
    const juce::AudioBuffer<float> input (measurable.getArrayOfWritePointers(), m >= 2 ? 2 : 1, n);

    hp20Buffer.setSize (numChannels, n, false, false, true);
    scratch.setSize (numChannels, n, false, false, true);

    for (int c = 0; c < numChannels; ++c)
        filterInto (hp20[(size_t) c], measurable.getReadPointer (c), hp20Buffer.getWritePointer (c), n);

    // True peak and loudness read the unfiltered finite copy, while RMS uses the 20 Hz high-passed
    // one, so DC and sub-20 Hz content stay out of RMS and crest.
    truePeak.process (input);
    updateRms (n);
    updateStereo (n, m >= 2);
    updateLowBand (n);
    updateTransients (n);
    loudness.processBlock (input);

    readouts.momentaryLufs = loudness.getMomentaryLufs();
    readouts.shortTermLufs = loudness.getShortTermLufs();
    readouts.integratedLufs = loudness.getIntegratedLufs();

    const auto tp = finiteOr (truePeak.getTruePeakDb(), -120.0f);
    readouts.truePeakDb = tp;
    readouts.clip = tp >= -0.1f;

    const auto slowDb = juce::Decibels::gainToDecibels (juce::jmax (rmsSlow, 1.0e-6f), -100.0f);
    // Crest is true peak dB minus slow RMS dB: -1 dB over -13 dB gives 12 dB, capped at 300.
    readouts.crestDb = juce::jmin (tp - slowDb, 300.0f);
    readouts.correlation = juce::jlimit (-1.0f, 1.0f, finiteOr (correlation, 0.0f));
    readouts.widthDb = finiteOr (widthDb, -60.0f);
    readouts.lowBandPower = finiteOr (lowBandPower, 0.0f);
    readouts.transientRate = finiteOr (transientRate, 0.0f);

    // Low-band power and transient rate are left as measured, even below the gate.
    if (slowDb < -60.0f)
    {
        readouts.truePeakDb = -120.0f;
        readouts.crestDb = 0.0f;
        readouts.momentaryLufs = readouts.shortTermLufs = readouts.integratedLufs = -120.0f;
        readouts.correlation = 0.0f;
        readouts.widthDb = -60.0f;
        readouts.clip = false;
    }

    return readouts;
}

// Channel c of the copy is input channel min (c, m - 1), so a one-channel block is measured
// as that channel on both sides; samples that are not finite become 0 before any filter.
void MeterAnalysisCore::measurableCopy (const juce::AudioBuffer<float>& block, int n)
{
    measurable.setSize (2, n, false, false, true);
    const auto m = block.getNumChannels();

    for (int c = 0; c < 2; ++c)
        copyFiniteOrZero (block.getReadPointer (juce::jmin (c, m - 1)), measurable.getWritePointer (c), n);
}

void MeterAnalysisCore::filterInto (Filter& filter, const float* input, float* output, int n)
{
    std::copy (input, input + n, output);

    juce::dsp::AudioBlock<float> channelBlock (&output, 1, (size_t) n);
    filter.process (juce::dsp::ProcessContextReplacing<float> (channelBlock));

    // A non-finite output means the filter state blew up; the filter restarts and the bad samples
    // read as zero.
    if (! areAllFinite (output, (size_t) n))
    {
        filter.reset();
        copyFiniteOrZero (output, output, n);
    }
}

const float* MeterAnalysisCore::sumOfFilteredChannels (FilterPair& filters, int n)
{
    for (int c = 0; c < numChannels; ++c)
        filterInto (filters[(size_t) c], measurable.getReadPointer (c), scratch.getWritePointer (c), n);

    // Channel 0 of scratch now holds the sum and is overwritten by the next call.
    if (numChannels > 1)
        juce::FloatVectorOperations::add (scratch.getWritePointer (0), scratch.getReadPointer (1), n);

    return scratch.getReadPointer (0);
}

void MeterAnalysisCore::updateRms (int n)
{
    double sum = 0.0;

    for (int c = 0; c < numChannels; ++c)
    {
        const auto* data = hp20Buffer.getReadPointer (c);

        for (int i = 0; i < n; ++i)
        {
            const auto square = data[i] * data[i];
            sum += (double) finiteOrZero (square);
        }
    }

    // The mean is over every sample of every channel.
    const auto mean = (float) (sum / (double) juce::jmax (1, n * numChannels));
    const auto rms = finiteOr (std::sqrt (juce::jmax (mean, 0.0f)), 0.0f);

    const auto dt = (float) ((double) n / sampleRate);
    // One-pole smoothing with a 0.5 s time constant: 512 samples at 48000 Hz give dt about 0.0107
    // and a about 0.979.
    const auto a = std::exp (-dt / 0.5f);
    rmsSlow = finiteOr (a * rmsSlow + (1.0f - a) * rms, 0.0f);
}

void MeterAnalysisCore::updateStereo (int n, bool hasSecondChannel)
{
    const auto* left = measurable.getReadPointer (0);
    const auto* right = measurable.getReadPointer (hasSecondChannel ? 1 : 0);

    float sumLL = 0.0f, sumRR = 0.0f, sumLR = 0.0f, sumMid = 0.0f, sumSide = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        const auto l = left[i];
        const auto r = right[i];
        const auto mid = (l + r) * 0.70710677f;
        const auto side = (l - r) * 0.70710677f;
        sumLL += l * l;
        sumRR += r * r;
        sumLR += l * r;
        sumMid += mid * mid;
        sumSide += side * side;
    }

    const auto d = std::sqrt (juce::jmax (sumLL * sumRR, 1.0e-12f));
    // A mono block puts the same data on both sides, giving correlation 1 and zero side, so width
    // reads -100 dB.
    correlation = d > 1.0e-6f ? sumLR / d : 0.0f;

    const auto rmsMid = std::sqrt (sumMid / (float) juce::jmax (1, n));
    const auto rmsSide = std::sqrt (sumSide / (float) juce::jmax (1, n));
    widthDb = finiteOr (juce::Decibels::gainToDecibels (rmsSide / juce::jmax (rmsMid, 1.0e-6f), -100.0f), -60.0f);
}

void MeterAnalysisCore::updateLowBand (int n)
{
    const auto* summed = sumOfFilteredChannels (lp180, n);

    double sum = 0.0;

    for (int i = 0; i < n; ++i)
    {
        sum += (double) summed[i] * (double) summed[i];
    }

    lowBandPower = finiteOr ((float) (sum / (double) juce::jmax (1, n)), 0.0f);
}

void MeterAnalysisCore::updateTransients (int n)
{
    const auto* summed = sumOfFilteredChannels (hpTransient, n);

    int onsets = 0;

    // Hysteresis: an onset counts when the envelope rises to 0.08, and another can count only
    // after it falls below 0.04, even across blocks.
    for (int i = 0; i < n; ++i)
    {
        const auto b = std::abs (finiteOrZero (summed[i]));
        transientEnvelope = finiteOr (0.9f * transientEnvelope + 0.1f * b, 0.0f);

        if (! transientArmed && transientEnvelope >= 0.08f)
        {
            ++onsets;
            transientArmed = true;
        }
        else if (transientArmed && transientEnvelope < 0.04f)
        {
            transientArmed = false;
        }
    }

    // The rate is onsets per beat within this block: at 120 bpm, 512 samples at 48000 Hz span
    // about 0.0213 beats, so one onset reads about 46.9.
    const auto beats = (float) (bpm / 60.0) * (float) ((double) n / sampleRate);
    transientRate = beats > 1.0e-6f ? finiteOr ((float) onsets / juce::jmax (beats, 1.0e-6f), 0.0f) : 0.0f;
}

} // namespace sivorn
