#include "engine/processor/PluginProcessor.h"
#include "platform/PlatformFolders.h"
#include "services/EmailSignupCallout.h"
#include "services/PreferencesStore.h"
#include "services/UserSettings.h"
#include "support/RealInput.h"
#include "support/TempFolder.h"
#include "support/UiTestSupport.h"
#include "ui/AboutOverlay.h"
#include "ui/NewTopBar.h"
#include "ui/PluginEditor.h"
#include "ui/views/OverviewGraphComponent.h"

#include <gtest/gtest.h>

using quavrel::test::findButton;
using quavrel::test::findChild;
using quavrel::test::findLabel;
using quavrel::test::pump;
using quavrel::test::pumpUntil;
namespace platform = sivorn::platform;

// Clicks and key presses made by the X server, on a display of the tests' own (CTest runs
// this suite through tools/with-xvfb.sh): they reach the editor as a user's would.
namespace
{
    class EditorRealInput : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (input.isAvailable()) << "no X test extension on this display";

            platform::overrideFolderForTesting (platform::Folder::makerSettings, settings.get());
            platform::overrideFolderForTesting (platform::Folder::productSettings, settings.get());

            editor = std::make_unique<SivornAudioProcessorEditor> (processor);
            editor->setTopLeftPosition (120, 80);
            editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
            editor->setVisible (true);

            auto* peer = editor->getPeer();
            ASSERT_NE (peer, nullptr);
            ASSERT_TRUE (pumpUntil ([this, peer] { return input.isViewable (*peer); }));

            // A menu closes itself while no window of the program has the keyboard focus.
            ASSERT_TRUE (pumpUntil ([peer]
            {
                peer->grabFocus();
                return peer->isFocused();
            }));
        }

        void TearDown() override
        {
            juce::PopupMenu::dismissAllActiveMenus();

            if (auto* box = editor != nullptr ? findChild<juce::CallOutBox> (*editor) : nullptr)
                box->dismiss();

            pump (50);
            editor.reset();

            platform::overrideFolderForTesting (platform::Folder::makerSettings, {});
            platform::overrideFolderForTesting (platform::Folder::productSettings, {});
        }

        // As a hand would: onto the spot, a moment there, and the button held for a moment.
        void clickAtScreen (juce::Point<int> screenPoint, int button = 1)
        {
            input.moveTo (screenPoint);
            pump (100);
            input.setButton (button, true);
            pump (80);
            input.setButton (button, false);
            pump (20);
        }

        void type (const char* key, bool withShift = false)
        {
            if (withShift)
                input.setKey ("Shift_L", true);

            input.setKey (key, true);
            pump (80);
            input.setKey (key, false);

            if (withShift)
                input.setKey ("Shift_L", false);

            pump (20);
        }

        void clickAt (juce::Point<int> inEditor, int button = 1) { clickAtScreen (editor->localPointToGlobal (inEditor), button); }

        static juce::Component* openMenu()
        {
            auto* modal = juce::Component::getCurrentlyModalComponent();
            return modal != nullptr && modal->isOnDesktop() ? modal : nullptr;
        }

        static bool aMenuIsOpen() { return openMenu() != nullptr; }

        // The header menu, opened from the title and held open for a user's moment, in
        // which a menu takes no clicks.
        juce::Component* openHeaderMenu()
        {
            clickAt (findLabel (*editor, "title")->getBounds().getCentre());

            if (! pumpUntil (aMenuIsOpen))
                return nullptr;

            pump (400);
            return openMenu();
        }

        void clickOn (juce::Component& component)
        {
            clickAtScreen (component.localPointToGlobal (component.getLocalBounds().getCentre()));
        }

        sivorn::AboutOverlay& about() { return *findChild<sivorn::AboutOverlay> (*editor); }

        // The first item, "Get updates.", chosen from the header menu; the bubble it opens.
        juce::CallOutBox* openSignUpBubble()
        {
            auto* menu = openHeaderMenu();

            if (menu == nullptr || menu->getNumChildComponents() == 0)
                return nullptr;

            clickOn (*menu->getChildComponent (0));
            pumpUntil ([this] { return findChild<juce::CallOutBox> (*editor) != nullptr; });
            return findChild<juce::CallOutBox> (*editor);
        }

        static juce::TextEditor& emailField (juce::CallOutBox& box)
        {
            return *findChild<juce::TextEditor> (*findChild<sivorn::EmailSignupCallout> (box));
        }

        quavrel::test::RealInput input;
        quavrel::test::TempFolder settings;
        SivornAudioProcessor processor;
        std::unique_ptr<SivornAudioProcessorEditor> editor;
    };
}

