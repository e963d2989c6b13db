#include "ScopeHistory.h"

#include <cmath>

namespace sivorn
{

ScopeHistory::ScopeHistory()
{
    ensureCapacity (sampleRate);
}

void ScopeHistory::setSource (AudioCaptureRing* newSource)
{
    const std::lock_guard<std::mutex> lock (mutex);
    source = newSource;
    lastWrittenCount = 0;

    if (source != nullptr)
        sampleRate = source->getSampleRate();

    ensureCapacity (sampleRate);
}

void ScopeHistory::pull (double sampleRateHint)
{
    AudioCaptureRing* ringToRead;
    uint64_t last;
    double rate;
    size_t size;

    {
        const std::lock_guard<std::mutex> lock (mutex);
        ringToRead = source;
        last = lastWrittenCount;
        rate = sampleRate;
        size = ring.size();
    }

    if (ringToRead == nullptr)
        return;

    // Everything up to the count read here, and nothing written after it: a copy of the
    // newest samples would take the ones arriving meanwhile now and again at the next pull.
    const auto written = ringToRead->getTotalWritten();
    const auto base = written < last ? 0 : last;
    const auto fresh = written - base;
    const auto n = juce::jmin (fresh, ringToRead->getCapacity(), (uint64_t) size);

    if (n == 0)
        return;

    ringToRead->copyWritten (scratch, written, n);

    const std::lock_guard<std::mutex> lock (mutex);
    sampleRate = std::isfinite (sampleRateHint) && sampleRateHint > 0.0 ? sampleRateHint : rate;
    ensureCapacity (sampleRate);
    push (scratch);
    lastWrittenCount = written;
}

void ScopeHistory::snapshot (int n, juce::Array<float>& destination) const
{
    const std::lock_guard<std::mutex> lock (mutex);
    ring.copyNewest ((size_t) juce::jmax (0, n), destination);
}

size_t ScopeHistory::getCapacity() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return ring.size();
}

double ScopeHistory::getSampleRate() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return sampleRate;
}

void ScopeHistory::ensureCapacity (double rate)
{
    const auto capacity = (size_t) juce::jmax (1, juce::roundToInt (rate * secondsHeld));

    // A new size starts the history over; the same size keeps what it holds.
    if (ring.size() != capacity)
        ring.reset (capacity);
}

void ScopeHistory::push (const juce::Array<float>& samples)
{
    if (! samples.isEmpty())
        ring.write (samples.begin(), (size_t) samples.size());
}

} // namespace sivorn
