#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace sivorn
{

/**
    Forward transform of real samples, giving the bins of
    juce::dsp::FFT::performRealOnlyForwardTransform.

    A build with FFTW (QUAVREL_HAS_FFTW) runs FFTW's real transform on aligned buffers of
    its own, several times faster than anything portable. Otherwise, or when asked for,
    the portable transform runs: the even samples go into a complex FFT of half the size
    as real parts and the odd ones as imaginary parts, and the two interleaved spectra are
    separated afterwards; the complex transform is an iterative radix-2 one on separate
    real and imaginary arrays, whose butterfly loops the compiler vectorises.

    Construction allocates (and plans, under a process-wide lock, as FFTW's planner
    requires); forward neither allocates nor locks.
*/
class RealFft
{
public:
    enum class Engine
    {
        best,    ///< FFTW when the build has it, else the portable transform
        portable ///< always the portable transform
    };

    /** Transforms 2^order samples; order is limited to 1..20. */
    explicit RealFft (int order, Engine engine = Engine::best);
    ~RealFft();

    int getSize() const noexcept { return size; }

    /** True when FFTW does the work. */
    bool usesLibrary() const noexcept { return library != nullptr; }

    /** True when this build can use FFTW. */
    static bool isLibraryAvailable() noexcept;

    /**
        Bins 0 .. size / 2 - 1 of the unscaled forward transform (e^-i), written as
        interleaved (re, im) pairs into size floats of output.
    */
    void forward (const float* input, float* output) noexcept;

private:
    struct LibraryPlan;

    void transformHalfSize() noexcept;
    void forwardPortable (const float* input, float* output) noexcept;

    const int size;
    const int half;
    std::vector<int> bitReversed;
    std::vector<float> stageCos, stageSin;   // the twiddles of each stage, one stage after another
    std::vector<float> splitCos, splitSin;   // e^(-2 pi i k / size), for separating the spectra
    std::vector<float> re, im;
    std::unique_ptr<LibraryPlan> library;

    JUCE_DECLARE_NON_COPYABLE (RealFft)
};

} // namespace sivorn
