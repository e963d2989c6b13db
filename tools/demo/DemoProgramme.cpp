/*
 * Synthesises a looping 12-second stereo test signal sample by sample and drives a processor with
 * it from a background thread. DemoProgramme keeps one loop counter that both fill and getPosition
 * read, so the position must be taken before fill advances it. DemoFeeder does this for each block
 * and answers the processor's play-head queries with the result. It paces blocks against a running
 * millisecond deadline, prepares the processor on construction and stops its thread before
 * releasing it.
 */
#include "DemoProgramme.h"

#include <cmath>

namespace quavrel::demo
{

namespace
{
    float decibelsToGain (float db) noexcept { return std::pow (10.0f, db / 20.0f); }

    // Phase comes from an absolute sample index rather than an accumulator, so a tone restarts at
    // phase zero when the loop wraps.
    float sine (double frequency, int64_t sample, double sampleRate) noexcept
    {
        return (float) std::sin (juce::MathConstants<double>::twoPi * frequency * (double) sample / sampleRate);
    }

    float sineAt (double frequency, double seconds) noexcept
    {
        return (float) std::sin (juce::MathConstants<double>::twoPi * frequency * seconds);
    }

    float decay (double secondsSinceHit, double timeConstant) noexcept
    {
        return (float) std::exp (-secondsSinceHit / timeConstant);
    }
}

DemoProgramme::DemoProgramme (double rate) : sampleRate (rate) {}

void DemoProgramme::fill (juce::AudioBuffer<float>& block)
{
    auto* left = block.getWritePointer (0);
    // With a mono buffer both pointers alias channel 0, and only the left value is written.
    auto* right = block.getWritePointer (block.getNumChannels() > 1 ? 1 : 0);
    // At 48 kHz the loop is 12 × 48000 = 576000 samples.
    const auto loopLength = (int64_t) (loopSeconds * sampleRate);

    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        const auto n = loopSample;
        const auto seconds = (double) n / sampleRate;
        float l = 0.0f, r = 0.0f;

        if (seconds < 3.0)
        {
            passageSample (seconds, l, r);
        }
        else if (seconds < 6.0)
        {
            l = decibelsToGain (-20.0f) * (2.0f * random.nextFloat() - 1.0f);
            r = decibelsToGain (-20.0f) * (2.0f * random.nextFloat() - 1.0f);
        }
        else if (seconds < 9.0)
        {
            l = r = decibelsToGain (-6.0f) * sine (440.0, n, sampleRate);
        }
        else if (seconds < 10.0)
        {
            // 10^(1.5/20) ≈ 1.19, so peaks pass full scale by about 19%.
            l = r = decibelsToGain (1.5f) * sine (997.0, n, sampleRate); // an over: above full scale
        }
        else
        {
            l = decibelsToGain (-30.0f) * sine (220.0, n, sampleRate);
            r = -l;
        }

        left[i] = l;

        if (right != left)
            right[i] = r;

        // Wraps to 0, which also sends getPosition back to the start.
        loopSample = (loopSample + 1) % loopLength;
    }

    for (int c = 2; c < block.getNumChannels(); ++c)
        block.clear (c, 0, block.getNumSamples());
}

