#include "project/TemplateLibrary.h"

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
