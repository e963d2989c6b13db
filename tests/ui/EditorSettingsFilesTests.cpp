#include "engine/log/DebugLog.h"
#include "engine/processor/PluginProcessor.h"
#include "services/AnalyticsEndpoints.h"
#include "services/CrashReporter.h"
#include "services/SettingsFile.h"
#include "services/SettingsFileLock.h"
#include "support/HostileFiles.h"
#include "support/LogLines.h"
#include "support/TempFolder.h"
#include "support/UiTestSupport.h"
#include "ui/AboutOverlay.h"
#include "ui/PluginEditor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using quavrel::test::findButton;
using quavrel::test::findChild;

// The settings files the editor reads as it opens, hostile: a processor and its editor are
// made as a host makes them, under a home folder of their own (HOME), every other folder
// following from it as on a user's machine.
namespace
{
    constexpr const char* preferencesPath = ".config/Pelmora Works/Quavrel/preferences.properties";
    constexpr const char* usageIdPath = ".config/Quavrel.settings";
    constexpr const char* userDirsPath = ".config/user-dirs.dirs";

    const char* const privacyOffLine = "[Settings] preferences.properties could not be read whole: usage data and automatic"
                                       " crash summaries are off until chosen again";

    // As the program saves it after the user turned usage data off.
    const std::string savedPreferences = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n"
                                         "  <VALUE name=\"telemetry.enabled\" val=\"0\"/>\r\n"
                                         "  <VALUE name=\"crash.autoSend\" val=\"0\"/>\r\n"
                                         "  <VALUE name=\"lastLaunchTimeMs\" val=\"1712345678901\"/>\r\n"
                                         "  <VALUE name=\"identity.distinctId\" val=\"0b5e7c2a-8f7d-4c1e-9a3b-2d6f1e0c4b7a\"/>\r\n"
                                         "  <VALUE name=\"spectrogram.colourMode\" val=\"heat\"/>\r\n"
                                         "</PROPERTIES>\r\n";

    struct HostileSettingsCase
    {
        const char* name;
        const char* path;        // below the home folder
        bool fifo;
        std::string contents;    // unless a FIFO
        bool privacyOff;         // the preferences were damaged
        bool kept;               // the entry is kept beside a new file
    };

    class EditorHome : public testing::Test
    {
    protected:
        EditorHome()
        {
            // The home folder JUCE would read user-dirs.dirs below, too.
            setenv ("HOME", home.get().getFullPathName().toRawUTF8(), 1);
            // No usage key: nothing is posted.
            sivorn::overrideAnalyticsEndpointsForTesting (sivorn::AnalyticsEndpoints { "http://127.0.0.1:9/i/v0/e/",
                                                                                        "http://127.0.0.1:9/capture/", {} });
        }

        ~EditorHome() override
        {
            sivorn::overrideAnalyticsEndpointsForTesting (std::nullopt);
            setenv ("HOME", previousHome.c_str(), 1);
        }

        bool toggleIsOn (sivorn::AboutOverlay& about, const char* text)
        {
            return findButton<juce::ToggleButton> (about, text)->getToggleState();
        }

        const std::string previousHome { std::getenv ("HOME") };
        quavrel::test::TempFolder home;
    };

    class EditorSettingsFiles : public EditorHome, public testing::WithParamInterface<HostileSettingsCase> {};
}

TEST_P (EditorSettingsFiles, TheEditorOpensAndTheChoicesHold)
{
    const auto& c = GetParam();
    const auto hostile = home / c.path;

    if (c.fifo)
        ASSERT_TRUE (quavrel::test::makeFifo (hostile));
    else
        ASSERT_TRUE (quavrel::test::writeBytes (hostile, c.contents));

    const quavrel::test::FifoReleaser releaser (hostile);

    {
        SivornAudioProcessor processor;
        const auto log = sivorn::DebugLog::instance().getCurrentFile();
        const auto linesBefore = quavrel::test::countOf (quavrel::test::linesOf (log), privacyOffLine);
        auto editor = std::make_unique<SivornAudioProcessorEditor> (processor);

        EXPECT_FALSE (releaser.released()) << "the editor blocked on the FIFO";
        EXPECT_EQ (sivorn::CrashReporter::getCrashReportsDirectory(), home / "Documents/Pelmora Works/CrashReports");

        auto& about = *findChild<sivorn::AboutOverlay> (*editor);
        EXPECT_EQ (toggleIsOn (about, "Send anonymous usage data"), ! c.privacyOff);
        EXPECT_FALSE (toggleIsOn (about, "Automatically send anonymous crash summaries"));

        if (c.privacyOff)
        {
            EXPECT_TRUE (quavrel::test::waitFor ([&] { return quavrel::test::countOf (quavrel::test::linesOf (log), privacyOffLine) > linesBefore; }));
        }

        editor.reset();
    }

    // What the editor saved reads whole, with the usage id made.
    juce::PropertySet preferences, product;
    ASSERT_EQ (sivorn::SettingsFile (home / preferencesPath, 64 * 1024, {}).read (preferences), sivorn::SettingsFileState::read);
    EXPECT_EQ (preferences.getValue ("telemetry.enabled"), c.privacyOff ? "0" : "1");
    EXPECT_EQ (preferences.getValue ("crash.autoSend"), "0");
    EXPECT_EQ (preferences.getValue ("identity.distinctId").length(), 36);
    ASSERT_EQ (sivorn::SettingsFile (home / usageIdPath, 8u << 20, {}).read (product), sivorn::SettingsFileState::read);
    EXPECT_EQ (product.getValue ("posthogDistinctId").length(), 32);

    const auto kept = hostile.getSiblingFile (hostile.getFileName() + ".damaged");
    EXPECT_EQ (kept.exists() || quavrel::test::isFifo (kept), c.kept);

    if (c.kept && ! c.fifo)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (kept.loadFileAsData (bytes));
        EXPECT_EQ (std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()), c.contents);
    }
}

