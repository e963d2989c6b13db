/*
 * Tests the e-mail sign-up panel and the address check behind it, by driving the panel through
 * child components found by type and position and then reading the settings file back through a
 * separate PropertiesFile to see what reached disk. Every fixture starts from a cleared address.
 * One fixture puts a non-empty folder where the settings file goes, so writes fail. Another plants
 * a damaged file before the panel opens. The lookups depend on the panel adding its labels, editor
 * and buttons in a fixed order.
 */
#include "services/EmailSignupCallout.h"
#include "services/UserSettings.h"
#include "support/HostileFiles.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

using sivorn::EmailSignupCallout;
using sivorn::UserSettings;

namespace
{
    // Returns the indexAmongType-th direct child of that type, counting only children of that
    // type. With children Label, TextButton, Label, TextButton and index 1, the first button fails
    // 1 == 0 and drops the count to 0, and the second button matches. Once found is set, the
    // short-circuit stops any further decrement.
    template <typename Type>
    Type& child (juce::Component& parent, int indexAmongType = 0)
    {
        Type* found = nullptr;

        for (auto* c : parent.getChildren())
            if (auto* typed = dynamic_cast<Type*> (c); typed != nullptr && found == nullptr && indexAmongType-- == 0)
                found = typed;

        // A child that the panel no longer adds, or adds in a different order, shows up here as an
        // assertion rather than as a wrong component.
        jassert (found != nullptr);
        return *found;
    }

    // Labels in the order added: title, subtitle, status.
    juce::Label& status (EmailSignupCallout& panel) { return child<juce::Label> (panel, 2); }
    // The panel's first, and here only, text editor is the address field.
    juce::TextEditor& field (EmailSignupCallout& panel) { return child<juce::TextEditor> (panel); }

    // Opens the file afresh with default options, so the result is what is on disk and not what
    // the singleton holds in memory. The "<absent>" fallback lets a missing key be told apart from
    // one saved empty, which the Clear test expects.
    juce::String storedAddress()
    {
        juce::PropertiesFile file (UserSettings::instance().getSettingsFile(), {});
        return file.getValue ("user.emailForUpdates", "<absent>");
    }

    // Goes through the editor's insertion path rather than setText, so the field's input filter
    // and length cap apply as they would to typing.
    void type (juce::TextEditor& editor, const juce::String& text)
    {
        editor.selectAll();
        editor.insertTextAtCaret (text);
    }

    class SignupPanel : public testing::Test
    {
    protected:
        // Clears the saved address so one test's save never pre-fills the field in the next.
        SignupPanel() { UserSettings::instance().clearEmailForUpdates(); }
    };

    // A folder with something in it where the settings file should be: no write gets
    // through, not even one made as root. The file comes back, empty, afterwards.
    class SignupPanelWithUnwritableFile : public SignupPanel
    {
    protected:
        // Member initialisers run before this body, so settingsFile is already set here.
        SignupPanelWithUnwritableFile()
        {
            settingsFile.deleteFile();
            // create() on the child makes the missing parent folders, so the settings path becomes
            // a folder holding one file. A non-empty folder cannot be replaced by a plain file
            // write.
            settingsFile.getChildFile ("in the way").create();
        }

        ~SignupPanelWithUnwritableFile() override
        {
            // Removes the folder and its contents, then clears the address so later tests find
            // neither.
            settingsFile.deleteRecursively();
            UserSettings::instance().clearEmailForUpdates();
        }

        const juce::File settingsFile = UserSettings::instance().getSettingsFile();
    };
}

// One row of the address table: the raw text and whether it should be accepted.
struct EmailCase
{
    const char* text;
    bool valid;
};

class EmailAddress : public testing::TestWithParam<EmailCase> {};

TEST_P (EmailAddress, IsAcceptedOnlyInAPlausibleForm)
{
    // The text is streamed into the failure message so a failing row names itself.
    EXPECT_EQ (sivorn::isValidEmail (juce::String::fromUTF8 (GetParam().text)), GetParam().valid) << GetParam().text;
}

// Accepted rows show that surrounding blanks and letter case are tolerated and that a one-letter
// top-level part is enough. Rejected rows cover blank input, a missing or doubled @, inner
// whitespace including a tab, a domain starting or ending with a dot, and a domain with no dot.
INSTANTIATE_TEST_SUITE_P (Table, EmailAddress, testing::Values (
    EmailCase { "user@example.com", true },
    EmailCase { "  User@Example.COM  ", true },
    EmailCase { "first.last@mail.example.co.uk", true },
    EmailCase { "a@b.c", true },
    EmailCase { "", false },
    EmailCase { "   ", false },
    EmailCase { "@example.com", false },
    EmailCase { "user.example.com", false },
    EmailCase { "user@@example.com", false },
    EmailCase { "us@er@example.com", false },
    EmailCase { "user name@example.com", false },
    EmailCase { "user\t@example.com", false },
    EmailCase { "user@.com", false },
    EmailCase { "user@example.", false },
    EmailCase { "first.last@localhost", false }));

