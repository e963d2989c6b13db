#include "services/PreferencesStore.h"
#include "services/SettingsFile.h"
#include "services/SettingsFileLock.h"
#include "services/SettingsSaveRetry.h"
#include "services/UsageEvents.h"
#include "services/UserSettings.h"
#include "platform/PlatformFolders.h"
#include "support/HostileFiles.h"
#include "support/OtherUser.h"
#include "support/SettingsChildRun.h"
#include "support/SettingsLockFiles.h"
#include "support/TempFolder.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <random>
#include <thread>

namespace platform = sivorn::platform;
namespace otherUser = quavrel::test::otherUser;
using quavrel::test::OldLocks;
using quavrel::test::OldLocksOfAnotherUser;
using quavrel::test::SettingsChildRun;

// Real processes sharing the settings files, as the stand-alone application and a plug-in
// in a host do, some of them another user's: each save reads the file again, changes its
// own key and writes it, under a lock of the program's own.
#ifdef QUAVREL_SETTINGS_CHILD
namespace
{
    constexpr int savesPerProcess = 300;
    constexpr int runs = 5;

    juce::StringArray settingsFilesIn (const juce::File& folder)
    {
        return { folder.getChildFile ("preferences.properties").getFullPathName(),
                 folder.getChildFile ("Quavrel.settings").getFullPathName() };
    }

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

    const SideBySideCase sideBySideCases[]
    {
        { "UsageOptOutAndPalette", "usage", "palette", [] (const juce::File& folder)
        {
            platform::overrideFolderForTesting (platform::Folder::makerSettings, folder);
            const auto stored = sivorn::PreferencesStore().getSnapshot();
            platform::overrideFolderForTesting (platform::Folder::makerSettings, {});

            EXPECT_FALSE (stored.telemetryEnabled) << "the usage opt-out was lost";
            EXPECT_EQ (stored.spectrogramColourMode, sivorn::SpectrogramColourMode::heat);
        } },
        { "AddressAndAnotherWritersKey", "email", "other", [] (const juce::File& folder)
        {
            juce::PropertySet stored;
            ASSERT_EQ (sivorn::SettingsFile (folder.getChildFile ("Quavrel.settings"), 64 * 1024, {}).read (stored),
                       sivorn::SettingsFileState::read);
            EXPECT_EQ (stored.getValue ("user.emailForUpdates"), "last@example.org");
            EXPECT_EQ (stored.getValue ("other.choice"), "last");
        } }
    };

    class SettingsFileProcesses : public testing::TestWithParam<std::tuple<SideBySideCase, OldLocks>>
    {
    protected:
        quavrel::test::TempFolder root;
    };
}

TEST_P (SettingsFileProcesses, BothLastChoicesSurviveEveryRun)
{
    const auto& [c, oldLocks] = GetParam();

    if (oldLocks != OldLocks::none && ! otherUser::isAvailable())
        GTEST_SKIP() << otherUser::unavailable;

    for (int run = 0; run < runs; ++run)
    {
        SCOPED_TRACE (run);
        const auto folder = root / juce::String (run);
        ASSERT_TRUE (folder.createDirectory().wasOk());

        const OldLocksOfAnotherUser inTheWay (QUAVREL_SETTINGS_CHILD, oldLocks, settingsFilesIn (folder));
        ASSERT_TRUE (inTheWay.isInPlace());
        ASSERT_TRUE (runSideBySide (folder, c.firstChoice, c.secondChoice));
        c.expectBothLast (folder);
    }
}

namespace
{
    std::string sideBySideName (const testing::TestParamInfo<std::tuple<SideBySideCase, OldLocks>>& caseInfo)
    {
        const char* const inVarTmp[] { "", "WithAnotherUsersLocksInVarTmp", "WithAnotherUsersFoldersInVarTmp" };
        return std::string (std::get<0> (caseInfo.param).name) + inVarTmp[(int) std::get<1> (caseInfo.param)];
    }
}

INSTANTIATE_TEST_SUITE_P (Table, SettingsFileProcesses,
                          testing::Combine (testing::ValuesIn (sideBySideCases),
                                            testing::Values (OldLocks::none, OldLocks::heldFiles, OldLocks::folders)),
                          sideBySideName);

//==============================================================================
namespace
{
    class SettingsFolderFixture : public testing::Test
    {
    protected:
        SettingsFolderFixture() { platform::overrideFolderForTesting (platform::Folder::makerSettings, folder); }

