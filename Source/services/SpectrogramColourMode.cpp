/*
 * Converts palettes to and from their stored words; unknown words read as classic.
 */
#include "SpectrogramColourMode.h"

namespace sivorn
{

SpectrogramColourMode colourModeFromText (const juce::String& text)
{
    const auto word = text.trim().toLowerCase();

    if (word == "heat")
        return SpectrogramColourMode::heat;

    if (word == "midnight")
        return SpectrogramColourMode::midnight;

    return SpectrogramColourMode::classic;
}

juce::String colourModeToText (SpectrogramColourMode mode)
{
    switch (mode)
    {
        case SpectrogramColourMode::heat:     return "heat";
        case SpectrogramColourMode::midnight: return "midnight";
        // classic breaks out to the shared return, which also covers a value cast from an integer
        // outside the enumerators.
        case SpectrogramColourMode::classic:  break;
    }

    return "classic";
}

} // namespace sivorn