TEST_F (SignupPanel, SavedAddressIsTrimmedAndLowerCasedWhileTheFieldKeepsTheTypedText)
{
    EmailSignupCallout panel;
    // The panel opens at a fixed 340 by 150.
    EXPECT_EQ (panel.getWidth(), 340);
    EXPECT_EQ (panel.getHeight(), 150);

    type (field (panel), "  Someone@Example.COM ");
    panel.saveEmail();

    // Status text and its colour are compared exactly, so a change to either wording or colour
    // breaks this test.
    EXPECT_EQ (status (panel).getText(), "Saved");
    EXPECT_EQ (status (panel).findColour (juce::Label::textColourId), juce::Colour (0xff90ee90));
    // Only the stored copy is normalised; the field keeps exactly what was typed.
    EXPECT_EQ (field (panel).getText(), "  Someone@Example.COM ");
    EXPECT_EQ (storedAddress(), "someone@example.com");
    EXPECT_EQ (UserSettings::instance().getSettingsFile().getFileName(), "Quavrel.settings");
    EXPECT_TRUE (UserSettings::instance().getSettingsFile().getFullPathName().contains ("Pelmora Works/Quavrel"));

    EmailSignupCallout reopened;
    // A new panel fills its field from the stored, normalised address.
    EXPECT_EQ (field (reopened).getText(), "someone@example.com");

    type (field (reopened), "not an address");
    reopened.saveEmail();
    EXPECT_EQ (status (reopened).getText(), "Invalid email");
    EXPECT_EQ (status (reopened).findColour (juce::Label::textColourId), juce::Colour (0xfffa8072));
    // A rejected address leaves the earlier saved value untouched.
    EXPECT_EQ (storedAddress(), "someone@example.com");
}

TEST_F (SignupPanel, ClearLeavesTheKeyEmptyAndReturnSavesLikeTheButton)
{
    EmailSignupCallout panel;
    type (field (panel), "a@b.io");
    // Return in the field is expected to be consumed and to save just as the Save button does.
    EXPECT_TRUE (field (panel).keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    // The dispatch loop lets posted messages run before the file is checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_EQ (storedAddress(), "a@b.io");

    // triggerClick posts the click asynchronously, hence the dispatch loop after it. Index 1 is
    // the second text button.
    child<juce::TextButton> (panel, 1).triggerClick();   // Clear
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);

    EXPECT_EQ (status (panel).getText(), "Cleared");
    EXPECT_TRUE (field (panel).isEmpty());
    // Clear leaves the key present with an empty value, not missing, which is why this is not
    // "<absent>".
    EXPECT_EQ (storedAddress(), "");

    type (field (panel), "c@d.org");
    child<juce::TextButton> (panel, 0).triggerClick();   // Save
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_EQ (storedAddress(), "c@d.org");
}

TEST_F (SignupPanelWithUnwritableFile, SaveAndClearSayTheyCouldNotBeSavedAndTheChoiceHoldsForTheSession)
{
    // Confirms the fixture really put a folder in the file's place before the panel tries to save.
    ASSERT_TRUE (settingsFile.isDirectory());
    // Captures settings log lines for the rest of this test.
    const quavrel::test::SettingsLogRecorder log;

    EmailSignupCallout panel;
    type (field (panel), "  Someone@Example.COM ");
    panel.saveEmail();

    EXPECT_EQ (status (panel).getText(), "Could not save");
    EXPECT_EQ (status (panel).findColour (juce::Label::textColourId), juce::Colour (0xfffa8072));
    EXPECT_EQ (field (panel).getText(), "  Someone@Example.COM ");
    // Exactly one log line for the failed save, naming the full path and the reason.
    EXPECT_EQ (log.taken(), std::vector<std::string> { "[Settings] Could not save " + settingsFile.getFullPathName().toStdString()
                                                       + ": a folder is in its place" });

    // Not written, yet the address chosen is the one the rest of the session sees.
    EXPECT_EQ (UserSettings::instance().getEmailForUpdates(), "someone@example.com");
    // A panel opened afterwards shows the unsaved address, so the in-memory value is what counts
    // for the session.
    EmailSignupCallout reopened;
    EXPECT_EQ (field (reopened).getText(), "someone@example.com");

    panel.clearEmail();
    EXPECT_EQ (status (panel).getText(), "Could not save");
    EXPECT_EQ (status (panel).findColour (juce::Label::textColourId), juce::Colour (0xfffa8072));
    EXPECT_TRUE (field (panel).isEmpty());
    EXPECT_EQ (UserSettings::instance().getEmailForUpdates(), "");
    // The failed clear adds a second log line.
    EXPECT_EQ (log.taken().size(), 2u);

    // Once the way is free the same panel saves, and the file holds the address.
    settingsFile.deleteRecursively();
    // The same panel retries the write; nothing from the earlier failures blocks it.
    type (field (panel), "Other@Example.COM");
    panel.saveEmail();
    EXPECT_EQ (status (panel).getText(), "Saved");
    EXPECT_EQ (storedAddress(), "other@example.com");
}

