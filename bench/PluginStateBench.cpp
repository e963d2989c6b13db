#include "engine/processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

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
