#include "MostNames.h"
#include "StateAtCapacity.h"
#include "engine/processor/PluginProcessor.h"
#include "engine/processor/PluginState.h"
#include "platform/PlatformFolders.h"
#include "project/ProjectFileIO.h"
#include "project/TemplateLibrary.h"
#include "services/CrashReporter.h"
#include "support/ProjectAtCapacity.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <cmath>

// The guard for outside text, per MiB, and every reader of outside text with the largest
// input it accepts: the largest the plug-in writes, and the costliest a stranger can make.
namespace
{
    constexpr double mebibyte = 1024.0 * 1024.0;

    juce::String repeated (const juce::String& piece, int times) { return juce::String::repeatedString (piece, times); }

    juce::String xmlOfSize (size_t bytes)
    {
        juce::ValueTree tree ("PARAMETERS");

        for (int i = 0; tree.createXml()->toString().getNumBytesAsUTF8() < bytes; ++i)
            for (int k = 0; k < 100; ++k)
                tree.appendChild (juce::ValueTree ("item").setProperty ("name", "Item " + juce::String (i * 100 + k), nullptr)
                                                           .setProperty ("value", juce::String::fromUTF8 ("0.5 & \xe2\x82\xac < 1"), nullptr), nullptr);

        return tree.createXml()->toString();
    }

    // A state in the plug-in's own format, of ordinary markers, of about the size asked for.
    juce::String ordinaryStateText (size_t bytes)
    {
        juce::Array<juce::var> markers;
        auto* project = new juce::DynamicObject();
        auto* state = new juce::DynamicObject();
        const juce::var stateVar (state);

        project->setProperty ("bpm", 126.0);
        project->setProperty ("template_id", "edm-build-drop");
        state->setProperty ("sivorn_state", juce::var (project));
        state->setProperty ("apvts", xmlOfSize (300));

        for (int i = 0; (size_t) i * 150 < bytes; ++i)
        {
            auto* marker = new juce::DynamicObject();
            marker->setProperty ("id", juce::Uuid().toString());
            marker->setProperty ("bar", 1.0 + 4.0 * i);
            marker->setProperty ("label", "Chorus " + juce::String (i));
            marker->setProperty ("note", juce::String::fromUTF8 ("Caf\xc3\xa9 \xe2\x82\xac full band"));
            markers.add (juce::var (marker));
        }

        project->setProperty ("markers", markers);
        return juce::JSON::toString (stateVar, false, 15);
    }

    void runGuard (benchmark::State& state, const juce::String& text, juce::Result (*check) (const juce::String&, sivorn::OutsideTextLimits))
    {
        const sivorn::OutsideTextLimits limits { 4u << 20, 64, 1 << 20 };

        if (check (text, limits).failed())
            state.SkipWithError ("the guard refused its own input");

        for (auto _ : state)
            benchmark::DoNotOptimize (check (text, limits).wasOk());

        state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
        state.counters["MiB"] = (double) text.getNumBytesAsUTF8() / mebibyte;
    }

    //==============================================================================
    // The costliest project texts within the reader's limits: as many values as it takes,
    // as many different keys (each a new entry in JUCE's pool of identifiers), or escapes.
    juce::String largestAcceptedProject (int shape)
    {
        const auto limits = sivorn::projectTextLimits;

        switch (shape)
        {
            case 0:  return "{\"markers\": [{}" + repeated (", {}", limits.maxValues - 4) + "]}";
            // Room for the state's own two keys beside these.
            case 1:  return "{\"bpm\": 77" + quavrel::test::jsonMembers (quavrel::test::differentNames (limits.maxNames - 3, limits.maxNameBytes)) + "}";
            default: return "{\"template_id\": \"" + repeated ("\\u0001", (int) (limits.maxBytes - 64) / 6) + "\"}";
        }
    }

