#pragma once

#include "MeterSnapshot.h"
#include "platform/Finite.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace sivorn
{

/** A play-head position with every time and tempo that is not finite removed, as if the host gave none. */
juce::AudioPlayHead::PositionInfo withoutNonFiniteTimes (juce::AudioPlayHead::PositionInfo position);

/** The transport fields the processor keeps from block to block. */
struct StoredTransport
{
    double bpm = 120.0;
    double positionSeconds = 0.0;
    bool isPlaying = false;
};

/** Takes the tempo, time and playing flag of a host position into the stored fields. */
void updateTransportFromPosition (StoredTransport& stored, const juce::AudioPlayHead::PositionInfo& position);

/** The transport snapshot of one block: from the host position when there is one, else from the stored fields. */
TransportSnapshot makeTransportSnapshot (const juce::AudioPlayHead::PositionInfo* position,
                                         const StoredTransport& stored,
                                         uint64_t sequence,
                                         double sampleRate);

/** Beats at a position in seconds; 0 when the tempo is not positive or a huge host value would overflow. */
inline double secondsToBeats (double seconds, double bpm) noexcept
{
    const auto beats = bpm > 0.0 ? seconds * bpm / 60.0 : 0.0;
    return finiteOr (beats, 0.0);
}

} // namespace sivorn
