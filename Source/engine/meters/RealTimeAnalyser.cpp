#include "RealTimeAnalyser.h"

#include "engine/processor/MonoMix.h"

#include <cmath>
#include <thread>

namespace sivorn
{

int analysisBlockLength (double sampleRate) noexcept
{
    const auto framesPerInterval = juce::jmax (1.0, sampleRate) * RealTimeAnalyser::publishIntervalMs / 1000.0;
    return juce::jlimit (1, RealTimeAnalyser::maxFramesPerAnalysis, juce::roundToInt (framesPerInterval));
}

RealTimeAnalyser::RealTimeAnalyser()
    : juce::Thread ("RealTimeAnalyser")
{
}

RealTimeAnalyser::~RealTimeAnalyser()
{
    stopRequested.store (true, std::memory_order_release);
    stopThread (2000);
}

void RealTimeAnalyser::prepare (double sampleRate, int maximumBlockSize, int numChannels)
{
    sampleRate = juce::jmax (1.0, sampleRate);
    const auto blockSize = juce::jmax (1, maximumBlockSize);
    numChannels = juce::jmax (1, numChannels);

    if (isThreadRunning())
    {
        stopRequested.store (true, std::memory_order_release);
        stopThread (1000);
    }

    takeConsumerSide();

    // Everything below starts afresh, which is all a pending reset asks for.
    resetRequested.store (false, std::memory_order_release);

    analysisFrames = analysisBlockLength (sampleRate);
    fifo.prepare (sampleRate, numChannels);
    core.prepare (sampleRate, maxFramesPerAnalysis, numChannels);
    spectrumFifo.setSampleRate (sampleRate);

    workBuffer.setSize (fifo.getNumChannels(), juce::jmax (blockSize, maxFramesPerAnalysis));
    monoScratch.assign ((size_t) maxFramesPerAnalysis, 0.0f);
    newestMagnitudes.assign ((size_t) AnalysisResults::numSpectrumBins, -120.0f);

    for (auto& buffer : results.spectrum)
        buffer.assign ((size_t) AnalysisResults::numSpectrumBins, -120.0f);

    results.spectrumIndex.store (0, std::memory_order_relaxed);
    results.reset();
    results.spectrumSampleRate.store (sampleRate, std::memory_order_relaxed);

    hasPendingPass = hasPendingReadouts = hasPendingSpectrum = false;
    framesAnalysed = 0;
    publishedFrames.store (0, std::memory_order_release);
    lastAnalysisMs = juce::Time::getMillisecondCounterHiRes();
    remaindersMeasured = remainderRequests.load (std::memory_order_acquire);
    markRemaindersPublished();
    releaseConsumerSide();

    stopRequested.store (false, std::memory_order_release);
    startThread (juce::Thread::Priority::normal);
}

void RealTimeAnalyser::reset()
{
    resetRequested.store (true, std::memory_order_release);
    notify();

    // Taken only when no thread holds the side: nothing else would carry the reset out.
    if (tryToTakeConsumerSide())
    {
        carryOutRequestedReset();
        releaseConsumerSide();
    }
}

//==============================================================================
bool RealTimeAnalyser::tryToTakeConsumerSide() noexcept
{
    return ! consumerSideTaken.exchange (true, std::memory_order_acquire);
}

void RealTimeAnalyser::takeConsumerSide() noexcept
{
    // Other holders keep it only for a reset or one call of analyse.
    while (! tryToTakeConsumerSide())
        std::this_thread::yield();
}

bool RealTimeAnalyser::takeConsumerSideUnlessTheThreadRuns() noexcept
{
    while (! tryToTakeConsumerSide())
    {
        if (isThreadRunning())
            return false;

        std::this_thread::yield();
    }

    return true;
}

void RealTimeAnalyser::releaseConsumerSide() noexcept
{
    consumerSideTaken.store (false, std::memory_order_release);

    // A reset asked for while the side was held is carried out by whoever can take it now.
    while (resetRequested.load (std::memory_order_acquire) && tryToTakeConsumerSide())
    {
        carryOutRequestedReset();
        consumerSideTaken.store (false, std::memory_order_release);
    }
}

bool RealTimeAnalyser::pushAudio (const float* const* channels, int numChannels, int numSamples, double newBpm,
                                  bool waitForRoom) noexcept
{
    if (channels == nullptr || numChannels <= 0 || numSamples <= 0)
        return false;

    bpm.store (newBpm, std::memory_order_relaxed);

    // Pieces of half the queue at most: a block longer than the queue still goes in, and
    // offline the analyser works through one piece while the next one waits for room.
    const auto width = juce::jmin (numChannels, 2);
    const auto pieceLength = juce::jmax (1, fifo.getMaxFramesPerPush() / 2);

    if (! fifo.accepts (channels, width, juce::jmin (numSamples, pieceLength)))
        return false;

    for (int start = 0; start < numSamples; start += pieceLength)
    {
        const auto length = juce::jmin (pieceLength, numSamples - start);
        const float* piece[2] = {};

        for (int c = 0; c < width; ++c)
            piece[c] = channels[c] != nullptr ? channels[c] + start : nullptr;

        // What does not fit is dropped: this piece and the rest of the block.
        while (! fifo.push (piece, width, length))
            if (! waitForRoom || ! waitForRoomFor (length))
                return false;
    }

    return true;
}

bool RealTimeAnalyser::waitForRoomFor (int frames) noexcept
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) maxOfflineWaitMs;

    // Room for a quarter of the queue at least, so that the two threads take turns a few
    // times a second of audio rather than at every block; the analyser never runs dry.
    const auto wanted = juce::jmax (frames, fifo.getMaxFramesPerPush() / 4);
    framesWanted.store (wanted);

    // A thread waiting out its wake interval works through the queue at once.
    notify();

    // Only a running analyser makes room; one that is stopping or gone makes none.
    while (! fifo.hasRoomFor (wanted) && isThreadRunning() && ! stopRequested.load (std::memory_order_acquire))
    {
        const auto now = juce::Time::getMillisecondCounter();

        if (now >= deadline)
            break;

        // Woken by the analyser as soon as there is room; looks again now and then regardless.
        roomMade.wait ((int) juce::jmin<juce::uint32> (deadline - now, 50));
    }

    framesWanted.store (0);
    return fifo.hasRoomFor (frames);
}