    juce::File writeFile (const quavrel::test::TempFolder& folder, const juce::String& name, const juce::String& text)
    {
        const auto file = folder / name;
        file.replaceWithText (text);
        return file;
    }
}

//==============================================================================
static void BM_GuardJson (benchmark::State& state)    { runGuard (state, ordinaryStateText (1u << 20), sivorn::checkOutsideJson); }
static void BM_GuardXml (benchmark::State& state)     { runGuard (state, xmlOfSize (1u << 20), sivorn::checkOutsideXml); }

BENCHMARK (BM_GuardJson)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (BM_GuardXml)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);

// The project the model holds at its capacity, saved and loaded again.
static void BM_LoadProjectAtCapacity (benchmark::State& state)
{
    const quavrel::test::TempFolder folder;
    const auto file = folder / "full.json";
    const sivorn::ProjectFileIO io;

    sivorn::ProjectModel model;
    model.fromJson (quavrel::test::projectAtCapacity());
    io.saveProjectFile (model, file);

    for (auto _ : state)
    {
        sivorn::ProjectModel loaded;
        benchmark::DoNotOptimize (io.loadProjectFile (loaded, file).wasOk());
    }

    state.counters["MiB"] = (double) file.getSize() / mebibyte;
}

BENCHMARK (BM_LoadProjectAtCapacity)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);

// Arg: 0 empty markers up to the value limit, 1 different keys up to their limit, 2 one
// string of escapes up to the size limit.
static void BM_LoadLargestAcceptedProject (benchmark::State& state)
{
    const quavrel::test::TempFolder folder;
    const auto file = writeFile (folder, "largest.json", largestAcceptedProject ((int) state.range (0)));
    const sivorn::ProjectFileIO io;

    for (auto _ : state)
    {
        sivorn::ProjectModel loaded;

        if (io.loadProjectFile (loaded, file).failed())
            state.SkipWithError ("the reader refused the largest text it accepts");
    }

    state.counters["MiB"] = (double) file.getSize() / mebibyte;
}

BENCHMARK (BM_LoadLargestAcceptedProject)->DenseRange (0, 2)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);

//==============================================================================
// The largest state the plug-in writes: the project at its capacity and the settings tree
// as large as a restore takes it.
static void BM_RestoreStateAtCapacity (benchmark::State& state)
{
    const auto saved = quavrel::bench::stateAtCapacity();
    SivornAudioProcessor target;

    for (auto _ : state)
        target.setStateInformation (saved.getData(), (int) saved.getSize());

    if (target.getProjectModel().findMarkers().getNumChildren() != sivorn::ProjectModel::maxMarkers
         || ! target.getValueTreeState().state.getChildWithName ("big").isValid())
        state.SkipWithError ("the state did not restore whole");

    state.counters["MiB"] = (double) saved.getSize() / mebibyte;
}

BENCHMARK (BM_RestoreStateAtCapacity)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);

// The costliest state a host can hand over within the limits: as many different names,
// as long as they may be, in the project and in the settings tree.
static void BM_RestoreLargestAcceptedState (benchmark::State& state)
{
    const auto text = quavrel::bench::stateOfMostNames ("state");
    SivornAudioProcessor target;

    for (auto _ : state)
        target.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());

    if (target.getProjectModel().getBpm() != 126.0 || target.getValueTreeState().state.getNumChildren() == 2)
        state.SkipWithError ("the state was refused");

    state.counters["MiB"] = (double) text.getNumBytesAsUTF8() / mebibyte;
}

BENCHMARK (BM_RestoreLargestAcceptedState)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);

