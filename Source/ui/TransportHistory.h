#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace sivorn
{

/** One recorded host transport state. */
struct TransportHistoryEntry
{
    double ppqPosition = 0.0;
    double timeSeconds = 0.0;
    double bpm = 120.0;
    int32_t timeSigNumerator = 4;
    int32_t timeSigDenominator = 4;
};

/**
    The transport states worth remembering: the first one, and after it each change of
    tempo or time signature and each jump back. Kept sorted by position; the entries
    with the largest positions survive when it is full.
*/
class TransportHistory
{
public:
    static constexpr size_t capacity = 1024;

    TransportHistory() = default;

    void pushTransport (double ppqPosition, double timeSeconds, double bpm,
                        int32_t timeSigNumerator, int32_t timeSigDenominator);

    /** A copy of the entries, ascending by position. */
    std::vector<TransportHistoryEntry> getEntries() const;

private:
    static bool isWorthRecording (const TransportHistoryEntry& previous, const TransportHistoryEntry& next) noexcept;

    mutable std::mutex lock;
    std::vector<TransportHistoryEntry> entries;

    // Changes are judged against the entry appended last, not the one with the largest
    // position: after a visit far ahead, playing on from the start must not count as a
    // jump back on every tick.
    std::optional<TransportHistoryEntry> lastAppended;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransportHistory)
};

} // namespace sivorn