TEST_F (EditorRealInput, AClickOnTheTitleOpensTheMenuWhoseFirstItemOpensTheSignUpBubble)
{
    auto* box = openSignUpBubble();
    ASSERT_NE (box, nullptr);
    EXPECT_NE (findChild<sivorn::EmailSignupCallout> (*box), nullptr);
    EXPECT_TRUE (editor->getLocalBounds().contains (box->getBounds())) << box->getBounds().toString();
    EXPECT_NEAR (box->getY(), 60, 30) << "the bubble hangs from the header";
}

TEST_F (EditorRealInput, ARightClickOnTheHeaderOpensTheMenuAndEscapeClosesIt)
{
    clickAt ({ 700, 30 }, 3);
    ASSERT_TRUE (pumpUntil (aMenuIsOpen));

    pump (400);   // a user's moment
    type ("Escape");
    ASSERT_TRUE (pumpUntil ([] { return ! aMenuIsOpen(); }));
    pump (100);
    EXPECT_EQ (findChild<juce::CallOutBox> (*editor), nullptr);
}

TEST_F (EditorRealInput, AClickOnResetResetsTheMetersAndOpensNoMenu)
{
    sivorn::MeterSnapshot snapshot;
    snapshot.sequence = 1;
    processor.getSnapshotRing().push (snapshot);
    auto* overview = findChild<sivorn::OverviewGraphComponent> (*editor);
    ASSERT_TRUE (pumpUntil ([overview] { return overview->getNumSamples() > 0; }));

    clickAt (findButton<juce::TextButton> (*editor, "Reset")->getBounds().getCentre());
    ASSERT_TRUE (pumpUntil ([overview] { return overview->getNumSamples() == 0; }));
    pump (200);
    EXPECT_FALSE (aMenuIsOpen());
}

TEST_F (EditorRealInput, TheAboutCardClosesOnEscapeAloneAndOnABackdropClick)
{
    findChild<sivorn::NewTopBar> (*editor)->onSettingsClicked();
    ASSERT_TRUE (about().isVisible());
    ASSERT_TRUE (pumpUntil ([this] { return about().hasKeyboardFocus (true); }));

    type ("Escape", true);
    pump (200);
    EXPECT_TRUE (about().isVisible()) << "Shift+Escape passes on";

    type ("Escape");
    ASSERT_TRUE (pumpUntil ([this] { return ! about().isVisible(); }));
    EXPECT_EQ (editor->getIndexOfChildComponent (&about()), 0) << "moved behind everything";

    // Again, closed with the pointer: a click on the card keeps it, one beside it closes it.
    findChild<sivorn::NewTopBar> (*editor)->onSettingsClicked();
    const auto card = about().getCardBounds();
    clickAt (card.getTopLeft() + juce::Point<int> (30, 30));
    pump (200);
    EXPECT_TRUE (about().isVisible());

    clickAt (card.getTopLeft() - juce::Point<int> (20, 20));
    ASSERT_TRUE (pumpUntil ([this] { return ! about().isVisible(); }));
    EXPECT_FALSE (aMenuIsOpen());
}

