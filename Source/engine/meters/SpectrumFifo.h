#pragma once

#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <vector>

namespace sivorn
{

/**
    Mono samples in, 2048-point FFT magnitudes out: one producer pushes samples, one
    consumer turns the oldest 2048 waiting samples into 1024 linear bin magnitudes.
    Windows never overlap. A full queue drops the newest samples.
*/
class SpectrumFifo
{
public:
    static constexpr int fftOrder = 11;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numBins = fftSize / 2;
    static constexpr int storageSize = 8192;

    SpectrumFifo();

    /** Ignores rates of 0 or less. */
    void setSampleRate (double newSampleRate) noexcept;

    /** Producer side. Samples that do not fit are dropped. */
    void push (const float* samples, int count) noexcept;

    /** Consumer side: false, consuming nothing, while fewer than 2048 samples wait. */
    bool computeMagnitudes (std::vector<float>& magnitudesOut, double& sampleRateOut) noexcept;

    int getFftSize() const noexcept { return fftSize; }
    int getNumWaiting() const noexcept { return fifo.getNumReady(); }

private:
    juce::AbstractFifo fifo { storageSize };
    juce::dsp::FFT fft { fftOrder };
    juce::dsp::WindowingFunction<float> window { (size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, false, 0.0f };
    std::vector<float> fifoBuffer = std::vector<float> ((size_t) storageSize, 0.0f);
    std::vector<float> timeBlock = std::vector<float> ((size_t) fftSize, 0.0f);
    std::vector<float> fftData = std::vector<float> ((size_t) fftSize * 2, 0.0f);
    std::vector<float> magnitudes = std::vector<float> ((size_t) numBins, 0.0f);
    std::atomic<double> sampleRate { 48000.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumFifo)
};

} // namespace sivorn
