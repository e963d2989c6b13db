/*
 * Builds a bar grid from tempo, metre and sample rate. The constructor derives seconds and samples
 * per bar, then buildBarRanges lays clipped sample ranges over the audio, and the conversion
 * methods scale by the same samplesPerBar. mapSections places labelled section lengths end to end,
 * using this grid's bar length with another set of params' offset and length. isUsable gates both
 * range building and section mapping.
 */
#include "BarGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sivorn::grid
{

namespace
{
    constexpr auto int64Min = std::numeric_limits<int64_t>::min();
    constexpr auto int64Max = std::numeric_limits<int64_t>::max();

    // A double that is already whole, as a sample position; out of range saturates, NaN gives 0.
    int64_t wholeToSample (double whole) noexcept
    {
        if (std::isnan (whole))
            return 0;

        // 2^63 is exactly representable; anything at or above it does not fit.
        if (whole >= 9223372036854775808.0)
            return int64Max;

        // -2^63 itself fits, so only values below it saturate to the minimum.
        if (whole < -9223372036854775808.0)
            return int64Min;

        return (int64_t) whole;
    }

    int32_t toBar (int64_t bar) noexcept
    {
        // Clamps to the int32 range, so a bar number past it sticks at the limit instead of
        // wrapping.
        return (int32_t) std::clamp<int64_t> (bar, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    }
}

// Member initialisers run in declaration order, params first, so both derived values see the
// copied params; for example, 120 bpm, 4 beats and 48000 Hz give 2 s and 96000 samples per bar.
Grid::Grid (const GridParams& gridParams)
    : params (gridParams),
      secondsPerBar (60.0 / params.bpm * params.beatsPerBar),
      samplesPerBar (secondsPerBar * params.sampleRate)
{
    // This has to come after samplesPerBar is set, since the ranges are built from it.
    buildBarRanges();
}

bool Grid::isUsable() const noexcept
{
    // Checking samplesPerBar as well catches a tempo or rate whose product overflows to infinity
    // or rounds to zero.
    return std::isfinite (params.bpm) && params.bpm > 0.0
        && params.beatsPerBar > 0
        && std::isfinite (params.sampleRate) && params.sampleRate > 0.0
        && std::isfinite (params.offsetBars)
        && std::isfinite (samplesPerBar) && samplesPerBar > 0.0;
}

double Grid::barsToSeconds (double bars) const noexcept
{
    return bars * secondsPerBar;
}

int64_t Grid::barsToSamples (double bars) const noexcept
{
    return wholeToSample (std::round (bars * samplesPerBar));
}

double Grid::samplesToBars (int64_t samples) const noexcept
{
    return (double) samples / samplesPerBar;
}

double Grid::barNumberAt (int64_t samples) const noexcept
{
    // With no ranges, from an unusable grid or no audio, every position reports bar 1; otherwise
    // sample 96000 at 96000 per bar gives 2.0.
    if (barRanges.empty())
        return 1.0;

    return (double) samples / samplesPerBar + 1.0;
}

void Grid::buildBarRanges()
{
    barRanges.clear();

    if (params.totalSamples <= 0 || ! isUsable())
        return;

    // Bar 0 starts offsetBars bars before sample 0: with offset 1.5 and 96000 per bar, bar 0 ends
    // at -48000 and makes no range, while bar 1 gives (0, 48000).
    const auto base = -params.offsetBars * samplesPerBar;

    // Bars that end before sample 0 make no range; jump close to the first one that
    // does instead of stepping through them. The loop skips any left over.
    int64_t first = 0;

    if (params.offsetBars > 2.0)
    {
        if (params.offsetBars > (double) maxBarIndex + 2.0)
            return;

        // Starting two bars early leaves room for rounding: offset 5.3 starts at bar 3, and bars 3
        // and 4 still end before 0 and are skipped.
        first = (int64_t) std::floor (params.offsetBars) - 2;
    }

    for (auto i = first;; ++i)
    {
        const auto s = base + (double) i * samplesPerBar;
        const auto e = s + samplesPerBar;
        // Rounding outward means neighbouring ranges can share a sample when a bar boundary falls
        // between samples.
        auto start = wholeToSample (std::floor (s));
        auto end = wholeToSample (std::ceil (e));

        if (end > 0)
        {
            start = std::max<int64_t> (start, 0);
            end = std::min (end, params.totalSamples);
            barRanges.emplace_back (start, end);

            // The last range is clipped to totalSamples and ends the loop.
            if (end >= params.totalSamples)
                break;
        }

        if (i >= maxBarIndex)
            break;
    }
}

std::vector<SectionSpan> Grid::mapSections (const std::vector<std::pair<std::string, int32_t>>& sections,
                                            const GridParams& sectionParams,
                                            const std::vector<std::optional<std::string>>& colours) const
{
    std::vector<SectionSpan> result;

    if (! isUsable() || ! std::isfinite (sectionParams.offsetBars))
        return result;

    // The offset and totalSamples come from sectionParams, while the bar length comes from this
    // grid.
    const auto offset = sectionParams.offsetBars;
    int64_t bar = 1;

    for (size_t i = 0; i < sections.size(); ++i)
    {
        const auto& [label, count] = sections[i];
        const auto lastBar = bar + count - 1;

        SectionSpan span;
        span.label = label;
        span.startBar = toBar (bar);
        span.endBar = toBar (lastBar);
        span.bars = count;
        // A negative offset would place early bars before sample 0, so the start is clamped to 0.
        // With offset 0 and 96000 per bar, sections of 4 and 8 bars span 0 to 384000 and 384000 to
        // 1152000.
        span.startSample = std::max<int64_t> (0, barsToSamples ((double) bar + offset - 1.0));
        span.endSample = barsToSamples ((double) lastBar + offset);

        if (span.endSample > sectionParams.totalSamples)
        {
            span.endSample = sectionParams.totalSamples;
            span.truncated = true;
        }

        if (i < colours.size())
            span.colour = colours[i];

        result.push_back (span);
        bar += count;

        // Once a span reaches the end of the audio, later sections are dropped rather than listed
        // as empty.
        if (span.endSample >= sectionParams.totalSamples)
            break;
    }

    return result;
}

} // namespace sivorn::grid
