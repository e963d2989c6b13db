#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace quavrel::demo
{

/**
    A stereo test programme that loops every 12 seconds: a music-like passage (kick,
    snare, hats, bass and a wide pad at 120 bpm), noise, a level step, an over above full
    scale and a quiet anti-phase tail. The play head runs at 120 bpm and jumps back to the
    start with each loop.
*/
class DemoProgramme
{
public:
    static constexpr double loopSeconds = 12.0;

    explicit DemoProgramme (double sampleRate);

    /** Fills the next block and advances. */
    void fill (juce::AudioBuffer<float>& block);

    /** The position at the start of the next block. */
    juce::AudioPlayHead::PositionInfo getPosition() const;

private:
    void passageSample (double seconds, float& left, float& right);

    double sampleRate;
    int64_t loopSample = 0;
    juce::Random random { 1234 };
    float lastHatNoise = 0.0f;
};

/** Feeds a processor blocks of the programme at real-time pace on a thread of its own. */
class DemoFeeder : private juce::Thread,
                   private juce::AudioPlayHead
{
public:
    DemoFeeder (juce::AudioProcessor& processorToFeed, double sampleRate, int blockSize);
    ~DemoFeeder() override;

    void start();
    void stop();

    int64_t getNumBlocksProcessed() const noexcept { return blocksProcessed.load(); }

private:
    void run() override;
    juce::Optional<PositionInfo> getPosition() const override;

    juce::AudioProcessor& processor;
    const double sampleRate;
    const int blockSize;
    DemoProgramme programme;
    PositionInfo blockPosition;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::atomic<int64_t> blocksProcessed { 0 };
};

} // namespace quavrel::demo
