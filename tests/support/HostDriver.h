#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace quavrel::test
{

using Position = juce::Optional<juce::AudioPlayHead::PositionInfo>;

/** A play head whose position for each block comes from a script; an empty position means "none". */
class ScriptedPlayHead final : public juce::AudioPlayHead
{
public:
    using Script = std::function<juce::Optional<PositionInfo> (int blockIndex)>;

    explicit ScriptedPlayHead (Script scriptToUse) : script (std::move (scriptToUse)) {}

    juce::Optional<PositionInfo> getPosition() const override { return script (blockIndex); }
    void setBlockIndex (int index) noexcept { blockIndex = index; }

private:
    Script script;
    int blockIndex = 0;
};

/** A position that is playing (or stopped) at the given time and tempo. */
juce::AudioPlayHead::PositionInfo makePosition (double seconds, double bpm, bool playing, double sampleRate = 48000.0);

/**
    Drives a processor as a host would: rate and block size are set, then prepareToPlay,
    then blocks are processed on a thread of their own. Nothing is allocated per block.
*/
class HostDriver
{
public:
    using BlockSize = std::function<int (int blockIndex)>;
    using Fill = std::function<void (int blockIndex, juce::AudioBuffer<float>& block)>;
    using AfterBlock = std::function<void (int blockIndex, const juce::AudioBuffer<float>& block)>;

    HostDriver (juce::AudioProcessor& processorToDrive, double sampleRate, int maximumBlockSize, int numChannels = 2);

    /** No play head unless one is scripted. */
    void setPlayHead (ScriptedPlayHead::Script script);

    /** Sets rate and block size on the processor, then calls prepareToPlay, on the calling thread. */
    void prepare();
    void release();

    /** Processes the blocks on a new thread and waits for it. A block size of 0 is an empty block. */
    void run (int numBlocks, BlockSize blockSize, Fill fill = {}, AfterBlock afterBlock = {});

    /** Processes one block on the calling thread. */
    void processOne (int blockIndex, int numSamples, const Fill& fill = {}, const AfterBlock& afterBlock = {});

    double getSampleRate() const noexcept { return sampleRate; }
    int getMaximumBlockSize() const noexcept { return maximumBlockSize; }

private:
    juce::AudioProcessor& processor;
    const double sampleRate;
    const int maximumBlockSize;
    juce::AudioBuffer<float> storage;
    juce::MidiBuffer midi;
    std::unique_ptr<ScriptedPlayHead> playHead;
};

} // namespace quavrel::test