void RealTimeAnalyser::signalRoomIfWanted() noexcept
{
    const auto wanted = framesWanted.load();

    if (wanted > 0 && fifo.hasRoomFor (wanted))
        roomMade.signal();
}

//==============================================================================
void RealTimeAnalyser::run()
{
    takeConsumerSide();
    juce::ScopedNoDenormals noDenormals;

    while (! threadShouldExit() && ! stopRequested.load (std::memory_order_acquire))
    {
        analyseWaiting();
        publishIfDue();

        // Whatever arrives is analysed within a few milliseconds, so a publication finds little
        // left to do; a reset or a stop wakes the thread at once.
        auto waitMs = wakeIntervalMs;

        if (hasPendingPass)
        {
            const auto untilDue = publishIntervalMs - (juce::Time::getMillisecondCounterHiRes() - lastAnalysisMs);
            waitMs = juce::jlimit (1, waitMs, (int) std::ceil (untilDue));
        }

        wait (waitMs);
    }

    releaseConsumerSide();
}

void RealTimeAnalyser::analyseWaiting()
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto keepGoing = [this] { return ! threadShouldExit() && ! stopRequested.load (std::memory_order_acquire); };

    while (keepGoing())
    {
        carryOutRequestedReset();

        if (! analyseNextWholeBlock())
            break;

        // Publishing waits for the end of what is waiting, so nothing waits a further interval,
        // except in a backlog too long to work through in one.
        if (juce::Time::getMillisecondCounterHiRes() - started >= publishIntervalMs)
            publishIfDue();
    }

    if (keepGoing())
        measureRequestedRemainder();

    carryOutRequestedReset();
}

bool RealTimeAnalyser::analyseNextWholeBlock()
{
    // A shorter remainder waits: analysis blocks of one length keep the readings
    // independent of the host's block size and of the thread's timing.
    if (! fifo.pullExactly (workBuffer, analysisFrames))
        return false;

    signalRoomIfWanted();
    analyseBlock (workBuffer, bpm.load (std::memory_order_relaxed), true, true);
    return true;
}

void RealTimeAnalyser::requestRemainder() noexcept
{
    remainderRequests.fetch_add (1, std::memory_order_acq_rel);
}

void RealTimeAnalyser::measureRequestedRemainder()
{
    const auto requested = remainderRequests.load (std::memory_order_acquire);

    if (requested == remaindersMeasured)
        return;

    // Whole blocks that came before the request go first, so the remainder is the last frames.
    while (analyseNextWholeBlock())
    {
    }

    if (fifo.pull (workBuffer, analysisFrames) > 0)
    {
        signalRoomIfWanted();
        analyseBlock (workBuffer, bpm.load (std::memory_order_relaxed), true, true);
    }

    remaindersMeasured = requested;

    if (! hasPendingPass)
        markRemaindersPublished();
}

void RealTimeAnalyser::markRemaindersPublished()
{
    remaindersPublished.store (remaindersMeasured, std::memory_order_release);
    remainderPublished.signal();
}

bool RealTimeAnalyser::isRemainderPublished (uint32_t request) const noexcept
{
    return (int32_t) (remaindersPublished.load (std::memory_order_acquire) - request) >= 0;
}

