#include "engine/meters/LoudnessMeter.h"
#include "engine/meters/TruePeakMeter.h"
#include "support/LongProgramme.h"
#include "ThreadCpuClock.h"

#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    constexpr double benchRate = 48000.0;
    constexpr int analysisBlock = 2048;

    /** Sixty seconds of stereo programme with phrases, a quiet bridge and pauses, planar and interleaved. */
    struct Programme
    {
        Programme()
        {
            const auto length = (size_t) (60.0 * benchRate);
            left.resize (length);
            right.resize (length);
            interleaved.resize (length * 2);
            juce::Random random (1234);

            for (size_t i = 0; i < length; ++i)
            {
                const auto t = (double) i / benchRate;
                const auto phrase = std::fmod (t, 8.0) < 7.5 ? 1.0 : 0.0;
                const auto level = (t > 30.0 && t < 40.0 ? 0.05 : 0.4) * phrase * (0.6 + 0.4 * std::sin (t * 1.3));
                const auto noise = 2.0 * random.nextDouble() - 1.0;
                const auto tone = std::sin (juce::MathConstants<double>::twoPi * 220.0 * t)
                                + 0.5 * std::sin (juce::MathConstants<double>::twoPi * 3300.0 * t);
                left[i] = (float) (level * (0.6 * tone + 0.4 * noise));
                right[i] = (float) (level * (0.5 * tone - 0.3 * noise));
                interleaved[2 * i] = left[i];
                interleaved[2 * i + 1] = right[i];
            }
        }

        int numBlocks() const noexcept { return (int) (left.size() / analysisBlock); }

        /** Analysis block b, referred to in place. */
        juce::AudioBuffer<float> block (int b) const
        {
            const auto offset = (size_t) b * analysisBlock;
            float* channels[] = { const_cast<float*> (left.data() + offset), const_cast<float*> (right.data() + offset) };
            return juce::AudioBuffer<float> (channels, 2, analysisBlock);
        }

        std::vector<float> left, right, interleaved;
    };

    const Programme& programme()
    {
        static const Programme p;
        return p;
    }

    /** Our loudness and true-peak meters, as the analysis core holds them. */
    struct OurMeters
    {
        OurMeters()
        {
            loudness.prepare (benchRate, 2, analysisBlock);
            truePeak.prepare (benchRate, analysisBlock, 2);
        }

        void measure (const juce::AudioBuffer<float>& block)
        {
            loudness.processBlock (block);
            truePeak.process (block);
            benchmark::DoNotOptimize (loudness.getMomentaryLufs());
            benchmark::DoNotOptimize (loudness.getShortTermLufs());
            benchmark::DoNotOptimize (loudness.getIntegratedLufs());
            benchmark::DoNotOptimize (truePeak.getTruePeakDb());
        }

        sivorn::LoudnessMeter loudness;
        sivorn::TruePeakMeter truePeak;
    };
}

// One analysis block of 2048 stereo frames through the loudness and true-peak meters.
static void BM_LoudnessAndTruePeakBlock (benchmark::State& state)
{
    const auto& p = programme();
    OurMeters meters;
    int blockIndex = 0;

    for (auto _ : state)
    {
        meters.measure (p.block (blockIndex));

        if (++blockIndex == p.numBlocks())
            blockIndex = 0;
    }
}

BENCHMARK (BM_LoudnessAndTruePeakBlock)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);

//==============================================================================
// The integrated history as a live session fills it: the analyser's blocks at its real rate
// (62.5 blocks of 768 frames a second at 48 kHz), from a programme whose level drifts through
// loud and quiet hours, so the gate keeps moving across the history's cells.
namespace
{
    using quavrel::test::LongProgramme;
    constexpr int updatesPerIteration = 1000;
}

