/*
 * Checks the spectrogram palettes. Each colour mode yields a 512-entry opaque table that runs from
 * black to a last colour of its own and is sampled from a linear gradient between x 0 and x 1. One
 * shared object is returned per mode, and the classic one for any other value.
 */
#include "support/UiTestSupport.h"
#include "ui/views/SpectrogramPalettes.h"

#include <gtest/gtest.h>

#include <vector>

using sivorn::SpectrogramColourMode;

namespace
{
    struct PaletteCase
    {
        const char* name;
        SpectrogramColourMode mode;
        const char* last;
        std::vector<std::pair<double, const char*>> stops; // a stop's colour is the entry nearest its position
    };

    // A stop's entry index is its position times 511, rounded: 0.52 gives 266, 0.40 gives 204,
    // 0.60 gives 307 and 0.38 gives 194.
    const PaletteCase paletteCases[] = {
        { "Classic", SpectrogramColourMode::classic, "#FFFFFFFF", { { 0.52, "#FF00A7C2" } } },
        { "Heat", SpectrogramColourMode::heat, "#FFFFFFFF", { { 0.40, "#FFD00000" }, { 0.60, "#FFFF5A00" } } },
        { "Midnight", SpectrogramColourMode::midnight, "#FFE8FBFF", { { 0.38, "#FF0B2A66" } } },
    };

    class PaletteTable : public testing::TestWithParam<PaletteCase> {};

    juce::Colour hex (const char* text) { return juce::Colour::fromString (text); }
}

TEST_P (PaletteTable, FiveHundredTwelveOpaqueColoursFromBlackToTheLastStop)
{
    const auto& c = GetParam();
    const auto& palette = sivorn::getSpectrogramPalette (c.mode);

    ASSERT_EQ (palette.size(), 512);
    EXPECT_EQ (palette.getFirst(), juce::Colours::black);
    EXPECT_EQ (palette.getLast(), hex (c.last));

    for (const auto& colour : palette)
        ASSERT_TRUE (colour.isOpaque());

    // Entry i follows the gradient at i / 511.
    const auto gradient = sivorn::makePaletteGradient (c.mode);
    EXPECT_FALSE (gradient.isRadial);
    EXPECT_EQ (gradient.point1, juce::Point<float> (0.0f, 0.0f));
    EXPECT_EQ (gradient.point2, juce::Point<float> (1.0f, 0.0f));

    for (const auto& [position, colour] : c.stops)
        EXPECT_EQ (palette[juce::roundToInt (position * 511.0)], hex (colour)) << position;
}

INSTANTIATE_TEST_SUITE_P (Palettes, PaletteTable, testing::ValuesIn (paletteCases), quavrel::test::CaseName());

TEST (SpectrogramPalettes, OtherValuesGiveClassicAndEveryCallTheSameObject)
{
    const auto& classic = sivorn::getSpectrogramPalette (SpectrogramColourMode::classic);

    // Values outside the enum, above or below it, return the classic table itself, the very same
    // object.
    EXPECT_EQ (&sivorn::getSpectrogramPalette ((SpectrogramColourMode) 7), &classic);
    EXPECT_EQ (&sivorn::getSpectrogramPalette ((SpectrogramColourMode) -1), &classic);
    EXPECT_NE (&sivorn::getSpectrogramPalette (SpectrogramColourMode::heat), &classic);
    EXPECT_NE (&sivorn::getSpectrogramPalette (SpectrogramColourMode::midnight),
               &sivorn::getSpectrogramPalette (SpectrogramColourMode::heat));
    // Repeated calls for one mode return the same object each time.
    EXPECT_EQ (&sivorn::getSpectrogramPalette (SpectrogramColourMode::heat),
               &sivorn::getSpectrogramPalette (SpectrogramColourMode::heat));
}

TEST (SpectrogramPalettes, AGradientSampledAgainGivesTheSamePalette)
{
    // Sampling a mode's gradient again reproduces the stored table entry for entry.
    for (auto mode : { SpectrogramColourMode::classic, SpectrogramColourMode::heat, SpectrogramColourMode::midnight })
        EXPECT_EQ (sivorn::paletteFromGradient (sivorn::makePaletteGradient (mode)), sivorn::getSpectrogramPalette (mode));
}

TEST (SpectrogramPalettes, TwoStopsSampleEvenly)
{
    const juce::ColourGradient grey (juce::Colours::black, 0.0f, 0.0f, juce::Colours::white, 1.0f, 0.0f, false);
    const auto palette = sivorn::paletteFromGradient (grey);

    ASSERT_EQ (palette.size(), 512);
    EXPECT_EQ (palette[0], juce::Colours::black);
    EXPECT_EQ (palette[511], juce::Colours::white);
    // Entry 255 lies 255/511 of the way from black to white, so its red is about 127.25, within 1
    // of 127.
    EXPECT_NEAR (palette[255].getRed(), 127, 1);
}
