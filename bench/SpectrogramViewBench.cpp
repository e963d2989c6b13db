#include "AllocationCounter.h"
#include "EditorBenchSupport.h"
#include "SpectrumViewFeeds.h"

#include "ui/EditorLayout.h"
#include "ui/views/ScrollingTestSpectrogramComponent.h"

#include <benchmark/benchmark.h>

// The spectrogram view at the size the 1400 x 900 layout gives it, its image filled once
// and a half over so that it is drawn in two pieces.
namespace
{
    struct FilledSpectrogram
    {
        FilledSpectrogram()
        {
            const auto area = sivorn::layoutEditor ({ sivorn::editorDefaultWidth, sivorn::editorDefaultHeight }).spectrogram;
            view.setSize (area.getWidth(), area.getHeight());
            view.setColumnFifo (&fifo);
            view.stopTimer();
            quavrel::bench::fillSpectrogram (view, fifo);
        }

        sivorn::SpectrogramColumnFifo fifo { 512, 1024 };
        ScrollingTestSpectrogramComponent view;
    };
}

static void BM_SpectrogramViewPaint (benchmark::State& state)
{
    FilledSpectrogram spectrogram;
    auto image = quavrel::bench::makeCanvas (spectrogram.view);
    quavrel::bench::paintInto (spectrogram.view, image);
    uint64_t allocations = 0;

    for (auto _ : state)
    {
        const auto before = quavrel::bench::allocationsOnThisThread;
        quavrel::bench::paintInto (spectrogram.view, image);
        allocations += quavrel::bench::allocationsOnThisThread - before;
        benchmark::ClobberMemory();
    }

    state.counters["allocs/paint"] = benchmark::Counter ((double) allocations, benchmark::Counter::kAvgIterations);
}

// Only the image, as a tick's repaint draws it: the controls above are not repainted.
static void BM_SpectrogramImageRepaint (benchmark::State& state)
{
    FilledSpectrogram spectrogram;
    auto& view = spectrogram.view;
    auto image = quavrel::bench::makeCanvas (view);
    uint64_t allocations = 0;

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.reduceClipRegion (view.getSpectroArea());
        const auto before = quavrel::bench::allocationsOnThisThread;
        view.paint (g);
        allocations += quavrel::bench::allocationsOnThisThread - before;
        benchmark::ClobberMemory();
    }

    state.counters["allocs/paint"] = benchmark::Counter ((double) allocations, benchmark::Counter::kAvgIterations);
}

// A tick with columns waiting. Argument: columns waiting, 1 (one drawn) or 10 (the quota of
// 2, then the newest of the other eight). Time per tick; the column rate is per column drawn.
static void BM_SpectrogramRenderPendingColumns (benchmark::State& state)
{
    const auto waiting = (int) state.range (0);
    FilledSpectrogram spectrogram;
    const auto column = quavrel::bench::makeColumn (spectrogram.fifo.getColumnSize(), 7);
    uint64_t allocations = 0;
    int64_t drawn = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < waiting; ++i)
            spectrogram.fifo.push (column.data(), (int) column.size());

        const auto columnBefore = spectrogram.view.getWriteColumn();
        state.ResumeTiming();

        const auto before = quavrel::bench::allocationsOnThisThread;
        spectrogram.view.renderPendingColumns();
        allocations += quavrel::bench::allocationsOnThisThread - before;

        const auto width = spectrogram.view.getColumnImage().getWidth();
        drawn += (spectrogram.view.getWriteColumn() - columnBefore + width) % width;
    }

    state.counters["allocs/tick"] = benchmark::Counter ((double) allocations, benchmark::Counter::kAvgIterations);
    state.counters["columns/tick"] = benchmark::Counter ((double) drawn, benchmark::Counter::kAvgIterations);
    state.counters["rows"] = (double) spectrogram.view.getColumnImage().getHeight();
    state.SetItemsProcessed (drawn);
}

BENCHMARK (BM_SpectrogramViewPaint)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (BM_SpectrogramImageRepaint)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (BM_SpectrogramRenderPendingColumns)->Arg (1)->Arg (10)->Unit (benchmark::kMicrosecond)
    ->Repetitions (5)->ReportAggregatesOnly (true);
