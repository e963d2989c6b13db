#include "ui/support/ViewFrames.h"

#include <benchmark/benchmark.h>

// What one frame costs while a programme plays, in steady state: the view's tick (or the
// editor's, for the rail and the overview) and then the repaint of what it asked to have
// drawn again, as a window's peer draws it with JUCE's software renderer. The programme is
// fed between frames, outside the timing. "px/frame" is the area drawn again per frame.
namespace
{
    using namespace quavrel::frames;

    template <typename Rig>
    void runFrames (benchmark::State& state, Rig& rig, float scale)
    {
        auto& screen = RepaintedScreen::attach (rig.root(), scale);
        int frame = 0;

        // A second of frames first: glyphs, caches and images made once are made here.
        for (; frame < 60; ++frame)
        {
            rig.programme->feedFrame (frame);
            tickViews (rig.root(), frame);
            screen.renderFrame();
        }

        int64_t area = 0, frames = 0;

        for (auto _ : state)
        {
            state.PauseTiming();
            rig.programme->feedFrame (frame);
            state.ResumeTiming();

            tickViews (rig.root(), frame);
            area += screen.renderFrame();
            ++frame;
            ++frames;
        }

        state.counters["px/frame"] = benchmark::Counter ((double) area / (double) juce::jmax<int64_t> (1, frames));
    }
}

// Argument: the display scale, 1 or 2.
static void BM_EditorFrame (benchmark::State& state)
{
    const auto scale = (float) state.range (0);
    EditorRig rig (sivorn::editorDefaultWidth, sivorn::editorDefaultHeight, scale);
    runFrames (state, rig, scale);
}

// First argument: the view (in the order of quavrel::frames::View); second: the display scale.
static void BM_ViewFrame (benchmark::State& state)
{
    const auto view = (View) state.range (0);
    const auto scale = (float) state.range (1);
    state.SetLabel (getViewName (view));
    ViewRig rig (view, scale);
    runFrames (state, rig, scale);
}

static void viewArguments (benchmark::internal::Benchmark* b)
{
    for (int view = 0; view <= (int) View::spectrumOfNoise; ++view)
        for (int scale : { 1, 2 })
            b->Args ({ view, scale });
}

BENCHMARK (BM_EditorFrame)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond)->Repetitions (3)->ReportAggregatesOnly (true);
BENCHMARK (BM_ViewFrame)->Apply (viewArguments)->Unit (benchmark::kMicrosecond)->Repetitions (3)->ReportAggregatesOnly (true);
