/*
 * Checks the About overlay on its own: the card's size and place across overlay sizes, where its
 * buttons and toggles sit, which keys and clicks close it, that toggles report only user changes,
 * and what it paints. Most cases share a fixture that sizes the overlay to 1400 by 900, shows it,
 * and records every close and toggle callback. A case acts on the overlay and then compares those
 * records, pumping the message loop first wherever a click is involved.
 */
#include "support/UiTestSupport.h"
#include "ui/AboutOverlay.h"

#include <gtest/gtest.h>

using quavrel::test::findButton;
using quavrel::test::mouseEventAt;
using quavrel::test::pump;
using sivorn::AboutOverlay;

namespace
{
    class About : public testing::Test
    {
    protected:
        About()
        {
            overlay.setBounds (0, 0, 1400, 900);
            // Each callback only counts or appends, so a case can check how often the overlay
            // reported and with what value.
            overlay.onClose = [this] { ++closes; };
            overlay.onCrashAutoSendChanged = [this] (bool on) { crashChanges.push_back (on); };
            overlay.onUsageChanged = [this] (bool on) { usageChanges.push_back (on); };
            overlay.setVisible (true);
        }

        juce::ToggleButton& crashToggle() { return *findButton<juce::ToggleButton> (overlay, "Automatically send anonymous crash summaries"); }
        juce::ToggleButton& usageToggle() { return *findButton<juce::ToggleButton> (overlay, "Send anonymous usage data"); }

        AboutOverlay overlay;
        int closes = 0;
        std::vector<bool> crashChanges, usageChanges;
    };
}

struct CardCase
{
    int width, height;
    juce::Rectangle<int> card;
};

class AboutCard : public testing::TestWithParam<CardCase> {};

TEST_P (AboutCard, IsAThirdOfTheOverlayWithinItsLimitsAndCentred)
{
    const auto& c = GetParam();
    AboutOverlay overlay;
    overlay.setSize (c.width, c.height);
    EXPECT_EQ (overlay.getCardBounds(), c.card);
}

// The table pins a card a third of each side, held between 240 and 360 wide and between 220 and
// 400 high, then centred. At 700 by 450 a third is 233 by 150, raised to 240 by 220, and placed at
// (700-240)/2 = 230 and (450-220)/2 = 115.
INSTANTIATE_TEST_SUITE_P (Sizes, AboutCard, testing::Values (
    CardCase { 2800, 1800, { 1220, 700, 360, 400 } },   // both at their largest
    CardCase { 900, 900, { 300, 300, 300, 300 } },
    CardCase { 600, 500, { 180, 140, 240, 220 } },      // both at their smallest
    CardCase { 700, 450, { 230, 115, 240, 220 } },      // the editor's smallest size
    CardCase { 1400, 900, { 520, 300, 360, 300 } }));

TEST_F (About, ControlsSitAtTheFootOfTheCardRightAligned)
{
    // With the fixture's card at (520, 300, 360, 300), the buttons are 64 by 28 and 8 apart, with
    // Close ending at the card's right edge 880 and all three ending 12 above its bottom 600. The
    // toggles are inset 12 on each side and stacked 40 apart above the buttons.
    EXPECT_EQ (findButton<juce::TextButton> (overlay, "Close")->getBounds(), juce::Rectangle<int> (816, 560, 64, 28));
    EXPECT_EQ (findButton<juce::TextButton> (overlay, "Support")->getBounds(), juce::Rectangle<int> (744, 560, 64, 28));
    EXPECT_EQ (findButton<juce::TextButton> (overlay, "Website")->getBounds(), juce::Rectangle<int> (672, 560, 64, 28));
    EXPECT_EQ (crashToggle().getBounds(), juce::Rectangle<int> (532, 520, 336, 28));
    EXPECT_EQ (usageToggle().getBounds(), juce::Rectangle<int> (532, 480, 336, 28));
}

TEST_F (About, TogglesSetByTheOwnerStaySilentAndUserClicksReportTheNewState)
{
    // Set by the owner, the toggles change but neither callback runs.
    overlay.setCrashAutoSend (true);
    overlay.setUsageEnabled (true);
    EXPECT_TRUE (crashToggle().getToggleState());
    EXPECT_TRUE (usageToggle().getToggleState());
    EXPECT_TRUE (crashChanges.empty());
    EXPECT_TRUE (usageChanges.empty());

    // A click goes through the framework's click path, which flips the state first.
    crashToggle().triggerClick();
    // triggerClick posts the click to the message loop, so nothing is reported until the loop is
    // pumped.
    pump();
    EXPECT_EQ (crashChanges, std::vector<bool> { false });
    EXPECT_TRUE (usageChanges.empty());

    usageToggle().triggerClick();
    usageToggle().triggerClick();
    pump();
    // Two clicks give two reports, each carrying the state after its own flip.
    EXPECT_EQ (usageChanges, (std::vector<bool> { false, true }));
    EXPECT_EQ (crashChanges.size(), 1u);
}

