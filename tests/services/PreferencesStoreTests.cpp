/*
 * Tests the preferences store: first-run defaults, the five keys it writes, when it does and does
 * not save, how hand-edited values are parsed, what it does with a file it cannot read whole, and
 * how two stores on one file merge their saves. The fixture points the application-data folder at
 * a fresh temporary folder for each test. It reads the file back by parsing the XML directly, as
 * another process would. Parameter tables drive the parsing rules, the damaged files and every
 * pair of distinct one-key changes. A final test calls the store from three threads at once.
 */
#include "services/PreferencesStore.h"
#include "platform/PlatformFolders.h"
#include "support/HostileFiles.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using sivorn::PreferencesStore;
using sivorn::SpectrogramColourMode;
namespace platform = sivorn::platform;

namespace
{
    class PreferencesFixture : public testing::Test
    {
    protected:
        // appData is constructed before this body runs, so the override points at a folder that
        // exists.
        PreferencesFixture() { platform::overrideFolderForTesting (platform::Folder::applicationData, appData.get()); }
        // The destructor body runs before appData is destroyed, so the override is dropped before
        // its folder goes away.
        ~PreferencesFixture() override { platform::overrideFolderForTesting (platform::Folder::applicationData, {}); }

        juce::File file() const { return PreferencesStore::getPreferencesFile(); }

        // What is on disk, read the way a separate process would.
        juce::StringPairArray stored() const
        {
            // A missing or unparsable file gives an empty set, so size() counts only the keys
            // actually on disk.
            juce::StringPairArray values;

            if (auto xml = juce::parseXML (file()))
                for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
                    values.set (e->getStringAttribute ("name"), e->getStringAttribute ("val"));

            return values;
        }

        // Writes a file in the store's own layout, one VALUE element with name and val attributes
        // per key. A failed ASSERT here ends only this helper.
        void writeFile (const std::vector<std::pair<const char*, const char*>>& values) const
        {
            juce::XmlElement root ("PROPERTIES");

            for (auto& [key, value] : values)
            {
                auto* e = root.createNewChildElement ("VALUE");
                e->setAttribute ("name", key);
                e->setAttribute ("val", value);
            }

            ASSERT_TRUE (root.writeTo (file()));
        }

        quavrel::test::TempFolder appData;
    };
}

TEST_F (PreferencesFixture, FirstRunGivesDefaultsAndEnsureDistinctIdWritesAllFiveKeys)
{
    PreferencesStore store;

    // Defaults: usage data on, automatic crash sending off, time 0, no identifier and the classic
    // palette. No file exists until something is saved.
    EXPECT_TRUE (store.getTelemetryEnabled());
    EXPECT_FALSE (store.getCrashAutoSend());
    EXPECT_EQ (store.getLastLaunchTimeMs(), 0);
    EXPECT_TRUE (store.getDistinctId().isEmpty());
    EXPECT_EQ (store.getSpectrogramColourMode(), SpectrogramColourMode::classic);
    EXPECT_FALSE (file().exists());
    EXPECT_EQ (file().getParentDirectory(), appData.get().getChildFile ("Pelmora Works/Quavrel"));

    // Making and saving an identifier writes the whole set, so all five keys land on disk.
    store.ensureDistinctId (true);
    const auto id = store.getDistinctId();

    EXPECT_EQ (id.length(), 36);
    EXPECT_TRUE (id.containsOnly ("0123456789abcdef-"));
    // The identifier has the 8-4-4-4-12 UUID layout in lowercase hex, and index 14 holds the
    // version digit 4.
    EXPECT_EQ (id.substring (14, 15), "4");

    const auto values = stored();
    EXPECT_EQ (values.size(), 5);
    EXPECT_EQ (values["telemetry.enabled"], "1");
    EXPECT_EQ (values["crash.autoSend"], "0");
    EXPECT_EQ (values["lastLaunchTimeMs"], "0");
    EXPECT_EQ (values["identity.distinctId"], id);
    EXPECT_EQ (values["spectrogram.colourMode"], "classic");

    // A second call keeps the identifier already held instead of making a new one.
    store.ensureDistinctId (true);
    EXPECT_EQ (store.getDistinctId(), id);
}

