#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace sivorn
{

struct LevelMetricsSettings
{
    float sampleRate = 44100.0f;
    float windowSeconds = 0.4f;
    float historySeconds = 30.0f;
    float framesPerSecond = 20.0f;
};

/** The level of one window: RMS, peak, RMS in dB (-100 for silence) and crest as a ratio (0 for silence). */
struct LevelFrame
{
    float rms = 0.0f;
    float peak = 0.0f;
    float rmsDb = 0.0f;
    float crest = 0.0f;
};

/** Window and hop lengths in samples for the given settings, each at least 1. */
int levelWindowSamples (const LevelMetricsSettings& settings) noexcept;
int levelHopSamples (const LevelMetricsSettings& settings) noexcept;

/** Frames the history keeps: historySeconds × framesPerSecond, rounded up, plus one. */
int levelHistoryLimit (const LevelMetricsSettings& settings) noexcept;

/** The frame for a window with the given sum of squares over count samples and the given peak. */
LevelFrame makeLevelFrame (double sumOfSquares, int count, float peak) noexcept;

/**
    Plain signal level over a sliding window of the block road's mono mix.

    pushBlock, processNextFrame and getLatestFrame belong to the thread that pushes
    (the audio thread). reset may come from any other thread: it clears the history at
    once, under the history's own lock, and asks the pushing thread to clear the ring
    at its next call, so the two never touch the ring together.
*/
class LevelMetricsEngine
{
public:
    LevelMetricsEngine();
    ~LevelMetricsEngine();

    /** Sizes the ring (allocates) and clears everything. Not concurrent with pushBlock. */
    void prepare (double sampleRate, int blockSize, int channels, const LevelMetricsSettings& settingsToUse);

    /**
        Audio thread: stores the block's mono mix. Takes no lock and allocates nothing.
        The mix may come made already (the mean of all the block's channels); it is used
        when the block has no more channels than were prepared, as the engine mixes only those.
    */
    void pushBlock (const juce::AudioBuffer<float>& block, const float* mono = nullptr) noexcept;

    /** Takes one frame of the newest window when a hop's worth of samples is pending. */
    bool processNextFrame();

    LevelFrame getLatestFrame() const noexcept;

    /** Any thread: the frames kept, oldest first. */
    juce::Array<LevelFrame> copyHistory() const;

    /** Any thread. */
    void reset();

    const LevelMetricsSettings& getSettings() const noexcept { return settings; }
    int getWindowSamples() const noexcept { return windowSamples; }
    int getHopSamples() const noexcept { return hopSamples; }
    int getRingSize() const noexcept { return monoRing.getNumSamples(); }
    float getPendingSamples() const noexcept { return pendingSamples; }

private:
    void applyRequestedReset() noexcept;
    void clearRing() noexcept;

    LevelMetricsSettings settings;
    int windowSamples = 0;
    int hopSamples = 0;
    int numChannels = 0;
    juce::AudioBuffer<float> monoRing;
    int ringWritePos = 0;
    int ringFilled = 0;
    float pendingSamples = 0.0f;
    LevelFrame latestFrame;
    std::atomic<bool> resetRequested { false };

    juce::Array<LevelFrame> history;
    int historyLimit = 0;
    juce::CriticalSection historyLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMetricsEngine)
};

} // namespace sivorn
