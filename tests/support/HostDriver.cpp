/*
 * Feeds a processor blocks the way a host does, reusing one preallocated channel store and MIDI
 * buffer for every block. prepare must come before run or processOne. setPlayHead installs an
 * optional scripted play head, which is told each block's index just before processBlock. run
 * calls processOne in order on a new thread and joins it, so the callbacks run on that thread but
 * run returns only after the last block.
 */
#include "HostDriver.h"

#include <array>
#include <thread>

namespace quavrel::test
{

juce::AudioPlayHead::PositionInfo makePosition (double seconds, double bpm, bool playing, double sampleRate)
{
    juce::AudioPlayHead::PositionInfo position;
    position.setTimeInSeconds (seconds);
    // Sample time rounds seconds times rate, and ppq counts beats: 1.5 s at 48000 Hz and 120 bpm
    // gives 72000 samples and ppq 3.0.
    position.setTimeInSamples ((int64_t) std::llround (seconds * sampleRate));
    position.setBpm (bpm);
    position.setPpqPosition (seconds * bpm / 60.0);
    position.setIsPlaying (playing);
    return position;
}

HostDriver::HostDriver (juce::AudioProcessor& processorToDrive, double rate, int maximumSize, int numChannels)
    : processor (processorToDrive),
      sampleRate (rate),
      maximumBlockSize (juce::jmax (1, maximumSize)),
      storage (numChannels, juce::jmax (1, maximumSize))
{
    // Reserved up front so MIDI events the processor adds do not allocate during a block.
    midi.ensureSize (1024);
}

void HostDriver::setPlayHead (ScriptedPlayHead::Script script)
{
    playHead = script ? std::make_unique<ScriptedPlayHead> (std::move (script)) : nullptr;
    processor.setPlayHead (playHead.get());
}

void HostDriver::prepare()
{
    processor.setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    processor.prepareToPlay (sampleRate, maximumBlockSize);
}

void HostDriver::release()
{
    processor.releaseResources();
}

void HostDriver::processOne (int blockIndex, int numSamples, const Fill& fill, const AfterBlock& afterBlock)
{
    jassert (numSamples <= maximumBlockSize);

    std::array<float*, 32> channels {};
    const auto numChannels = juce::jmin ((int) channels.size(), storage.getNumChannels());

    for (int c = 0; c < numChannels; ++c)
        channels[(size_t) c] = storage.getWritePointer (c);

    // Wraps the storage's pointers without copying, at most 32 channels; the length is clamped to
    // 0..maximum, so a negative size gives an empty block.
    juce::AudioBuffer<float> block (channels.data(), numChannels, juce::jlimit (0, maximumBlockSize, numSamples));
    block.clear();

    if (fill)
        fill (blockIndex, block);

    // Set before processBlock, so a getPosition call during this block asks the script about this
    // block's index.
    if (playHead != nullptr)
        playHead->setBlockIndex (blockIndex);

    processor.processBlock (block, midi);

    if (afterBlock)
        afterBlock (blockIndex, block);
}

void HostDriver::run (int numBlocks, BlockSize blockSize, Fill fill, AfterBlock afterBlock)
{
    std::thread audioThread ([&]
    {
        for (int i = 0; i < numBlocks; ++i)
            processOne (i, blockSize (i), fill, afterBlock);
    });

    audioThread.join();
}

} // namespace quavrel::test
