#pragma once

#include "engine/processor/MeterSnapshot.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace sivorn
{

/**
    What the analyser thread publishes: each reading an atomic of its own, stored with
    release ordering before the pass count, so a reader that sees a count (acquire) sees
    at least that pass's readings. Readings of two consecutive passes can mix.
*/
struct AnalysisResults
{
    static constexpr int numSpectrumBins = 1024;

    AnalysisResults();

    /** Readings and pass count back to what a reader sees before the first pass. */
    void reset() noexcept;

    /** Analyser thread: the nine readings, then the clip flag. */
    void storeReadouts (const MeterReadouts& readouts) noexcept;

    /** Any thread: the readings field by field, each with acquire ordering. */
    MeterReadouts loadReadouts() const noexcept;

    std::atomic<float> momentaryLufs { -70.0f };
    std::atomic<float> shortTermLufs { -70.0f };
    std::atomic<float> integratedLufs { -70.0f };
    std::atomic<float> truePeakDb { -70.0f };
    std::atomic<float> crestDb { 0.0f };
    std::atomic<float> correlation { 0.0f };
    std::atomic<float> widthDb { -60.0f };
    std::atomic<float> lowBandPower { 0.0f };
    std::atomic<float> transientRate { 0.0f };
    std::atomic<bool> clip { false };

    std::atomic<int32_t> spectrumIndex { 0 };
    std::array<std::vector<float>, 2> spectrum;
    std::atomic<double> spectrumSampleRate { 48000.0 };

    std::atomic<uint64_t> sequence { 0 };

    JUCE_DECLARE_NON_COPYABLE (AnalysisResults)
};

} // namespace sivorn
