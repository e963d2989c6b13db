#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <vector>

namespace sivorn
{

enum class SegmentKind : int32_t
{
    Audio = 0,
    Gap = 1
};

/** One bucket of audio handed to appendAudio; the store keeps its minimum and maximum. */
struct SessionBucket
{
    float minValue = 0.0f;
    float maxValue = 0.0f;
    float rmsValue = 0.0f;
};

/** The per-bucket values of an audio segment, kept together. */
struct SegmentValues
{
    std::vector<float> minValues;
    std::vector<float> maxValues;
};

struct SessionSegment
{
    SegmentKind kind = SegmentKind::Audio;
    double startSec = 0.0;
    double endSec = 0.0;
    SegmentValues values;
};

/**
    The timeline of one session as audio and gap segments. A segment that continues the
    last one of the same kind (within 1e-6 s) extends it. Every operation takes the lock,
    so any thread may call it.
*/
class SessionStore
{
public:
    SessionStore() = default;

    void resetSession (double start, const juce::String& newSessionId);
    void appendAudio (double startSec, double endSec, const std::vector<SessionBucket>& buckets);
    void appendGap (double startSec, double endSec);

    double getCoveredEndSec() const;
    std::vector<SessionSegment> getSegments() const;

private:
    void append (SessionSegment&& segment);

    mutable std::mutex lock;
    std::vector<SessionSegment> segments;
    juce::String sessionId;
    double sessionStart = 0.0;
    double coveredEndSec = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SessionStore)
};

/** Exercises a store of its own; the report gets one line per finding, each ending in a line feed. */
bool runSessionStoreSelfCheck (juce::String& report);

} // namespace sivorn
