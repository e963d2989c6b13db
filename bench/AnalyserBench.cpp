#include "AllocationCounter.h"

#include "engine/meters/MeterAnalysisCore.h"
#include "engine/meters/RealTimeAnalyser.h"
#include "support/LongProgramme.h"
#include "support/PacedProducer.h"
#include "support/TestSignals.h"
#include "ThreadCpuClock.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
    constexpr double benchRate = 48000.0;

    struct StereoProgramme
    {
        explicit StereoProgramme (int frames) : left ((size_t) frames), right ((size_t) frames)
        {
            juce::Random random (77);

            for (size_t i = 0; i < left.size(); ++i)
            {
                const auto t = (double) i / benchRate;
                const auto level = 0.3 * (0.6 + 0.4 * std::sin (t * 0.7));
                const auto tone = std::sin (juce::MathConstants<double>::twoPi * 180.0 * t);
                left[i] = (float) (level * (0.7 * tone + 0.3 * (2.0 * random.nextDouble() - 1.0)));
                right[i] = (float) (level * (0.6 * tone - 0.4 * (2.0 * random.nextDouble() - 1.0)));
            }
        }

        std::vector<float> left, right;
    };
}

// The audio thread's share: one 512-frame stereo block into the analyser's queue. The analyser
// thread is stopped and the queue emptied by a fresh prepare, untimed, before it could fill.
static void BM_PushAudio512 (benchmark::State& state)
{
    const StereoProgramme programme (512);
    const float* channels[] = { programme.left.data(), programme.right.data() };

    sivorn::RealTimeAnalyser analyser;
    analyser.prepare (benchRate, 512, 2);
    analyser.stopThread (1000);

    int pushesSincePrepare = 0;
    int64_t allocations = 0, refused = 0;
    auto countAtResume = quavrel::bench::allocationsOnThisThread;

    for (auto _ : state)
    {
        if (pushesSincePrepare == 150)
        {
            state.PauseTiming();
            allocations += (int64_t) (quavrel::bench::allocationsOnThisThread - countAtResume);
            analyser.prepare (benchRate, 512, 2);
            analyser.stopThread (1000);
            pushesSincePrepare = 0;
            countAtResume = quavrel::bench::allocationsOnThisThread;
            state.ResumeTiming();
        }

        refused += analyser.pushAudio (channels, 2, 512, 120.0) ? 0 : 1;
        ++pushesSincePrepare;
    }

    allocations += (int64_t) (quavrel::bench::allocationsOnThisThread - countAtResume);
    state.counters["allocations"] = (double) allocations;
    state.counters["refused"] = (double) refused;
}

BENCHMARK (BM_PushAudio512)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);

//==============================================================================
// One analysis pass of 2048 stereo frames through the whole core, after a given history.
// The history is given to the loudness meter directly (the rest of the core keeps no
// history), as the analyser's blocks at its real rate from a programme whose level drifts.
static void BM_CorePass2048 (benchmark::State& state)
{
    using quavrel::test::LongProgramme;
    const auto historyBlocks = LongProgramme::blocksIn ((double) state.range (0) / 3600.0);
    const StereoProgramme programme ((int) benchRate * 10);
    const int passFrames = sivorn::RealTimeAnalyser::maxFramesPerAnalysis;
    const auto numPasses = (int) (programme.left.size() / (size_t) passFrames);

    sivorn::MeterAnalysisCore core;
    core.prepare (benchRate, passFrames, 2);
    int64_t passesSinceHistory = -1;
    int pass = 0;
    juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        // Keep the history within a tenth of its length.
        if (passesSinceHistory < 0 || passesSinceHistory > historyBlocks / 10)
        {
            state.PauseTiming();
            core.reset();
            LongProgramme history;

            for (int64_t b = 0; b < historyBlocks; ++b)
                core.getLoudnessMeterForBenchmarks().addHistoryForBenchmarks (history.next());

            passesSinceHistory = 0;
            state.ResumeTiming();
        }

        float* channels[] = { const_cast<float*> (programme.left.data() + (size_t) pass * passFrames),
                              const_cast<float*> (programme.right.data() + (size_t) pass * passFrames) };
        const juce::AudioBuffer<float> block (channels, 2, passFrames);
        benchmark::DoNotOptimize (core.analyse (block, 120.0));

        ++passesSinceHistory;
        pass = (pass + 1) % numPasses;
    }
}

BENCHMARK (BM_CorePass2048)->ArgName ("history_s")->Arg (60)->Arg (36000)
    ->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);

