#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace sivorn
{

/**
    One second-order section in transposed direct form II, taking the framework's
    biquad coefficients. Small and inline, so the three band filters of a block run
    interleaved, sample by sample, instead of one after another.
*/
class BandFilter
{
public:
    /** Second-order coefficients only; anything else leaves the filter as it is. */
    void setCoefficients (const juce::dsp::IIR::Coefficients<float>& coefficients) noexcept
    {
        if (coefficients.getFilterOrder() != 2)
            return;

        const auto* c = coefficients.getRawCoefficients();
        b0 = c[0];
        b1 = c[1];
        b2 = c[2];
        a1 = c[3];
        a2 = c[4];
    }

    void reset() noexcept { s1 = s2 = 0.0f; }

    float processSample (float input) noexcept
    {
        const auto output = b0 * input + s1;
        s1 = b1 * input - a1 * output + s2;
        s2 = b2 * input - a2 * output;
        return output;
    }

    bool hasFiniteState() const noexcept { return std::isfinite (s1) && std::isfinite (s2); }

private:
    // Pass-through until coefficients are set.
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;
};

} // namespace sivorn
