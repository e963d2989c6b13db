#include "CaptureRingFollower.h"

#include <algorithm>

namespace sivorn
{

CaptureRingFollower::CaptureRingFollower (const AudioCaptureRing& ringToFollow, int queueCapacity)
    : ring (ringToFollow),
      capacity (juce::jmax (1, queueCapacity)),
      startCount (ringToFollow.getTotalWritten()),
      openStart (startCount),
      openRoom ((uint64_t) capacity)
{
}

uint64_t CaptureRingFollower::openLength (uint64_t written) const noexcept
{
    const auto start = openStart.load (std::memory_order_relaxed);
    return written > start ? std::min (openRoom.load (std::memory_order_relaxed), written - start) : 0;
}

int CaptureRingFollower::getNumReady() const noexcept
{
    const auto written = ring.getTotalWritten();
    return (int) std::min ((uint64_t) capacity, heldClosed.load (std::memory_order_relaxed) + openLength (written));
}

void CaptureRingFollower::closeOpenSpan (uint64_t written) noexcept
{
    // What arrived since the last read is held as far as the room that read left; the rest was
    // dropped, as a full queue drops it. The room left is the same either way, so this may run
    // at any moment.
    const auto start = openStart.load (std::memory_order_relaxed);
    const auto arrived = written > start ? written - start : 0;
    const auto held = openLength (written);

    if (held > 0)
        append ({ start, held });

    if (arrived > held)
        dropped.fetch_add (arrived - held, std::memory_order_acq_rel);

    // Held samples the ring may have written over by now are gone.
    const auto trusted = ring.getCapacity() / 2;

    if (const auto lost = forgetHeldBefore (written > trusted ? written - trusted : 0); lost > 0)
        dropped.fetch_add (lost, std::memory_order_acq_rel);

    openStart.store (std::max (written, start), std::memory_order_relaxed);
    publishRoom();
}

uint64_t CaptureRingFollower::forgetHeldBefore (uint64_t count) noexcept
{
    uint64_t forgotten = 0;

    while (numSpans > 0 && spans[firstSpan].first < count)
    {
        const auto& span = spans[firstSpan];
        const auto gone = std::min (span.length, count - span.first);
        takeFromOldestSpan (gone);
        forgotten += gone;
    }

    return forgotten;
}

void CaptureRingFollower::append (Span span) noexcept
{
    if (numSpans > 0)
    {
        auto& last = spans[(firstSpan + numSpans - 1) % maxSpans];

        if (last.first + last.length == span.first)
        {
            last.length += span.length;
            closedLength += span.length;
            return;
        }
    }

    if (numSpans == maxSpans)
    {
        dropped.fetch_add (spans[firstSpan].length, std::memory_order_acq_rel);
        closedLength -= spans[firstSpan].length;
        dropOldestSpan();
    }

    spans[(firstSpan + numSpans) % maxSpans] = span;
    ++numSpans;
    closedLength += span.length;
}

void CaptureRingFollower::takeFromOldestSpan (uint64_t n) noexcept
{
    auto& span = spans[firstSpan];
    span.first += n;
    span.length -= n;
    closedLength -= n;

    if (span.length == 0)
        dropOldestSpan();
}

void CaptureRingFollower::dropOldestSpan() noexcept
{
    firstSpan = (firstSpan + 1) % maxSpans;
    --numSpans;
}

void CaptureRingFollower::publishRoom() noexcept
{
    // A queue's room is what it does not hold.
    openRoom.store ((uint64_t) capacity - std::min ((uint64_t) capacity, closedLength), std::memory_order_relaxed);
    heldClosed.store (closedLength, std::memory_order_relaxed);
}

uint64_t CaptureRingFollower::getNumAccepted() const noexcept
{
    const auto followed = ring.getTotalWritten() - startCount;
    return followed - std::min (followed, getNumDropped());
}

bool CaptureRingFollower::read (float* destination, int count) noexcept
{
    if (destination == nullptr || count <= 0)
        return count == 0;

    const auto written = ring.getTotalWritten();

    if (closedLength + openLength (written) < (uint64_t) count)
        return false;

    closeOpenSpan (written);

    // Samples the ring wrote over meanwhile may have gone with the spans above.
    if (closedLength < (uint64_t) count)
        return false;

    for (uint64_t done = 0; done < (uint64_t) count;)
    {
        const auto& span = spans[firstSpan];
        const auto n = std::min (span.length, (uint64_t) count - done);

        // Only a producer that ran half the ring ahead during the copy leaves it untrustworthy.
        if (! ring.copyNumbered (span.first, destination + done, n))
            std::fill (destination + done, destination + done + n, 0.0f);

        takeFromOldestSpan (n);
        done += n;
    }

    publishRoom();
    return true;
}

void CaptureRingFollower::discardBefore (uint64_t count) noexcept
{
    closeOpenSpan (ring.getTotalWritten());
    forgetHeldBefore (count);
    publishRoom();
}

} // namespace sivorn
