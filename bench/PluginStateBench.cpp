#include "AllocationCounter.h"
#include "MostNames.h"
#include "StateAtCapacity.h"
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

//==============================================================================
namespace
{
    juce::String stateOf (SivornAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block.toString();
    }

    juce::String withMember (const juce::String& stateText, const juce::String& key, const juce::var& value)
    {
        auto state = juce::JSON::parse (stateText);
        state.getDynamicObject()->setProperty (key, value);
        return juce::JSON::toString (state, false, 15);
    }

    // Settings of as many elements as the reader takes, in a text as long as it takes that
    // is written again within the limit: blanks JUCE's writer leaves out fill the rest. The
    // tree written again spends two of the values on its declaration.
    juce::String mostElementsSettings()
    {
        const auto& limits = sivorn::settingsXmlLimits;
        juce::MemoryOutputStream xml;
        xml << "<PARAMETERS><spectrogram quality=\"standard\"/><ui panelSelection=\"Wave\"/>";

        for (int i = 0; i < limits.maxValues - 7; ++i)
            xml << "<a/>";

        const auto closing = juce::String ("</PARAMETERS>");
        const auto blanks = (int) limits.maxBytes - (int) xml.getDataSize() - closing.length();
        xml << juce::String::repeatedString (" ", blanks) << closing;
        return xml.toString();
    }

    // As many JSON values as the reader takes (empty objects, the dearest to make) beside the
    // project at capacity, and settings of the most elements.
    juce::String mostValuesState()
    {
        const auto& limits = sivorn::pluginStateLimits;
        auto text = withMember (quavrel::bench::stateAtCapacity().toString(), "apvts", mostElementsSettings());

        juce::var counted;
        int values = 0;
        std::function<void (const juce::var&)> count = [&] (const juce::var& v)
        {
            ++values;

            if (auto* array = v.getArray())
                for (auto& e : *array) count (e);
            else if (auto* object = v.getDynamicObject())
                for (auto& p : object->getProperties()) { ++values; count (p.value); }
        };
        count (juce::JSON::parse (text));

        juce::Array<juce::var> pad;

        for (int i = values + 2; i < limits.maxValues; ++i)
            pad.add (juce::var (new juce::DynamicObject()));

        return withMember (text, "pad", pad);
    }

    // The most text a state holds in escaped surrogate pairs, which the guard joins again
    // into the characters they stand for.
    juce::String surrogatePairsState()
    {
        SivornAudioProcessor source;
        const auto fresh = stateOf (source);
        const auto pair = juce::String ("\\ud83d\\ude00");
        const auto count = ((int) sivorn::pluginStateLimits.maxBytes - fresh.length() - 16) / pair.length();

        auto text = fresh.trimEnd().dropLastCharacters (1) + ", \"x\": \""
                  + juce::String::repeatedString (pair, count) + "\"}";
        return text;
    }

    struct CostlyState
    {
        const char* name;
        juce::String text;
        int settingsChildren;
    };

    const std::vector<CostlyState>& costlyStates()
    {
        static const std::vector<CostlyState> states {
            { "largest_written", quavrel::bench::stateAtCapacity().toString(), 3 },
            { "most_names", quavrel::bench::stateOfMostNames (quavrel::bench::freshSalt()), sivorn::settingsXmlLimits.maxNames - 5 },
            { "most_values", mostValuesState(), sivorn::settingsXmlLimits.maxValues - 5 },
            { "surrogate_pairs", surrogatePairsState(), 1 },
        };

        return states;
    }
}

// The dearest states the guard takes, each restored as a host first restores it: into a new
// processor. "peak_added_MiB" is the most the heap held during the restore beyond what it
// held before; "held_added_MiB" what it still holds after.
static void BM_RestoreCostliestAcceptedStates (benchmark::State& state)
{
    const auto& costly = costlyStates()[(size_t) state.range (0)];
    double peakMiB = 0.0, heldMiB = 0.0;
    bool accepted = true;

    for (auto _ : state)
    {
        state.PauseTiming();
        auto processor = std::make_unique<SivornAudioProcessor>();
        quavrel::bench::resetHeapPeak();
        const auto before = quavrel::bench::heapBytes.load();
        state.ResumeTiming();

        processor->setStateInformation (costly.text.toRawUTF8(), (int) costly.text.getNumBytesAsUTF8());

        state.PauseTiming();
        constexpr double mib = 1024.0 * 1024.0;
        peakMiB = juce::jmax (peakMiB, (double) (quavrel::bench::heapPeakBytes.load() - before) / mib);
        heldMiB = juce::jmax (heldMiB, (double) (quavrel::bench::heapBytes.load() - before) / mib);
        accepted = accepted && processor->getValueTreeState().state.getNumChildren() == costly.settingsChildren;
        processor.reset();
        state.ResumeTiming();
    }

    if (! accepted)
        state.SkipWithError ("the state was not taken whole");

    state.SetLabel ((costly.name + juce::String (" ") + juce::String (costly.text.getNumBytesAsUTF8() / 1024) + " KiB").toStdString());
    state.counters["peak_added_MiB"] = peakMiB;
    state.counters["held_added_MiB"] = heldMiB;
}

BENCHMARK (BM_RestoreCostliestAcceptedStates)->DenseRange (0, 3)->Unit (benchmark::kMillisecond)->Iterations (10);
