#include "engine/processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// processBlock at 48 kHz stereo, with every component the processor owns. The blocks are
// windows onto two seconds of a precomputed programme, so no copy is timed.
static void BM_ProcessBlock (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    const int programmeLength = 96000;

    std::vector<float> left ((size_t) (programmeLength + blockSize)), right (left.size());

    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = 0.5f * (float) std::sin (0.05 * (double) i);
        right[i] = 0.4f * (float) std::sin (0.031 * (double) i + 1.0);
    }

    SivornAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, blockSize);
    processor.prepareToPlay (48000.0, blockSize);

    juce::MidiBuffer midi;
    int offset = 0;

    for (auto _ : state)
    {
        float* channels[] = { left.data() + offset, right.data() + offset };
        juce::AudioBuffer<float> block (channels, 2, blockSize);
        processor.processBlock (block, midi);
        benchmark::ClobberMemory();

        offset += blockSize;
        if (offset >= programmeLength)
            offset = 0;
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

BENCHMARK (BM_ProcessBlock)->Arg (64)->Arg (512)->Arg (4096)->Repetitions (5)->ReportAggregatesOnly (true);
