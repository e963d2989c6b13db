/*
 * Builds the spectrogram colour palettes. Each mode has a fixed list of colour stops, which
 * becomes a horizontal ColourGradient from 0 to 1 and is then sampled into 512 colours.
 * getSpectrogramPalette keeps all three in a function-local static built on its first call and
 * returns references into it.
 */
#include "SpectrogramPalettes.h"

#include <array>
#include <initializer_list>

namespace sivorn
{

namespace
{
    struct Stop
    {
        double position;
        const char* colour;
    };

    juce::ColourGradient makeGradient (std::initializer_list<Stop> stops)
    {
        // Needs at least two stops; the first and last become the end colours at 0 and 1, and
        // their listed positions are never read.
        const auto& first = *stops.begin();
        const auto& last = *(stops.end() - 1);

        juce::ColourGradient grad (juce::Colour::fromString (first.colour), 0.0f, 0.0f,
                                   juce::Colour::fromString (last.colour), 1.0f, 0.0f, false);

        // Only the inner stops are added, each at its own position.
        for (auto* stop = stops.begin() + 1; stop != stops.end() - 1; ++stop)
            grad.addColour (stop->position, juce::Colour::fromString (stop->colour));

        return grad;
    }
}

juce::ColourGradient makePaletteGradient (SpectrogramColourMode mode)
{
    switch (mode)
    {
        case SpectrogramColourMode::heat:
            return makeGradient ({ { 0.0, "#FF000000" }, { 0.16, "#FF2B004F" }, { 0.40, "#FFD00000" },
                                   { 0.60, "#FFFF5A00" }, { 0.78, "#FFFFD400" }, { 0.92, "#FFFFF2D5" },
                                   { 1.0, "#FFFFFFFF" } });

        case SpectrogramColourMode::midnight:
            return makeGradient ({ { 0.0, "#FF000000" }, { 0.12, "#FF050814" }, { 0.38, "#FF0B2A66" },
                                   { 0.62, "#FF115CCB" }, { 0.82, "#FF00C9FF" }, { 0.92, "#FFBFF7FF" },
                                   { 1.0, "#FFE8FBFF" } });

        case SpectrogramColourMode::classic:
            // Breaks out to the classic gradient after the switch, which also serves any value
            // outside the named modes.
            break;
    }

    return makeGradient ({ { 0.0, "#FF000000" }, { 0.10, "#FF070724" }, { 0.22, "#FF1C0B5A" },
                           { 0.38, "#FF1B4EA1" }, { 0.52, "#FF00A7C2" }, { 0.68, "#FF3BEA8C" },
                           { 0.82, "#FFFFC34A" }, { 0.92, "#FFFFF0B5" }, { 1.0, "#FFFFFFFF" } });
}

juce::Array<juce::Colour> paletteFromGradient (const juce::ColourGradient& gradient)
{
    juce::Array<juce::Colour> palette;
    palette.ensureStorageAllocated (spectrogramPaletteSize);

    std::array<juce::PixelARGB, spectrogramPaletteSize> pixels {};
    // Fills the 512 entries with evenly spaced samples from the gradient's start point to its end
    // point.
    gradient.createLookupTable (pixels.data(), spectrogramPaletteSize);

    for (const auto& pixel : pixels)
        palette.add (juce::Colour (pixel));

    return palette;
}

SpectrogramPalettes::SpectrogramPalettes()
    : classic (paletteFromGradient (makePaletteGradient (SpectrogramColourMode::classic))),
      heat (paletteFromGradient (makePaletteGradient (SpectrogramColourMode::heat))),
      midnight (paletteFromGradient (makePaletteGradient (SpectrogramColourMode::midnight)))
{
}

const juce::Array<juce::Colour>& getSpectrogramPalette (SpectrogramColourMode mode)
{
    // The language makes this one-time initialisation safe across threads; later calls reuse the
    // same palettes.
    static const SpectrogramPalettes palettes;

    switch (mode)
    {
        case SpectrogramColourMode::heat:     return palettes.heat;
        case SpectrogramColourMode::midnight: return palettes.midnight;
        // Falls to classic after the switch, which also covers unnamed values.
        case SpectrogramColourMode::classic:  break;
    }

    return palettes.classic;
}

} // namespace sivorn
