#include "engine/processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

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

namespace
{
    using Clock = std::chrono::steady_clock;

    double nanosecondsSince (Clock::time_point start) noexcept
    {
        return std::chrono::duration<double, std::nano> (Clock::now() - start).count();
    }

    double median (std::vector<double> values)
    {
        if (values.empty())
            return 0.0;

        const auto middle = values.begin() + (std::ptrdiff_t) (values.size() / 2);
        std::nth_element (values.begin(), middle, values.end());
        return *middle;
    }

    /**
        The yardstick: what any plug-in pays to touch a stereo block at all. One scalar loop
        copies the input to the output, makes a float mono mix and keeps its absolute peak.
    */
    [[gnu::noinline]] float plainScalarPass (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                         float* mono, int numSamples) noexcept
    {
        float peak = 0.0f;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto l = inLeft[i], r = inRight[i];
            outLeft[i] = l;
            outRight[i] = r;
            const auto m = 0.5f * (l + r);
            mono[i] = m;
            peak = std::max (peak, std::abs (m));
        }

        return peak;
    }

    /** What the editor's timers take from the processor, done between blocks as they would. */
    struct EditorSide
    {
        explicit EditorSide (SivornAudioProcessor& p) : processor (p) {}

        void drain()
        {
            peakFrames += processor.getPeakFrameFifo().pop (peaks.data(), (int) peaks.size());
            bandFrames += processor.getBandFrameFifo().pop (bands.data(), (int) bands.size());

            while (processor.getSnapshotRing().pop (snapshot)) {}
            while (processor.getSpectrumFifo().computeMagnitudes (magnitudes, magnitudesRate)) {}
        }

        SivornAudioProcessor& processor;
        std::vector<sivorn::PeakFrame> peaks = std::vector<sivorn::PeakFrame> (2048);
        std::vector<sivorn::BandFrame> bands = std::vector<sivorn::BandFrame> (4096);
        sivorn::MeterSnapshot snapshot;
        std::vector<float> magnitudes;
        double magnitudesRate = 0.0;
        int64_t peakFrames = 0, bandFrames = 0;
    };
}

// processBlock at 48 kHz stereo with its consumers keeping up as they do live. The blocks come
// at a steady pace, so the analyser and spectrogram threads take every one, and the views'
// queues are drained between blocks as the editor's timers drain them. Every block also goes
// through the plain scalar pass above, in the same loop, the two taking turns at going first.
// "vs_plain" is processBlock's time over the plain pass's; "vs_plain_median" the same for the
// median block of each (what a block costs when the machine does not interrupt it, steadier on
// a shared machine); "accepted" the least share of what was offered that the analyser, the
// spectrogram and the waveform queues took (1 when nothing was refused).
//
// Live: the pace of real time, the thread sleeping between blocks as an audio thread does, so
// both passes start from caches that other work has had the run of. Warm: four times real time,
// the thread spinning between blocks, so what is measured is the work itself.
namespace
{
    enum class Pacing { live, warm };

    void waitUntil (Clock::time_point due, Pacing pacing)
    {
        if (pacing == Pacing::live)
            std::this_thread::sleep_until (due);
        else
            while (Clock::now() < due) {}
    }
}

static void processBlockPaced (benchmark::State& state, Pacing pacing)
{
    constexpr double rate = 48000.0;
    constexpr double secondsPerRun = 3.0;
    const auto speed = pacing == Pacing::live ? 1.0 : 4.0;
    const auto blockSize = (int) state.range (0);
    const auto numBlocks = (int) (secondsPerRun * rate / blockSize);
    const auto& programme = renderProgramme();

    std::vector<float> outLeft ((size_t) blockSize), outRight (outLeft.size()), mono (outLeft.size());
    std::vector<double> processBlockNs ((size_t) numBlocks), plainBlockNs ((size_t) numBlocks), medianRatios;
    double processNs = 0.0, plainNs = 0.0, accepted = 0.0;
    int64_t blocksTimed = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        auto processor = std::make_unique<SivornAudioProcessor>();
        processor->setRateAndBufferSizeDetails (rate, blockSize);
        processor->prepareToPlay (rate, blockSize);
        EditorSide editor (*processor);
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> block (2, blockSize);
        float peaks = 0.0f;
        double runProcessNs = 0.0;
        const auto start = Clock::now();

        for (int b = 0; b < numBlocks; ++b)
        {
            waitUntil (start + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> ((double) b * blockSize / rate / speed)), pacing);
            const auto first = (b * blockSize) % (programme.getNumSamples() - blockSize);
            const auto* inLeft = programme.getReadPointer (0, first);
            const auto* inRight = programme.getReadPointer (1, first);

            // The host's own buffer, which it fills before each call.
            block.copyFrom (0, 0, inLeft, blockSize);
            block.copyFrom (1, 0, inRight, blockSize);

            for (int turn = 0; turn < 2; ++turn)
            {
                const auto started = Clock::now();

                if ((turn == 0) == (b % 2 == 0))
                {
                    peaks += plainScalarPass (inLeft, inRight, outLeft.data(), outRight.data(), mono.data(), blockSize);
                    plainBlockNs[(size_t) b] = nanosecondsSince (started);
                    plainNs += plainBlockNs[(size_t) b];
                }
                else
                {
                    processor->processBlock (block, midi);
                    processBlockNs[(size_t) b] = nanosecondsSince (started);
                    processNs += processBlockNs[(size_t) b];
                    runProcessNs += processBlockNs[(size_t) b];
                }
            }

            benchmark::DoNotOptimize (peaks);
            editor.drain();
        }

        processor->measureEverythingPushed (10000);
        editor.drain();

        const auto offered = (double) numBlocks * blockSize;
        const auto analysed = (double) processor->getAnalyser().getPublishedFrameCount() / offered;
        const auto spectrogram = (double) processor->getSpectrogramEngine()->getNumSamplesAccepted() / offered;
        const auto frames = (double) std::min (editor.peakFrames, editor.bandFrames) / numBlocks;
        accepted += std::min ({ analysed, spectrogram, frames });
        blocksTimed += numBlocks;
        medianRatios.push_back (median (processBlockNs) / median (plainBlockNs));

        processor.reset();
        state.ResumeTiming();
        state.SetIterationTime (runProcessNs / 1.0e9);
    }

    state.counters["vs_plain"] = processNs / plainNs;
    state.counters["vs_plain_median"] = median (medianRatios);
    state.counters["process_us"] = processNs / 1000.0 / (double) blocksTimed;
    state.counters["plain_us"] = plainNs / 1000.0 / (double) blocksTimed;
    state.counters["accepted"] = benchmark::Counter (accepted, benchmark::Counter::kAvgIterations);
}

static void BM_ProcessBlockLive (benchmark::State& state) { processBlockPaced (state, Pacing::live); }
static void BM_ProcessBlockWarm (benchmark::State& state) { processBlockPaced (state, Pacing::warm); }

BENCHMARK (BM_ProcessBlockLive)->Arg (64)->Arg (512)->Arg (4096)->Unit (benchmark::kMillisecond)->UseManualTime()
    ->Iterations (1)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (BM_ProcessBlockWarm)->Arg (64)->Arg (512)->Arg (4096)->Unit (benchmark::kMillisecond)->UseManualTime()
    ->Iterations (1)->Repetitions (5)->ReportAggregatesOnly (true);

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