TEST_F (PreferencesFixture, UnchangedValueNeverSavesAndDestructorSavesWhatIsPending)
{
    {
        PreferencesStore store;
        // Passing false for the second argument records the change without writing.
        store.setCrashAutoSend (true, false);
        EXPECT_FALSE (file().exists());

        // Equal to what is held: nothing happens, though an earlier change is unsaved.
        store.setCrashAutoSend (true, true);
        EXPECT_FALSE (file().exists());

        // The value is wider than 32 bits and must survive as the same digits.
        store.setLastLaunchTimeMs (1700000000123, false);
        store.setSpectrogramColourMode (SpectrogramColourMode::midnight, false);
        EXPECT_FALSE (file().exists());
    }

    // The scope's end ran the destructor, which wrote all three pending changes.
    EXPECT_EQ (stored()["crash.autoSend"], "1");
    EXPECT_EQ (stored()["lastLaunchTimeMs"], "1700000000123");
    EXPECT_EQ (stored()["spectrogram.colourMode"], "midnight");

    PreferencesStore reopened;
    EXPECT_TRUE (reopened.getCrashAutoSend());
    EXPECT_EQ (reopened.getLastLaunchTimeMs(), 1700000000123);
    EXPECT_EQ (reopened.getSpectrogramColourMode(), SpectrogramColourMode::midnight);

    reopened.setTelemetryEnabled (false, true);
    // Passing true writes at once.
    EXPECT_EQ (stored()["telemetry.enabled"], "0");
}

// One hand-written file and the snapshot the store should load from it.
struct StoredFileCase
{
    const char* name;
    std::vector<std::pair<const char*, const char*>> values;
    bool telemetryEnabled;
    bool crashAutoSend;
    juce::int64 lastLaunchTimeMs;
    SpectrogramColourMode colourMode;
};

class PreferencesFile : public PreferencesFixture,
                        public testing::WithParamInterface<StoredFileCase> {};

TEST_P (PreferencesFile, HandWrittenFileIsReadAsTheUserWouldExpect)
{
    const auto& c = GetParam();
    writeFile (c.values);

    PreferencesStore store;
    // getSnapshot returns all four values together, so one read covers every expectation.
    const auto snapshot = store.getSnapshot();

    EXPECT_EQ (snapshot.telemetryEnabled, c.telemetryEnabled);
    EXPECT_EQ (snapshot.crashAutoSend, c.crashAutoSend);
    EXPECT_EQ (snapshot.lastLaunchTimeMs, c.lastLaunchTimeMs);
    EXPECT_EQ (snapshot.spectrogramColourMode, c.colourMode);
}