struct KeyCase
{
    std::string name;
    juce::KeyPress key;
    bool consumed;
};

class AboutKeys : public About, public testing::WithParamInterface<KeyCase> {};

TEST_P (AboutKeys, OnlyEscapeWithoutModifiersCloses)
{
    const auto& c = GetParam();
    // A consumed key must both hide the overlay and call onClose once; any other key leaves both
    // untouched.
    EXPECT_EQ (overlay.keyPressed (c.key), c.consumed);
    EXPECT_EQ (overlay.isVisible(), ! c.consumed);
    EXPECT_EQ (closes, c.consumed ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P (Keys, AboutKeys, testing::Values (
    KeyCase { "Escape", juce::KeyPress (juce::KeyPress::escapeKey), true },
    KeyCase { "ShiftEscape", juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0), false },
    KeyCase { "CtrlEscape", juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0), false },
    KeyCase { "AltEscape", juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::altModifier, 0), false },
    KeyCase { "CommandEscape", juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::commandModifier, 0), false },
    KeyCase { "Return", juce::KeyPress (juce::KeyPress::returnKey), false },
    KeyCase { "Letter", juce::KeyPress ('a'), false }),
    quavrel::test::CaseName());

TEST_F (About, AClickOnTheCardDoesNothingAndOneOnTheBackdropCloses)
{
    const auto card = overlay.getCardBounds();

    // Inside the card, above the controls: on the text.
    overlay.mouseDown (mouseEventAt (overlay, card.getTopLeft().toFloat() + juce::Point<float> (30.0f, 30.0f)));
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (closes, 0);

    // Five pixels past the card's bottom-right corner lies on the dimmed backdrop.
    overlay.mouseDown (mouseEventAt (overlay, card.getBottomRight().toFloat() + juce::Point<float> (5.0f, 5.0f)));
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (closes, 1);
}

TEST_F (About, CloseWithoutACallbackOnlyHides)
{
    overlay.onClose = nullptr;
    findButton<juce::TextButton> (overlay, "Close")->triggerClick();
    pump();
    EXPECT_FALSE (overlay.isVisible());

    // Website and Support lead nowhere: they neither close nor report anything.
    overlay.setOverlayVisible (true);
    // setOverlayVisible showed it again; the two link buttons must leave it visible and report no
    // toggle change.
    findButton<juce::TextButton> (overlay, "Website")->triggerClick();
    findButton<juce::TextButton> (overlay, "Support")->triggerClick();
    pump();
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_TRUE (crashChanges.empty() && usageChanges.empty());
}

TEST_F (About, PaintsADimmedBackdropAndACardWithItsText)
{
    const auto image = quavrel::test::render (overlay);
    const auto card = overlay.getCardBounds();

    // Black at 191 of 255 over nothing.
    EXPECT_NEAR (image.getPixelAt (10, 10).getAlpha(), 191, 1);
    EXPECT_EQ (image.getPixelAt (10, 10).getBrightness(), 0.0f);

    // The card is nearly opaque; its headline band holds white text, the hint grey text.
    EXPECT_GT (image.getPixelAt (card.getX() + 10, card.getCentreY()).getAlpha(), 245);

    const auto countIn = [&image] (juce::Rectangle<int> band, auto accept)
    {
        int n = 0;

        for (int y = band.getY(); y < band.getBottom(); ++y)
            for (int x = band.getX(); x < band.getRight(); ++x)
                n += accept (image.getPixelAt (x, y)) ? 1 : 0;

        return n;
    };

    // The text area is the card less 18 on each side. Its top 26 rows must hold over 20 bright
    // pixels, and the 36 rows starting 68 below its top must hold over 20 mid-grey ones.
    const auto text = card.reduced (18);
    EXPECT_GT (countIn (text.withHeight (26), [] (juce::Colour c) { return c.getBrightness() > 0.8f; }), 20);
    EXPECT_GT (countIn (text.withTrimmedTop (68).withHeight (36),
                        [] (juce::Colour c) { return c.getBrightness() > 0.3f && c.getBrightness() < 0.6f; }), 20);
}
