#include "AllocationCounter.h"
#include "EditorBenchSupport.h"
#include "outside/OutsideSvg.h"
#include "platform/PlatformFolders.h"
#include "support/SvgTexts.h"
#include "support/TempFolder.h"
#include "ui/NewTopBar.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <tuple>

// A logo from outside, as the editor meets it: the check alone, and the file read, checked,
// built into the top bar and drawn at the brand button's size, with the most heap that
// takes. Of each construct the check lets in, the costliest logo at the size cap; the
// shipped logo; the five logos that stalled the editor past the check before; and every
// scalable icon of the icon themes installed, as real SVG files no one here wrote.

namespace
{
    using quavrel::test::CostlyLogo;
    using Clock = std::chrono::steady_clock;

    const char* const costlyNames[] = { "lookups", "siblings", "gradients", "filled_path", "points", "stroked_joins",
                                        "stroked_curves", "stroked_arcs", "circles", "transforms", "styles" };
    static_assert (std::size (costlyNames) == std::size (quavrel::test::allCostlyLogos));

    // Arg -1 is the shipped logo; any other the costliest logo of that construct.
    juce::String logoOfArgument (int64_t argument)
    {
        return argument < 0 ? juce::File (QUAVREL_LOGO_FILE).loadFileAsString()
                            : quavrel::test::costlyLogo (quavrel::test::allCostlyLogos[argument]);
    }

    void labelArgument (benchmark::State& state)
    {
        state.SetLabel (state.range (0) < 0 ? "shipped" : costlyNames[state.range (0)]);
    }

    struct Drawn
    {
        bool logoFromFile = false;
        double peakMiB = 0.0;
    };

    // The file as the editor meets it in the downloads: the top bar built, and drawn with its brand button.
    Drawn drawTopBarWith (const juce::File& home)
    {
        sivorn::platform::overrideFolderForTesting (sivorn::platform::Folder::home, home);
        const auto before = quavrel::bench::heapBytes.load();
        quavrel::bench::resetHeapPeak();
        Drawn drawn;

        {
            sivorn::NewTopBar bar;
            bar.setSize (1000, 50);
            auto image = quavrel::bench::makeCanvas (bar);
            quavrel::bench::paintInto (bar, image);
            drawn.logoFromFile = bar.hasLogoFromFile();
        }

        drawn.peakMiB = (double) (quavrel::bench::heapPeakBytes.load() - before) / (1024.0 * 1024.0);
        sivorn::platform::overrideFolderForTesting (sivorn::platform::Folder::home, {});
        return drawn;
    }

    juce::File placeLogo (const juce::File& home, const juce::String& text)
    {
        const auto file = home.getChildFile ("Downloads").getChildFile ("Pelmora Works (white).svg");
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text, false, false, nullptr);
        return file;
    }

    void argumentsOfEachLogo (benchmark::internal::Benchmark* benchmark)
    {
        benchmark->Arg (-1)->DenseRange (0, (int) std::size (quavrel::test::allCostlyLogos) - 1);
    }
}

static void BM_LogoChecked (benchmark::State& state)
{
    const auto xml = sivorn::parseOutsideXml (logoOfArgument (state.range (0)), sivorn::OutsideSvgLimits {}.text);
    labelArgument (state);

    for (auto _ : state)
        if (xml == nullptr || sivorn::checkOutsideSvg (*xml).failed())
            state.SkipWithError ("the logo was refused");
}

BENCHMARK (BM_LogoChecked)->Apply (argumentsOfEachLogo)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);

static void BM_LogoReadCheckedBuiltAndDrawn (benchmark::State& state)
{
    const quavrel::test::TempFolder home;
    const auto file = placeLogo (home.get(), logoOfArgument (state.range (0)));
    labelArgument (state);
    double peakMiB = 0.0;

    for (auto _ : state)
    {
        const auto drawn = drawTopBarWith (home.get());
        peakMiB = juce::jmax (peakMiB, drawn.peakMiB);

        if (! drawn.logoFromFile)
            state.SkipWithError ("the logo was refused");
    }

    state.counters["KiB"] = (double) file.getSize() / 1024.0;
    state.counters["peak_MiB"] = peakMiB;
}

BENCHMARK (BM_LogoReadCheckedBuiltAndDrawn)->Apply (argumentsOfEachLogo)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);

// Each refused before JUCE sees it; the last was the one that cost the check before seconds.
static void BM_StallingLogoRefused (benchmark::State& state)
{
    const auto text = quavrel::test::stallingLogo (quavrel::test::allStallingLogos[state.range (0)]);

    for (auto _ : state)
        if (sivorn::parseOutsideSvg (text) != nullptr)
            state.SkipWithError ("the logo was taken");

    state.counters["KiB"] = (double) text.getNumBytesAsUTF8() / 1024.0;
}

BENCHMARK (BM_StallingLogoRefused)->DenseRange (0, (int) std::size (quavrel::test::allStallingLogos) - 1)->Unit (benchmark::kMillisecond);

// Every scalable icon of the icon themes installed (a link, another name of a file, once),
// each as the logo: how many the check takes, and the slowest of those end to end.
static void BM_IconThemesAsLogos (benchmark::State& state)
{
    juce::Array<juce::File> files;

    for (const auto* theme : { "/usr/share/icons/Adwaita/scalable", "/usr/share/icons/Tango/scalable" })
        for (const auto& file : juce::File (theme).findChildFiles (juce::File::findFiles, true, "*.svg"))
            if (! file.isSymbolicLink())
                files.add (file);

    if (files.isEmpty())
    {
        state.SkipWithError ("no icon theme installed");
        return;
    }

    files.sort();
    const quavrel::test::TempFolder home;
    drawTopBarWith (home.get()); // JUCE loads its fonts once, with the title's

    for (auto _ : state)
    {
        int accepted = 0;
        double slowestMs = 0.0, slowestPeakMiB = 0.0;
        juce::File slowest;

        for (const auto& file : files)
        {
            placeLogo (home.get(), file.loadFileAsString());
            const auto start = Clock::now();
            const auto drawn = drawTopBarWith (home.get());
            const auto ms = std::chrono::duration<double, std::milli> (Clock::now() - start).count();

            if (! drawn.logoFromFile)
                continue;

            ++accepted;

            if (ms > slowestMs)
                std::tie (slowestMs, slowestPeakMiB, slowest) = std::make_tuple (ms, drawn.peakMiB, file);
        }

        state.counters["files"] = files.size();
        state.counters["accepted"] = accepted;
        state.counters["slowest_ms"] = slowestMs;
        state.counters["slowest_peak_MiB"] = slowestPeakMiB;
        state.SetLabel (slowest.getFullPathName().toStdString());
    }
}

BENCHMARK (BM_IconThemesAsLogos)->Iterations (1)->Unit (benchmark::kMillisecond);
