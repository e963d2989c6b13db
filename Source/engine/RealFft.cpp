#include "RealFft.h"

namespace sivorn
{

RealFft::RealFft (int order)
    : size (1 << juce::jmax (1, order)),
      halfSizeFft (juce::jmax (1, order) - 1),
      transformed ((size_t) size / 2),
      twiddles ((size_t) size / 2)
{
    for (size_t k = 0; k < twiddles.size(); ++k)
    {
        const auto phase = -juce::MathConstants<double>::twoPi * (double) k / (double) size;
        twiddles[k] = { (float) std::cos (phase), (float) std::sin (phase) };
    }
}

void RealFft::forward (const float* input, float* output) noexcept
{
    const auto half = size / 2;

    // std::complex<float> is laid out as two floats, so the samples already are the
    // packed even/odd sequence.
    halfSizeFft.perform (reinterpret_cast<const Complex*> (input), transformed.data(), false);

    // Written out rather than with std::complex operators, which check every product for
    // infinities and are several times slower.
    for (int k = 0; k < half; ++k)
    {
        const auto z = transformed[(size_t) k];
        const auto m = transformed[(size_t) ((half - k) & (half - 1))];

        // even = (z + conj m) / 2, odd = (z - conj m) / 2i
        const auto evenRe = 0.5f * (z.real() + m.real());
        const auto evenIm = 0.5f * (z.imag() - m.imag());
        const auto oddRe = 0.5f * (z.imag() + m.imag());
        const auto oddIm = -0.5f * (z.real() - m.real());

        const auto c = twiddles[(size_t) k].real();
        const auto s = twiddles[(size_t) k].imag();

        output[2 * k] = evenRe + c * oddRe - s * oddIm;
        output[2 * k + 1] = evenIm + c * oddIm + s * oddRe;
    }
}

} // namespace sivorn
