#include "AllocationCounter.h"
#include "BenchLogSession.h"

#include <benchmark/benchmark.h>

using quavrel::bench::allocationsOnThisThread;
using quavrel::bench::BenchLogSession;
using sivorn::DebugLog;

namespace
{
    void report (benchmark::State& state, uint64_t allocations, const BenchLogSession& session)
    {
        state.counters["allocs/call"] = benchmark::Counter ((double) allocations, benchmark::Counter::kAvgIterations);
        state.counters["dropped"] = (double) session.getNumDropped();
    }
}

// One plain entry from the calling thread, with the writer draining into a real file.
static void BM_Log (benchmark::State& state)
{
    BenchLogSession session (1);
    uint64_t allocations = 0;

    for (auto _ : state)
    {
        const auto before = allocationsOnThisThread;
        DebugLog::log ("Processor", "releaseResources");
        allocations += allocationsOnThisThread - before;
        session.keepDrained (state);
    }

    report (state, allocations, session);
}

// The formats the program uses, and one with a huge float, which is where a printf is
// most likely to reach for the heap.
static void BM_Logf (benchmark::State& state)
{
    BenchLogSession session (1);
    uint64_t allocations = 0;
    uint64_t block = 1u << 20;

    for (auto _ : state)
    {
        const auto before = allocationsOnThisThread;

        switch (state.range (0))
        {
            case 0:  DebugLog::breadcrumb ("P_PROCESS_BLOCK_TOP", "processBlock start"); break;
            case 1:  DebugLog::logf ("Processor", "prepareToPlay sr=%.2f bs=%d", 48000.0, 512); break;
            case 2:  DebugLog::logf ("ProcessBlock", "block=%zu channels=%d samples=%d nonRealtime=%d", (size_t) block++, 2, 512, 0); break;
            default: DebugLog::logf ("Processor", "prepareToPlay sr=%.2f bs=%d", 1.0e300, -1); break;
        }

        allocations += allocationsOnThisThread - before;
        session.keepDrained (state);
    }

    report (state, allocations, session);
}

BENCHMARK (BM_Log)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (BM_Logf)->ArgName ("format")->DenseRange (0, 3)->Repetitions (5)->ReportAggregatesOnly (true);
