/*
 * Copies pushed mono samples into a ring buffer whose indices come from juce::AbstractFifo; the
 * consumer then reads one fftSize window, applies the Hann table, runs a real forward FFT and
 * reports each bin's magnitude divided by fftSize. Producer and consumer share only the fifo's
 * indices and the buffer, and the sample rate, kept in an atomic, goes out with every result.
 */
#include "SpectrumFifo.h"

#include <cmath>

namespace sivorn
{

SpectrumFifo::SpectrumFifo() = default;

void SpectrumFifo::setSampleRate (double newSampleRate) noexcept
{
    if (newSampleRate > 0.0)
        sampleRate.store (newSampleRate, std::memory_order_relaxed);
}

void SpectrumFifo::push (const float* samples, int count) noexcept
{
    if (samples == nullptr || count <= 0)
        return;

    // write may grant fewer than count samples, and the rest are dropped; a span that wraps past
    // the end of the buffer comes back as two regions, both copied below.
    const auto scope = fifo.write (count);

    if (scope.blockSize1 > 0)
        std::copy (samples, samples + scope.blockSize1, fifoBuffer.begin() + scope.startIndex1);

    if (scope.blockSize2 > 0)
        std::copy (samples + scope.blockSize1, samples + scope.blockSize1 + scope.blockSize2,
                   fifoBuffer.begin() + scope.startIndex2);
}

bool SpectrumFifo::computeMagnitudes (std::vector<float>& magnitudesOut, double& sampleRateOut) noexcept
{
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToRead (fftSize, start1, size1, start2, size2);

    if (size1 + size2 < fftSize)
    {
        // Committing 0 leaves the short window waiting, so later pushes complete it.
        fifo.finishedRead (0);
        return false;
    }

    std::copy (fifoBuffer.begin() + start1, fifoBuffer.begin() + start1 + size1, timeBlock.begin());
    std::copy (fifoBuffer.begin() + start2, fifoBuffer.begin() + start2 + size2, timeBlock.begin() + size1);
    fifo.finishedRead (fftSize);

    // fftData holds twice fftSize floats because the real-only transform works in place on that
    // many; the upper half is zeroed so no earlier window leaks in.
    std::fill (fftData.begin(), fftData.end(), 0.0f);
    std::copy (timeBlock.begin(), timeBlock.end(), fftData.begin());
    window.multiplyWithWindowingTable (fftData.data(), (size_t) fftSize);
    fft.performRealOnlyForwardTransform (fftData.data(), false);

    // Bin i is the interleaved pair at 2i and 2i+1; only the first numBins bins are kept.
    for (size_t i = 0; i < (size_t) numBins; ++i)
    {
        const auto re = fftData[2 * i];
        const auto im = fftData[2 * i + 1];
        magnitudes[i] = std::sqrt (re * re + im * im) / (float) fftSize;
    }

    magnitudesOut.assign (magnitudes.begin(), magnitudes.end());
    sampleRateOut = sampleRate.load (std::memory_order_relaxed);
    return true;
}

} // namespace sivorn
