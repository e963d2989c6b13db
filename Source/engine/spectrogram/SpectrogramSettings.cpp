/*
 * Maps a quality preset number to analysis settings, changing only FFT order, overlap, smoothing
 * and column rate from the struct's defaults.
 */
#include "SpectrogramSettings.h"

namespace sivorn
{

SpectrogramSettings SpectrogramSettings::forQuality (int preset) noexcept
{
    SpectrogramSettings s;

    switch (preset)
    {
        // Preset 0 gives a 2^11 = 2048-point FFT with a hop of 2048 / 4 = 512 samples.
        case 0:  s.fftOrder = 11; s.overlap = 4; s.smoothing = 0.8f; s.columnsPerSecond = 75.0f; break;
        case 2:  s.fftOrder = 13; s.overlap = 8; s.smoothing = 0.7f; s.columnsPerSecond = 60.0f; break;
        case 1:
        default: break;
    }

    return s;
}

} // namespace sivorn
