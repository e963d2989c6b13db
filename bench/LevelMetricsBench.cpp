/*
 * Times the level-metrics engine's pushBlock on one prepared stereo block at three block sizes,
 * reporting heap allocations per call and the log session's dropped count beside throughput.
 */
#include "AllocationCounter.h"
#include "BenchLogSession.h"

#include "engine/meters/LevelMetricsEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>

// pushBlock of a stereo block at 48 kHz with the log live (it writes two breadcrumbs per call).
static void BM_PushBlock (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    quavrel::bench::BenchLogSession session (2);

    sivorn::LevelMetricsEngine engine;
    engine.prepare (48000.0, blockSize, 2, { 48000.0f, 0.4f, 30.0f, 20.0f });

    juce::AudioBuffer<float> block (2, blockSize);

    // Filled once before timing; at i = 10 channel 0 holds 0.5 × sin(0.5) ≈ 0.24.
    for (int i = 0; i < blockSize; ++i)
    {
        block.setSample (0, i, 0.5f * (float) std::sin (0.05 * i));
        block.setSample (1, i, 0.4f * (float) std::sin (0.031 * i + 1.0));
    }

    uint64_t allocations = 0;

    for (auto _ : state)
    {
        // The counter is read just around pushBlock, so allocations made elsewhere in the loop are
        // not counted.
        const auto before = quavrel::bench::allocationsOnThisThread;
        engine.pushBlock (block);
        allocations += quavrel::bench::allocationsOnThisThread - before;
        benchmark::ClobberMemory();
        session.keepDrained (state);
    }

    // kAvgIterations divides the total by the iteration count, giving allocations per call.
    state.counters["allocs/call"] = benchmark::Counter ((double) allocations, benchmark::Counter::kAvgIterations);
    state.counters["dropped"] = (double) session.getNumDropped();
    // Items are frames: iterations × blockSize, not counting the two channels.
    state.SetItemsProcessed (state.iterations() * blockSize);
}

BENCHMARK (BM_PushBlock)->Arg (64)->Arg (512)->Arg (4096)->Repetitions (5)->ReportAggregatesOnly (true);
