#include "RealFft.h"

#include <algorithm>
#include <cmath>

#ifndef QUAVREL_HAS_FFTW
 #define QUAVREL_HAS_FFTW 0
#endif

#if QUAVREL_HAS_FFTW
 #include <fftw3.h>
 #include <mutex>
#endif

namespace sivorn
{

#if QUAVREL_HAS_FFTW
/** One FFTW plan over aligned buffers of its own: FFTW's SIMD code runs only on aligned data. */
struct RealFft::LibraryPlan
{
    explicit LibraryPlan (int n)
        : size (n)
    {
        const std::scoped_lock lock (plannerLock());
        input = fftwf_alloc_real ((size_t) n);
        output = fftwf_alloc_complex ((size_t) n / 2 + 1);

        // Estimated, not measured: as fast here as a measured plan, made at once and the same every run.
        if (input != nullptr && output != nullptr)
            plan = fftwf_plan_dft_r2c_1d (n, input, output, FFTW_ESTIMATE);
    }

    ~LibraryPlan()
    {
        const std::scoped_lock lock (plannerLock());

        if (plan != nullptr)
            fftwf_destroy_plan (plan);

        fftwf_free (output);
        fftwf_free (input);
    }

    bool isValid() const noexcept { return plan != nullptr; }

    void forward (const float* samples, float* bins) noexcept
    {
        std::copy (samples, samples + size, input);
        fftwf_execute (plan);
        std::copy (output[0], output[0] + size, bins); // bins 0 .. size / 2 - 1, (re, im) each
    }

    // FFTW's planner is not thread-safe; executing a plan is.
    static std::mutex& plannerLock()
    {
        static std::mutex lock;
        return lock;
    }

    const int size;
    float* input = nullptr;
    fftwf_complex* output = nullptr;
    fftwf_plan plan = nullptr;
};
#else
struct RealFft::LibraryPlan {};
#endif

bool RealFft::isLibraryAvailable() noexcept
{
    return QUAVREL_HAS_FFTW != 0;
}

RealFft::RealFft (int order, Engine engine)
    : size (1 << juce::jlimit (1, 20, order)),
      half (size / 2)
{
   #if QUAVREL_HAS_FFTW
    if (engine == Engine::best)
    {
        library = std::make_unique<LibraryPlan> (size);

        if (library->isValid())
            return;

        library.reset();
    }
   #else
    juce::ignoreUnused (engine);
   #endif

    bitReversed.resize ((size_t) half);
    stageCos.resize ((size_t) juce::jmax (1, half - 1));
    stageSin.resize ((size_t) juce::jmax (1, half - 1));
    splitCos.resize ((size_t) half);
    splitSin.resize ((size_t) half);
    re.resize ((size_t) half);
    im.resize ((size_t) half);

    int bits = 0;

    while ((1 << bits) < half)
        ++bits;

    for (int m = 0; m < half; ++m)
    {
        int reversed = 0;

        for (int b = 0; b < bits; ++b)
            reversed |= ((m >> b) & 1) << (bits - 1 - b);

        bitReversed[(size_t) m] = reversed;
    }

    // A stage joining pairs of length h uses e^(-i pi j / h) for j < h; stages of h = 1, 2, 4 ...
    // are stored one after another, starting at offset h - 1.
    for (int h = 1; h < half; h *= 2)
        for (int j = 0; j < h; ++j)
        {
            const auto phase = -juce::MathConstants<double>::pi * (double) j / (double) h;
            stageCos[(size_t) (h - 1 + j)] = (float) std::cos (phase);
            stageSin[(size_t) (h - 1 + j)] = (float) std::sin (phase);
        }

    for (int k = 0; k < half; ++k)
    {
        const auto phase = -juce::MathConstants<double>::twoPi * (double) k / (double) size;
        splitCos[(size_t) k] = (float) std::cos (phase);
        splitSin[(size_t) k] = (float) std::sin (phase);
    }
}

RealFft::~RealFft() = default;

void RealFft::transformHalfSize() noexcept
{
    for (int h = 1; h < half; h *= 2)
    {
        const auto* __restrict wr = stageCos.data() + h - 1;
        const auto* __restrict wi = stageSin.data() + h - 1;

        for (int group = 0; group < half; group += 2 * h)
        {
            auto* __restrict ar = re.data() + group;
            auto* __restrict ai = im.data() + group;
            auto* __restrict br = re.data() + group + h;
            auto* __restrict bi = im.data() + group + h;

            for (int j = 0; j < h; ++j)
            {
                const auto tr = wr[j] * br[j] - wi[j] * bi[j];
                const auto ti = wr[j] * bi[j] + wi[j] * br[j];
                br[j] = ar[j] - tr;
                bi[j] = ai[j] - ti;
                ar[j] += tr;
                ai[j] += ti;
            }
        }
    }
}

void RealFft::forward (const float* input, float* output) noexcept
{
   #if QUAVREL_HAS_FFTW
    if (library != nullptr)
    {
        library->forward (input, output);
        return;
    }
   #endif

    forwardPortable (input, output);
}

void RealFft::forwardPortable (const float* input, float* output) noexcept
{
    // z[m] = x[2m] + i x[2m + 1], taken in bit-reversed order for the in-place transform.
    for (int m = 0; m < half; ++m)
    {
        const auto from = 2 * bitReversed[(size_t) m];
        re[(size_t) m] = input[from];
        im[(size_t) m] = input[from + 1];
    }

    transformHalfSize();

    for (int k = 0; k < half; ++k)
    {
        const auto mirror = (size_t) ((half - k) & (half - 1));
        const auto zr = re[(size_t) k], zi = im[(size_t) k];
        const auto mr = re[mirror], mi = im[mirror];

        // even = (z + conj m) / 2, odd = (z - conj m) / 2i, bin = even + e^(-2 pi i k / size) odd
        const auto evenRe = 0.5f * (zr + mr);
        const auto evenIm = 0.5f * (zi - mi);
        const auto oddRe = 0.5f * (zi + mi);
        const auto oddIm = -0.5f * (zr - mr);
        const auto c = splitCos[(size_t) k];
        const auto s = splitSin[(size_t) k];

        output[2 * k] = evenRe + c * oddRe - s * oddIm;
        output[2 * k + 1] = evenIm + c * oddIm + s * oddRe;
    }
}

} // namespace sivorn