// The window takes its focus back from the menu just after the field asked for it.
TEST_F (EditorRealInput, TheSignUpFieldKeepsTheKeyboardFocusOnceTheMenuHasClosed)
{
    sivorn::UserSettings::instance().clearEmailForUpdates();
    auto* box = openSignUpBubble();
    ASSERT_NE (box, nullptr);
    auto& field = emailField (*box);

    ASSERT_TRUE (pumpUntil ([&field] { return field.hasKeyboardFocus (false); }));
    pump (400);
    EXPECT_TRUE (field.hasKeyboardFocus (false));

    type ("a");
    type ("t");
    EXPECT_EQ (field.getText(), "at") << "keys typed into the opened bubble reach the field";
}

// Measured on the screen: a paint of the field left behind, with parts of it redrawn by the
// views beneath, shows only part of the example.
TEST_F (EditorRealInput, TheEmptySignUpFieldShowsTheWholeExampleAddressOnceItLosesTheFocus)
{
    sivorn::UserSettings::instance().clearEmailForUpdates();
    auto* box = openSignUpBubble();
    ASSERT_NE (box, nullptr);
    auto& field = emailField (*box);
    pump (400);

    auto* save = findButton<juce::TextButton> (*findChild<sivorn::EmailSignupCallout> (*box), "Save");
    clickAtScreen (save->getScreenBounds().getCentre());
    ASSERT_TRUE (pumpUntil ([&field] { return ! field.hasKeyboardFocus (true); }));
    pump (300);

    const auto example = field.getTextToShowWhenEmpty();
    const auto exampleWidth = field.getFont().getStringWidthFloat (example);
    const auto textLeft = field.getLeftIndent();
    const auto available = (float) (field.getWidth() - field.getBorder().getRight() - textLeft);
    ASSERT_TRUE (example.contains ("@"));
    EXPECT_LE (exampleWidth, available) << "the example fits the field";

    // Columns with ink clearly brighter than the field's background, inside the outline.
    const auto shown = input.readScreen (field.getScreenBounds());
    ASSERT_EQ (shown.getWidth(), field.getWidth());
    const auto background = field.findColour (juce::TextEditor::backgroundColourId);
    int inkLeft = -1, inkRight = -1;

    for (int x = 3; x < shown.getWidth() - 3; ++x)
        for (int y = 3; y < shown.getHeight() - 3; ++y)
            if (shown.getPixelAt (x, y).getBrightness() > background.getBrightness() + 0.2f)
            {
                inkLeft = inkLeft < 0 ? x : inkLeft;
                inkRight = x;
            }

    EXPECT_NEAR (inkLeft, textLeft, 3);
    EXPECT_GE ((float) (inkRight - textLeft + 1), exampleWidth - 3.0f)
        << "ink from " << inkLeft << " to " << inkRight << ", the example is " << exampleWidth << " wide";
    EXPECT_LE ((float) (inkRight - textLeft + 1), exampleWidth + 1.0f);
}

TEST_F (EditorRealInput, TheCardChosenFromTheMenuKeepsTheKeysFromTheControlsBehindIt)
{
    auto* menu = openHeaderMenu();
    ASSERT_NE (menu, nullptr);
    ASSERT_EQ (menu->getNumChildComponents(), 3);
    clickOn (*menu->getChildComponent (2));
    ASSERT_TRUE (pumpUntil ([this] { return about().isShowing() && ! aMenuIsOpen(); }));

    // The window gets its focus back from the menu a moment later.
    pump (300);
    EXPECT_TRUE (about().hasKeyboardFocus (true));

    auto* overview = findChild<sivorn::OverviewGraphComponent> (*editor);
    sivorn::MeterSnapshot snapshot;
    snapshot.sequence = 1;
    processor.getSnapshotRing().push (snapshot);
    ASSERT_TRUE (pumpUntil ([overview] { return overview->getNumSamples() > 0; }));

    type ("Return");
    pump (200);
    EXPECT_GT (overview->getNumSamples(), 0) << "Return pressed Reset behind the card";

    type ("Escape");
    EXPECT_TRUE (pumpUntil ([this] { return ! about().isVisible(); }, 3000)) << "Escape did not reach the card";
}