// One integrated update (one new block, then the gated totals) after a given history.
static void BM_IntegratedUpdate (benchmark::State& state)
{
    const auto historyBlocks = LongProgramme::blocksIn ((double) state.range (0) / 3600.0);
    const auto longest = historyBlocks + historyBlocks / 10 + updatesPerIteration;

    sivorn::GatedBlockIndex index;
    LongProgramme programme;
    int64_t blocks = 0;

    auto fill = [&]
    {
        index.reset();
        programme = LongProgramme();

        for (blocks = 0; blocks < historyBlocks; ++blocks)
            index.add (programme.next());

        benchmark::DoNotOptimize (index.getGatedTotals());
    };

    fill();

    for (auto _ : state)
    {
        // Keep the history at its size, within a tenth.
        if (blocks > longest)
        {
            state.PauseTiming();
            fill();
            state.ResumeTiming();
        }

        for (int i = 0; i < updatesPerIteration; ++i, ++blocks)
        {
            index.add (programme.next());
            benchmark::DoNotOptimize (index.getGatedTotals());
        }
    }

    state.counters["ns_per_update"] = benchmark::Counter ((double) state.iterations() * updatesPerIteration,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["history_MiB"] = (double) index.getAllocatedBytes() / (1024.0 * 1024.0);
}

// The programme's own cost (a pow a block) is timed with the update, for both lengths alike.
// The machine is shared: the fastest repetition is the steadiest figure of the structure's own cost.
BENCHMARK (BM_IntegratedUpdate)->ArgName ("history_s")->Arg (60)->Arg (36000)->Arg (86400)->Iterations (200)
    ->Unit (benchmark::kMicrosecond)->Repetitions (9)->ReportAggregatesOnly (true)
    ->ComputeStatistics ("min", [] (const std::vector<double>& v) { return *std::min_element (v.begin(), v.end()); });

// A whole day of blocks, each update timed on the thread's own CPU clock, in three runs of the
// same day: the longest update at any session length (each update's least of its three times),
// and the mean. One iteration is the three simulated days.
static void BM_IntegratedUpdateWorstOverADay (benchmark::State& state)
{
    const auto dayBlocks = LongProgramme::blocksIn (24.0);
    sivorn::LoudnessMeter meter;
    meter.prepare (benchRate, 2, LongProgramme::blockLength);
    quavrel::bench::StepCosts updates ((size_t) dayBlocks);

    for (auto _ : state)
        LongProgramme::replay (3, dayBlocks, [&] { meter.reset(); }, [&] (int64_t b, sivorn::LoudnessBlock block)
        {
            updates.time ((size_t) b, [&] { meter.addHistoryForBenchmarks (block); });
        });

    benchmark::DoNotOptimize (meter.getIntegratedLufs());

    state.counters["worst_us"] = updates.worstMicroseconds();
    state.counters["worst_at_h"] = (double) updates.worstStep() / LongProgramme::blocksPerSecond / 3600.0;
    state.counters["mean_us"] = updates.meanMicroseconds();
}

BENCHMARK (BM_IntegratedUpdateWorstOverADay)->Iterations (1)->Unit (benchmark::kSecond);

// What the integrated history holds after a simulated week of blocks.
static void BM_IntegratedHistoryAfterAWeek (benchmark::State& state)
{
    const auto weekBlocks = LongProgramme::blocksIn (24.0 * 7.0);
    sivorn::LoudnessMeter meter;
    meter.prepare (benchRate, 2, LongProgramme::blockLength);

    for (auto _ : state)
    {
        meter.reset();
        LongProgramme programme;

        for (int64_t b = 0; b < weekBlocks; ++b)
            meter.addHistoryForBenchmarks (programme.next());

        benchmark::DoNotOptimize (meter.getIntegratedLufs());
    }

    const auto& history = meter.getIntegratedHistory();
    state.counters["history_MiB"] = (double) history.getAllocatedBytes() / (1024.0 * 1024.0);
    state.counters["blocks"] = (double) history.getNumStoredBlocks();
    state.counters["hours"] = (double) history.getTotalNumSamples() / benchRate / 3600.0;
}

BENCHMARK (BM_IntegratedHistoryAfterAWeek)->Iterations (1)->Unit (benchmark::kSecond);

//==============================================================================
// Sixty seconds of stereo 48 kHz audio in 2048-frame blocks, every reading taken after every block:
// ours (momentary, short-term, integrated, true peak) against libebur128 doing the same.
static void BM_Programme60s_Ours (benchmark::State& state)
{
    const auto& p = programme();
    OurMeters meters;

    for (auto _ : state)
    {
        meters.loudness.reset();
        meters.truePeak.reset();

        for (int b = 0; b < p.numBlocks(); ++b)
            meters.measure (p.block (b));
    }
}

static void BM_Programme60s_Libebur128 (benchmark::State& state)
{
    const auto& p = programme();

    for (auto _ : state)
    {
        state.PauseTiming();
        auto* st = ebur128_init (2, (unsigned long) benchRate,
                                 EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
        state.ResumeTiming();

        for (int b = 0; b < p.numBlocks(); ++b)
        {
            ebur128_add_frames_float (st, p.interleaved.data() + (size_t) b * analysisBlock * 2, (size_t) analysisBlock);

            double momentary = 0, shortTerm = 0, integrated = 0, peakLeft = 0, peakRight = 0;
            ebur128_loudness_momentary (st, &momentary);
            ebur128_loudness_shortterm (st, &shortTerm);
            ebur128_loudness_global (st, &integrated);
            ebur128_true_peak (st, 0, &peakLeft);
            ebur128_true_peak (st, 1, &peakRight);
            benchmark::DoNotOptimize (momentary + shortTerm + integrated + peakLeft + peakRight);
        }

        state.PauseTiming();
        ebur128_destroy (&st);
        state.ResumeTiming();
    }
}

BENCHMARK (BM_Programme60s_Ours)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (BM_Programme60s_Libebur128)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);
