#pragma once

#include "engine/meters/BandFilter.h"

#include <cstdint>

namespace sivorn
{

/** One block's peaks, for the waveform panel. */
struct PeakFrame
{
    float peakLeft = 0.0f;
    float peakRight = 0.0f;
    float peakMid = 0.0f;
    float peakSide = 0.0f;
    int32_t numSamples = 0;
};

/** One block's band levels scaled 0..1, for the waveform panel. */
struct BandFrame
{
    float lowLevel = 0.0f;
    float midLevel = 0.0f;
    float highLevel = 0.0f;
    float maxLevel = 0.0f;
    int32_t numSamples = 0;
};

/** Widens the peaks to take in those of another piece of the same block. */
inline void includePeaks (PeakFrame& peaks, const PeakFrame& piece) noexcept
{
    peaks.peakLeft = peaks.peakLeft > piece.peakLeft ? peaks.peakLeft : piece.peakLeft;
    peaks.peakRight = peaks.peakRight > piece.peakRight ? peaks.peakRight : piece.peakRight;
    peaks.peakMid = peaks.peakMid > piece.peakMid ? peaks.peakMid : piece.peakMid;
    peaks.peakSide = peaks.peakSide > piece.peakSide ? peaks.peakSide : piece.peakSide;
}

/** The three filters that split the mid signal into the waveform panel's bands. */
struct BandFilters
{
    BandFilter& low;
    BandFilter& mid;
    BandFilter& high;
};

/** Low-pass 200 Hz, band-pass 750 Hz (Q 0.707), high-pass 2 kHz: made first, then assigned and reset. */
void prepareBandFilters (BandFilters filters, double sampleRate);

/** The sums of squares of the three bands, running over one block. */
struct BandSums
{
    float low = 0.0f;
    float mid = 0.0f;
    float high = 0.0f;
};

/** Runs a block's mid signal, or the next piece of it, through the filters, adding to the sums. */
void filterBands (const float* mid, int numSamples, BandFilters filters, BandSums& sums) noexcept;

/**
    The band levels of a block from its sums: each band's RMS, where 0.25 reads as full
    scale. A filter whose state stopped being finite is cleared and its band reads 0.
*/
BandFrame makeBandFrame (BandFilters filters, const BandSums& sums, int numSamples) noexcept;

/**
    Peaks of left, right, mid and side and the RMS of each band of the mid signal over
    one block. The filters carry their state from block to block; one whose state stops
    being finite is cleared and its band reads 0 for that block, so a single bad value
    cannot silence a band for good.
*/
void measureBlockLevels (const float* left, const float* right, int numSamples,
                         BandFilters filters, PeakFrame& peaks, BandFrame& bands) noexcept;

} // namespace sivorn