// Events the server sent while JUCE waited for the answer to a question of its own sit in
// Xlib's queue, where JUCE's loop does not look: with nothing more arriving and nothing on
// screen changing, the editor must still handle them.
TEST_F (EditorRealInput, AnEventReadWhileJuceAwaitedAnAnswerIsHandledThoughNothingMoreArrives)
{
    auto* reset = findButton<juce::TextButton> (*editor, "Reset");
    ASSERT_NE (reset, nullptr);
    input.moveTo (editor->localPointToGlobal (juce::Point<int> (20, editor->getHeight() / 2)));
    pump (200);
    ASSERT_FALSE (reset->isOver());

    input.moveTo (reset->getScreenBounds().getCentre());
    input.readScreen ({ 0, 0, 1, 1 }); // returns once the server has moved the pointer and told the editor
    editor->getPeer()->isFocused();    // a question to the server, whose answer comes after that news

    EXPECT_TRUE (pumpUntil ([reset] { return reset->isOver(); }, 1000)) << "the pointer's arrival over Reset was not handled";
}

TEST_F (EditorRealInput, AnEditorClosedWithItsMenuOpenTakesTheMenuWithIt)
{
    ASSERT_NE (openHeaderMenu(), nullptr);

    editor.reset();
    pump (300);
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus()) << "the menu stayed on the desktop";
}

namespace
{
    // A user who once chose to have every crash summary sent automatically.
    class EditorAutoSendRealInput : public EditorRealInput
    {
    protected:
        void SetUp() override
        {
            platform::overrideFolderForTesting (platform::Folder::makerSettings, settings.get());

            {
                sivorn::PreferencesStore stored;
                stored.setCrashAutoSend (true, true);
            }

            EditorRealInput::SetUp();
        }

        juce::ToggleButton& aboutToggle (const juce::String& text) { return *findButton<juce::ToggleButton> (about(), text); }

        // What the next editor will find, read from the file.
        static sivorn::PreferencesSnapshot stored() { return sivorn::PreferencesStore().getSnapshot(); }
    };
}

TEST_F (EditorAutoSendRealInput, TheMenusThirdItemOpensTheAboutCardWhoseTogglesTakeTheConsentsBack)
{
    auto* menu = openHeaderMenu();
    ASSERT_NE (menu, nullptr);
    ASSERT_EQ (menu->getNumChildComponents(), 3);
    ASSERT_FALSE (about().isVisible());

    // The third item, "About Quavrel".
    clickOn (*menu->getChildComponent (2));
    ASSERT_TRUE (pumpUntil ([this] { return about().isShowing(); }));
    ASSERT_TRUE (pumpUntil ([] { return ! aMenuIsOpen(); }));

    auto& crash = aboutToggle ("Automatically send anonymous crash summaries");
    auto& usage = aboutToggle ("Send anonymous usage data");
    EXPECT_TRUE (crash.getToggleState()) << "shows the stored choice";
    EXPECT_TRUE (usage.getToggleState());

    clickOn (crash);
    ASSERT_TRUE (pumpUntil ([&crash] { return ! crash.getToggleState(); }));
    EXPECT_FALSE (stored().crashAutoSend);
    EXPECT_TRUE (stored().telemetryEnabled);

    clickOn (usage);
    ASSERT_TRUE (pumpUntil ([&usage] { return ! usage.getToggleState(); }));
    EXPECT_FALSE (stored().telemetryEnabled);
    EXPECT_FALSE (stored().crashAutoSend);
    EXPECT_TRUE (about().isVisible()) << "the card stays while its toggles are used";
}
