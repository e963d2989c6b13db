/*
 * Tests the pill drawing helpers and the SivornLookAndFeel class. A parameterised table checks
 * that the pill fill colour brightens by the right amount for each mouse state. A raster test
 * checks the pill's rounded ends. A table of colour ids is checked both directly on the look and
 * feel and through a label that inherits it from its parent. A last test checks that the default
 * fonts resolve to typefaces installed on the machine.
 */
#include "support/UiTestSupport.h"
#include "ui/SivornLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
    // One mouse state and how much its expected fill brightens; zero means the base colour
    // unchanged.
    struct PillCase
    {
        const char* name;
        bool highlighted, down;
        float brighten;
    };

    // The last row shows that down takes precedence: both flags set give 0.2, the same as down
    // alone.
    const PillCase pillCases[] = {
        { "Plain", false, false, 0.0f },
        { "Highlighted", true, false, 0.1f },
        { "Down", false, true, 0.2f },
        { "DownWinsOverHighlighted", true, true, 0.2f },
    };

    class PillFillTable : public testing::TestWithParam<PillCase> {};
}

TEST_P (PillFillTable, BrightensForMouseState)
{
    const auto& c = GetParam();
    const auto base = juce::Colour::fromFloatRGBA (0.18f, 0.45f, 1.0f, 0.35f);
    // A zero brighten compares against the base colour itself.
    const auto expected = c.brighten > 0.0f ? base.brighter (c.brighten) : base;

    // Comparing packed ARGB values demands an exact match in every channel.
    EXPECT_EQ (sivorn::getPillFillColour (base, c.highlighted, c.down).getARGB(), expected.getARGB());
}

INSTANTIATE_TEST_SUITE_P (States, PillFillTable, testing::ValuesIn (pillCases),
                          quavrel::test::CaseName());

TEST (LookAndFeel, PillHasFullyRoundEnds)
{
    // The corner is half the height, not based on the width: a 77 by 30 rectangle gives 30 / 2 =
    // 15.
    EXPECT_FLOAT_EQ (sivorn::getPillCornerSize ({ 0.0f, 0.0f, 77.0f, 30.0f }), 15.0f);

    // The image is cleared on creation, so any pixel the pill does not touch keeps alpha 0.
    juce::Image image (juce::Image::ARGB, 80, 30, true, juce::SoftwareImageType());
    {
        // The Graphics lives in its own scope so drawing ends before the pixels are read.
        juce::Graphics g (image);
        sivorn::drawPillBackground (g, { 0.0f, 0.0f, 80.0f, 30.0f }, juce::Colours::blue, false, false);
    }

    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);       // outside the round end
    EXPECT_GT (image.getPixelAt (40, 15).getBlue(), 200);     // the fill
    EXPECT_GT (image.getPixelAt (2, 15).getAlpha(), 100);     // the end reaches the left edge
}

TEST (LookAndFeel, ColourTable)
{
    sivorn::SivornLookAndFeel laf;

    const std::pair<int, juce::uint32> table[] = {
        { juce::ResizableWindow::backgroundColourId, 0xff10141b },
        { juce::Slider::thumbColourId, 0xff64ffda },
        { juce::Slider::trackColourId, 0xff1f2a35 },
        { juce::ComboBox::backgroundColourId, 0xff1a212b },
        { juce::ComboBox::arrowColourId, 0xffffffff },
        { juce::TextButton::buttonColourId, 0xff1a212b },
        { juce::TextButton::textColourOnId, 0xffffffff },
        { juce::TextButton::textColourOffId, 0xffffffff },
        { juce::Label::textColourId, 0xffd0d7e3 },
    };

    // The id is streamed in hex so a failure names the colour id that differs.
    for (const auto& [id, argb] : table)
        EXPECT_EQ (laf.findColour (id).getARGB(), argb) << std::hex << id;

    // A control without colours of its own takes them from the table.
    juce::Component parent;
    juce::Label label;
    // The label gets no look and feel of its own; it can only find the colour through its parent.
    parent.addChildComponent (label);
    parent.setLookAndFeel (&laf);
    EXPECT_EQ (label.findColour (juce::Label::textColourId).getARGB(), 0xffd0d7e3u);
    // Clears the pointer so no component still refers to the look and feel when it is destroyed.
    parent.setLookAndFeel (nullptr);
}

// A typeface asked for by a name the machine lacks has no face of its own: no name, wrong
// metrics, glyphs only through JUCE's fallback. The text must use an installed sans-serif.
TEST (LookAndFeel, DefaultTextResolvesToAnInstalledTypeface)
{
    sivorn::SivornLookAndFeel laf;
    const auto installed = juce::Font::findAllTypefaceNames();

    // A plain size-13 font and a bold size-16 font, so both the regular and bold styles must
    // resolve.
    for (const auto& font : { juce::Font (13.0f), juce::Font (16.0f, juce::Font::bold) })
    {
        const auto typeface = laf.getTypefaceForFont (font);
        ASSERT_NE (typeface, nullptr);
        EXPECT_TRUE (installed.contains (typeface->getName())) << typeface->getName();
        // A positive width shows the face really measures glyphs.
        EXPECT_GT (typeface->getStringWidth ("QUAVREL"), 0.0f);
        // JUCE gives typeface metrics as fractions of the font height, so the ascent must be below
        // one.
        EXPECT_LT (typeface->getAscent(), 1.0f);
    }
}
