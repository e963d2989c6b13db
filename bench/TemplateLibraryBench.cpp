#include "MostNames.h"
#include "project/TemplateLibrary.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

namespace
{
    // A template of the shipped kind: eight sections over 96 bars with an energy value per bar.
    juce::String makeTemplate (int index)
    {
        juce::String sections, energy;

        for (int s = 0; s < 8; ++s)
            sections << (s > 0 ? ", " : "") << "{\"label\": \"Section " << s << "\", \"bars\": 12, \"role\": \"verse\"}";

        for (int b = 0; b < 96; ++b)
            energy << (b > 0 ? ", " : "") << juce::String (0.01 * (b % 100), 2);

        return "{\"template_id\": \"template-" + juce::String (index) + "\", \"name\": \"Template " + juce::String (index)
             + "\", \"version\": \"1.0.0\", \"genre\": \"pop\", \"bpm_ref\": 120, \"time_sig\": \"4/4\", \"bars\": 96, "
             + "\"sections\": [" + sections + "], \"visual\": {\"color\": \"#2FB8F0\", \"text\": \"Pop\"}, "
             + "\"role_expectations\": {\"verse\": \"Vocal forward\", \"chorus\": \"Widest section\"}, "
             + "\"energy_profile\": [" + energy + "], \"markers_optional\": [{\"name\": \"Drop\", \"bar_offset\": 24}], "
             + "\"notes\": \"Generated for the benchmark.\"}";
    }
}

// A reload of a folder of 50 template files, as the editor does when it opens.
static void BM_Load50TemplateFiles (benchmark::State& state)
{
    const auto folder = juce::File::createTempFile ("template-bench");
    folder.createDirectory();

    for (int i = 0; i < 50; ++i)
        folder.getChildFile ("template-" + juce::String (i) + ".json").replaceWithText (makeTemplate (i));

    sivorn::TemplateLibrary library;

    for (auto _ : state)
    {
        library.reloadFromDirectory (folder.getFullPathName());
        benchmark::DoNotOptimize (library.listTemplates().size());
    }

    if (library.listTemplates().size() != 50)
        state.SkipWithError ("not every template loaded");

    folder.deleteRecursively();
}

BENCHMARK (BM_Load50TemplateFiles)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);

// Arg: the number of template files in the folder, each of as many different names as the
// reader takes, all new to the process, loaded as the editor loads them when it opens.
static void BM_LoadTemplatesOfMostNames (benchmark::State& state)
{
    const auto files = (int) state.range (0);
    size_t listed = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        const quavrel::test::TempFolder folder;

        for (int i = 0; i < files; ++i)
            (folder / ("t" + juce::String (i) + ".json")).replaceWithText (quavrel::bench::templateOfMostNames ("t" + juce::String (i),
                                                                                                           quavrel::bench::freshSalt()));

        auto library = std::make_unique<sivorn::TemplateLibrary>();
        state.ResumeTiming();

        library->reloadFromDirectory (folder.get().getFullPathName());
        listed = library->listTemplates().size();

        state.PauseTiming();
        library.reset();
        quavrel::bench::forgetUnheldNames();
        state.ResumeTiming();
    }

    if (listed != (size_t) files)
        state.SkipWithError ("not every template loaded");

    state.SetComplexityN (files);
}

BENCHMARK (BM_LoadTemplatesOfMostNames)->Arg (50)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);

// Many texts in one process: the cost of a folder grows with the number of its files.
BENCHMARK (BM_LoadTemplatesOfMostNames)->Name ("BM_LoadTemplatesOfMostNamesGrowth")->Arg (25)->Arg (50)->Arg (100)->Arg (200)->Arg (400)
    ->Unit (benchmark::kMillisecond)->Complexity (benchmark::oN);