// Checks that a save goes to disk even when the held value has not changed, because the file
// itself may be gone.
TEST_F (SignupPanel, SavingAnUnchangedAddressWritesTheFileAgain)
{
    EmailSignupCallout panel;
    type (field (panel), "a@b.io");
    panel.saveEmail();
    ASSERT_EQ (storedAddress(), "a@b.io");

    // The file went away behind the program's back; "Saved" means it is there again.
    UserSettings::instance().getSettingsFile().deleteFile();
    panel.saveEmail();
    EXPECT_EQ (status (panel).getText(), "Saved");
    EXPECT_EQ (storedAddress(), "a@b.io");
}

// A valid address by the field's rules that is XML with text before an element: JUCE would
// store it as an element and crash reading it back on one line.
TEST_F (SignupPanel, AnAddressThatIsXmlReadsBackWhenThePanelOpensAgain)
{
    const juce::String address ("<a>x<b><c/></b>@y.z</a>");
    // Confirms the validator accepts this text, so the test reaches the storage round trip and
    // does not stop at validation.
    ASSERT_TRUE (sivorn::isValidEmail (address));

    EmailSignupCallout panel;
    type (field (panel), address);
    panel.saveEmail();
    ASSERT_EQ (status (panel).getText(), "Saved");

    EmailSignupCallout reopened;
    EXPECT_EQ (field (reopened).getText(), address);
}

TEST_F (SignupPanel, FieldTakesAtMost128Characters)
{
    EmailSignupCallout panel;
    // 120 letters plus "@b.c" make 124 characters, within the 128 cap.
    type (field (panel), juce::String::repeatedString ("a", 120) + "@b.c");
    EXPECT_EQ (field (panel).getTotalNumChars(), 124);

    // Only 4 of the 7 inserted characters fit: 124 + 4 = 128, so the text ends "@b.cdefg".
    field (panel).insertTextAtCaret ("defghij");
    EXPECT_EQ (field (panel).getTotalNumChars(), 128);
    EXPECT_TRUE (field (panel).getText().endsWith ("@b.cdefg"));
}

// The panel reads the file as it opens: a FIFO there would block it, deep nesting overflow
// JUCE's parser. It opens empty, and a save keeps the damaged file beside the new one.
class SignupPanelWithDamagedFile : public SignupPanel, public testing::WithParamInterface<quavrel::test::DamagedSettingsCase>
{
protected:
    // Deletes the kept ".damaged" copies next to the settings file so the next case starts without
    // one; the search does not recurse.
    ~SignupPanelWithDamagedFile() override
    {
        for (const auto& kept : settingsFile.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.damaged"))
            kept.deleteFile();
    }

    const juce::File settingsFile = UserSettings::instance().getSettingsFile();
};

TEST_P (SignupPanelWithDamagedFile, OpensEmptyAndSavesBesideIt)
{
    // The base fixture's clear may have written the file, so it is removed before the damaged form
    // is planted.
    ASSERT_TRUE (settingsFile.deleteFile());
    ASSERT_TRUE (GetParam().plantAt (settingsFile));

    // The test reads released() as true only if the panel blocked on the FIFO.
    const quavrel::test::FifoReleaser releaser (settingsFile);
    const quavrel::test::SettingsLogRecorder log;

    EmailSignupCallout panel;
    EXPECT_TRUE (field (panel).isEmpty());

    type (field (panel), "someone@example.com");
    panel.saveEmail();
    EXPECT_EQ (status (panel).getText(), "Saved");
    EXPECT_FALSE (releaser.released()) << "the panel blocked on the FIFO";
    EXPECT_EQ (storedAddress(), "someone@example.com");
    // Exactly one log line, saying the damaged file was kept under a new name.
    EXPECT_EQ (log.taken(), std::vector<std::string> { "[Settings] Kept the damaged Quavrel.settings as Quavrel.settings.damaged" });
}

// Each case gives a name, whether to plant a FIFO, and the text to write: 50000 nested levels, or
// a file cut off inside a key name.
INSTANTIATE_TEST_SUITE_P (Table, SignupPanelWithDamagedFile, testing::Values (
    quavrel::test::DamagedSettingsCase { "Fifo", true, {} },
    quavrel::test::DamagedSettingsCase { "FiftyThousandLevels", false, quavrel::test::nestedSettingsText (50000) },
    quavrel::test::DamagedSettingsCase { "CutOff", false, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n  <VALUE name=\"user.emailFor" }),
    quavrel::test::CaseName());

// Creates and destroys three panels at once. The dispatch loop then runs whatever they posted, and
// the test passes if that touches none of the destroyed panels.
TEST (SignupPanelFocus, PanelClosedBeforeItsFocusRequestIsNotTouched)
{
    for (int i = 0; i < 3; ++i)
        std::make_unique<EmailSignupCallout>().reset();

    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);   // the posted requests find nothing to touch
    SUCCEED();
}