        ~SettingsFolderFixture() override
        {
            platform::overrideFolderForTesting (platform::Folder::makerSettings, {});
            setFolderModes (0700);
        }

        // The settings folder and those above it, up to the test's own.
        void setFolderModes (mode_t mode) const
        {
            for (auto f = folder; f != root.get().getParentDirectory() && f.isDirectory(); f = f.getParentDirectory())
                ::chmod (f.getFullPathName().toRawUTF8(), mode);
        }

        juce::File preferences() const { return folder.getChildFile ("preferences.properties"); }

        // A process of its own turns usage data off: it says it could not save it, the log
        // says why, and the file is as it was.
        void expectUsageOffNotSaved (const juce::StringArray& arguments, bool asOtherUser, const juce::String& cause) const
        {
            const auto before = preferences().loadFileAsString();
            SettingsChildRun child (QUAVREL_SETTINGS_CHILD, arguments, asOtherUser);
            const auto said = juce::StringArray::fromLines (child.finish().trim());

            EXPECT_TRUE (said.contains ("not saved")) << said.joinIntoString ("\n");
            EXPECT_TRUE (said.contains ("[Settings] Could not save " + preferences().getFullPathName() + ": " + cause))
                << said.joinIntoString ("\n");
            EXPECT_EQ (preferences().loadFileAsString(), before);
        }

        juce::PropertySet stored() const
        {
            juce::PropertySet values;
            EXPECT_EQ (sivorn::SettingsFile (preferences(), 64 * 1024, {}).read (values), sivorn::SettingsFileState::read);
            return values;
        }

        quavrel::test::TempFolder root;
        const juce::File folder = root / "Pelmora Works/Quavrel";
    };
}

// A save killed anywhere, between making its temporary and moving it included, never cuts
// the file, and the next save takes away the one temporary it may leave.
class SettingsFileKills : public SettingsFolderFixture {};

TEST_F (SettingsFileKills, NoSaveKilledCutsTheFileOrLeavesItsTemporaryPastTheNextSave)
{
    std::mt19937 random (36);
    int leftBehind = 0;

    for (int kill = 0; kill < 30; ++kill)
    {
        SCOPED_TRACE (kill);
        SettingsChildRun saving (QUAVREL_SETTINGS_CHILD, { "save-until-killed", folder.getFullPathName() });
        ASSERT_TRUE (saving.waitForLine ("saving"));
        std::this_thread::sleep_for (std::chrono::microseconds (random() % 20000));
        saving.kill();

        const auto names = folder.findChildFiles (juce::File::findFilesAndDirectories, false);
        EXPECT_LE (names.size(), 3) << "the file, its lock and at most its one temporary";
        leftBehind += sivorn::SettingsFile::temporaryFileFor (preferences()).exists() ? 1 : 0;
        EXPECT_TRUE (stored().containsKey ("telemetry.enabled"));
    }

    sivorn::PreferencesStore store;
    store.setSpectrogramColourMode (sivorn::SpectrogramColourMode::heat, true);
    ASSERT_TRUE (store.isSaved());

    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false).size(), 2);
    EXPECT_FALSE (sivorn::SettingsFile::temporaryFileFor (preferences()).exists());
    EXPECT_EQ (stored().getValue ("spectrogram.colourMode"), "heat");
    RecordProperty ("temporaries_left_by_kills", leftBehind);
}

// A settings folder the user cannot write (a managed home, a folder root made): turning
// usage data off says it could not be saved, and what it could not save, and why.
class SettingsUnwritableFolder : public SettingsFolderFixture {};

TEST_F (SettingsUnwritableFolder, TurningUsageOffSaysItCouldNotBeSaved)
{
    // Root writes anywhere: as root the folder is root's, and the other user turns usage off.
    const bool asOther = ::geteuid() == 0;

    if (asOther && ! otherUser::isAvailable())
        GTEST_SKIP() << otherUser::unavailable;

    sivorn::PreferencesStore().setCrashAutoSend (true, true);
    ASSERT_TRUE (sivorn::SettingsFileLock::lockFileFor (preferences()).deleteFile());
    setFolderModes (asOther ? 0755 : 0555);

    expectUsageOffNotSaved ({ "usage-off", folder.getFullPathName() }, asOther,
                            "its lock preferences.properties.lock could not be opened: Permission denied");
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false), juce::Array<juce::File> { preferences() });
}

