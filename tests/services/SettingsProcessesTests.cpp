#include "services/PreferencesStore.h"
#include "services/SettingsFile.h"
#include "platform/PlatformFolders.h"
#include "support/TempFolder.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <memory>

namespace platform = sivorn::platform;

// Two real processes sharing one settings file, each saving its own choice many times, as
// the stand-alone application and a plug-in in a host do: each save reads the file again,
// changes its own key and writes it, and without a lock between the processes one of them
// writes back what it read before the other's last save.
#ifdef QUAVREL_SETTINGS_CHILD
namespace
{
    constexpr int savesPerProcess = 300;
    constexpr int runs = 4;

    /** Runs the two children at once on a settings folder of their own; true when both saved every time. */
    bool runSideBySide (const juce::File& folder, const char* firstChoice, const char* secondChoice)
    {
        const auto start = folder.getSiblingFile (folder.getFileName() + ".start");
        std::unique_ptr<juce::ChildProcess> children[2];
        int i = 0;

        for (const auto* choice : { firstChoice, secondChoice })
        {
            children[i] = std::make_unique<juce::ChildProcess>();
            EXPECT_TRUE (children[i++]->start (juce::StringArray { QUAVREL_SETTINGS_CHILD, folder.getFullPathName(), choice,
                                                                  juce::String (savesPerProcess), start.getFullPathName() },
                                               0));
        }

        EXPECT_TRUE (start.create().wasOk());
        bool ok = true;

        for (auto& child : children)
        {
            const bool finished = child->waitForProcessToFinish (quavrel::test::generousLimitMs);
            EXPECT_TRUE (finished);
            ok = ok && finished && child->getExitCode() == 0;
        }

        return ok;
    }

    struct SideBySideCase
    {
        const char* name;
        const char* firstChoice;
        const char* secondChoice;
        void (*expectBothLast) (const juce::File& folder);
    };

    class SettingsFileProcesses : public testing::TestWithParam<SideBySideCase>
    {
    protected:
        quavrel::test::TempFolder root;
    };
}

TEST_P (SettingsFileProcesses, BothLastChoicesSurviveEveryRun)
{
    const auto& c = GetParam();

    for (int run = 0; run < runs; ++run)
    {
        SCOPED_TRACE (run);
        const auto folder = root / juce::String (run);
        ASSERT_TRUE (folder.createDirectory().wasOk());
        ASSERT_TRUE (runSideBySide (folder, c.firstChoice, c.secondChoice));
        c.expectBothLast (folder);
    }
}

INSTANTIATE_TEST_SUITE_P (Table, SettingsFileProcesses, testing::Values (
    SideBySideCase { "UsageOptOutAndPalette", "usage", "palette", [] (const juce::File& folder)
    {
        platform::overrideFolderForTesting (platform::Folder::makerSettings, folder);
        const auto stored = sivorn::PreferencesStore().getSnapshot();
        platform::overrideFolderForTesting (platform::Folder::makerSettings, {});

        EXPECT_FALSE (stored.telemetryEnabled) << "the usage opt-out was lost";
        EXPECT_EQ (stored.spectrogramColourMode, sivorn::SpectrogramColourMode::heat);
    } },
    SideBySideCase { "AddressAndAnotherWritersKey", "email", "other", [] (const juce::File& folder)
    {
        juce::PropertySet stored;
        ASSERT_EQ (sivorn::SettingsFile (folder.getChildFile ("Quavrel.settings"), 64 * 1024, {}).read (stored),
                   sivorn::SettingsFileState::read);
        EXPECT_EQ (stored.getValue ("user.emailForUpdates"), "last@example.org");
        EXPECT_EQ (stored.getValue ("other.choice"), "last");
    } }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });
#endif
