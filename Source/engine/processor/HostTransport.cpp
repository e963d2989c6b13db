/*
 * Cleans a host play-head position of times and tempos that are not finite, folds the host's
 * tempo, time and playing flag into the processor's stored transport, and builds each block's
 * transport snapshot. processBlock runs withoutNonFiniteTimes before the other two, so the values
 * they read are already finite or absent. makeTransportSnapshot copies the host position when
 * there is one and otherwise derives the snapshot from the stored fields.
 */
#include "HostTransport.h"

#include <cmath>

namespace sivorn
{

namespace
{
    // An empty optional and one holding NaN or an infinity both come back empty, so readers fall
    // back as if the host had sent nothing.
    juce::Optional<double> finiteOrNone (juce::Optional<double> value)
    {
        if (value.hasValue() && std::isfinite (*value))
            return value;

        return {};
    }
}

// Only the floating-point fields are filtered; the time in samples is an integer and passes
// through unchanged.
juce::AudioPlayHead::PositionInfo withoutNonFiniteTimes (juce::AudioPlayHead::PositionInfo position)
{
    position.setBpm (finiteOrNone (position.getBpm()));
    position.setTimeInSeconds (finiteOrNone (position.getTimeInSeconds()));
    position.setPpqPosition (finiteOrNone (position.getPpqPosition()));
    position.setPpqPositionOfLastBarStart (finiteOrNone (position.getPpqPositionOfLastBarStart()));
    position.setEditOriginTime (finiteOrNone (position.getEditOriginTime()));
    return position;
}

// A field the host left out keeps its stored value, so a missing tempo keeps the last one, 120 at
// first. The playing flag has no such gap and is always taken.
void updateTransportFromPosition (StoredTransport& stored, const juce::AudioPlayHead::PositionInfo& position)
{
    if (const auto bpm = position.getBpm())
        stored.bpm = *bpm;

    if (const auto seconds = position.getTimeInSeconds())
        stored.positionSeconds = *seconds;

    stored.isPlaying = position.getIsPlaying();
}

TransportSnapshot makeTransportSnapshot (const juce::AudioPlayHead::PositionInfo* position,
                                         const StoredTransport& stored,
                                         uint64_t sequence,
                                         double sampleRate)
{
    TransportSnapshot snapshot;
    snapshot.sequence = sequence;
    snapshot.sampleRate = sampleRate;

    if (position != nullptr)
    {
        snapshot.hasHostInfo = true;
        // Each field the host left out keeps the snapshot's default, for example bpm 120 and
        // timeInSamples -1.
        snapshot.timeInSeconds = position->getTimeInSeconds().orFallback (snapshot.timeInSeconds);
        snapshot.timeInSamples = position->getTimeInSamples().orFallback (snapshot.timeInSamples);
        snapshot.bpm = position->getBpm().orFallback (snapshot.bpm);
        snapshot.ppqPosition = position->getPpqPosition().orFallback (snapshot.ppqPosition);
        snapshot.isPlaying = position->getIsPlaying();
        snapshot.isRecording = position->getIsRecording();
        snapshot.isLooping = position->getIsLooping();
        return snapshot;
    }

    // Without a host position, ppq is derived from the stored time. At 2 s and 120 bpm it is 2 *
    // 120 / 60 = 4 beats. hasHostInfo, isRecording and isLooping stay false.
    snapshot.timeInSeconds = stored.positionSeconds;
    snapshot.ppqPosition = secondsToBeats (stored.positionSeconds, stored.bpm);
    snapshot.bpm = stored.bpm;
    snapshot.isPlaying = stored.isPlaying;
    return snapshot;
}

} // namespace sivorn
