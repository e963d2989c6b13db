#include "engine/spectrogram/SpectrogramEngine.h"

#include <benchmark/benchmark.h>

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
