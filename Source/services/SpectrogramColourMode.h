#pragma once

#include <juce_core/juce_core.h>

namespace sivorn
{

/** The spectrogram palette; stored in the preferences as "classic", "heat" or "midnight". */
enum class SpectrogramColourMode : int32_t
{
    classic = 0,
    heat = 1,
    midnight = 2
};

/** "heat" and "midnight" (any case, blanks around allowed) name their palettes; any other text is classic. */
SpectrogramColourMode colourModeFromText (const juce::String& text);

/** "heat", "midnight", or "classic" for every other value. */
juce::String colourModeToText (SpectrogramColourMode mode);

} // namespace sivorn