void DemoProgramme::passageSample (double seconds, float& left, float& right)
{
    // A bar and a half at 120 bpm: a kick on every beat, a snare on two and four, hats on
    // the eighths panned side to side, a bass line and a pad detuned between the channels.
    constexpr double beat = 0.5;
    // At 1.3 s: beatIndex 2, sinceBeat 0.3, eighth 5, sinceEighth 0.05.
    const auto beatIndex = (int) (seconds / beat);
    const auto sinceBeat = seconds - beatIndex * beat;
    const auto eighth = (int) (seconds / (beat * 0.5));
    const auto sinceEighth = seconds - eighth * beat * 0.5;

    // The kick's pitch falls from 120 Hz toward 50 Hz with a 30 ms time constant.
    const auto kickPitch = 50.0 + 70.0 * std::exp (-sinceBeat / 0.03);
    const auto kick = 0.5f * decay (sinceBeat, 0.12) * sineAt (kickPitch, sinceBeat);

    const auto isSnareBeat = beatIndex % 2 == 1;
    // Drawn on every sample, snare beat or not, so each passage sample uses exactly three random
    // draws.
    const auto snareNoiseLeft = 2.0f * random.nextFloat() - 1.0f;
    const auto snareNoiseRight = 2.0f * random.nextFloat() - 1.0f;
    const auto snareBody = 0.15f * decay (sinceBeat, 0.05) * sineAt (185.0, sinceBeat);
    const auto snareLevel = isSnareBeat ? 0.22f * decay (sinceBeat, 0.07) : 0.0f;

    const auto hatNoise = 2.0f * random.nextFloat() - 1.0f;
    // Differencing consecutive noise draws tilts the hat toward high frequencies.
    const auto hat = 0.14f * decay (sinceEighth, 0.018) * (hatNoise - lastHatNoise) * 0.5f;
    lastHatNoise = hatNoise;
    const auto hatPan = eighth % 2 == 0 ? 0.75f : 0.25f;

    const double bassNotes[] = { 55.0, 55.0, 65.41, 73.42 };
    // The note changes every two beats: at 2.2 s beatIndex is 4, giving index 2 and 65.41 Hz.
    const auto bassFrequency = bassNotes[(beatIndex / 2) % 4];
    const auto bass = 0.12f * (sineAt (bassFrequency, seconds) + 0.3f * sineAt (2.0 * bassFrequency, seconds));

    float padLeft = 0.0f, padRight = 0.0f;

    for (const auto note : { 220.0, 261.63, 329.63, 392.0 })
    {
        // The ±0.6 Hz detune puts the channels 1.2 Hz apart, so they drift in and out of phase.
        padLeft += 0.04f * sineAt (note - 0.6, seconds);
        padRight += 0.04f * sineAt (note + 0.6, seconds);
    }

    const auto centre = kick + (isSnareBeat ? snareBody : 0.0f) + bass;
    left = centre + snareLevel * snareNoiseLeft + hat * (1.0f - hatPan) + padLeft;
    right = centre + snareLevel * snareNoiseRight + hat * hatPan + padRight;
}

juce::AudioPlayHead::PositionInfo DemoProgramme::getPosition() const
{
    constexpr double bpm = 120.0;
    // Derived from the loop counter, so at 6 s the quarter-note position is 6 × 120 / 60 = 12.
    const auto seconds = (double) loopSample / sampleRate;

    juce::AudioPlayHead::PositionInfo position;
    position.setIsPlaying (true);
    position.setBpm (bpm);
    position.setTimeInSeconds (seconds);
    position.setTimeInSamples (loopSample);
    position.setPpqPosition (seconds * bpm / 60.0);
    position.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
    return position;
}

//==============================================================================
DemoFeeder::DemoFeeder (juce::AudioProcessor& processorToFeed, double rate, int size)
    : juce::Thread ("Demo feeder"),
      processor (processorToFeed),
      sampleRate (rate),
      blockSize (size),
      programme (rate),
      buffer (2, size)
{
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    // The feeder itself answers the processor's play-head queries with blockPosition.
    processor.setPlayHead (this);
    processor.prepareToPlay (sampleRate, blockSize);
}

DemoFeeder::~DemoFeeder()
{
    // The thread is stopped first, since run calls processBlock and the play head reads
    // blockPosition.
    stop();
    processor.setPlayHead (nullptr);
    processor.releaseResources();
}

void DemoFeeder::start()
{
    startThread();
}

void DemoFeeder::stop()
{
    stopThread (2000);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> DemoFeeder::getPosition() const
{
    return blockPosition;
}

void DemoFeeder::run()
{
    // 512 samples at 48 kHz is about 10.67 ms per block.
    const auto blockMs = 1000.0 * (double) blockSize / sampleRate;
    auto deadline = juce::Time::getMillisecondCounterHiRes();

    while (! threadShouldExit())
    {
        // The play head gives the block's own start, taken before fill advances it.
        blockPosition = programme.getPosition();
        buffer.clear();
        programme.fill (buffer);
        processor.processBlock (buffer, midi);
        ++blocksProcessed;

        // The deadline advances by whole block durations from its start, so wait rounding does not
        // accumulate into drift.
        deadline += blockMs;
        const auto remaining = deadline - juce::Time::getMillisecondCounterHiRes();

        // Waits shorter than 1 ms are skipped; the small lag is absorbed by the next, shorter
        // wait.
        if (remaining > 1.0)
            wait ((int) remaining);
        else if (remaining < -250.0)
            deadline = juce::Time::getMillisecondCounterHiRes(); // fell far behind: do not race to catch up
    }
}

} // namespace quavrel::demo
