#pragma once

#include "services/SpectrogramColourMode.h"

#include <juce_graphics/juce_graphics.h>

namespace sivorn
{

/** Colours in a palette: column value 0 takes the first, 1 the last. */
constexpr int spectrogramPaletteSize = 512;

/** The three palettes, each sampled once from its gradient. */
struct SpectrogramPalettes
{
    SpectrogramPalettes();

    juce::Array<juce::Colour> classic, heat, midnight;
};

/** Heat and midnight give their own palettes, any other value classic. Built once, on the first call. */
const juce::Array<juce::Colour>& getSpectrogramPalette (SpectrogramColourMode mode);

/** A palette's linear gradient from (0, 0) to (1, 0) through its fixed stops. */
juce::ColourGradient makePaletteGradient (SpectrogramColourMode mode);

/** The gradient sampled at 512 evenly spaced positions, first stop to last. */
juce::Array<juce::Colour> paletteFromGradient (const juce::ColourGradient& gradient);

} // namespace sivorn
