#pragma once

#include <cstdint>

namespace sivorn
{

/** One analysis pass's readings. Plain value, copied whole. */
struct MeterReadouts
{
    float momentaryLufs = 0.0f;
    float shortTermLufs = 0.0f;
    float integratedLufs = 0.0f;
    float truePeakDb = 0.0f;
    float crestDb = 0.0f;
    float correlation = 0.0f;
    float widthDb = 0.0f;
    float lowBandPower = 0.0f;
    float transientRate = 0.0f;
    bool clip = false;
};

/** What the audio thread knew about one block, pushed once per block. */
struct MeterSnapshot
{
    double sampleRate = 44100.0;
    double bpm = 120.0;
    double positionSeconds = 0.0;
    double positionBeats = 0.0;
    uint64_t sequence = 0;
    MeterReadouts readouts;
    uint64_t samplePosition = 0;
    int64_t numSamples = 0;
    bool isPlaying = false;
};

/** The host transport as last seen on the audio thread. */
struct TransportSnapshot
{
    uint64_t sequence = 0;
    bool hasHostInfo = false;
    double sampleRate = 48000.0;
    double timeInSeconds = 0.0;
    int64_t timeInSamples = -1;
    double ppqPosition = 0.0;
    double bpm = 120.0;
    bool isPlaying = false;
    bool isRecording = false;
    bool isLooping = false;
    int32_t timeSigNumerator = 4;
    int32_t timeSigDenominator = 4;
};

} // namespace sivorn
