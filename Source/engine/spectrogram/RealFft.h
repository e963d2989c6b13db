#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace sivorn
{

/**
    Forward transform of real samples: the even samples go into a complex FFT of half
    the size as real parts and the odd ones as imaginary parts, and the two interleaved
    spectra are separated afterwards. It gives the bins of
    juce::dsp::FFT::performRealOnlyForwardTransform several times faster than the
    framework's portable FFT does: the complex transform is an iterative radix-2 one
    on separate real and imaginary arrays, whose butterfly loops the compiler vectorises.
*/
class RealFft
{
public:
    /** Transforms 2^order samples; order is limited to 1..20. */
    explicit RealFft (int order);

    int getSize() const noexcept { return size; }

    /**
        Bins 0 .. size / 2 - 1 of the unscaled forward transform (e^-i), written as
        interleaved (re, im) pairs into size floats of output.
    */
    void forward (const float* input, float* output) noexcept;

private:
    void transformHalfSize() noexcept;

    const int size;
    const int half;
    std::vector<int> bitReversed;
    std::vector<float> stageCos, stageSin;   // the twiddles of each stage, one stage after another
    std::vector<float> splitCos, splitSin;   // e^(-2 pi i k / size), for separating the spectra
    std::vector<float> re, im;

    JUCE_DECLARE_NON_COPYABLE (RealFft)
};

} // namespace sivorn
