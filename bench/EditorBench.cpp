#include "EditorBenchSupport.h"
#include "SpectrumViewFeeds.h"

#include "engine/processor/PluginProcessor.h"
#include "ui/EditorLayout.h"
#include "ui/NewTopBar.h"
#include "ui/PluginEditor.h"
#include "ui/views/OverviewGraphComponent.h"
#include "ui/views/StatsRailComponent.h"

#include <benchmark/benchmark.h>

// Drawing with JUCE's software renderer into an image the size of what is drawn, as the
// editor is drawn on screen, with a full overview history of readings that move.
using quavrel::bench::findChild;
using quavrel::bench::movingSnapshot;
using quavrel::bench::paintInto;

static void BM_EditorRepaint (benchmark::State& state)
{
    SivornAudioProcessor processor;
    SivornAudioProcessorEditor editor (processor);
    auto* overview = findChild<sivorn::OverviewGraphComponent> (editor);
    auto* rail = findChild<sivorn::StatsRailComponent> (editor);

    for (int i = 0; i < 900; ++i)
        overview->push (movingSnapshot (i));

    rail->setReadouts (movingSnapshot (899).readouts);
    quavrel::bench::feedSpectrumViews (editor, processor);

    juce::Image image (juce::Image::RGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    paintInto (editor, image); // the first paint loads the glyphs

    for (auto _ : state)
    {
        paintInto (editor, image);
        benchmark::ClobberMemory();
    }
}

static void BM_StatsRailPaint (benchmark::State& state)
{
    const auto area = sivorn::layoutEditor ({ 1400, 900 }).statsRail;
    sivorn::StatsRailComponent rail;
    rail.setSize (area.getWidth(), area.getHeight());
    rail.setReadouts (movingSnapshot (3).readouts);

    juce::Image image (juce::Image::RGB, rail.getWidth(), rail.getHeight(), true, juce::SoftwareImageType());
    paintInto (rail, image);

    for (auto _ : state)
    {
        paintInto (rail, image);
        benchmark::ClobberMemory();
    }
}

// Argument: 0 with the default series shown (three), 1 with all five.
static void BM_OverviewGraphPaint (benchmark::State& state)
{
    const auto area = sivorn::layoutEditor ({ 1400, 900 }).overview;
    sivorn::OverviewGraphComponent graph;
    graph.setSize (area.getWidth(), area.getHeight());

    for (int i = 0; i < 900; ++i)
        graph.push (movingSnapshot (i));

    juce::Image image (juce::Image::RGB, graph.getWidth(), graph.getHeight(), true, juce::SoftwareImageType());
    paintInto (graph, image);

    if (state.range (0) == 1)
    {
        for (int index : { 0, 4 })
        {
            const auto centre = graph.getLegendBounds (index).getCentre().toFloat();
            const auto now = juce::Time::getCurrentTime();
            graph.mouseUp ({ juce::Desktop::getInstance().getMainMouseSource(), centre, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &graph, &graph, now, centre, now, 1, false });
        }
    }

    for (auto _ : state)
    {
        paintInto (graph, image);
        benchmark::ClobberMemory();
    }
}

// One 60 Hz tick at its heaviest: 32 snapshots waiting and a new transport. Nothing is painted.
static void BM_EditorTick (benchmark::State& state)
{
    SivornAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 16);
    processor.prepareToPlay (48000.0, 16);
    SivornAudioProcessorEditor editor (processor);

    juce::AudioBuffer<float> block (2, 16);
    block.clear();
    juce::MidiBuffer midi;
    int n = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        processor.processBlock (block, midi); // a new transport and one snapshot

        for (int i = 0; i < 31; ++i)
            processor.getSnapshotRing().push (movingSnapshot (n++));

        state.ResumeTiming();

        editor.timerCallback();
    }
}

// Opening the editor. Arg 0: no logo file anywhere, so the text logo; 1: the logo shipped
// beside the executable, as the build puts it beside the application, found first.
static void BM_EditorOpens (benchmark::State& state)
{
    const auto beside = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getSiblingFile ("Resources").getChildFile (juce::File (QUAVREL_LOGO_FILE).getFileName());
    const bool shipped = state.range (0) != 0;

    if (shipped && ! (beside.getParentDirectory().createDirectory() && juce::File (QUAVREL_LOGO_FILE).copyFileTo (beside)))
        state.SkipWithError ("the logo could not be put beside the executable");
    else if (! shipped)
        beside.deleteFile();

    SivornAudioProcessor processor;

    for (auto _ : state)
    {
        SivornAudioProcessorEditor editor (processor);
        const auto* topBar = findChild<sivorn::NewTopBar> (editor);

        if (topBar == nullptr || topBar->hasLogoFromFile() != shipped)
            state.SkipWithError ("the logo did not load as arranged");
    }

    beside.deleteFile();
    beside.getParentDirectory().deleteFile(); // only when nothing else is in it
}

// What the shipped logo adds to the opening: reading it through the guard and making its drawable.
static void BM_ShippedLogoLoads (benchmark::State& state)
{
    const juce::File logo (QUAVREL_LOGO_FILE);

    for (auto _ : state)
        if (sivorn::loadLogoDrawable (logo) == nullptr)
            state.SkipWithError ("the shipped logo was refused");
}

BENCHMARK (BM_EditorRepaint)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (BM_StatsRailPaint)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (BM_OverviewGraphPaint)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (BM_EditorTick)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (BM_EditorOpens)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (BM_ShippedLogoLoads)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);
