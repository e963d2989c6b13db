/*
 * Records host transport states for the UI. pushTransport drops non-finite input, then under the
 * lock keeps an entry only if it is the first or differs enough from the last one kept. It inserts
 * the entry in position order and trims from the smallest positions. getEntries copies the vector
 * under the same lock.
 */
#include "TransportHistory.h"

#include <algorithm>
#include <cmath>

namespace sivorn
{

bool TransportHistory::isWorthRecording (const TransportHistoryEntry& previous, const TransportHistoryEntry& next) noexcept
{
    const auto tempoChanged = std::abs (previous.bpm - next.bpm) > 0.001;
    const auto signatureChanged = previous.timeSigNumerator != next.timeSigNumerator
                               || previous.timeSigDenominator != next.timeSigDenominator;
    // A jump back must exceed half a beat: going from 8.0 to 7.6 is ignored, but going to 7.4 is
    // recorded. A tempo change must exceed 0.001 BPM.
    const auto jumpedBack = next.ppqPosition < previous.ppqPosition - 0.5;

    return tempoChanged || signatureChanged || jumpedBack;
}

void TransportHistory::pushTransport (double ppqPosition, double timeSeconds, double bpm,
                                      int32_t timeSigNumerator, int32_t timeSigDenominator)
{
    const TransportHistoryEntry entry { ppqPosition, timeSeconds, bpm, timeSigNumerator, timeSigDenominator };

    // Ordering by a NaN position is undefined; the processor never publishes one.
    if (! std::isfinite (ppqPosition) || ! std::isfinite (bpm))
        return;

    const std::lock_guard<std::mutex> guard (lock);

    if (lastAppended.has_value() && ! isWorthRecording (*lastAppended, entry))
        return;

    // The entries are already sorted, so inserting in place keeps them sorted.
    const auto position = std::upper_bound (entries.begin(), entries.end(), entry,
                                            [] (const TransportHistoryEntry& a, const TransportHistoryEntry& b)
                                            { return a.ppqPosition < b.ppqPosition; });
    // upper_bound places a new entry after any with the same position, so equal positions keep
    // their arrival order.
    entries.insert (position, entry);
    lastAppended = entry;

    if (entries.size() > capacity)
        entries.erase (entries.begin(), entries.begin() + (std::ptrdiff_t) (entries.size() - capacity));
}

std::vector<TransportHistoryEntry> TransportHistory::getEntries() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return entries;
}

} // namespace sivorn
