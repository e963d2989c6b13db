/*
 * Converts the quality mode to text and back: "hq", with spaces and case ignored, reads as 1 and
 * anything else as 0; mode 1 writes "hq" and any other mode writes "standard".
 */
#include "SpectrogramQuality.h"

namespace sivorn
{

int32_t qualityFromText (const juce::String& text)
{
    return text.trim().toLowerCase() == "hq" ? 1 : 0;
}

juce::String qualityToText (int32_t quality)
{
    return quality == 1 ? "hq" : "standard";
}

} // namespace sivorn
