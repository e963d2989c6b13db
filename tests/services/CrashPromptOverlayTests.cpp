/*
 * Tests the crash prompt overlay. Each child is reached by its index in the order the overlay adds
 * it. The Prompt fixture sizes the overlay, counts each callback and shows a crash before every
 * TEST_F. Card layout is checked over a table of overlay sizes and then pinned exactly at 1400 by
 * 900. Other tests drive buttons, keys and mouse presses against the counters, check that
 * setSending holds back every action until it is cleared or show starts a new offer, and check
 * that an overlay with no callbacks survives each action.
 */
#include "services/CrashPromptOverlay.h"

#include <gtest/gtest.h>

using sivorn::CrashInfo;
using sivorn::CrashPromptOverlay;

namespace
{
    // Children in the order the overlay adds them.
    enum Child { title, subtitle, body, summary, send, skip, alwaysSend, openFolder };

    // The Child index must name a child of the cast type; otherwise dynamic_cast yields null
    // before the dereference.
    juce::TextButton& button (CrashPromptOverlay& overlay, Child which) { return *dynamic_cast<juce::TextButton*> (overlay.getChildComponent (which)); }
    juce::Label& label (CrashPromptOverlay& overlay, Child which) { return *dynamic_cast<juce::Label*> (overlay.getChildComponent (which)); }

    // Button clicks arrive as posted messages, so the loop runs for up to 30 ms before the
    // counters are read.
    void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil (30); }

    // Builds a press with no modifiers, default pressure and one click, at a position local to the
    // component. Tests hand it straight to mouseDown, so no real input device is involved.
    juce::MouseEvent pressAt (juce::Component& component, juce::Point<float> position)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), position, {}, juce::MouseInputSource::defaultPressure,
                 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, position, now, 1, false };
    }

    struct Counts
    {
        int send = 0, skip = 0, alwaysSend = 0, openFolder = 0;
    };

    class Prompt : public testing::Test
    {
    protected:
        // The title is set and the message left empty, so the summary must come from the title.
        Prompt()
        {
            overlay.setBounds (0, 0, 1400, 900);
            overlay.onSend = [this] { ++counts.send; };
            overlay.onSkip = [this] { ++counts.skip; };
            overlay.onAlwaysSend = [this] { ++counts.alwaysSend; };
            overlay.onOpenFolder = [this] { ++counts.openFolder; };

            CrashInfo crash;
            crash.title = "AccessViolation: Read of address 0x0";
            overlay.show (crash);
        }

        CrashPromptOverlay overlay;
        Counts counts;
    };
}

struct CardCase
{
    int width, height;
    juce::Rectangle<int> card;
};

class PromptCard : public testing::TestWithParam<CardCase> {};

// Every child must lie inside the card less its 18 px padding, be non-empty, and overlap no later
// child.
TEST_P (PromptCard, IsCentredWithinItsLimitsAndItsRowsNeverOverlap)
{
    CrashPromptOverlay overlay;
    overlay.setSize (GetParam().width, GetParam().height);
    const auto card = overlay.getCardBounds();
    EXPECT_EQ (card, GetParam().card);

    for (int i = 0; i < overlay.getNumChildComponents(); ++i)
    {
        const auto bounds = overlay.getChildComponent (i)->getBounds();
        EXPECT_TRUE (card.reduced (18).contains (bounds)) << i;
        EXPECT_FALSE (bounds.isEmpty()) << i;

        for (int j = i + 1; j < overlay.getNumChildComponents(); ++j)
            EXPECT_FALSE (bounds.intersects (overlay.getChildComponent (j)->getBounds())) << i << " and " << j;
    }
}

// At 1400 by 900 the 520 by 360 card is centred: (1400 - 520) / 2 = 440 and (900 - 360) / 2 = 270.
// The last row keeps the smallest card, 340 by 260, inside a 200 by 100 overlay, so centring goes
// negative: (200 - 340) / 2 = -70 and (100 - 260) / 2 = -80.
INSTANTIATE_TEST_SUITE_P (Table, PromptCard, testing::Values (
    CardCase { 1400, 900, { 440, 270, 520, 360 } },
    CardCase { 1000, 800, { 300, 220, 400, 360 } },
    CardCase { 700, 450, { 180, 95, 340, 260 } },
    CardCase { 200, 100, { -70, -80, 340, 260 } }));

