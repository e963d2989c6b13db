#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace quavrel::test
{

/** The Quavrel.vst3 bundle this build produced. */
juce::File getBuiltVst3Bundle();

/** The one plug-in the built bundle describes, found through the VST3 interfaces; null when none. */
std::unique_ptr<juce::PluginDescription> describeBuiltVst3 (juce::VST3PluginFormat& format);

/** A new instance of the built plug-in, or null with the host's reason in errorMessage. Message thread only. */
std::unique_ptr<juce::AudioPluginInstance> createBuiltVst3 (juce::VST3PluginFormat& format,
                                                            const juce::PluginDescription& description,
                                                            juce::String& errorMessage);

/**
    Feeds an instance blocks of awkward samples, as a host's audio thread would, and counts
    the blocks whose output differs from their input in any bit.
*/
class PassThroughChecker
{
public:
    PassThroughChecker (juce::AudioPluginInstance& instanceToFeed, int blockSize, juce::int64 seed);

    /** Processes one block on the calling thread; returns false when its output was not bit-identical. */
    bool processBlock();

    int getMismatchedBlocks() const noexcept { return mismatchedBlocks; }
    int getProcessedBlocks() const noexcept { return processedBlocks; }

private:
    juce::AudioPluginInstance& instance;
    juce::AudioBuffer<float> block, expected;
    juce::MidiBuffer midi;
    juce::Random random;
    int mismatchedBlocks = 0, processedBlocks = 0;
};

/**
    Prepares the instance, feeds it blocks of awkward samples on the calling thread and
    releases it again; returns the number of blocks that did not come out bit-identical.
*/
int processAndCountChangedBlocks (juce::AudioPluginInstance& instance, int blockSize, int numBlocks, juce::int64 seed);

} // namespace quavrel::test