// Settings as large as a restore parses them, in as many elements as it takes: read, then
// refused, as they would not be written within what the next restore takes.
static void BM_RestoreLargestParsedSettings (benchmark::State& state)
{
    const auto& limits = sivorn::settingsXmlLimits;
    const auto perChild = (int) (limits.maxBytes / (size_t) (limits.maxValues / 2)) - 12;
    const auto xml = "<PARAMETERS>" + repeated ("<f v=\"" + repeated ("v", perChild) + "\"/>", limits.maxValues / 2 - 1) + "</PARAMETERS>";
    const auto text = "{\"sivorn_state\": {\"bpm\": 77}, \"apvts\": " + juce::JSON::toString (xml) + "}";

    if (sivorn::checkOutsideXml (xml, limits).failed())
        state.SkipWithError ("the guard refused the settings");

    SivornAudioProcessor target;

    for (auto _ : state)
        target.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());

    if (target.getProjectModel().getBpm() != 77.0 || target.getValueTreeState().state.getChildWithName ("f").isValid())
        state.SkipWithError ("the settings were taken, or the state refused");

    state.counters["KiB"] = (double) xml.getNumBytesAsUTF8() / 1024.0;
}

BENCHMARK (BM_RestoreLargestParsedSettings)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);

//==============================================================================
// Arg 0: a crash summary of 1 MiB whose objects of 20 frames each fill the value limit;
// 1: one with a map of the writer's own of as many different keys, as long, as it takes.
static void BM_LoadLargestAcceptedCrashReport (benchmark::State& state)
{
    const quavrel::test::TempFolder documents;
    sivorn::platform::overrideFolderForTesting (sivorn::platform::Folder::documents, documents.get());

    const auto& limits = sivorn::CrashReporter::reportTextLimits;
    const auto folder = sivorn::CrashReporter::getCrashReportsDirectory().getChildFile ("report");
    folder.createDirectory();

    if (state.range (0) == 0)
    {
        // Each object holds 27 values: itself, three keys, their values and 20 frames.
        const juce::String object = "{\"type\": \"AccessViolation\", \"exception\": {\"frames\": [" + repeated ("\"P.cpp:f\", ", 19) + "\"x\"]}}";
        const auto objects = (limits.maxValues - 1) / 27;
        folder.getChildFile ("summary.json").replaceWithText ("[" + repeated (object + ", ", objects - 1) + object + "]");
    }
    else
    {
        const auto extra = quavrel::test::jsonMembers (quavrel::test::differentNames (limits.maxNames - 2, limits.maxNameBytes));
        folder.getChildFile ("summary.json").replaceWithText ("{\"type\": \"AccessViolation\", \"extra\": {" + extra.substring (2) + "}}");
    }

    const sivorn::CrashReporter reporter (0, "2.2.0");

    for (auto _ : state)
        if (reporter.findPendingCrash().info.type != "AccessViolation")
            state.SkipWithError ("the report was refused");

    state.counters["MiB"] = (double) folder.getChildFile ("summary.json").getSize() / mebibyte;
    sivorn::platform::overrideFolderForTesting (sivorn::platform::Folder::documents, {});
}

BENCHMARK (BM_LoadLargestAcceptedCrashReport)->DenseRange (0, 1)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);

// Arg 0: a template whose energy profile fills the value limit; 1: one of as many
// different names, as long, as its reader takes.
static void BM_LoadLargestAcceptedTemplate (benchmark::State& state)
{
    const quavrel::test::TempFolder folder;
    const auto bars = sivorn::templateTextLimits.maxValues - 20;
    writeFile (folder, "large.json", state.range (0) == 0
                   ? "{\"template_id\": \"large\", \"name\": \"Large\", \"version\": \"1.0.0\", \"bpm_ref\": 120, \"bars\": "
                       + juce::String (bars) + ", \"energy_profile\": [" + repeated ("0.5, ", bars - 1) + "1]}"
                   : quavrel::bench::templateOfMostNames ("large", "t"));
    sivorn::TemplateLibrary library;

    for (auto _ : state)
    {
        library.reloadFromDirectory (folder.get().getFullPathName());

        if (library.listTemplates().size() != 1)
            state.SkipWithError ("the template was refused");
    }
}

BENCHMARK (BM_LoadLargestAcceptedTemplate)->DenseRange (0, 1)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);
