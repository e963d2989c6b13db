/*
 * Measures weighted loudness block by block. processBlock copies each channel into a double buffer
 * with non-finite samples zeroed, runs a high-pass and then a shelf filter in place, and adds
 * every channel's squares into one LoudnessBlock. The block goes to two sliding Windows (momentary
 * and short-term) and to the gated integrated index, and each reading is its mean power passed
 * through powerToLufs. prepare sizes the windows, buffer and filters, then resets; before it runs,
 * processBlock returns without measuring.
 */
#include "LoudnessMeter.h"

#include "platform/Finite.h"

#include <cmath>

namespace sivorn
{

float powerToLufs (double meanPower) noexcept
{
    if (! (std::isfinite (meanPower) && meanPower > 0.0))
        meanPower = 1.0e-12;

    // A mean power of 1 reads -0.691; the floor of 1e-12 reads -120.691.
    return (float) (10.0 * std::log10 (juce::jmax (meanPower, 1.0e-12)) - 0.691);
}

//==============================================================================
void LoudnessMeter::Window::setLength (int64_t samples)
{
    length = samples;
    clear();
}

void LoudnessMeter::Window::clear() noexcept
{
    head = size = 0;
    count = 0;
    sum = 0.0;
    evictionsSinceResum = 0;
}

void LoudnessMeter::Window::push (LoudnessBlock block)
{
    if (size == ring.size())
    {
        // Only grows while blocks get shorter; never beyond one entry per sample of the window.
        std::vector<LoudnessBlock> larger (ring.size() * 2);

        for (size_t i = 0; i < size; ++i)
            larger[i] = ring[(head + i) % ring.size()];

        ring.swap (larger);
        head = 0;
    }

    ring[(head + size) % ring.size()] = block;
    ++size;
    sum += block.sumSquares;
    count += block.numSamples;

    // At 44100 Hz the momentary length is 17640; blocks of 512 fill it with 34 blocks (17408), and
    // the 35th (17920) evicts the oldest. A single block longer than the window evicts itself and
    // leaves the window empty.
    while (count > length && size > 0)
        popFront();
}

void LoudnessMeter::Window::popFront() noexcept
{
    const auto& oldest = ring[head];
    // The share is judged against the sum before this block is removed.
    const auto dominated = oldest.sumSquares > 0.5 * sum;
    sum -= oldest.sumSquares;
    count -= oldest.numSamples;
    head = (head + 1) % ring.size();
    --size;

    // Subtracting a block that made up most of the sum would leave its rounding error as the
    // reading of the quiet blocks after it, and a running difference drifts: the window is
    // summed afresh then, and now and then, at no cost per block on average.
    if (size == 0)
    {
        sum = 0.0;
        evictionsSinceResum = 0;
    }
    else if (dominated || ++evictionsSinceResum >= juce::jmax ((size_t) 64, size))
    {
        sum = 0.0;

        for (size_t i = 0; i < size; ++i)
            sum += ring[(head + i) % ring.size()].sumSquares;

        evictionsSinceResum = 0;
    }
}

//==============================================================================
void LoudnessMeter::prepare (double newSampleRate, int newNumChannels, int newMaxBlockSize)
{
    sampleRate = juce::jmax (1.0, newSampleRate);
    numChannels = juce::jmax (1, newNumChannels);
    maxBlockSize = juce::jmax (1, newMaxBlockSize);

    // At 48000 Hz this is 19200 samples, and the short-term window is 144000.
    momentaryWindowSamples = juce::roundToInt (0.4 * sampleRate);
    shortTermWindowSamples = juce::roundToInt (3.0 * sampleRate);
    momentaryBlocks.setLength (momentaryWindowSamples);
    shortTermBlocks.setLength (shortTermWindowSamples);

    weightedBuffer.setSize (numChannels, maxBlockSize, false, false, true);
    prepareFilters();
    reset();
}

void LoudnessMeter::prepareFilters()
{
    hpFilters.resize ((size_t) numChannels);
    shelfFilters.resize ((size_t) numChannels);

    using Coefficients = juce::dsp::IIR::Coefficients<double>;
    // Each channel's filter shares these coefficients but keeps its own state.
    const auto highPass = Coefficients::makeHighPass (sampleRate, highPassFrequency, filterQ);
    const auto shelf = Coefficients::makeHighShelf (sampleRate, shelfFrequency, filterQ,
                                                    juce::Decibels::decibelsToGain (shelfGainDb));

    for (auto& filter : hpFilters)
        filter.coefficients = highPass;

    for (auto& filter : shelfFilters)
        filter.coefficients = shelf;
}

void LoudnessMeter::reset()
{
    momentaryBlocks.clear();
    shortTermBlocks.clear();
    integrated.reset();

    momentaryLufs = shortTermLufs = integratedLufs = -70.0f;

    for (auto& filter : hpFilters)
        filter.reset();

    for (auto& filter : shelfFilters)
        filter.reset();
}

void LoudnessMeter::processBlock (const juce::AudioBuffer<float>& block)
{
    const auto n = block.getNumSamples();
    const auto inputChannels = block.getNumChannels();

    // Before prepare the filter vectors are empty and fail the size check, so nothing is measured.
    if (n <= 0 || inputChannels <= 0 || hpFilters.size() != (size_t) numChannels)
        return;

    // A block longer than maxBlockSize makes this allocate; shorter ones reuse the storage.
    weightedBuffer.setSize (numChannels, n, false, false, true);

    double sumSquares = 0.0;
    bool valid = true;

    for (int c = 0; c < numChannels; ++c)
    {
        auto* weighted = weightedBuffer.getWritePointer (c);

        // A sample that is not finite is measured as silence before it reaches a filter.
        copyFiniteOrZero (block.getReadPointer (juce::jmin (c, inputChannels - 1)), weighted, n);

        juce::dsp::AudioBlock<double> channelBlock (&weighted, 1, (size_t) n);
        juce::dsp::ProcessContextReplacing<double> context (channelBlock);
        hpFilters[(size_t) c].process (context);
        shelfFilters[(size_t) c].process (context);

        double channelSum = 0.0;

        for (int i = 0; i < n; ++i)
            channelSum += weighted[i] * weighted[i];

        if (! std::isfinite (channelSum))
        {
            // Overflow inside a filter: start it afresh instead of reading floors until a reset.
            hpFilters[(size_t) c].reset();
            shelfFilters[(size_t) c].reset();
            valid = false;
        }

        // Channel powers are added, not averaged: two channels at equal power read 10 log10 2,
        // about 3.01 dB, above one.
        sumSquares += channelSum;
    }

    // The negated comparison also catches NaN; a failed block still counts its n samples, as
    // silence.
    if (! valid || ! (sumSquares >= 0.0))
        sumSquares = 0.0;

    const LoudnessBlock measured { sumSquares, n };
    momentaryBlocks.push (measured);
    shortTermBlocks.push (measured);

    // A count of 0 occurs only when one block outran the window; the previous reading then stays.
    if (momentaryBlocks.getCount() > 0)
        momentaryLufs = powerToLufs (momentaryBlocks.getSum() / (double) momentaryBlocks.getCount());

    if (shortTermBlocks.getCount() > 0)
        shortTermLufs = powerToLufs (shortTermBlocks.getSum() / (double) shortTermBlocks.getCount());

    integrated.add (measured);
    updateIntegrated();
}

void LoudnessMeter::updateIntegrated()
{
    const auto passing = integrated.getGatedTotals();

    // When no block passes the gate, the reading is -120, not the -70 set by reset.
    integratedLufs = passing.numSamples > 0 ? powerToLufs (passing.sumSquares / (double) passing.numSamples)
                                            : -120.0f;
}

} // namespace sivorn
