/*
 * Fills and reads the analyser's published readings. The constructor gives both spectrum buffers
 * numSpectrumBins bins at -120. reset puts each reading and the pass count back to the values the
 * fields are declared with. storeReadouts and loadReadouts copy a MeterReadouts field by field
 * with release and acquire ordering.
 */
#include "AnalysisResults.h"

namespace sivorn
{

AnalysisResults::AnalysisResults()
{
    // Both buffers of the pair are sized up front and filled with -120, so they hold that value
    // until a spectrum is written into them.
    for (auto& buffer : spectrum)
        buffer.assign ((size_t) numSpectrumBins, -120.0f);
}

// Only relaxed stores; the spectrum buffers, spectrumIndex and spectrumSampleRate are left as they
// are.
void AnalysisResults::reset() noexcept
{
    momentaryLufs.store (-70.0f, std::memory_order_relaxed);
    shortTermLufs.store (-70.0f, std::memory_order_relaxed);
    integratedLufs.store (-70.0f, std::memory_order_relaxed);
    truePeakDb.store (-70.0f, std::memory_order_relaxed);
    crestDb.store (0.0f, std::memory_order_relaxed);
    correlation.store (0.0f, std::memory_order_relaxed);
    widthDb.store (-60.0f, std::memory_order_relaxed);
    lowBandPower.store (0.0f, std::memory_order_relaxed);
    transientRate.store (0.0f, std::memory_order_relaxed);
    clip.store (false, std::memory_order_relaxed);
    sequence.store (0, std::memory_order_relaxed);
}

// sequence is not stored here, so a reader's acquire of the pass count covers these readings only
// when the count is stored after this call returns.
void AnalysisResults::storeReadouts (const MeterReadouts& r) noexcept
{
    momentaryLufs.store (r.momentaryLufs, std::memory_order_release);
    shortTermLufs.store (r.shortTermLufs, std::memory_order_release);
    integratedLufs.store (r.integratedLufs, std::memory_order_release);
    truePeakDb.store (r.truePeakDb, std::memory_order_release);
    crestDb.store (r.crestDb, std::memory_order_release);
    correlation.store (r.correlation, std::memory_order_release);
    widthDb.store (r.widthDb, std::memory_order_release);
    lowBandPower.store (r.lowBandPower, std::memory_order_release);
    transientRate.store (r.transientRate, std::memory_order_release);
    clip.store (r.clip, std::memory_order_release);
}

// Each field is its own atomic load, so the returned set can mix one pass's values with the next
// pass's.
MeterReadouts AnalysisResults::loadReadouts() const noexcept
{
    MeterReadouts r;
    r.momentaryLufs = momentaryLufs.load (std::memory_order_acquire);
    r.shortTermLufs = shortTermLufs.load (std::memory_order_acquire);
    r.integratedLufs = integratedLufs.load (std::memory_order_acquire);
    r.truePeakDb = truePeakDb.load (std::memory_order_acquire);
    r.crestDb = crestDb.load (std::memory_order_acquire);
    r.correlation = correlation.load (std::memory_order_acquire);
    r.widthDb = widthDb.load (std::memory_order_acquire);
    r.lowBandPower = lowBandPower.load (std::memory_order_acquire);
    r.transientRate = transientRate.load (std::memory_order_acquire);
    r.clip = clip.load (std::memory_order_acquire);
    return r;
}

} // namespace sivorn
