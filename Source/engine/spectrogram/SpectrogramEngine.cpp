/*
 * Turns handed-over samples into spectrogram columns on its own worker thread. Samples come either
 * from pushSamples through inputFifo and inputBuffer or, after follow, from a CaptureRingFollower.
 * Other threads publish resets, rates and modes by bumping atomic counters, and the worker
 * compares these with its own done counts at the start of every pass. Each pass then takes one hop
 * and slides it into the window. Once the window is full, every decimation-th hop is windowed,
 * transformed, smoothed, mapped to rows in 0..1 and pushed to the column queue.
 */
#include "SpectrogramEngine.h"

#include "engine/queues/PackedFloats.h"

#include "platform/Finite.h"

namespace sivorn
{

namespace
{
    // Both dB limits are packed into one 64-bit word, so a single atomic store publishes them
    // together.
    uint64_t packRange (SpectrogramDbRange range) noexcept
    {
        return packFloats (range.floorDb, range.ceilingDb);
    }

    SpectrogramDbRange unpackRange (uint64_t word) noexcept
    {
        SpectrogramDbRange range {};
        unpackFloats (word, range.floorDb, range.ceilingDb);
        return range;
    }

    // The worker never wakes more than about 250 times a second when idle.
    constexpr int shortestIdleWaitMs = 4;
    constexpr int longestIdleWaitMs = 20;
    // While disabled the worker still wakes this often, so enabling it and pending requests are
    // picked up within about 10 ms.
    constexpr int disabledWaitMs = 10;
}

// fftOrder is limited to 4..16, so fftSize is 16..65536. For example, order 11 with a base overlap
// of 4 gives 2048 and a hop of 512. The input queue holds four FFT sizes.
SpectrogramEngine::SpectrogramEngine (SpectrogramColumnFifo* fifo, int requestedRows, const SpectrogramSettings& settings)
    : juce::Thread ("SpectrogramEngine"),
      columnFifo (fifo),
      fftOrder (juce::jlimit (4, 16, settings.fftOrder)),
      fftSize (1 << fftOrder),
      numRows (spectrogramRowCount (requestedRows, fftSize)),
      baseOverlap (juce::jmax (1, settings.overlap)),
      baseColumnsPerSecond (juce::jmax (1.0f, settings.columnsPerSecond)),
      minFrequencyHz (settings.minFrequencyHz),
      overlap (spectrogramOverlap (baseOverlap, 0, fftSize)),
      hopSize (spectrogramHopSize (fftSize, overlap)),
      columnsPerSecond (baseColumnsPerSecond),
      fft (fftOrder),
      window ((size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, false, 0.0f),
      frame ((size_t) fftSize),
      spectrum ((size_t) fftSize),
      magnitudes ((size_t) fftSize / 2),
      smoothedMagnitudes ((size_t) fftSize / 2),
      rowMap (numRows),
      // Mode 0 has the longest hop of any mode, so a mode change never resizes this.
      hopBuffer ((size_t) hopSize),
      windowBuffer ((size_t) fftSize),
      column ((size_t) numRows),
      dbRange (packRange ({ settings.floorDb, settings.ceilingDb })),
      inputFifo (fftSize * 4),
      inputBuffer ((size_t) fftSize * 4)
{
    jassert (columnFifo != nullptr);
    setSmoothing (settings.smoothing);
    // This gives a usable decimation before the worker's first pass. The frequency map is built
    // only on that first pass, because requestCount starts at 1 and requestsDone starts at 0.
    updateDecimation (48000.0);
}

SpectrogramEngine::~SpectrogramEngine()
{
    setEnabled (false);
    // stopThread makes threadShouldExit true and waits up to 2000 ms for run to return.
    stopThread (2000);
}

//==============================================================================
void SpectrogramEngine::prepare (double newSampleRate)
{
    sampleRate.store (newSampleRate, std::memory_order_relaxed);
    // The rate is stored before the release increment, so the worker's acquire load of
    // requestCount also sees the new rate.
    requestCount.fetch_add (1, std::memory_order_release);
}

void SpectrogramEngine::follow (const AudioCaptureRing& ring)
{
    // The worker reads follower without synchronisation, so it has to be set before the thread
    // exists.
    jassert (! isThreadRunning());

    // As much as the input queue holds: one slot of its storage always stays free.
    follower = std::make_unique<CaptureRingFollower> (ring, inputFifo.getTotalSize() - 1);
}

uint64_t SpectrogramEngine::getNumSamplesAccepted() const noexcept
{
    return follower != nullptr ? follower->getNumAccepted() : samplesPushed.load (std::memory_order_acquire);
}

void SpectrogramEngine::reset()
{
    // Everything handed over up to now: pushed, or written to the followed ring.
    const auto handedOver = follower != nullptr ? follower->getRingCount()
                                                : samplesPushed.load (std::memory_order_acquire);
    // The mark is written before the count is bumped with release. Several resets made before the
    // worker runs are carried out once, at the latest mark.
    resetMark.store (handedOver, std::memory_order_relaxed);
    resetCount.fetch_add (1, std::memory_order_release);
}

void SpectrogramEngine::startIfNeeded()
{
    if (! isThreadRunning())
        startThread (juce::Thread::Priority::normal);
}

void SpectrogramEngine::setEnabled (bool shouldBeEnabled) noexcept
{
    enabled.store (shouldBeEnabled, std::memory_order_release);
}

void SpectrogramEngine::setQualityMode (int32_t mode)
{
    // Setting the same mode again adds no request, so the worker does not needlessly empty its
    // window.
    if (qualityMode.load (std::memory_order_acquire) == mode)
        return;

    qualityMode.store (mode, std::memory_order_release);
    requestCount.fetch_add (1, std::memory_order_release);
}

void SpectrogramEngine::setDbRange (float newFloorDb, float newCeilingDb) noexcept
{
    // Both limits are clamped together, then stored as one word.
    dbRange.store (packRange (limitSpectrogramDbRange (newFloorDb, newCeilingDb)), std::memory_order_relaxed);
}

void SpectrogramEngine::setSmoothing (float newSmoothing) noexcept
{
    smoothing.store (juce::jlimit (0.0f, 1.0f, newSmoothing), std::memory_order_relaxed);
}

void SpectrogramEngine::setDecimation (int32_t newDecimation) noexcept
{
    decimation.store (juce::jmax (1, newDecimation), std::memory_order_relaxed);
}

int SpectrogramEngine::getHopSize() const noexcept
{
    // Computed from the requested mode, so this can differ from the worker's hopSize until the
    // worker applies the mode.
    return spectrogramHopSize (fftSize, spectrogramOverlap (baseOverlap, getQualityMode(), fftSize));
}

SpectrogramDbRange SpectrogramEngine::getDbRange() const noexcept
{
    return unpackRange (dbRange.load (std::memory_order_relaxed));
}

bool SpectrogramEngine::hasPendingRequests() const noexcept
{
    return resetCount.load (std::memory_order_acquire) != resetsDone.load (std::memory_order_acquire)
        || requestCount.load (std::memory_order_acquire) != requestsDone.load (std::memory_order_acquire);
}

//==============================================================================
void SpectrogramEngine::pushSamples (const float* samples, int count) noexcept
{
    // While following the ring, the worker reads the ring instead, so inputFifo is left alone.
    if (samples == nullptr || count <= 0 || follower != nullptr)
        return;

    int start1, size1, start2, size2;
    // AbstractFifo grants at most its free space, which is one less than capacity minus what is
    // ready. For example, with capacity 8192 and 6000 ready, a push of 4096 stores 2191 and drops
    // the rest.
    inputFifo.prepareToWrite (juce::jmin (count, inputFifo.getTotalSize()), start1, size1, start2, size2);

    if (size1 > 0)
        std::copy (samples, samples + size1, inputBuffer.data() + start1);

    if (size2 > 0)
        std::copy (samples + size1, samples + size1 + size2, inputBuffer.data() + start2);

    inputFifo.finishedWrite (size1 + size2);
    // Only this producer writes samplesPushed, so a plain load and store suffice; the release
    // store makes the new count visible after the data.
    samplesPushed.store (samplesPushed.load (std::memory_order_relaxed) + (uint64_t) (size1 + size2),
                         std::memory_order_release);
}

//==============================================================================
void SpectrogramEngine::run()
{
    juce::ScopedNoDenormals noDenormals;

    while (! threadShouldExit())
    {
        // Requests are handled even while disabled, so hasPendingRequests clears without enabling
        // the worker.
        applyPendingRequests();

        if (! enabled.load (std::memory_order_acquire))
            wait (disabledWaitMs);
        else if (readHop())
            processHop();
        else
            wait (idleWaitMilliseconds());
    }
}

bool SpectrogramEngine::processNextHopWithoutThread()
{
    jassert (! isThreadRunning());
    applyPendingRequests();

    if (! readHop())
        return false;

    processHop();
    return true;
}

void SpectrogramEngine::applyPendingRequests()
{
    const auto resets = resetCount.load (std::memory_order_acquire);

    if (resets != resetsDone.load (std::memory_order_relaxed))
    {
        const auto mark = resetMark.load (std::memory_order_relaxed);

        if (follower != nullptr)
        {
            follower->discardBefore (mark);
        }
        else if (mark > samplesTaken)
        {
            const auto drop = (int) juce::jmin (mark - samplesTaken, (uint64_t) inputFifo.getNumReady());
            inputFifo.finishedRead (drop);
            samplesTaken += (uint64_t) drop;
        }

        // The window restarts empty, while smoothedMagnitudes keeps its earlier values.
        windowFill = 0;
        hopCounter = 0;
        resetsDone.store (resets, std::memory_order_release);
    }

    const auto requests = requestCount.load (std::memory_order_acquire);

    if (requests != requestsDone.load (std::memory_order_relaxed))
    {
        const auto rate = sampleRate.load (std::memory_order_relaxed);
        // The mode goes first because updateDecimation reads the hopSize and columnsPerSecond that
        // applyQualityMode sets.
        applyQualityMode (qualityMode.load (std::memory_order_acquire));
        rebuildFrequencyMap (rate);
        updateDecimation (rate);
        requestsDone.store (requests, std::memory_order_release);
    }
}

void SpectrogramEngine::applyQualityMode (int32_t mode) noexcept
{
    if (mode == appliedMode)
        return;

    appliedMode = mode;
    overlap = spectrogramOverlap (baseOverlap, mode, fftSize);
    hopSize = spectrogramHopSize (fftSize, overlap);
    // For example, with a base overlap of 4 and fftSize 2048, mode 0 has a hop of 512, while mode
    // 1 uses overlap 8, a hop of 256 and twice the column rate.
    columnsPerSecond = mode == 1 ? 2.0f * baseColumnsPerSecond : baseColumnsPerSecond;
    windowFill = 0;
    hopCounter = 0;
}

void SpectrogramEngine::rebuildFrequencyMap (double rate) noexcept
{
    const auto r = spectrogramMapRate (rate);

    // mappedSampleRate starts at 0, so the first call always builds the map; afterwards a change
    // under 1 Hz keeps the old map.
    if (std::abs (r - mappedSampleRate) < 1.0)
        return;

    mappedSampleRate = r;
    fillSpectrogramFrequencyMap (r, fftSize, minFrequencyHz, rowMap);
}

void SpectrogramEngine::updateDecimation (double rate) noexcept
{
    // A rate that is not above zero, including NaN, falls back to the stored rate. If that too
    // gives 0, the current decimation is kept.
    if (! (rate > 0.0))
        rate = sampleRate.load (std::memory_order_relaxed);

    // For example, 48000 Hz with a hop of 512 at 30 columns per second gives 3.125 FFTs per
    // column, so d is 3.
    if (const auto d = spectrogramDecimation (rate, hopSize, columnsPerSecond); d > 0)
        decimation.store (d, std::memory_order_relaxed);
}

int SpectrogramEngine::idleWaitMilliseconds() const noexcept
{
    // About half a hop, so a hop that has just begun to arrive is taken soon after it is complete.
    const auto rate = mappedSampleRate > 0.0 ? mappedSampleRate : 48000.0;
    // For example, a hop of 512 at 48000 Hz gives 5.33, so the wait is 5 ms; a hop of 4096 gives
    // 42.7, which is limited to 20 ms.
    const auto halfHopMs = 500.0 * (double) hopSize / rate;
    return juce::jlimit (shortestIdleWaitMs, longestIdleWaitMs, juce::roundToInt (halfHopMs));
}

//==============================================================================
bool SpectrogramEngine::readHop() noexcept
{
    if (follower != nullptr)
    {
        if (! follower->read (hopBuffer.data(), hopSize))
            return false;

        samplesTaken += (uint64_t) hopSize;
        return true;
    }

    int start1, size1, start2, size2;
    inputFifo.prepareToRead (hopSize, start1, size1, start2, size2);

    // Nothing is taken until a whole hop is waiting.
    if (size1 + size2 < hopSize)
        return false;

    // A hop that wraps the ring arrives in two blocks, and the second block is placed right after
    // the first.
    std::copy (inputBuffer.data() + start1, inputBuffer.data() + start1 + size1, hopBuffer.data());
    std::copy (inputBuffer.data() + start2, inputBuffer.data() + start2 + size2, hopBuffer.data() + size1);
    inputFifo.finishedRead (size1 + size2);
    samplesTaken += (uint64_t) (size1 + size2);
    return true;
}

void SpectrogramEngine::processHop() noexcept
{
    appendToWindow (hopBuffer.data(), hopSize);

    // The first column comes only after fftSize / hopSize hops, for example 4 hops of 512 for
    // 2048.
    if (windowFill < fftSize)
        return;

    const auto d = decimation.load (std::memory_order_relaxed);
    ++hopCounter;

    // A column is emitted only on every d-th full-window hop; the others still slide the window.
    if (d <= 1 || hopCounter % d == 0)
        emitColumn();

    // The newest fftSize - hopSize samples stay as the start of the next window. With overlap 1
    // nothing is kept.
    const auto keep = fftSize - hopSize;

    if (keep > 0)
    {
        std::copy (windowBuffer.begin() + hopSize, windowBuffer.end(), windowBuffer.begin());
        windowFill = keep;
    }
    else
    {
        windowFill = 0;
    }

    // Wrapping the counter keeps it from overflowing; the wrap can shift which hop emits the next
    // column.
    if (hopCounter > 1000000)
        hopCounter = 0;
}

void SpectrogramEngine::appendToWindow (const float* source, int count) noexcept
{
    // With a hop that does not divide the FFT size the last hop before a full window
    // does not fit: the oldest samples make room, so the window always ends at the newest.
    if (const auto excess = windowFill + count - fftSize; excess > 0)
    {
        // For example, with fftSize 2048 and a hop of 683, the third hop meets 1366 held samples,
        // so excess is 1 and the oldest sample is dropped.
        std::copy (windowBuffer.begin() + excess, windowBuffer.begin() + windowFill, windowBuffer.begin());
        windowFill -= excess;
    }

    copyFiniteOrZero (source, windowBuffer.data() + windowFill, count);
    windowFill += count;
}

void SpectrogramEngine::emitColumn() noexcept
{
    // Windowing a copy leaves windowBuffer unscaled for the samples kept into the next hop.
    std::copy (windowBuffer.begin(), windowBuffer.end(), frame.begin());
    window.multiplyWithWindowingTable (frame.data(), (size_t) fftSize);
    fft.forward (frame.data(), spectrum.data());

    smoothSpectrogramMagnitudes (spectrum.data(), fftSize, smoothing.load (std::memory_order_relaxed),
                                 magnitudes.data(), smoothedMagnitudes.data());
    // The dB range is loaded once, so every row of this column uses the same floor and ceiling.
    mapSpectrogramColumn (smoothedMagnitudes.data(), fftSize / 2, rowMap, getDbRange(), column.data());

    // A full queue, or one whose column size differs from the row count, drops the column.
    columnFifo->push (column.data(), numRows);
}

} // namespace sivorn
