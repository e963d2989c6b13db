#include "engine/processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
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

//==============================================================================
namespace
{
    constexpr double renderRate = 48000.0;
    constexpr int renderBlock = 512;
    constexpr int renderSeconds = 60;

    /** A minute of a tone under noise, with a level that moves. */
    juce::AudioBuffer<float> makeRenderProgramme()
    {
        juce::AudioBuffer<float> programme (2, renderSeconds * (int) renderRate);
        juce::Random random (77);

        for (int i = 0; i < programme.getNumSamples(); ++i)
        {
            const auto t = (double) i / renderRate;
            const auto level = 0.3 * (0.6 + 0.4 * std::sin (t * 0.7));
            const auto tone = std::sin (juce::MathConstants<double>::twoPi * 180.0 * t);
            programme.setSample (0, i, (float) (level * (0.7 * tone + 0.3 * (2.0 * random.nextDouble() - 1.0))));
            programme.setSample (1, i, (float) (level * (0.6 * tone - 0.4 * (2.0 * random.nextDouble() - 1.0))));
        }

        return programme;
    }

    const juce::AudioBuffer<float>& renderProgramme()
    {
        static const auto programme = makeRenderProgramme();
        return programme;
    }

    /** The analyser's whole share of the minute, on this thread: what any render has to wait for. */
    double analysisAloneMs()
    {
        sivorn::RealTimeAnalyser analyser;
        analyser.prepare (renderRate, renderBlock, 2);
        analyser.stopThread (1000);

        const auto start = juce::Time::getMillisecondCounterHiRes();
        analyser.analyse (renderProgramme(), 120.0, true, true);
        return juce::Time::getMillisecondCounterHiRes() - start;
    }
}

// The analysis of a minute at 48 kHz alone, on one thread, cut into analysis blocks as the
// analyser thread cuts it.
static void BM_AnalysisOfAMinute (benchmark::State& state)
{
    renderProgramme();

    for (auto _ : state)
        state.SetIterationTime (analysisAloneMs() / 1000.0);
}

BENCHMARK (BM_AnalysisOfAMinute)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (1)
    ->Repetitions (5)->ReportAggregatesOnly (true);

// A host exporting a minute at 48 kHz in 512-frame blocks as fast as the processor allows,
// until every frame is measured and published. "measured" is the share of the frames the
// readings cover (1 when nothing was lost); "vs_analysis" is the render's time over that of
// the analysis alone, measured just before it.
static void BM_OfflineRenderOfAMinute (benchmark::State& state)
{
    const auto& programme = renderProgramme();
    const auto numBlocks = programme.getNumSamples() / renderBlock;
    double measured = 0.0, ratio = 0.0;

    for (auto _ : state)
    {
        state.PauseTiming();
        const auto aloneMs = analysisAloneMs();
        auto processor = std::make_unique<SivornAudioProcessor>();
        processor->setNonRealtime (true);
        processor->setRateAndBufferSizeDetails (renderRate, renderBlock);
        processor->prepareToPlay (renderRate, renderBlock);
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> block (2, renderBlock);
        state.ResumeTiming();

        const auto start = juce::Time::getMillisecondCounterHiRes();

        for (int b = 0; b < numBlocks; ++b)
        {
            // The host's own copy of the block, as a render writes into the buffer it passes.
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, programme, c, b * renderBlock, renderBlock);

            processor->processBlock (block, midi);
        }

        processor->measureEverythingPushed (60000);
        const auto renderMs = juce::Time::getMillisecondCounterHiRes() - start;

        state.PauseTiming();
        measured += (double) processor->getAnalyser().getPublishedFrameCount() / (double) (numBlocks * renderBlock);
        ratio += renderMs / aloneMs;
        processor.reset();
        state.ResumeTiming();
    }

    state.counters["measured"] = benchmark::Counter (measured, benchmark::Counter::kAvgIterations);
    state.counters["vs_analysis"] = benchmark::Counter (ratio, benchmark::Counter::kAvgIterations);
}

BENCHMARK (BM_OfflineRenderOfAMinute)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (1)
    ->Repetitions (5)->ReportAggregatesOnly (true);