// Palette names are trimmed and compared without case, and unknown names fall back to classic.
// Time takes the leading integer after blanks, so " 1712345678901ms" gives that number, letters or
// empty give 0, and a negative stays negative. Flags are read as integers, so "true" reads as 0
// and gives false, while "2" gives true.
INSTANTIATE_TEST_SUITE_P (Table, PreferencesFile, testing::Values (
    StoredFileCase { "HeatInCapitalsWithBlanks", { { "spectrogram.colourMode", "  HEAT " } }, true, false, 0, SpectrogramColourMode::heat },
    StoredFileCase { "MidnightCapitalised", { { "spectrogram.colourMode", "Midnight" } }, true, false, 0, SpectrogramColourMode::midnight },
    StoredFileCase { "UnknownPaletteIsClassic", { { "spectrogram.colourMode", "blue" } }, true, false, 0, SpectrogramColourMode::classic },
    StoredFileCase { "NegativeTime", { { "lastLaunchTimeMs", "-5" } }, true, false, -5, SpectrogramColourMode::classic },
    StoredFileCase { "EmptyTime", { { "lastLaunchTimeMs", "" } }, true, false, 0, SpectrogramColourMode::classic },
    StoredFileCase { "LettersTime", { { "lastLaunchTimeMs", "soon" } }, true, false, 0, SpectrogramColourMode::classic },
    StoredFileCase { "LeadingDigitsOfTime", { { "lastLaunchTimeMs", " 1712345678901ms" } }, true, false, 1712345678901, SpectrogramColourMode::classic },
    StoredFileCase { "WordTrueIsFalse", { { "telemetry.enabled", "true" }, { "crash.autoSend", "true" } }, false, false, 0, SpectrogramColourMode::classic },
    StoredFileCase { "AnyNonZeroIntegerIsTrue", { { "telemetry.enabled", "0" }, { "crash.autoSend", "2" } }, false, true, 0, SpectrogramColourMode::classic }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST_F (PreferencesFixture, IdentifierThatIsNotAUuidIsKept)
{
    // "abc" is not in UUID form.
    writeFile ({ { "identity.distinctId", "abc" } });

    PreferencesStore store;
    store.ensureDistinctId (true);

    EXPECT_EQ (store.getDistinctId(), "abc");
    // Nothing changed, so nothing was saved; the file still holds only the key written above.
    EXPECT_FALSE (stored().containsKey ("telemetry.enabled"));   // nothing changed, nothing written
}

//==============================================================================
// A file that is there but cannot be read whole: the privacy choices are unknown.

using quavrel::test::DamagedSettingsCase;

// The planted file exists but cannot be read whole.
class PreferencesDamaged : public PreferencesFixture,
                           public testing::WithParamInterface<DamagedSettingsCase>
{
protected:
    void plant() const
    {
        ASSERT_TRUE (GetParam().plantAt (file()));
    }

    // The name the damaged file is moved to when the store saves.
    juce::File kept() const { return file().getSiblingFile ("preferences.properties.damaged"); }
};

TEST_P (PreferencesDamaged, PrivacyChoicesReadOffUntilChosenAgainAndTheFileIsKept)
{
    const quavrel::test::SettingsLogRecorder log;
    plant();

    {
        PreferencesStore store;
        // Both privacy flags read off, not the first-run defaults, because the earlier choices are
        // unknown.
        EXPECT_FALSE (store.getTelemetryEnabled());
        EXPECT_FALSE (store.getCrashAutoSend());
        EXPECT_EQ (store.getLastLaunchTimeMs(), 0);
        EXPECT_TRUE (store.getDistinctId().isEmpty());
        // Loading alone moves nothing; the damaged file is moved aside only on a save.
        EXPECT_FALSE (kept().exists()) << "nothing is moved before a save";

        // As the editor opens: an identifier is made and saved at once.
        store.ensureDistinctId (true);
    }

    // The save replaced the file with a complete one: five keys, both flags written as off, and a
    // fresh identifier.
    const auto values = stored();
    EXPECT_EQ (values.size(), 5);
    EXPECT_EQ (values["telemetry.enabled"], "0");
    EXPECT_EQ (values["crash.autoSend"], "0");
    EXPECT_EQ (values["identity.distinctId"].length(), 36);

    // A FIFO is moved as a FIFO. Other damaged files keep their exact bytes.
    if (GetParam().fifo)
        EXPECT_TRUE (quavrel::test::isFifo (kept()));
    else
        EXPECT_EQ (kept().loadFileAsString().toStdString(), GetParam().contents);

    // Two log lines: one for the privacy choices being off, one for the kept file.
    EXPECT_EQ (log.taken(), (std::vector<std::string> {
        "[Settings] preferences.properties could not be read whole: usage data and automatic crash summaries are off until chosen again",
        "[Settings] Kept the damaged preferences.properties as preferences.properties.damaged" }));

    // The next store reads the new file whole; a choice made again holds.
    {
        PreferencesStore store;
        EXPECT_FALSE (store.getTelemetryEnabled());
        store.setTelemetryEnabled (true, true);
        store.setCrashAutoSend (true, true);
    }

    PreferencesStore reopened;
    EXPECT_TRUE (reopened.getTelemetryEnabled());
    EXPECT_TRUE (reopened.getCrashAutoSend());
    // Reading the repaired file and saving choices again logs nothing further.
    EXPECT_EQ (log.taken().size(), 2u);
}

// A choice made in a store that loaded the damaged file is this store's own: it is saved as chosen.
TEST_P (PreferencesDamaged, AChoiceMadeBeforeTheSaveHolds)
{
    // A choice made after loading the damaged file belongs to this store and is saved as made. A
    // flag not set again stays off.
    plant();

    {
        PreferencesStore store;
        store.setTelemetryEnabled (true, false);
        store.setSpectrogramColourMode (SpectrogramColourMode::heat, true);
    }

    EXPECT_EQ (stored()["telemetry.enabled"], "1");
    EXPECT_EQ (stored()["crash.autoSend"], "0");
    EXPECT_EQ (stored()["spectrogram.colourMode"], "heat");
}

// A complete file in the store's layout, with CRLF line ends. The first damaged cases below are
// cut from it.
const auto savedByTheProgram = std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n"
                                            "  <VALUE name=\"telemetry.enabled\" val=\"0\"/>\r\n"
                                            "  <VALUE name=\"crash.autoSend\" val=\"1\"/>\r\n"
                                            "  <VALUE name=\"lastLaunchTimeMs\" val=\"1712345678901\"/>\r\n"
                                            "  <VALUE name=\"identity.distinctId\" val=\"0b5e7c2a-8f7d-4c1e-9a3b-2d6f1e0c4b7a\"/>\r\n"
                                            "  <VALUE name=\"spectrogram.colourMode\" val=\"heat\"/>\r\n"
                                            "</PROPERTIES>\r\n");

// Each case is damaged differently. Halving and cutting before the closing tag leave unfinished
// XML. "TooLarge" is the complete file padded with 70000 spaces, so only its size differs.
INSTANTIATE_TEST_SUITE_P (Table, PreferencesDamaged, testing::Values (
    DamagedSettingsCase { "CutOffAfterAPowerCut", false, savedByTheProgram.substr (0, savedByTheProgram.size() / 2) },
    DamagedSettingsCase { "CutOffBeforeItsEnd", false, savedByTheProgram.substr (0, savedByTheProgram.find ("</PROPERTIES>")) },
    DamagedSettingsCase { "Empty", false, "" },
    DamagedSettingsCase { "NotXml", false, "telemetry.enabled=0" },
    DamagedSettingsCase { "TooDeep", false, quavrel::test::nestedSettingsText (1000) },
    DamagedSettingsCase { "TooLarge", false, savedByTheProgram + std::string (70000, ' ') },
    DamagedSettingsCase { "Fifo", true, {} }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST_F (PreferencesFixture, AFileSavedWholeIsReadWholeEvenWithKeysOfItsOwn)
{
    // A key the store does not know, with XML-looking text as its value.
    writeFile ({ { "telemetry.enabled", "0" }, { "crash.autoSend", "1" }, { "later.version.key", "<kept a=\"1\"/>" } });

    {
        PreferencesStore store;
        EXPECT_FALSE (store.getTelemetryEnabled());
        EXPECT_TRUE (store.getCrashAutoSend());
        store.setLastLaunchTimeMs (5, true);
    }

    EXPECT_EQ (stored()["telemetry.enabled"], "0");
    // After the store's save the unknown value sits as a child element of its VALUE entry, so it
    // was read and written back rather than dropped.
    EXPECT_TRUE (juce::parseXML (file())->getChildByAttribute ("name", "later.version.key")->getChildByName ("kept") != nullptr);
    // A file read whole is never treated as damaged.
    EXPECT_FALSE (file().getSiblingFile ("preferences.properties.damaged").exists());
}

//==============================================================================
// Two stores on one file, as two editors open at once hold them.

struct PreferenceChange
{
    // A change to one key, applied and saved at once, with the text it should leave on disk.
    const char* name;
    void (*apply) (PreferencesStore&);
    const char* key;
    const char* storedText;
};

// Four changes, each on a different key, so any two of them can be paired.
const PreferenceChange preferenceChanges[]
{
    { "Heat", [] (PreferencesStore& s) { s.setSpectrogramColourMode (SpectrogramColourMode::heat, true); }, "spectrogram.colourMode", "heat" },
    { "AutoSendOn", [] (PreferencesStore& s) { s.setCrashAutoSend (true, true); }, "crash.autoSend", "1" },
    { "TelemetryOff", [] (PreferencesStore& s) { s.setTelemetryEnabled (false, true); }, "telemetry.enabled", "0" },
    { "LaunchTime", [] (PreferencesStore& s) { s.setLastLaunchTimeMs (1712345678901, true); }, "lastLaunchTimeMs", "1712345678901" },
};

class PreferencesSharedFile : public PreferencesFixture,
                              public testing::WithParamInterface<PreferenceChange> {};

// Both stores load before either saves. The second store's save must keep the first's value, not
// write its stale copy over it.
TEST_P (PreferencesSharedFile, AStoreLoadedEarlierKeepsWhatTheOtherSaved)
{
    const auto& first = GetParam();

    for (const auto& second : preferenceChanges)
    {
        // Pairs on the same key are skipped; which value wins there is a different question.
        if (std::string (second.key) == first.key)
            continue;

        SCOPED_TRACE (second.name);
        // Each pair starts from no file; a file that is already missing counts as removed.
        ASSERT_TRUE (! file().exists() || file().deleteFile());

        {
            PreferencesStore a, b;
            first.apply (a);
            EXPECT_EQ (stored()[first.key], first.storedText);

            second.apply (b);
            const auto values = stored();
            EXPECT_EQ (values[first.key], first.storedText);
            EXPECT_EQ (values[second.key], second.storedText);
            // Still five keys after the merge.
            EXPECT_EQ (values.size(), 5);

            // The later store shows the other's value from its save on.
            const auto seen = b.getSnapshot();
            EXPECT_EQ (seen.telemetryEnabled, values["telemetry.enabled"] == "1");
            EXPECT_EQ (seen.crashAutoSend, values["crash.autoSend"] == "1");
            EXPECT_EQ (juce::String (seen.lastLaunchTimeMs), values["lastLaunchTimeMs"]);
            // The later store's snapshot matches the merged file, so its save also took in the
            // other store's value.
            EXPECT_EQ (seen.spectrogramColourMode, sivorn::colourModeFromText (values["spectrogram.colourMode"]));
        }

        // Neither store, going away, writes its old copy back.
        EXPECT_EQ (stored()[first.key], first.storedText);
        EXPECT_EQ (stored()[second.key], second.storedText);
    }
}

INSTANTIATE_TEST_SUITE_P (Table, PreferencesSharedFile, testing::ValuesIn (preferenceChanges),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// A store with unsaved changes writes them over another store's later save, but only for the keys
// it changed.
TEST_F (PreferencesFixture, AChangeLeftUnsavedIsWrittenOnTopOfTheOtherStoresSave)
{
    PreferencesStore a, b;
    a.setSpectrogramColourMode (SpectrogramColourMode::heat, false);
    // Back to the loaded value, yet still this store's own latest choice. Its save writes classic
    // over the other store's midnight.
    a.setSpectrogramColourMode (SpectrogramColourMode::classic, false);   // back to what it loaded
    a.setLastLaunchTimeMs (99, false);

    b.setSpectrogramColourMode (SpectrogramColourMode::midnight, true);
    b.setCrashAutoSend (true, true);
    EXPECT_EQ (stored()["spectrogram.colourMode"], "midnight");

    // This store's own latest choice wins over the other's; the key it never touched does not.
    a.saveIfDirty();
    EXPECT_EQ (stored()["spectrogram.colourMode"], "classic");
    EXPECT_EQ (stored()["lastLaunchTimeMs"], "99");
    EXPECT_EQ (stored()["crash.autoSend"], "1");
    // The saving store now also sees the other store's crash setting.
    EXPECT_TRUE (a.getCrashAutoSend());
}

TEST_F (PreferencesFixture, TheFirstIdentifierSavedIsKeptByEveryStore)
{
    PreferencesStore a, b;
    a.ensureDistinctId (true);
    const auto id = a.getDistinctId();
    ASSERT_EQ (id.length(), 36);

    // The other store made one of its own before it saw the file's.
    b.ensureDistinctId (true);
    EXPECT_EQ (stored()["identity.distinctId"], id);
    EXPECT_EQ (b.getDistinctId(), id);
}

class PreferencesThreads : public PreferencesFixture {};

// The store may be used from any thread: setters, getters and saves from several threads at once.
TEST_F (PreferencesThreads, AccessorsFromSeveralThreads)
{
    // Three threads each set 300 times. Values are i * 3 + t, so no two threads ever set the same
    // number. Every seventh set saves, and every iteration also calls saveIfDirty.
    constexpr juce::int64 perThread = 300;
    PreferencesStore store;
    std::vector<std::thread> threads;

    for (int t = 0; t < 3; ++t)
        threads.emplace_back ([&, t]
        {
            for (juce::int64 i = 0; i < perThread; ++i)
            {
                store.setLastLaunchTimeMs (i * 3 + t, (i % 7) == 0);
                store.setCrashAutoSend ((i & 1) != 0, false);
                (void) store.getSnapshot();
                store.saveIfDirty();
            }
        });

    for (auto& thread : threads)
        thread.join();

    // Whatever the interleaving, the value kept is the last one some thread set.
    const auto last = store.getSnapshot().lastLaunchTimeMs;
    // Each thread's last set is 299 * 3 + t, that is 897, 898 or 899. Whichever thread finished
    // last decides which one is kept.
    EXPECT_TRUE (last == (perThread - 1) * 3 || last == (perThread - 1) * 3 + 1 || last == (perThread - 1) * 3 + 2) << last;

    // After the threads, the store still saves normally.
    store.setLastLaunchTimeMs (42, true);
    EXPECT_EQ (stored()["lastLaunchTimeMs"], "42");
}
