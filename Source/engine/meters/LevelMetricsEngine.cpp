/*
 * Measures plain RMS and peak over a sliding window of a mono mix. pushBlock writes each block's
 * mono mix into a one-channel ring, moving the write position and counting filled and pending
 * samples. processNextFrame spends one hop of pending samples to measure the newest window, keeps
 * the result as latestFrame, and appends it to a bounded history under historyLock. reset, from
 * another thread, raises an atomic flag and clears the history; the pushing thread then clears the
 * ring at its next pushBlock or processNextFrame. prepare must run first, since an empty ring
 * makes pushBlock return at once.
 */
#include "LevelMetricsEngine.h"

#include "engine/log/DebugLog.h"
#include "engine/processor/MonoMix.h"

#include <cmath>

namespace sivorn
{

namespace
{
    // Keeps the ring's total length well inside an int; a window this long is never asked for.
    constexpr int maximumSpanSamples = 1 << 26;

    // pendingSamples counts in float32, one sample at a time, so it stops growing here.
    constexpr double pendingSamplesCeiling = 16777216.0;

    // Shared by every instance: each of these lines is written once per process.
    std::atomic<bool> invalidInputLogged { false };
    std::atomic<bool> emptyRingLogged { false };

    // NaN fails the comparison and, like anything below one, gives 1. Large values clamp before
    // rounding, so roundToInt never sees a value past the limit; 0.4 s at 44100 Hz gives 17640.
    int roundedSampleCount (float value) noexcept
    {
        if (! (value >= 1.0f))
            return 1;

        return value >= (float) maximumSpanSamples ? maximumSpanSamples : juce::roundToInt (value);
    }