bool RealTimeAnalyser::measureEverythingPushed (int timeoutMs)
{
    const auto request = remainderRequests.fetch_add (1, std::memory_order_acq_rel) + 1;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);

    while (! isRemainderPublished (request))
    {
        if (takeConsumerSideUnlessTheThreadRuns())
        {
            measureEverythingWaitingHere();
            releaseConsumerSide();
            continue;
        }

        notify();
        const auto now = juce::Time::getMillisecondCounter();

        if (now >= deadline)
            return false;

        // Woken by the publication; looks again now and then, in case the thread has stopped.
        remainderPublished.wait ((int) juce::jmin<juce::uint32> (deadline - now, 20));
    }

    return true;
}

void RealTimeAnalyser::measureEverythingWaitingHere()
{
    juce::ScopedNoDenormals noDenormals;
    carryOutRequestedReset();

    while (analyseNextWholeBlock())
    {
    }

    measureRequestedRemainder();

    if (! hasPendingPass)
        return;

    // Published as the thread would: not within 16 ms of the last publication.
    const auto untilDue = publishIntervalMs - (juce::Time::getMillisecondCounterHiRes() - lastAnalysisMs);

    if (untilDue > 0.0)
        juce::Thread::sleep ((int) std::ceil (untilDue));

    publishIfDue();
}

void RealTimeAnalyser::carryOutRequestedReset()
{
    if (! resetRequested.exchange (false, std::memory_order_acq_rel))
        return;

    fifo.discardWaiting();
    signalRoomIfWanted();
    core.reset();
    results.reset();

    hasPendingPass = hasPendingReadouts = false;
    framesAnalysed = 0;
    publishedFrames.store (0, std::memory_order_release);

    // What any request for the remainder asked to be measured is gone.
    remaindersMeasured = remainderRequests.load (std::memory_order_acquire);
    markRemaindersPublished();
}

void RealTimeAnalyser::analyse (const juce::AudioBuffer<float>& block, double tempo, bool withSpectrum, bool withReadings)
{
    if (! withSpectrum && ! withReadings)
        return;

    if (! takeConsumerSideUnlessTheThreadRuns())
        return;

    juce::ScopedNoDenormals noDenormals;
    carryOutRequestedReset();
    bpm.store (tempo, std::memory_order_relaxed);

    const auto channels = block.getNumChannels();
    const auto n = block.getNumSamples();

    for (int start = 0; channels > 0 && start < n; start += analysisFrames)
    {
        const juce::AudioBuffer<float> part (const_cast<float* const*> (block.getArrayOfReadPointers()), channels,
                                             start, juce::jmin (analysisFrames, n - start));
        analyseBlock (part, tempo, withSpectrum, withReadings);
    }

    publishIfDue();
    releaseConsumerSide();
}

void RealTimeAnalyser::analyseBlock (const juce::AudioBuffer<float>& block, double tempo, bool withSpectrum, bool withReadings)
{
    if (withSpectrum)
        computeSpectrum (block);

    if (withReadings)
    {
        pendingReadouts = core.analyse (block, tempo);
        hasPendingReadouts = true;
    }

    framesAnalysed += (uint64_t) block.getNumSamples();
    hasPendingPass = true;
}

void RealTimeAnalyser::computeSpectrum (const juce::AudioBuffer<float>& block)
{
    forEachMonoChunk (block.getArrayOfReadPointers(), block.getNumChannels(), block.getNumSamples(),
                      monoScratch.data(), (int) monoScratch.size(),
                      [this] (const float* mono, int count) { spectrumFifo.push (mono, count); });

    // Every complete window is consumed so the queue never falls behind; the newest is kept.
    while (spectrumFifo.computeMagnitudes (newestMagnitudes, newestMagnitudesRate))
        hasPendingSpectrum = true;
}

void RealTimeAnalyser::publishIfDue()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();

    if (hasPendingPass && now - lastAnalysisMs >= publishIntervalMs)
    {
        lastAnalysisMs = now;
        publish();
    }
}

void RealTimeAnalyser::publish()
{
    if (hasPendingSpectrum)
    {
        auto index = results.spectrumIndex.load (std::memory_order_acquire);
        index = (index == 0 || index == 1) ? index : 0;
        auto& back = results.spectrum[(size_t) (1 - index)];

        if (back.size() != newestMagnitudes.size())
            back.resize (newestMagnitudes.size(), -120.0f);

        std::copy (newestMagnitudes.begin(), newestMagnitudes.end(), back.begin());
        results.spectrumSampleRate.store (newestMagnitudesRate, std::memory_order_relaxed);
        results.spectrumIndex.store (1 - index, std::memory_order_release);
    }

    if (hasPendingReadouts)
        results.storeReadouts (pendingReadouts);

    publishedFrames.store (framesAnalysed, std::memory_order_release);
    results.sequence.store (results.sequence.load (std::memory_order_relaxed) + 1, std::memory_order_release);
    markRemaindersPublished();

    hasPendingPass = hasPendingReadouts = hasPendingSpectrum = false;
}

} // namespace sivorn