// With the 520-wide card, the title spans 520 - 2 * 18 = 484. Skip starts one 96-wide Send button
// plus a 12 px gap after Send.
TEST_F (Prompt, LooksAsDesignedAtTheEditorsFirstSize)
{
    const auto card = overlay.getCardBounds();
    EXPECT_EQ (label (overlay, title).getBounds(), juce::Rectangle<int> (card.getX() + 18, card.getY() + 18, 520 - 36, 30));
    EXPECT_EQ (label (overlay, summary).getBottom(), card.getY() + 18 + 152);
    EXPECT_EQ (button (overlay, send).getBounds(), juce::Rectangle<int> (card.getX() + 18, card.getBottom() - 18 - 112, 96, 28));
    EXPECT_EQ (button (overlay, skip).getX(), card.getX() + 18 + 96 + 12);
    EXPECT_EQ (button (overlay, alwaysSend).getWidth(), 240);
    EXPECT_GE (button (overlay, openFolder).getWidth(), 180);
    EXPECT_EQ (button (overlay, openFolder).getBottom(), card.getBottom() - 18 - 8);

    EXPECT_EQ (label (overlay, title).getText(), "The plugin crashed last session");
    EXPECT_EQ (label (overlay, summary).getText(), "Summary: AccessViolation: Read of address 0x0");
    EXPECT_EQ (button (overlay, openFolder).findColour (juce::TextButton::textColourOffId), juce::Colour (92, 150, 255));
    EXPECT_EQ (button (overlay, send).findColour (juce::TextButton::buttonColourId), juce::Colour (0xff1b6cff));
    EXPECT_TRUE (overlay.isVisible());

    overlay.hide();
    EXPECT_FALSE (overlay.isVisible());
}

// An empty title gives way to the message. With neither, the notice replaces the "Summary: " line.
TEST_F (Prompt, SummaryFallsBackToTheMessageThenToANotice)
{
    CrashInfo crash;
    crash.message = "Read of address 0x0";
    overlay.show (crash);
    EXPECT_EQ (label (overlay, summary).getText(), "Summary: Read of address 0x0");

    overlay.show (CrashInfo {});
    EXPECT_EQ (label (overlay, summary).getText(), "Summary unavailable for this crash.");
}

// Escape alone counts as a skip and is consumed. Shift+Escape and other keys return false. A press
// on the backdrop outside the card counts as a skip; one at the card's centre fires nothing.
TEST_F (Prompt, ButtonsKeysAndClicksFireTheirCallbacks)
{
    for (auto which : { send, skip, alwaysSend, openFolder })
        button (overlay, which).triggerClick();

    pump();
    EXPECT_EQ (counts.send, 1);
    EXPECT_EQ (counts.skip, 1);
    EXPECT_EQ (counts.alwaysSend, 1);
    EXPECT_EQ (counts.openFolder, 1);

    EXPECT_TRUE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (counts.skip, 2);
    EXPECT_FALSE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (overlay.keyPressed (juce::KeyPress ('a')));

    overlay.mouseDown (pressAt (overlay, { 10.0f, 10.0f }));              // the dimmed backdrop
    EXPECT_EQ (counts.skip, 3);
    overlay.mouseDown (pressAt (overlay, overlay.getCardBounds().getCentre().toFloat()));
    EXPECT_EQ (counts.skip, 3);
    EXPECT_EQ (counts.send, 1);
}

// While sending, Escape is still reported as handled but fires nothing. A new show clears the
// sending state.
TEST_F (Prompt, WhileSendingNothingButTheOwnerCanAct)
{
    overlay.setSending (true);
    EXPECT_EQ (button (overlay, send).getButtonText(), juce::String::fromUTF8 ("Sending\xe2\x80\xa6"));

    for (auto which : { send, skip, alwaysSend, openFolder })
    {
        EXPECT_FALSE (button (overlay, which).isEnabled());
        button (overlay, which).triggerClick();
    }

    pump();
    EXPECT_TRUE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));   // swallowed
    overlay.mouseDown (pressAt (overlay, { 10.0f, 10.0f }));
    EXPECT_EQ (counts.send + counts.skip + counts.alwaysSend + counts.openFolder, 0);

    overlay.setSending (false);
    EXPECT_EQ (button (overlay, send).getButtonText(), "Send");

    for (auto which : { send, skip, alwaysSend, openFolder })
        EXPECT_TRUE (button (overlay, which).isEnabled());

    overlay.setSending (true);
    overlay.show (CrashInfo {});   // a new offer starts over
    EXPECT_TRUE (button (overlay, skip).isEnabled());
}

// No callback is assigned. The test passes if no action aborts.
TEST (PromptWithoutCallbacks, EveryActionIsHarmless)
{
    CrashPromptOverlay overlay;
    overlay.setBounds (0, 0, 700, 450);
    overlay.show (CrashInfo {});

    for (auto which : { send, skip, alwaysSend, openFolder })
        button (overlay, which).triggerClick();

    pump();
    EXPECT_TRUE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    overlay.mouseDown (pressAt (overlay, { 1.0f, 1.0f }));
}
