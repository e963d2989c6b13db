#include "engine/spectrogram/SpectrogramEngine.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <vector>

// One spectrogram column: one hop handed over, windowed, transformed, smoothed, mapped onto
// the rows and pushed, with the window already full so every hop completes a column.
// Arguments: settings preset, quality mode.
static void BM_SpectrogramColumn (benchmark::State& state)
{
    const auto preset = (int) state.range (0);
    const auto mode = (int32_t) state.range (1);

    sivorn::SpectrogramColumnFifo columns (512, 1024);
    sivorn::SpectrogramEngine engine (&columns, columns.getColumnSize(), sivorn::SpectrogramSettings::forQuality (preset));
    engine.prepare (48000.0);
    engine.setQualityMode (mode);
    engine.setEnabled (true);

    const auto hop = engine.getHopSize();
    std::vector<float> signal (48000 + (size_t) hop), column ((size_t) columns.getColumnSize());

    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = 0.3f * (float) std::sin (0.07 * (double) i) + 0.1f * (float) std::sin (0.9 * (double) i);

    size_t offset = 0;

    auto nextHop = [&]
    {
        engine.pushSamples (signal.data() + offset, hop);
        offset = offset + (size_t) hop >= 48000 ? 0 : offset + (size_t) hop;
        return engine.processNextHopWithoutThread();
    };

    for (int i = 0; i < engine.getFftSize() / hop; ++i)
        nextHop();

    columns.reset();
    engine.setDecimation (1);

    for (auto _ : state)
    {
        nextHop();
        columns.pop (column.data(), (int) column.size());
        benchmark::ClobberMemory();
    }

    state.SetLabel ("fft " + std::to_string (engine.getFftSize()) + ", hop " + std::to_string (hop));
}

BENCHMARK (BM_SpectrogramColumn)
    ->ArgNames ({ "preset", "mode" })
    ->Args ({ 1, 0 })
    ->Args ({ 1, 1 })
    ->Args ({ 2, 1 })
    ->Unit (benchmark::kMicrosecond)
    ->Repetitions (5)
    ->ReportAggregatesOnly (true);

//==============================================================================
// The column's transform beside FFTW's planned real transform, on the presets' sizes, in one run.
// FFTW's plan is measured (FFTW_MEASURE) on aligned buffers: the fastest FFTW has to offer.
// Ours is the spectrogram's RealFft: "best" is what the engine runs (FFTW when the build has
// it), "portable" the fallback a build without FFTW runs. Each copies its input in and its bins
// out, as the engine needs; FFTW's own figure transforms in place in its buffers.
namespace
{
    std::vector<float> transformInput (int size)
    {
        std::vector<float> input ((size_t) size);

        for (size_t i = 0; i < input.size(); ++i)
            input[i] = 0.3f * (float) std::sin (0.07 * (double) i) + 0.1f * (float) std::sin (0.9 * (double) i);

        return input;
    }
}

static void BM_RealTransform_Ours (benchmark::State& state)
{
    const auto order = (int) state.range (0);
    const auto engine = state.range (1) == 0 ? sivorn::RealFft::Engine::best : sivorn::RealFft::Engine::portable;
    sivorn::RealFft fft (order, engine);
    const auto input = transformInput (fft.getSize());
    std::vector<float> bins ((size_t) fft.getSize());

    for (auto _ : state)
    {
        fft.forward (input.data(), bins.data());
        benchmark::ClobberMemory();
    }

    state.SetLabel (fft.usesLibrary() ? "fftw" : "portable");
}

static void BM_RealTransform_FftwPlanned (benchmark::State& state)
{
    const auto size = 1 << (int) state.range (0);
    auto* in = fftwf_alloc_real ((size_t) size);
    auto* out = fftwf_alloc_complex ((size_t) size / 2 + 1);
    auto* plan = fftwf_plan_dft_r2c_1d (size, in, out, FFTW_MEASURE);
    const auto input = transformInput (size);
    std::copy (input.begin(), input.end(), in);

    for (auto _ : state)
    {
        fftwf_execute (plan);
        benchmark::ClobberMemory();
    }

    fftwf_destroy_plan (plan);
    fftwf_free (out);
    fftwf_free (in);
}

BENCHMARK (BM_RealTransform_Ours)->ArgNames ({ "order", "portable" })
    ->ArgsProduct ({ { 11, 12, 13 }, { 0, 1 } })->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (BM_RealTransform_FftwPlanned)->ArgName ("order")
    ->Arg (11)->Arg (12)->Arg (13)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);
