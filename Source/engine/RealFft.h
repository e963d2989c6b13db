#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace sivorn
{

/**
    Forward transform of real samples through a complex FFT of half the size: the even
    samples go in as real parts and the odd ones as imaginary parts, and the two
    interleaved spectra are separated afterwards. It gives the same bins as
    juce::dsp::FFT::performRealOnlyForwardTransform in about half the time.
*/
class RealFft
{
public:
    /** Transforms 2^order samples; order is at least 1. */
    explicit RealFft (int order);

    int getSize() const noexcept { return size; }

    /**
        Bins 0 .. size / 2 - 1 of the unscaled forward transform, written as interleaved
        (re, im) pairs into size floats of output.
    */
    void forward (const float* input, float* output) noexcept;

private:
    using Complex = juce::dsp::Complex<float>;

    const int size;
    juce::dsp::FFT halfSizeFft;
    std::vector<Complex> transformed;
    std::vector<Complex> twiddles;

    JUCE_DECLARE_NON_COPYABLE (RealFft)
};

} // namespace sivorn
