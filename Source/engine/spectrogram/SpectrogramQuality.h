#pragma once

#include <juce_core/juce_core.h>

namespace sivorn
{

/** 0 standard, 1 high; saved as "standard" or "hq". */
using SpectrogramQuality = int32_t;

int32_t qualityFromText (const juce::String& text);
juce::String qualityToText (int32_t quality);

} // namespace sivorn
