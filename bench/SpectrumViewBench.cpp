/*
 * Times three parts of the spectrum view's work, each on a view that SettledSpectrum has sized and
 * settled: a full paint into a canvas, a rebuild of its paths from the data it already holds, and
 * one timer tick with a fresh block waiting in the queue. Each benchmark reads the thread's
 * allocation counter just before and after the measured call, and reports the allocations per
 * iteration beside the time.
 */
#include "AllocationCounter.h"
#include "EditorBenchSupport.h"
#include "SpectrumViewFeeds.h"

#include "ui/EditorLayout.h"
#include "ui/views/SimpleSpectrumComponent.h"

#include <benchmark/benchmark.h>

// The spectrum view at the size the 1400 x 900 layout gives it, settled on a programme of
// noise and three tones, drawn with JUCE's software renderer.
namespace
{
    struct SettledSpectrum
    {
        SettledSpectrum()
        {
            const auto area = sivorn::layoutEditor ({ sivorn::editorDefaultWidth, sivorn::editorDefaultHeight }).spectrum;
            view.setSize (area.getWidth(), area.getHeight());
            view.setSource (&fifo);
            // The view's own timer is stopped so that only the explicit timerCallback calls, in
            // settleSpectrum and in the tick benchmark, pull transforms out of the queue.
            view.stopTimer();
            quavrel::bench::settleSpectrum (view, fifo);
        }

        sivorn::SpectrumFifo fifo;
        sivorn::SimpleSpectrumComponent view;
    };
}

static void BM_SpectrumViewPaint (benchmark::State& state)
{
    SettledSpectrum spectrum;
    auto image = quavrel::bench::makeCanvas (spectrum.view);
    quavrel::bench::paintInto (spectrum.view, image); // the first paint loads the glyphs
    uint64_t allocations = 0;

    for (auto _ : state)
    {
        // Only allocations made on this thread inside the paint are counted, so work the canvas
        // does elsewhere does not show.
        const auto before = quavrel::bench::allocationsOnThisThread;
        quavrel::bench::paintInto (spectrum.view, image);
        allocations += quavrel::bench::allocationsOnThisThread - before;
        benchmark::ClobberMemory();
    }

    state.counters["allocs/paint"] = benchmark::Counter ((double) allocations, benchmark::Counter::kAvgIterations);
    // The number of labelled peaks is reported so that a paint time can be read against how much
    // text was drawn.
    state.counters["peaks"] = (double) spectrum.view.getPeaks().size();
}

static void BM_SpectrumRebuildPaths (benchmark::State& state)
{
    SettledSpectrum spectrum;
    uint64_t allocations = 0;

    for (auto _ : state)
    {
        const auto before = quavrel::bench::allocationsOnThisThread;
        // Nothing new is pushed, so each call rebuilds the paths from the same settled spectrum.
        spectrum.view.rebuildPaths();
        allocations += quavrel::bench::allocationsOnThisThread - before;
        benchmark::ClobberMemory();
    }

    state.counters["allocs/call"] = benchmark::Counter ((double) allocations, benchmark::Counter::kAvgIterations);
}

// One 30 Hz pull with a transform waiting: the FFT, the decibels, the smoothing and the paths.
static void BM_SpectrumViewTick (benchmark::State& state)
{
    SettledSpectrum spectrum;
    juce::Random random (3);
    uint64_t allocations = 0;
    int block = 0;

    for (auto _ : state)
    {
        // Making the block is kept out of the timed region; block keeps rising, so the sample
        // index, and with it the tones' phase, carries on from one tick to the next.
        state.PauseTiming();
        quavrel::bench::pushProgramme (spectrum.fifo, block++, random);
        state.ResumeTiming();

        const auto before = quavrel::bench::allocationsOnThisThread;
        spectrum.view.timerCallback();
        allocations += quavrel::bench::allocationsOnThisThread - before;
    }

    state.counters["allocs/tick"] = benchmark::Counter ((double) allocations, benchmark::Counter::kAvgIterations);
}

BENCHMARK (BM_SpectrumViewPaint)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (BM_SpectrumRebuildPaths)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (BM_SpectrumViewTick)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);
