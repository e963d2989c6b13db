#include "MostNames.h"
#include "engine/processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <fstream>

namespace
{
    void addMarkers (SivornAudioProcessor& processor, int count)
    {
        auto& project = processor.getProjectModel();
        project.setBpm (126.0);
        project.setTemplateId ("edm-build-drop");

        for (int i = 0; i < count; ++i)
            project.addMarker (1.0 + 4.0 * i, "Marker " + juce::String (i), "A note about section " + juce::String (i));
    }

    juce::MemoryBlock savedStateWith100Markers()
    {
        SivornAudioProcessor source;
        addMarkers (source, 100);
        juce::MemoryBlock block;
        source.getStateInformation (block);
        return block;
    }

    // Resident set size from /proc/self/statm, in KiB.
    double residentKiB()
    {
        std::ifstream statm ("/proc/self/statm");
        long pages = 0, resident = 0;
        statm >> pages >> resident;
        return (double) resident * (double) sysconf (_SC_PAGESIZE) / 1024.0;
    }
}

// The state a host asks for when it saves: the project with 100 markers and the settings tree.
static void BM_GetStateInformation100Markers (benchmark::State& state)
{
    SivornAudioProcessor processor;
    addMarkers (processor, 100);

    for (auto _ : state)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        benchmark::DoNotOptimize (block.getData());
    }
}

BENCHMARK (BM_GetStateInformation100Markers)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);

// One restore of that state, for the time it takes.
static void BM_SetStateInformation100Markers (benchmark::State& state)
{
    SivornAudioProcessor target;
    const auto block = savedStateWith100Markers();

    for (auto _ : state)
        target.setStateInformation (block.getData(), (int) block.getSize());
}

BENCHMARK (BM_SetStateInformation100Markers)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);

// Resident memory over 1000 restores of the same state: the counters give the growth
// between the first 1000 (after a warm-up) and the next 1000.
static void BM_ResidentMemoryOver1000Restores (benchmark::State& state)
{
    SivornAudioProcessor target;
    const auto block = savedStateWith100Markers();

    const auto restore1000 = [&]
    {
        for (int i = 0; i < 1000; ++i)
            target.setStateInformation (block.getData(), (int) block.getSize());
    };

    restore1000();
    double before = 0.0, afterFirst = 0.0, afterSecond = 0.0;

    for (auto _ : state)
    {
        before = residentKiB();
        restore1000();
        afterFirst = residentKiB();
        restore1000();
        afterSecond = residentKiB();
    }

    state.counters["rss_start_KiB"] = before;
    state.counters["growth_first_1000_KiB"] = afterFirst - before;
    state.counters["growth_next_1000_KiB"] = afterSecond - afterFirst;
}

BENCHMARK (BM_ResidentMemoryOver1000Restores)->Unit (benchmark::kMillisecond)->Iterations (1);

//==============================================================================
namespace
{
    // The state of an instance the editor has been open on, with 100 markers.
    juce::String ordinaryState()
    {
        SivornAudioProcessor source;
        addMarkers (source, 100);
        source.getValueTreeState().state.getOrCreateChildWithName ("ui", nullptr).setProperty ("panelSelection", "Wave", nullptr);
        juce::MemoryBlock block;
        source.getStateInformation (block);
        return block.toString();
    }

    // As a host opens a session: each instance made and given its state. The figure is the
    // whole, or with manual time the restores alone; the counter "restore_ms" is the latter.
    void openInstances (benchmark::State& state, int count, bool mostNames, bool restoresOnly)
    {
        const auto ordinary = ordinaryState();
        double restoreMs = 0.0;
        bool restored = true;

        for (auto _ : state)
        {
            state.PauseTiming();
            std::vector<juce::String> texts;

            for (int i = 0; i < count; ++i)
                texts.push_back (mostNames ? quavrel::bench::stateOfMostNames (quavrel::bench::freshSalt()) : ordinary);

            std::vector<std::unique_ptr<SivornAudioProcessor>> instances;
            instances.reserve ((size_t) count);
            state.ResumeTiming();
            double iterationMs = 0.0;

            for (const auto& text : texts)
            {
                auto& instance = *instances.emplace_back (std::make_unique<SivornAudioProcessor>());
                const auto started = std::chrono::steady_clock::now();
                instance.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
                iterationMs += std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - started).count();
            }

            restoreMs += iterationMs;

            if (restoresOnly)
                state.SetIterationTime (iterationMs / 1000.0);

            state.PauseTiming();
            restored = restored && instances.back()->getProjectModel().getBpm() == 126.0
                    && instances.back()->getValueTreeState().state.getNumChildren() == (mostNames ? sivorn::settingsXmlLimits.maxNames - 5 : 2);
            instances.clear();
            quavrel::bench::forgetUnheldNames();
            state.ResumeTiming();
        }

        if (! restored)
            state.SkipWithError ("a state was refused");

        state.counters["restore_ms"] = benchmark::Counter (restoreMs, benchmark::Counter::kAvgIterations);
        state.SetComplexityN (count);
    }
}

// Arg 0: 60 instances of ordinary states; 1: of states of the most different names the
// readers take, each instance's new to the process.
static void BM_Open60Instances (benchmark::State& state) { openInstances (state, 60, state.range (0) != 0, false); }

BENCHMARK (BM_Open60Instances)->DenseRange (0, 1)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);

// Many texts in one process: the restores of a session grow with the number of its instances.
static void BM_RestoreInstancesOfMostNamesGrowth (benchmark::State& state) { openInstances (state, (int) state.range (0), true, true); }

BENCHMARK (BM_RestoreInstancesOfMostNamesGrowth)->Arg (15)->Arg (30)->Arg (60)->Arg (120)->Arg (240)->UseManualTime()
    ->Unit (benchmark::kMillisecond)->Complexity (benchmark::oN);
