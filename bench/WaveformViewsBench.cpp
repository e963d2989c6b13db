#include "AllocationCounter.h"

#include "engine/processor/PluginProcessor.h"
#include "ui/EditorLayout.h"
#include "ui/PluginEditor.h"
#include "ui/views/OscPanel.h"
#include "ui/views/ScopeHistory.h"
#include "ui/views/StereoGoniometerComponent.h"
#include "ui/views/WaveformLivePanel.h"

#include <benchmark/benchmark.h>

#include <cmath>

// The waveform panel, the goniometer and the oscilloscope, each at the size the 1400 x 900
// layout gives it, painted by JUCE's software renderer with a full load of moving signal;
// and one 60 Hz tick of the editor and these views over a processor fed real blocks.
// "allocs" counts the heap allocations of the calling thread in the timed calls, after a
// first call that sizes everything.
namespace
{
    using quavrel::bench::allocationsOnThisThread;

    const sivorn::EditorLayout& defaultLayout()
    {
        static const auto layout = sivorn::layoutEditor ({ sivorn::editorDefaultWidth, sivorn::editorDefaultHeight });
        return layout;
    }

    /** A stereo programme with some width and a pulse in its level, so every view has detail to draw. */
    void fillProgramme (juce::AudioBuffer<float>& block, int64_t firstSample, double rate = 48000.0)
    {
        auto* left = block.getWritePointer (0);
        auto* right = block.getWritePointer (1);

        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const auto t = (double) (firstSample + i) / rate;
            const auto envelope = (float) (0.35 + 0.3 * std::sin (juce::MathConstants<double>::twoPi * 2.0 * t));
            const auto a = (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * t);
            const auto b = (float) std::sin (juce::MathConstants<double>::twoPi * 1330.0 * t);
            left[i] = envelope * (0.8f * a + 0.2f * b);
            right[i] = envelope * (0.7f * a - 0.3f * b);
        }
    }

    /** Times paint alone on one Graphics, as the editor calls it; counts what it allocates. */
    void timePaint (benchmark::State& state, juce::Component& view)
    {
        juce::Image image (juce::Image::RGB, view.getWidth(), view.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        view.paint (g);

        uint64_t allocations = 0;

        for (auto _ : state)
        {
            const auto before = allocationsOnThisThread;
            view.paint (g);
            allocations += allocationsOnThisThread - before;
            benchmark::ClobberMemory();
        }

        state.counters["allocs"] = benchmark::Counter ((double) allocations, benchmark::Counter::kAvgIterations);
    }
}

static void BM_WaveformPanelPaint (benchmark::State& state)
{
    const auto area = defaultLayout().waveform;
    sivorn::FrameFifo<sivorn::PeakFrame> peaks (2048);
    sivorn::FrameFifo<sivorn::BandFrame> bands (4096);
    sivorn::WaveformLivePanel panel;
    panel.setPeakFifo (&peaks);
    panel.setBandFifo (&bands);
    panel.setSize (area.getWidth(), area.getHeight());
    panel.setVisible (true);

    for (int i = 0; i < area.getWidth(); ++i)
    {
        const auto level = 0.5f + 0.45f * std::sin ((float) i * 0.05f);
        peaks.push ({ level, level, level, 0.0f, 512 });
        bands.push ({ level * 0.5f, level, level * 0.7f, level, 512 });
    }

    panel.updateFromFifos();
    timePaint (state, panel);
}

static void BM_GoniometerPaint (benchmark::State& state)
{
    const auto area = defaultLayout().goniometer;
    sivorn::StereoSampleRing ring;
    juce::AudioBuffer<float> block (2, 4096);
    fillProgramme (block, 0);
    ring.write (block.getReadPointer (0), block.getReadPointer (1), block.getNumSamples(), 2);

    sivorn::StereoGoniometerComponent goniometer;
    goniometer.setSource (&ring);
    goniometer.setActive (true);
    goniometer.setSize (area.getWidth(), area.getHeight());
    goniometer.timerCallback();
    timePaint (state, goniometer);
}

static void BM_OscilloscopePaint (benchmark::State& state)
{
    const auto area = defaultLayout().oscilloscope;
    sivorn::AudioCaptureRing capture (1 << 16);
    capture.prepare (1 << 16);
    juce::AudioBuffer<float> block (2, 4096);
    fillProgramme (block, 0);
    capture.pushMixed (block.getArrayOfReadPointers(), 2, block.getNumSamples());

    sivorn::ScopeHistory history;
    history.setSource (&capture);
    history.pull (48000.0);

    sivorn::OscPanel panel;
    panel.setHistory (&history);
    panel.setActive (true);
    panel.setSize (area.getWidth(), area.getHeight());
    panel.getOscilloscope().timerCallback();
    timePaint (state, panel.getOscilloscope());
}

// One tick at 48 kHz with 512-sample blocks: the two blocks of a 60 Hz period are waiting;
// the editor drains their snapshots and pulls the scope, the waveform panel drains its
// queues, the goniometer reads the stereo ring and the oscilloscope takes its samples.
static void BM_EditorTickWithScopeAndViews (benchmark::State& state)
{
    SivornAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    SivornAudioProcessorEditor editor (processor);

    sivorn::WaveformLivePanel* waveform = nullptr;
    sivorn::StereoGoniometerComponent* goniometer = nullptr;
    sivorn::OscPanel* osc = nullptr;

    for (auto* child : editor.getChildren())
    {
        if (auto* w = dynamic_cast<sivorn::WaveformLivePanel*> (child))
            waveform = w;
        else if (auto* s = dynamic_cast<sivorn::StereoGoniometerComponent*> (child))
            goniometer = s;
        else if (auto* o = dynamic_cast<sivorn::OscPanel*> (child))
            osc = o;
    }

    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    int64_t sample = 0;

    const auto tick = [&]
    {
        editor.timerCallback();
        waveform->timerCallback();
        goniometer->timerCallback();
        osc->getOscilloscope().timerCallback();
    };

    const auto feed = [&]
    {
        for (int i = 0; i < 2; ++i)
        {
            fillProgramme (block, sample);
            processor.processBlock (block, midi);
            sample += block.getNumSamples();
        }
    };

    feed();
    tick();

    uint64_t allocations = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        feed();
        state.ResumeTiming();

        const auto before = allocationsOnThisThread;
        tick();
        allocations += allocationsOnThisThread - before;
    }

    state.counters["allocs"] = benchmark::Counter ((double) allocations, benchmark::Counter::kAvgIterations);
}

BENCHMARK (BM_WaveformPanelPaint)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (BM_GoniometerPaint)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (BM_OscilloscopePaint)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (BM_EditorTickWithScopeAndViews)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);