// A simulated day of analysis blocks at the analyser's real rate (768 frames, 62.5 a second at
// 48 kHz), each timed on the thread's own CPU clock, in three runs of the same day; each block
// counts with the least of its three times, so a stall of the shared machine does not. Every
// 16th block is a whole analysis pass of audio through the core; the others reach the loudness
// history directly, the only part of the core whose work depends on the session's length, so
// that a day takes a minute. Counters: the longest whole pass and the longest history update
// anywhere in the day, and their means.
static void BM_AnalysisBlockWorstOverADay (benchmark::State& state)
{
    using quavrel::test::LongProgramme;
    const auto dayBlocks = LongProgramme::blocksIn (24.0);
    const auto blockFrames = sivorn::analysisBlockLength (benchRate);
    const StereoProgramme audio ((int) benchRate * 10);
    const auto numAudioBlocks = (int64_t) audio.left.size() / blockFrames;
    constexpr int64_t wholePassEvery = 16;

    sivorn::MeterAnalysisCore core;
    core.prepare (benchRate, blockFrames, 2);
    quavrel::bench::StepCosts passes ((size_t) (dayBlocks / wholePassEvery + 1)), updates ((size_t) dayBlocks);
    juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
        LongProgramme::replay (3, dayBlocks, [&] { core.reset(); }, [&] (int64_t b, sivorn::LoudnessBlock block)
        {
            if (b % wholePassEvery == 0)
            {
                const auto offset = (size_t) ((b / wholePassEvery) % numAudioBlocks * blockFrames);
                float* channels[] = { const_cast<float*> (audio.left.data() + offset),
                                      const_cast<float*> (audio.right.data() + offset) };
                const juce::AudioBuffer<float> pass (channels, 2, blockFrames);
                passes.time ((size_t) (b / wholePassEvery), [&] { benchmark::DoNotOptimize (core.analyse (pass, 120.0)); });
            }
            else
            {
                updates.time ((size_t) b, [&] { core.getLoudnessMeterForBenchmarks().addHistoryForBenchmarks (block); });
            }
        });

    const auto hourOf = [] (double block) { return block / LongProgramme::blocksPerSecond / 3600.0; };
    state.counters["worst_pass_us"] = passes.worstMicroseconds();
    state.counters["worst_pass_at_h"] = hourOf ((double) passes.worstStep() * wholePassEvery);
    state.counters["mean_pass_us"] = passes.meanMicroseconds();
    state.counters["worst_update_us"] = updates.worstMicroseconds();
    state.counters["worst_update_at_h"] = hourOf ((double) updates.worstStep());
    state.counters["mean_update_us"] = updates.meanMicroseconds();
}

BENCHMARK (BM_AnalysisBlockWorstOverADay)->Iterations (1)->Unit (benchmark::kSecond);

//==============================================================================
// Five seconds pushed at the pace of real time: how far the published readings trail the
// audio. The lag of a look is how long ago the oldest frame not yet published was pushed;
// the figures are the worst and the mean over looks every 2 ms.
static void BM_RealTimePublicationLag (benchmark::State& state)
{
    using Clock = quavrel::test::PacedProducer::Clock;
    const auto rate = (double) state.range (0);
    const auto blockSize = (int) state.range (1);
    double worstLagMs = 0.0, lagSumMs = 0.0;
    int64_t looks = 0, refused = 0;

    for (auto _ : state)
    {
        sivorn::RealTimeAnalyser analyser;
        analyser.prepare (rate, blockSize, 2);

        quavrel::test::PacedProducer producer (analyser, rate, blockSize, 5.0, [rate] (juce::AudioBuffer<float>& b, int64_t first)
        {
            quavrel::test::fillSine (b, 997.0, rate, first, 0.5f);
        });

        producer.start();

        while (producer.pushed.load() < producer.numBlocks)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
            const auto now = Clock::now();
            const auto published = analyser.getPublishedFrameCount();
            const auto oldestUnpublished = (int) (published / (uint64_t) blockSize);
            auto lagMs = 0.0;

            if (oldestUnpublished < producer.taken.load() && producer.takenTimes[(size_t) oldestUnpublished] < now)
                lagMs = std::chrono::duration<double, std::milli> (now - producer.takenTimes[(size_t) oldestUnpublished]).count();

            worstLagMs = juce::jmax (worstLagMs, lagMs);
            lagSumMs += lagMs;
            ++looks;
        }

        producer.join();
        refused += producer.refused.load();
    }

    state.counters["worst_lag_ms"] = worstLagMs;
    state.counters["mean_lag_ms"] = looks > 0 ? lagSumMs / (double) looks : 0.0;
    state.counters["refused"] = (double) refused;
}

BENCHMARK (BM_RealTimePublicationLag)->ArgNames ({ "rate", "block" })->Args ({ 96000, 512 })->Args ({ 192000, 1024 })
    ->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();

// A backlog of 30000 frames pushed at once: the time until all its whole analysis blocks are
// published, and how many publications that took.
static void BM_BacklogCleared (benchmark::State& state)
{
    const StereoProgramme programme (30000);
    const float* channels[] = { programme.left.data(), programme.right.data() };
    double publications = 0.0;

    for (auto _ : state)
    {
        state.PauseTiming();
        sivorn::RealTimeAnalyser analyser;
        analyser.prepare (benchRate, 512, 2);
        const auto whole = (uint64_t) (30000 / analyser.getAnalysisBlockLength() * analyser.getAnalysisBlockLength());
        // Past the 16 ms that follow a prepare, so the first publication is due at once.
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        state.ResumeTiming();

        analyser.pushAudio (channels, 2, 30000, 120.0);

        while (analyser.getPublishedFrameCount() < whole)
            std::this_thread::yield();

        publications += (double) analyser.getResults().sequence.load();
    }

    state.counters["publications"] = benchmark::Counter (publications, benchmark::Counter::kAvgIterations);
}

BENCHMARK (BM_BacklogCleared)->Unit (benchmark::kMillisecond)->UseRealTime()->Repetitions (5)->ReportAggregatesOnly (true);
