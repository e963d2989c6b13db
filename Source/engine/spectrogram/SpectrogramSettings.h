#pragma once

#include <cstdint>

namespace sivorn
{

/** The spectrogram engine's analysis settings. */
struct SpectrogramSettings
{
    int32_t fftOrder = 12;           // FFT size 2^fftOrder
    int32_t overlap = 8;             // windows per FFT length; hop = FFT size / overlap
    float minFrequencyHz = 20.0f;    // lowest row
    float floorDb = -90.0f;          // mapped to 0
    float ceilingDb = -20.0f;        // mapped to 1
    float smoothing = 0.7f;          // weight of the newest magnitude
    float columnsPerSecond = 90.0f;  // wanted column rate, for the decimation

    /** Presets 0, 1 and 2; any other value gives the defaults. */
    static SpectrogramSettings forQuality (int preset) noexcept;
};

} // namespace sivorn
