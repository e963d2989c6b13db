#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sivorn
{

/** What a bar grid is built from. Equal when all five fields compare equal as numbers. */
struct GridParams
{
    double bpm = 120.0;
    int32_t beatsPerBar = 4;
    double sampleRate = 48000.0;
    int64_t totalSamples = 0;
    double offsetBars = 0.0;

    bool operator== (const GridParams& other) const noexcept
    {
        return bpm == other.bpm && beatsPerBar == other.beatsPerBar && sampleRate == other.sampleRate
            && totalSamples == other.totalSamples && offsetBars == other.offsetBars;
    }

    bool operator!= (const GridParams& other) const noexcept { return ! operator== (other); }
};

/** Sample positions of one bar: start, and end exclusive. */
using BarRange = std::pair<int64_t, int64_t>;

/** One template section placed on a grid. Bars count from 1; endBar is inclusive. */
struct SectionSpan
{
    std::string label;
    int32_t startBar = 1;
    int32_t endBar = 1;
    int64_t startSample = 0;
    int64_t endSample = 0;
    std::optional<std::string> colour;
    int32_t bars = 0;
    bool truncated = false;
};

namespace grid
{

/**
    Bars over a stretch of audio for one tempo, metre and sample rate. Immutable once
    built, so it can be shared and read from any thread.

    A tempo, beats per bar or sample rate that is zero, negative or not finite (or an
    offset that is not finite) makes a grid without bars and without section spans.
*/
class Grid
{
public:
    explicit Grid (const GridParams& gridParams);

    const std::vector<BarRange>& getBarRanges() const noexcept { return barRanges; }
    const GridParams& getParams() const noexcept { return params; }
    double getSecondsPerBar() const noexcept { return secondsPerBar; }
    double getSamplesPerBar() const noexcept { return samplesPerBar; }

    double barsToSeconds (double bars) const noexcept;
    int64_t barsToSamples (double bars) const noexcept;
    double samplesToBars (int64_t samples) const noexcept;
    double barNumberAt (int64_t samples) const noexcept;

    /** Sections as (label, bars) pairs, laid end to end from bar 1 and cut at the end of the audio. */
    std::vector<SectionSpan> mapSections (const std::vector<std::pair<std::string, int32_t>>& sections,
                                          const GridParams& sectionParams,
                                          const std::vector<std::optional<std::string>>& colours) const;

    /** Bar indices at or beyond this make no more ranges. */
    static constexpr int64_t maxBarIndex = 10'000'000;

private:
    bool isUsable() const noexcept;
    void buildBarRanges();

    GridParams params;
    double secondsPerBar = 0.0;
    double samplesPerBar = 0.0;
    std::vector<BarRange> barRanges;
};

} // namespace grid
} // namespace sivorn
