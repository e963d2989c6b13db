#pragma once

#include "RealFft.h"
#include "SpectrogramColumnFifo.h"
#include "SpectrogramMaths.h"
#include "SpectrogramSettings.h"

#include "engine/queues/CaptureRingFollower.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>
#include <vector>

namespace sivorn
{

/**
    Turns the mono mix handed over by the audio thread into spectrogram columns on a
    worker thread of its own: overlapping Hann-windowed frames, a real FFT, per-bin
    smoothing, a log-frequency row map and a decibel mapping to 0..1.

    The worker owns every analysis buffer. Other threads only store requests (a reset,
    a new sample rate, a quality mode) that the worker carries out between hops, so the
    thread never has to be stopped to change them and the input queue keeps exactly
    one producer and one consumer.
*/
class SpectrogramEngine : public juce::Thread
{
public:
    /** Does not start the thread. */
    SpectrogramEngine (SpectrogramColumnFifo* columnFifo, int requestedRows, const SpectrogramSettings& settings);
    ~SpectrogramEngine() override;

    /** The worker rebuilds the frequency map and the decimation for this rate on its next pass. */
    void prepare (double newSampleRate);

    /** Everything handed over so far is dropped and the window starts empty (done by the worker). */
    void reset();

    void startIfNeeded();
    void setEnabled (bool shouldBeEnabled) noexcept;

    /** 0 standard, 1 high (doubles the overlap and the column rate); applied by the worker. */
    void setQualityMode (int32_t mode);

    /** Floor and ceiling are published together, so a column never mixes two ranges. */
    void setDbRange (float newFloorDb, float newCeilingDb) noexcept;
    void setSmoothing (float newSmoothing) noexcept;
    void setDecimation (int32_t newDecimation) noexcept;

    /** Audio thread: wait-free, no allocation. What does not fit in the input queue is dropped. */
    void pushSamples (const float* samples, int count) noexcept;

    /**
        From now on the input comes from the capture ring, which the audio thread writes every
        block's mono mix into, and pushSamples is not used: the worker takes, and drops, what it
        would have taken and dropped had each block been pushed. Before the thread starts.
    */
    void follow (const AudioCaptureRing& ring);

    //==============================================================================
    int getFftSize() const noexcept { return fftSize; }
    int getNumRows() const noexcept { return numRows; }
    int getInputCapacity() const noexcept { return inputFifo.getTotalSize(); }
    int getQualityMode() const noexcept { return qualityMode.load (std::memory_order_acquire); }
    /** The hop of the requested quality mode. */
    int getHopSize() const noexcept;
    int getDecimation() const noexcept { return decimation.load (std::memory_order_relaxed); }
    SpectrogramDbRange getDbRange() const noexcept;
    float getSmoothing() const noexcept { return smoothing.load (std::memory_order_relaxed); }
    bool isEnabled() const noexcept { return enabled.load (std::memory_order_acquire); }

    /** Samples handed over and not yet taken by the worker. */
    int getNumPendingSamples() const noexcept { return follower != nullptr ? follower->getNumReady() : inputFifo.getNumReady(); }

    /**
        Samples the input queue has taken since construction; what did not fit is not counted.
        While following the capture ring: what was written to it since, less what the worker
        found dropped at its latest read.
    */
    uint64_t getNumSamplesAccepted() const noexcept;

    /** True until the worker has carried out every reset, rate and mode request made so far. */
    bool hasPendingRequests() const noexcept;

    void run() override;

    /**
        One pass of the worker without its thread: carries out pending requests, then
        takes and analyses one hop if a whole one is waiting. Benchmarks and tests only,
        never while the thread runs.
    */
    bool processNextHopWithoutThread();

private:
    void applyPendingRequests();
    void applyQualityMode (int32_t mode) noexcept;
    void rebuildFrequencyMap (double rate) noexcept;
    void updateDecimation (double rate) noexcept;
    bool readHop() noexcept;
    void processHop() noexcept;
    void appendToWindow (const float* source, int count) noexcept;
    void emitColumn() noexcept;
    int idleWaitMilliseconds() const noexcept;

    //==============================================================================
    SpectrogramColumnFifo* const columnFifo;
    const int fftOrder;
    const int fftSize;
    const int numRows;
    const int baseOverlap;
    const float baseColumnsPerSecond;
    const float minFrequencyHz;

    // Worker only.
    int overlap;
    int hopSize;
    float columnsPerSecond;
    int32_t appliedMode = 0;
    RealFft fft;
    juce::dsp::WindowingFunction<float> window;
    std::vector<float> frame, spectrum, magnitudes, smoothedMagnitudes;
    SpectrogramRowMap rowMap;
    double mappedSampleRate = 0.0;
    std::vector<float> hopBuffer, windowBuffer, column;
    int windowFill = 0;
    int hopCounter = 0;
    uint64_t samplesTaken = 0;

    // Shared.
    std::atomic<uint64_t> dbRange;
    std::atomic<float> smoothing { 0.7f };
    juce::AbstractFifo inputFifo;
    std::vector<float> inputBuffer;
    std::unique_ptr<CaptureRingFollower> follower; // read by the worker only
    std::atomic<uint64_t> samplesPushed { 0 };
    std::atomic<int32_t> decimation { 1 };
    std::atomic<bool> enabled { false };
    std::atomic<double> sampleRate { 48000.0 };
    std::atomic<int32_t> qualityMode { 0 };

    // Requests: a reset drops everything pushed up to its mark; rate and mode changes
    // bump the request count. Only the worker writes the two "done" counts.
    std::atomic<uint64_t> resetMark { 0 };
    std::atomic<uint32_t> resetCount { 0 };
    std::atomic<uint64_t> requestCount { 1 };
    std::atomic<uint32_t> resetsDone { 0 };
    std::atomic<uint64_t> requestsDone { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrogramEngine)
};

} // namespace sivorn