    void logOnce (std::atomic<bool>& flag, const char* message) noexcept
    {
        // The plain load skips the read-modify-write once the flag is set, and the exchange lets
        // only one caller log.
        if (! flag.load (std::memory_order_relaxed) && ! flag.exchange (true, std::memory_order_relaxed))
            DebugLog::log ("LevelMetricsEngine", message);
    }
}

int levelWindowSamples (const LevelMetricsSettings& s) noexcept
{
    return roundedSampleCount (s.windowSeconds * s.sampleRate);
}

int levelHopSamples (const LevelMetricsSettings& s) noexcept
{
    // With framesPerSecond floored at 1, 44100 Hz at 20 frames per second gives a hop of 2205
    // samples.
    return roundedSampleCount (s.sampleRate / juce::jmax (1.0f, s.framesPerSecond));
}

int levelHistoryLimit (const LevelMetricsSettings& s) noexcept
{
    const auto frames = std::ceil (s.historySeconds * s.framesPerSecond);

    if (! (frames >= 0.0f))
        return 1;

    // 30 s at 20 frames per second gives ceil (600) + 1 = 601 frames; NaN or negative products
    // give 1.
    return frames >= (float) maximumSpanSamples ? maximumSpanSamples : (int) frames + 1;
}

LevelFrame makeLevelFrame (double sumOfSquares, int count, float peak) noexcept
{
    LevelFrame frame;

    // An empty window gives the all-zero frame, so rmsDb reads 0 rather than -100 here.
    if (count <= 0)
        return frame;

    // For example, a sum of 0.25 over 4 samples gives rms 0.25, rmsDb about -12.04, and with peak
    // 0.5 a crest of 2.
    frame.rms = (float) std::sqrt (sumOfSquares / (double) count);
    frame.peak = peak;
    frame.rmsDb = frame.rms > 0.0f ? 20.0f * std::log10 (frame.rms + 1.0e-9f) : -100.0f;
    frame.crest = frame.rms > 0.0f ? peak / frame.rms : 0.0f;
    return frame;
}

//==============================================================================
LevelMetricsEngine::LevelMetricsEngine()
{
    DebugLog::breadcrumb ("LVL_CTOR_START", "LevelMetricsEngine ctor");
    DebugLog::log ("LevelMetricsEngine", "Constructed");
    DebugLog::breadcrumb ("LVL_CTOR_END", "LevelMetricsEngine ctor end");
}

LevelMetricsEngine::~LevelMetricsEngine()
{
    DebugLog::breadcrumb ("LVL_DTOR_START", "LevelMetricsEngine dtor");
    DebugLog::log ("LevelMetricsEngine", "Destroyed");
}

void LevelMetricsEngine::prepare (double sampleRate, int blockSize, int channels, const LevelMetricsSettings& settingsToUse)
{
    settings = settingsToUse;

    if (sampleRate > 0.0)
        settings.sampleRate = (float) sampleRate;

    numChannels = juce::jmax (1, channels);
    windowSamples = levelWindowSamples (settings);
    hopSamples = levelHopSamples (settings);
    historyLimit = levelHistoryLimit (settings);

    // Defaults with a 512-sample block give 17640 + 2205 + 512 = 20357 samples; the final true
    // keeps existing storage when it is large enough.
    monoRing.setSize (1, windowSamples + hopSamples + juce::jlimit (1, maximumSpanSamples, blockSize), false, false, true);
    monoRing.clear();

    // A reset requested before prepare is dropped here, since everything is cleared anyway.
    resetRequested.store (false, std::memory_order_relaxed);
    clearRing();

    const juce::ScopedLock lock (historyLock);
    history.clearQuick();
    // At most 4096 frames are reserved; a longer history can still allocate in history.add.
    history.ensureStorageAllocated (juce::jmin (historyLimit + 1, 4096));
}

void LevelMetricsEngine::pushBlock (const juce::AudioBuffer<float>& block, const float* mono) noexcept
{
    DebugLog::breadcrumb ("LVL_ENQUEUE_START", "pushBlock");
    // This runs first so samples from before a reset never join the new ones.
    applyRequestedReset();

    const auto n = block.getNumSamples();
    const auto c = juce::jmin (block.getNumChannels(), numChannels);
    const auto size = monoRing.getNumSamples();

    if (n <= 0 || c <= 0 || size <= 0)
    {
        logOnce (invalidInputLogged, "pushBlock invalid input");
        return;
    }

    DebugLog::breadcrumb ("LVL_FIFO_WRITE", "writing mono samples");

    auto* ring = monoRing.getWritePointer (0);
    const auto* const* channels = block.getArrayOfReadPointers();
    // The given mix is used only when the block has exactly c channels; with extra channels,
    // mixToMono works from the first c only.
    const auto* mix = block.getNumChannels() == c ? mono : nullptr;

    // Contiguous runs up to the ring's end; the position wraps by comparison.
    for (int start = 0; start < n;)
    {
        // Each run stops at the ring's end; with size 20357, position 20000 and 512 samples, it
        // writes 357 and then 155 from index 0.
        const auto count = juce::jmin (n - start, size - ringWritePos);

        if (mix != nullptr)
            std::copy (mix + start, mix + start + count, ring + ringWritePos);
        else
            mixToMono (channels, c, start, count, ring + ringWritePos);

        start += count;
        ringWritePos += count;

        if (ringWritePos == size)
            ringWritePos = 0;
    }

    // The sum is taken in 64 bits so a huge block cannot overflow before the cap at the ring size.
    ringFilled = (int) juce::jmin ((juce::int64) size, (juce::int64) ringFilled + n);
    pendingSamples = (float) juce::jmin ((double) pendingSamples + (double) n, pendingSamplesCeiling);
}

bool LevelMetricsEngine::processNextFrame()
{
    DebugLog::breadcrumb ("LVL_PROCESS_START", "processNextFrame");
    applyRequestedReset();

    if (ringFilled < 1)
    {
        logOnce (emptyRingLogged, "processNextFrame with no samples");
        return false;
    }

    // Each successful call spends one hop, so a caller can loop until false: 4410 pending samples
    // with a hop of 2205 give two frames.
    if (pendingSamples < (float) hopSamples)
        return false;

    pendingSamples -= (float) hopSamples;

    const auto size = monoRing.getNumSamples();
    // Until a full window has arrived, frames measure only the samples there are.
    const auto k = juce::jmin (ringFilled, windowSamples);

    if (k == 0 || size == 0)
        return false;

    auto start = ringWritePos - k;

    if (start < 0)
        start += size;

    const auto* ring = monoRing.getReadPointer (0);
    double sum = 0.0;
    float peak = 0.0f;

    // Because k never exceeds size, this takes at most two passes, the second starting at index 0.
    for (int remaining = k, index = start; remaining > 0;)
    {
        const auto count = juce::jmin (remaining, size - index);

        for (int i = index; i < index + count; ++i)
        {
            const auto v = (double) ring[i];
            sum += v * v;
            peak = juce::jmax (peak, std::abs (ring[i]));
        }

        remaining -= count;
        index = 0;
    }

    latestFrame = makeLevelFrame (sum, k, peak);

    const juce::ScopedLock lock (historyLock);
    DebugLog::breadcrumb ("LVL_HISTORY_WRITE", "writing history");

    // A reset that arrived while this window was measured clears the history; keep it clear.
    if (! resetRequested.load (std::memory_order_acquire))
    {
        history.add (latestFrame);

        // Drops the oldest frames so the history never holds more than historyLimit.
        if (history.size() > historyLimit)
            history.removeRange (0, history.size() - historyLimit);
    }

    return true;
}

LevelFrame LevelMetricsEngine::getLatestFrame() const noexcept
{
    // While a reset waits for the pushing thread, readers see an empty frame rather than one
    // measured before it.
    return resetRequested.load (std::memory_order_acquire) ? LevelFrame {} : latestFrame;
}

juce::Array<LevelFrame> LevelMetricsEngine::copyHistory() const
{
    const juce::ScopedLock lock (historyLock);
    return history;
}

void LevelMetricsEngine::reset()
{
    // The flag is raised before the history is cleared. A frame measured earlier either lands
    // before this clear and is removed, or sees the flag and is skipped.
    resetRequested.store (true, std::memory_order_release);

    const juce::ScopedLock lock (historyLock);
    history.clearQuick();
}

void LevelMetricsEngine::applyRequestedReset() noexcept
{
    // Only the caller that wins the exchange clears the ring, once per request.
    if (resetRequested.load (std::memory_order_relaxed) && resetRequested.exchange (false, std::memory_order_acq_rel))
        clearRing();
}

void LevelMetricsEngine::clearRing() noexcept
{
    // Only the newest ringFilled samples are ever read, so the old ones need no zeroing.
    ringWritePos = 0;
    ringFilled = 0;
    pendingSamples = 0.0f;
    latestFrame = {};
}

} // namespace sivorn
