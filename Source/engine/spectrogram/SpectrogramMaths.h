#pragma once

#include <cstdint>
#include <cstddef>
#include <vector>

namespace sivorn
{

/** Where one spectrogram row reads the spectrum: between two bins, at a fraction. */
struct SpectrogramRowMap
{
    explicit SpectrogramRowMap (int numRows)
        : binLow ((std::size_t) numRows), binHigh ((std::size_t) numRows), fraction ((std::size_t) numRows) {}

    int getNumRows() const noexcept { return (int) binLow.size(); }

    std::vector<int> binLow, binHigh;
    std::vector<float> fraction;
};

/** The decibel range a column is mapped through: floor to 0, ceiling to 1. */
struct SpectrogramDbRange
{
    float floorDb;
    float ceilingDb;
};

/** The requested row count limited to 128..fftSize / 2. */
int spectrogramRowCount (int requestedRows, int fftSize) noexcept;

/** The overlap a quality mode uses: the base overlap, doubled in mode 1, kept within 1..fftSize. */
int spectrogramOverlap (int baseOverlap, int qualityMode, int fftSize) noexcept;

/** fftSize / overlap, at least 1. */
int spectrogramHopSize (int fftSize, int overlap) noexcept;

/** The rate a frequency map is built for: 48000 when not above 0, limited to 8000..192000. */
double spectrogramMapRate (double sampleRate) noexcept;

/**
    Rows spaced logarithmically from minFrequencyHz (row 0) up to the Nyquist frequency
    (the last row), each given as two neighbouring FFT bins and a blend between them.
*/
void fillSpectrogramFrequencyMap (double sampleRate, int fftSize, float minFrequencyHz, SpectrogramRowMap& map) noexcept;

/** FFTs per column that keep the column rate near columnsPerSecond (1..16); 0 when it cannot be told. */
int spectrogramDecimation (double sampleRate, int hopSize, float columnsPerSecond) noexcept;

/** Setter limits: ceiling to -80..0 first, then the floor to -140..ceiling - 1. */
SpectrogramDbRange limitSpectrogramDbRange (float floorDb, float ceilingDb) noexcept;

/**
    Magnitudes of the first fftSize / 2 bins of a real forward transform (interleaved
    re, im), divided by fftSize, then smoothed per bin with the newest weighted by
    smoothing. A magnitude that is not finite counts as 0, so the smoothed values stay finite.
*/
void smoothSpectrogramMagnitudes (const float* transform, int fftSize, float smoothing,
                                  float* magnitudes, float* smoothed) noexcept;

/** 20 log10 of the magnitude limited to at least 1e-9, within a thousandth of a dB. */
float approximateDecibels (float magnitude) noexcept;

/** Each row's blended magnitude in dB, mapped through the range to 0..1. */
void mapSpectrogramColumn (const float* smoothed, int numBins, const SpectrogramRowMap& map,
                           SpectrogramDbRange range, float* column) noexcept;

} // namespace sivorn
