#pragma once

#include "engine/processor/MeterSnapshot.h"

namespace sivorn
{

/** The crest factor the views show: true peak over short-term loudness, in dB. */
inline float getCrestFactor (const MeterReadouts& readouts) noexcept
{
    return readouts.truePeakDb - readouts.shortTermLufs;
}

} // namespace sivorn
