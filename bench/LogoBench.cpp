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

// A logo from outside, as the editor meets it: read into outlines alone, and the file read,
// built into the top bar and drawn at the brand button's size, with the most heap that
// takes beyond an empty top bar's. Of each construct a logo may hold, the costliest logo at
// the size cap; the shipped logo; logos past a cap, refused; the logos that once stalled or
// broke the editor; and every scalable icon of the icon themes installed, as real SVG files
// no one here wrote.

namespace
{
    using Clock = std::chrono::steady_clock;
    using quavrel::test::allCostlyLogos;

    // Arg -1 is the shipped logo; any other the costliest logo of that construct.
    juce::String logoOfArgument (int64_t argument)
    {
        return argument < 0 ? juce::File (QUAVREL_LOGO_FILE).loadFileAsString()
                            : quavrel::test::costlyLogo (allCostlyLogos[argument]);
    }

    void labelArgument (benchmark::State& state)
    {
        state.SetLabel (state.range (0) < 0 ? "Shipped" : quavrel::test::nameOf (allCostlyLogos[state.range (0)]));
    }

    void argumentsOfEachLogo (benchmark::internal::Benchmark* benchmark)
    {
        benchmark->Arg (-1)->DenseRange (0, (int) std::size (allCostlyLogos) - 1);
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

    // The heap an empty top bar takes at its most: no logo file, the text logo.
    double emptyTopBarPeakMiB()
    {
        const quavrel::test::TempFolder home;
        drawTopBarWith (home.get()); // JUCE loads its fonts once, with the title's
        return drawTopBarWith (home.get()).peakMiB;
    }

    // Logos past a cap, each refused: how long the refusal takes.
    const std::pair<const char*, juce::String> refusedLogos[] = {
        { "UseCopiesPastTheCap", quavrel::test::svgDocument ("<defs><g id=\"a\">" + juce::String::repeatedString ("<rect width=\"1\" height=\"1\"/>", 40) + "</g>"
                                                             "<g id=\"b\">" + juce::String::repeatedString ("<use xlink:href=\"#a\"/>", 40) + "</g>"
                                                             "<g id=\"c\">" + juce::String::repeatedString ("<use xlink:href=\"#b\"/>", 40) + "</g></defs>"
                                                             + juce::String::repeatedString ("<use xlink:href=\"#c\"/>", 40)) },
        { "DashesPastThePoints", quavrel::test::svgDocument ("<path stroke=\"#fff\" stroke-dasharray=\"0.0001\" d=\"M0 0H1000000\"/>") },
        { "ArcsPastThePoints", quavrel::test::logoAtTheSizeCap ("<path fill=\"none\" stroke=\"#fff\" d=\"M10 50" + juce::String::repeatedString (" a40 40 0 1 1 1 1", 15000) + "\"/>") },
        { "ShapesPastTheCap", quavrel::test::logoAtTheSizeCap (juce::String::repeatedString ("<rect width=\"3\" height=\"3\"/>", 8000)) },
        { "TextAtTheEnd", quavrel::test::logoAtTheSizeCap (juce::String::repeatedString ("<rect width=\"3\" height=\"3\"/>", 1500) + "<text>Pelmora</text>") },
        { "BrokenAtTheEnd", quavrel::test::logoAtTheSizeCap ("<g>" + juce::String::repeatedString ("<rect width=\"3\" height=\"3\"/>", 1500)) },
    };
}

static void BM_LogoRead (benchmark::State& state)
{
    const auto text = logoOfArgument (state.range (0));
    labelArgument (state);
    sivorn::OutsideSvgWork work;

    for (auto _ : state)
    {
        const auto read = sivorn::readOutsideSvg (text);
        work = read.work;

        if (! read.drawing.has_value())
            state.SkipWithError (read.refusal.toRawUTF8());
    }

    state.counters["KiB"] = (double) text.getNumBytesAsUTF8() / 1024.0;
    state.counters["points"] = (double) work.points;
    state.counters["outlines"] = work.outlines;
    state.counters["worst_row"] = (double) work.edgesInWorstRow;
}

BENCHMARK (BM_LogoRead)->Apply (argumentsOfEachLogo)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);

static void BM_LogoReadBuiltAndDrawn (benchmark::State& state)
{
    const auto empty = emptyTopBarPeakMiB();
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
    state.counters["MiB_over_empty"] = peakMiB - empty;
}

BENCHMARK (BM_LogoReadBuiltAndDrawn)->Apply (argumentsOfEachLogo)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);

static void BM_LogoPastACapRefused (benchmark::State& state)
{
    const auto& [name, text] = refusedLogos[state.range (0)];
    state.SetLabel (name);

    for (auto _ : state)
        if (sivorn::readOutsideSvg (text).drawing.has_value())
            state.SkipWithError ("the logo was drawn");

    state.counters["KiB"] = (double) text.getNumBytesAsUTF8() / 1024.0;
}

BENCHMARK (BM_LogoPastACapRefused)->DenseRange (0, (int) std::size (refusedLogos) - 1)->Unit (benchmark::kMillisecond);

// The logos that stalled or broke the editor before, each read or refused: how long that takes.
static void BM_LogoThatOnceStalled (benchmark::State& state)
{
    const auto index = (size_t) state.range (0);
    const auto hostile = index < std::size (quavrel::test::allHostileLogos);
    const auto text = hostile ? quavrel::test::hostileLogo (quavrel::test::allHostileLogos[index])
                              : quavrel::test::stallingLogo (quavrel::test::allStallingLogos[index - std::size (quavrel::test::allHostileLogos)]);
    bool drawn = false;

    for (auto _ : state)
        drawn = sivorn::readOutsideSvg (text).drawing.has_value();

    state.SetLabel (drawn ? "drawn" : "refused");
    state.counters["KiB"] = (double) text.getNumBytesAsUTF8() / 1024.0;
}

BENCHMARK (BM_LogoThatOnceStalled)
    ->DenseRange (0, (int) (std::size (quavrel::test::allHostileLogos) + std::size (quavrel::test::allStallingLogos)) - 1)
    ->Unit (benchmark::kMillisecond);

// Every scalable icon of the icon themes installed (a link, another name of a file, once),
// each as the logo: how many are drawn, and the slowest of those end to end.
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
    const auto empty = emptyTopBarPeakMiB();
    const quavrel::test::TempFolder home;

    for (auto _ : state)
    {
        int drawnCount = 0;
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

            ++drawnCount;

            if (ms > slowestMs)
                std::tie (slowestMs, slowestPeakMiB, slowest) = std::make_tuple (ms, drawn.peakMiB - empty, file);
        }

        state.counters["files"] = files.size();
        state.counters["drawn"] = drawnCount;
        state.counters["slowest_ms"] = slowestMs;
        state.counters["slowest_MiB_over_empty"] = slowestPeakMiB;
        state.SetLabel (slowest.getFullPathName().toStdString());
    }
}

BENCHMARK (BM_IconThemesAsLogos)->Iterations (1)->Unit (benchmark::kMillisecond);