INSTANTIATE_TEST_SUITE_P (Table, EditorSettingsFiles, testing::Values (
    HostileSettingsCase { "PreferencesFifo", preferencesPath, true, {}, true, true },
    HostileSettingsCase { "PreferencesFiftyThousandLevels", preferencesPath, false, quavrel::test::nestedSettingsText (50000), true, true },
    HostileSettingsCase { "PreferencesCutOffMidWrite", preferencesPath, false, savedPreferences.substr (0, 200), true, true },
    HostileSettingsCase { "UsageIdFifo", usageIdPath, true, {}, false, true },
    HostileSettingsCase { "UsageIdFiftyThousandLevels", usageIdPath, false, quavrel::test::nestedSettingsText (50000), false, true },
    HostileSettingsCase { "UserDirsFifo", userDirsPath, true, {}, false, false }),
    quavrel::test::CaseName());

// Preferences the program cannot save (a folder at its lock's name, where no save of its own
// would put one): the About card says so where the choice was made, and the choice holds
// for the rest of the session, in the next editor too, until a save gets through.
class EditorChoicesNotSaved : public EditorHome {};

TEST_F (EditorChoicesNotSaved, TheAboutCardSaysCouldNotSaveAndTheChoiceHolds)
{
    const auto preferences = home / preferencesPath;
    const auto lockInTheWay = sivorn::SettingsFileLock::lockFileFor (preferences);
    ASSERT_TRUE (lockInTheWay.getChildFile ("not a lock").create().wasOk());

    SivornAudioProcessor processor;
    const auto log = sivorn::DebugLog::instance().getCurrentFile();
    const auto notSaved = "[Settings] Could not save " + preferences.getFullPathName().toStdString()
                        + ": its lock preferences.properties.lock could not be opened: Is a directory";

    {
        auto editor = std::make_unique<SivornAudioProcessorEditor> (processor);
        auto& about = *findChild<sivorn::AboutOverlay> (*editor);
        auto& status = *quavrel::test::findLabel (about, "saveStatus");
        findButton<juce::ToggleButton> (about, "Send anonymous usage data")->triggerClick();
        quavrel::test::pump();

        EXPECT_FALSE (toggleIsOn (about, "Send anonymous usage data"));
        EXPECT_TRUE (status.isVisible());
        EXPECT_EQ (status.getText(), "Could not save");
        EXPECT_TRUE (quavrel::test::waitFor ([&] { return quavrel::test::countOf (quavrel::test::linesOf (log), notSaved) > 0; }));
    }

    EXPECT_FALSE (preferences.exists());

    auto editor = std::make_unique<SivornAudioProcessorEditor> (processor);
    auto& about = *findChild<sivorn::AboutOverlay> (*editor);
    EXPECT_FALSE (toggleIsOn (about, "Send anonymous usage data")) << "usage data came back on";
    EXPECT_TRUE (quavrel::test::findLabel (about, "saveStatus")->isVisible());

    // Once the way is free the next choice saves, and with it the one not saved before.
    ASSERT_TRUE (lockInTheWay.deleteRecursively());
    findButton<juce::ToggleButton> (about, "Automatically send anonymous crash summaries")->triggerClick();
    quavrel::test::pump();
    EXPECT_FALSE (quavrel::test::findLabel (about, "saveStatus")->isVisible());

    juce::PropertySet saved;
    ASSERT_EQ (sivorn::SettingsFile (preferences, 64 * 1024, {}).read (saved), sivorn::SettingsFileState::read);
    EXPECT_EQ (saved.getValue ("telemetry.enabled"), "0");
    EXPECT_EQ (saved.getValue ("crash.autoSend"), "1");
}
