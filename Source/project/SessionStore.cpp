/*
 * Records one session's timeline as audio and gap segments, guarded by a single mutex. appendAudio
 * and appendGap drop empty or reversed ranges and pass everything else to append. If the last
 * segment has the same kind and ends within 1e-6 s of the new start, append extends it and
 * concatenates the audio minimum and maximum values; otherwise it adds a new segment.
 * coveredEndSec holds the largest end seen. Readers get copies taken under the lock.
 */
#include "SessionStore.h"

#include <charconv>
#include <cmath>

namespace sivorn
{

namespace
{
    // Two times count as touching when they are no more than a microsecond apart; for example,
    // 2.4999995 joins 2.5.
    constexpr double joinTolerance = 1e-6;

    bool closeTo (double a, double b) noexcept { return std::abs (a - b) <= joinTolerance; }

    // "%f" without the process locale: six decimals and always a full stop.
    juce::String sixDecimals (double value)
    {
        // Fixed notation with six decimals fits: the largest double has 309 integer digits, plus
        // sign, point and decimals, which is under 400 characters.
        char buffer[400];
        const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::fixed, 6);
        return juce::String (buffer, (size_t) (result.ptr - buffer));
    }

    bool isSegment (const SessionSegment& s, SegmentKind kind, double start, double end) noexcept
    {
        return s.kind == kind && closeTo (s.startSec, start) && closeTo (s.endSec, end);
    }
}

void SessionStore::resetSession (double start, const juce::String& newSessionId)
{
    const std::lock_guard<std::mutex> lk (lock);
    sessionId = newSessionId;
    sessionStart = start;
    segments.clear();
    coveredEndSec = 0.0;
}

void SessionStore::appendAudio (double startSec, double endSec, const std::vector<SessionBucket>& buckets)
{
    // The negated comparison also rejects a NaN bound, as well as empty and reversed ranges.
    if (! (startSec < endSec))
        return;

    // Only each bucket's minimum and maximum are kept; rmsValue is dropped.
    SessionSegment segment { SegmentKind::Audio, startSec, endSec, {} };
    segment.values.minValues.reserve (buckets.size());
    segment.values.maxValues.reserve (buckets.size());

    for (const auto& bucket : buckets)
    {
        segment.values.minValues.push_back (bucket.minValue);
        segment.values.maxValues.push_back (bucket.maxValue);
    }

    append (std::move (segment));
}

void SessionStore::appendGap (double startSec, double endSec)
{
    if (! (startSec < endSec))
        return;

    append ({ SegmentKind::Gap, startSec, endSec, {} });
}

void SessionStore::append (SessionSegment&& segment)
{
    const std::lock_guard<std::mutex> lk (lock);
    // The end is read before the segment may be moved from.
    const auto endSec = segment.endSec;

    // Kinds must match, so audio that starts where a gap ends opens a new segment.
    if (! segments.empty() && segments.back().kind == segment.kind && closeTo (segments.back().endSec, segment.startSec))
    {
        auto& last = segments.back();
        // The merged segment takes the new end, and any start mismatch within tolerance is
        // absorbed.
        last.endSec = endSec;

        auto& into = last.values;
        into.minValues.insert (into.minValues.end(), segment.values.minValues.begin(), segment.values.minValues.end());
        into.maxValues.insert (into.maxValues.end(), segment.values.maxValues.begin(), segment.values.maxValues.end());
    }
    else
    {
        segments.push_back (std::move (segment));
    }

    // The maximum stops coveredEndSec from moving back when a later append ends earlier than one
    // already stored.
    coveredEndSec = std::max (coveredEndSec, endSec);
}

double SessionStore::getCoveredEndSec() const
{
    const std::lock_guard<std::mutex> lk (lock);
    return coveredEndSec;
}

std::vector<SessionSegment> SessionStore::getSegments() const
{
    const std::lock_guard<std::mutex> lk (lock);
    // Returns a copy that the caller can read after the lock is released.
    return segments;
}

//==============================================================================
bool runSessionStoreSelfCheck (juce::String& report)
{
    report.clear();

    const auto fail = [&report] (const juce::String& line)
    {
        report << line << "\n";
        return false;
    };

    SessionStore store;
    store.resetSession (0.0, "test-session");

    if (store.getCoveredEndSec() != 0.0 || ! store.getSegments().empty())
        return fail ("FAIL: Reset did not clear state");

    const std::vector<SessionBucket> dummyBuckets (10, SessionBucket { -0.5f, 0.5f, 0.0f });

    store.appendAudio (0.0, 1.0, dummyBuckets);
    store.appendAudio (1.0, 2.5, dummyBuckets);
    auto segs = store.getSegments();

    // The ranges 0 to 1 and 1 to 2.5 touch and share a kind, so they must merge into one audio
    // segment from 0 to 2.5.
    if (segs.size() != 1 || ! isSegment (segs[0], SegmentKind::Audio, 0.0, 2.5))
        return fail ("FAIL: Audio segments did not coalesce correctly");

    if (! closeTo (store.getCoveredEndSec(), 2.5))
        return fail ("FAIL: coveredEndSec incorrect after audio append");

    store.appendGap (2.5, 3.0);
    segs = store.getSegments();

    if (segs.size() != 2 || ! isSegment (segs[1], SegmentKind::Gap, 2.5, 3.0))
        return fail ("FAIL: Gap segment not appended correctly");

    store.appendAudio (3.0, 4.2, dummyBuckets);
    segs = store.getSegments();

    if (segs.size() != 3 || ! isSegment (segs[2], SegmentKind::Audio, 3.0, 4.2))
        return fail ("FAIL: Audio after gap not appended correctly");

    if (const auto covered = store.getCoveredEndSec(); ! closeTo (covered, 4.2))
        return fail ("FAIL: Final coveredEndSec incorrect (expected 4.2, got " + sixDecimals (covered) + ")");

    // Each segment must start no earlier than the previous segment's end, allowing for the
    // tolerance.
    for (size_t i = 1; i < segs.size(); ++i)
        if (segs[i].startSec < segs[i - 1].endSec - joinTolerance)
            return fail ("FAIL: Segments overlap or out of order");

    // Two touching gaps must merge into one gap from 4.2 to 6.0, leaving four segments.
    store.appendGap (4.2, 5.0);
    store.appendGap (5.0, 6.0);
    segs = store.getSegments();

    if (segs.size() != 4 || ! isSegment (segs[3], SegmentKind::Gap, 4.2, 6.0))
        return fail ("FAIL: Gap coalescing failed");

    // These counts describe this fixed scenario and are reached only when every check above has
    // passed.
    report << "SessionStore self-check PASSED\n"
           << "  Segments: " << juce::String ((int) segs.size()) << " (2 AUDIO, 2 GAP)\n"
           << "  CoveredEndSec: " << sixDecimals (store.getCoveredEndSec()) << "\n"
           << "  Segments ordered: YES\n"
           << "  Coalescing: OK\n";
    return true;
}

} // namespace sivorn
