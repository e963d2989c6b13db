/*
 * Helpers for tests that load the built VST3 bundle through JUCE's VST3 host format. They locate
 * the bundle, describe its single plug-in and instantiate it. They then feed the instance seeded
 * noise blocks and count the blocks whose output bytes differ from the input, treating the plug-in
 * as a pass-through.
 */
#include "Vst3TestHost.h"

#include "support/TestSignals.h"

#include <cstring>

namespace quavrel::test
{

juce::File getBuiltVst3Bundle()
{
    return juce::File (QUAVREL_BUILT_VST3_BUNDLE);
}

std::unique_ptr<juce::PluginDescription> describeBuiltVst3 (juce::VST3PluginFormat& format)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, getBuiltVst3Bundle().getFullPathName());

    // No plug-in and several plug-ins both give null, so callers can treat null as a broken
    // bundle.
    if (found.size() != 1)
        return {};

    // Copied out because the OwnedArray deletes its descriptions when it goes out of scope.
    return std::make_unique<juce::PluginDescription> (*found.getFirst());
}

std::unique_ptr<juce::AudioPluginInstance> createBuiltVst3 (juce::VST3PluginFormat& format,
                                                            const juce::PluginDescription& description,
                                                            juce::String& errorMessage)
{
    return format.createInstanceFromDescription (description, 48000.0, 512, errorMessage);
}

PassThroughChecker::PassThroughChecker (juce::AudioPluginInstance& instanceToFeed, int blockSize, juce::int64 seed)
    : instance (instanceToFeed),
      block (2, blockSize),
      expected (2, blockSize),
      random (seed)
{
}

bool PassThroughChecker::processBlock()
{
    fillNoiseWithAwkwardValues (block, random);
    // The reference is taken before processing, since processBlock works in place on block.
    expected.makeCopyOf (block, true);

    instance.processBlock (block, midi);
    ++processedBlocks;

    const auto bytes = (size_t) block.getNumSamples() * sizeof (float);

    for (int c = 0; c < block.getNumChannels(); ++c)
    {
        // Bytes are compared, not float values, so even a -0.0 turned into 0.0 counts as a change.
        if (std::memcmp (block.getReadPointer (c), expected.getReadPointer (c), bytes) != 0)
        {
            ++mismatchedBlocks;
            return false;
        }
    }

    return true;
}

int processAndCountChangedBlocks (juce::AudioPluginInstance& instance, int blockSize, int numBlocks, juce::int64 seed)
{
    instance.prepareToPlay (48000.0, blockSize);
    PassThroughChecker checker (instance, blockSize, seed);

    for (int i = 0; i < numBlocks; ++i)
        checker.processBlock();

    instance.releaseResources();
    return checker.getMismatchedBlocks();
}

} // namespace quavrel::test
