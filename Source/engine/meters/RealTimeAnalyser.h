#pragma once

#include "AnalysisResults.h"
#include "MeterAnalysisCore.h"
#include "SpectrumFifo.h"

#include "engine/queues/InterleavedAudioFifo.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

namespace sivorn
{

/**
    Moves the loudness, peak and stereo analysis off the audio thread.

    The audio thread pushes every block into a lock-free interleaved FIFO. The analyser's
    thread wakes every 5 ms (or at once for a reset or stop), analyses everything waiting in
    analysis blocks of one fixed length (analysisBlockLength), and publishes the newest
    readings with a pass count, never more often than every 16 ms. Fewer frames than one
    analysis block wait for the next wake-up, so the readings do not depend on the host's
    block size or on when the thread happens to wake. Nothing is dropped as long as the
    thread keeps up, which it does with a wide margin at every rate up to 192 kHz.
*/
class RealTimeAnalyser : public juce::Thread
{
public:
    static constexpr int maxFramesPerAnalysis = 2048;
    static constexpr double publishIntervalMs = 16.0;
    static constexpr int wakeIntervalMs = 5;

    /** The longest an offline push waits for the analyser to make room before it gives up. */
    static constexpr int maxOfflineWaitMs = 2000;

    RealTimeAnalyser();
    ~RealTimeAnalyser() override;

    /** Stops the thread, prepares every part for the format, resets, and starts the thread. */
    void prepare (double sampleRate, int maximumBlockSize, int numChannels);

    /**
        Asks for the queue, the history and the published readings to be cleared. A running
        analyser thread carries it out before its next analysis block, so it never races the
        producer or a pass; with no thread running it is carried out at once, here.
    */
    void reset();

    /**
        Audio thread; never allocates. A block longer than the queue goes in in pieces that fit.
        In real time it never waits: what does not fit is dropped. When the host renders
        offline (waitForRoom) it waits, for at most maxOfflineWaitMs a piece, for the analyser
        thread to make room, so that every frame is measured. False when anything was dropped.
    */
    bool pushAudio (const float* const* channels, int numChannels, int numSamples, double bpm,
                    bool waitForRoom = false) noexcept;

    /**
        Asks for the frames waiting short of a whole analysis block to be measured as a block
        of their own at the thread's next wake-up, as when the audio stops. Any thread, the
        audio thread included: it makes no system call.
    */
    void requestRemainder() noexcept;

    /**
        Measures everything pushed so far, the frames short of a whole analysis block too, and
        returns once those readings are published: on the analyser thread while it runs, else
        on the caller's. False when that had not happened within the time given.
    */
    bool measureEverythingPushed (int timeoutMs);

    const AnalysisResults& getResults() const noexcept { return results; }

    /**
        Analyses a block on the caller's thread, for use while the analyser thread is not
        running (while it runs, this does nothing). The block is cut into analysis blocks as
        the thread cuts the queue; a shorter tail is analysed as a block of its own, so each
        call measures all it is given. Publishes as the thread does, at most every 16 ms; what
        is analysed in between is published by the next call that may publish.
    */
    void analyse (const juce::AudioBuffer<float>& block, double bpm, bool computeSpectrum, bool computeReadings);

    /** Frames analysed up to the latest publication since the last reset or prepare. */
    uint64_t getPublishedFrameCount() const noexcept { return publishedFrames.load (std::memory_order_acquire); }

    int getNumChannels() const noexcept { return fifo.getNumChannels(); }

    /** Frames per analysis block at the prepared rate. */
    int getAnalysisBlockLength() const noexcept { return analysisFrames; }

    void run() override;

private:
    // The consumer side (the queue's reading end, the core, the pending readings) belongs to
    // one thread at a time: the analyser thread while it runs, or for a moment a caller of
    // prepare, reset or analyse while it does not.
    bool tryToTakeConsumerSide() noexcept;
    void takeConsumerSide() noexcept;
    bool takeConsumerSideUnlessTheThreadRuns() noexcept;
    void releaseConsumerSide() noexcept;

    bool waitForRoomFor (int frames) noexcept;
    void signalRoomIfWanted() noexcept;
    void carryOutRequestedReset();
    void analyseWaiting();
    bool analyseNextWholeBlock();
    void measureRequestedRemainder();
    void measureEverythingWaitingHere();
    void markRemaindersPublished();
    bool isRemainderPublished (uint32_t request) const noexcept;
    void analyseBlock (const juce::AudioBuffer<float>& block, double tempo, bool spectrum, bool readings);
    void computeSpectrum (const juce::AudioBuffer<float>& block);
    void publishIfDue();
    void publish();

    InterleavedAudioFifo fifo;
    MeterAnalysisCore core;
    SpectrumFifo spectrumFifo;
    AnalysisResults results;
    juce::AudioBuffer<float> workBuffer;
    std::vector<float> monoScratch;
    std::vector<float> newestMagnitudes;
    double newestMagnitudesRate = 48000.0;
    int analysisFrames = maxFramesPerAnalysis;

    std::atomic<double> bpm { 120.0 };
    std::atomic<bool> stopRequested { false };
    std::atomic<bool> resetRequested { false };
    std::atomic<bool> consumerSideTaken { false };

    // Requests for the remainder to be measured, counted; the consumer side notes which one
    // its latest analysis covers, and that is the one published with the next readings.
    std::atomic<uint32_t> remainderRequests { 0 };
    std::atomic<uint32_t> remaindersPublished { 0 };
    uint32_t remaindersMeasured = 0;
    juce::WaitableEvent remainderPublished;

    // An offline producer waiting for room: the frames it needs, 0 while none waits.
    std::atomic<int> framesWanted { 0 };
    juce::WaitableEvent roomMade;

    // Owned by whichever thread analyses (the analyser thread, or the caller of analyse).
    double lastAnalysisMs = 0.0; // the last publication, or the prepare
    MeterReadouts pendingReadouts;
    bool hasPendingPass = false;
    bool hasPendingReadouts = false;
    bool hasPendingSpectrum = false;
    uint64_t framesAnalysed = 0;
    std::atomic<uint64_t> publishedFrames { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RealTimeAnalyser)
};

/**
    Frames in one analysis block at a sample rate: what arrives in one publishing interval
    (16 ms), at most 2048. Everything the analysis decays, smooths or counts per block then
    goes at the same pace whatever the host's block size, and at high rates several blocks
    are analysed per interval, so no audio is left behind.
*/
int analysisBlockLength (double sampleRate) noexcept;

} // namespace sivorn