// A disk that takes no more than part of the file: the save says so and the file is whole.
TEST_F (SettingsUnwritableFolder, AFullDiskSaysItCouldNotBeSavedAndLeavesTheFileWhole)
{
    sivorn::PreferencesStore().setCrashAutoSend (true, true);
    ASSERT_GT (preferences().getSize(), 200);

    expectUsageOffNotSaved ({ "usage-off", folder.getFullPathName(), "100" }, false,
                            "preferences.properties.saving could not be written: File too large");
    EXPECT_FALSE (sivorn::SettingsFile::temporaryFileFor (preferences()).exists());
}

// Another user holding every lock the program used to take in /var/tmp: saves on the
// message thread no longer wait for them (they waited three seconds each).
class SettingsOldLockPaths : public SettingsFolderFixture {};

TEST_F (SettingsOldLockPaths, SavesOnTheMessageThreadTakeNoNoticeOfThem)
{
    if (! otherUser::isAvailable())
        GTEST_SKIP() << otherUser::unavailable;

    platform::overrideFolderForTesting (platform::Folder::productSettings, root.get());
    const auto usageIdFile = sivorn::getProductSettingsFile();
    const OldLocksOfAnotherUser inTheWay (QUAVREL_SETTINGS_CHILD, OldLocks::heldFiles,
                                          { preferences().getFullPathName(),
                                            sivorn::UserSettings::instance().getSettingsFile().getFullPathName(),
                                            usageIdFile.getFullPathName() });
    ASSERT_TRUE (inTheWay.isInPlace());

    const std::pair<const char*, std::function<bool()>> saves[]
    {
        { "usage off", [] { sivorn::PreferencesStore store; store.setTelemetryEnabled (false, true); return store.isSaved(); } },
        { "address", [] { return sivorn::UserSettings::instance().setEmailForUpdates ("someone@example.org"); } },
        { "usage id", [&usageIdFile]
          {
              const auto id = sivorn::loadOrCreateDistinctId();
              juce::PropertiesFile::Options options;
              options.doNotSave = true;
              return id.length() == 32 && juce::PropertiesFile (usageIdFile, options).getValue ("posthogDistinctId") == id;
          } },
    };

    for (const auto& [name, save] : saves)
    {
        SCOPED_TRACE (name);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE (save());
        EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::milliseconds (1000));
    }

    platform::overrideFolderForTesting (platform::Folder::productSettings, {});
}

// The program's own lock held by another process of the user's longer than the message
// thread waits: the save says it could not be made yet, the choice holds, and it is made
// shortly after the other process lets go.
class SettingsRetryThreads : public SettingsFolderFixture {};

TEST_F (SettingsRetryThreads, ASaveTheLockKeptWaitingIsMadeOnceTheLockIsFree)
{
    sivorn::PreferencesStore().setCrashAutoSend (true, true);
    const quavrel::test::SettingsLogRecorder log;

    SettingsChildRun holder (QUAVREL_SETTINGS_CHILD, { "hold-lock", preferences().getFullPathName() });
    ASSERT_TRUE (holder.waitForLine ("held"));

    sivorn::PreferencesStore store;
    const auto start = std::chrono::steady_clock::now();
    store.setTelemetryEnabled (false, true);
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::milliseconds (1000));

    EXPECT_FALSE (store.isSaved());
    EXPECT_EQ (stored().getValue ("telemetry.enabled"), "0") << "read in this process, the choice holds";
    EXPECT_FALSE (sivorn::PreferencesStore().getTelemetryEnabled());
    EXPECT_EQ (log.taken(), std::vector<std::string> { "[Settings] Could not save " + preferences().getFullPathName().toStdString()
                                                       + " yet: another save held its lock for 100 ms; trying again shortly" });

    holder.kill();

    EXPECT_TRUE (quavrel::test::waitFor ([&] { return store.isSaved() && sivorn::SettingsSaveRetry::isIdle(); }));
    juce::PropertiesFile::Options options;
    options.doNotSave = true;
    EXPECT_EQ (juce::PropertiesFile (preferences(), options).getValue ("telemetry.enabled"), "0");
    EXPECT_EQ (juce::PropertiesFile (preferences(), options).getValue ("crash.autoSend"), "1");
    EXPECT_EQ (log.taken().back(), "[Settings] Saved " + preferences().getFullPathName().toStdString()
                                   + " once another save let go of its lock");
}
#endif
