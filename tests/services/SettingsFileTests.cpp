/*
 * Tests a settings store that reads and saves a key-value set in the XML layout
 * juce::PropertiesFile uses. The fixture gives each test a fresh temporary folder holding one
 * SettingsFile. Its helpers read the file through the store, read it through JUCE's own reader, or
 * save one key through update. The update callback receives the current values and the state the
 * file was found in. Parameter tables plant damaged files, or obstacles at the lock and temporary
 * names, and the tests check what a read or save does with each; the last tests cover the size
 * limit and several threads saving at once.
 */
#include "services/SettingsFile.h"
#include "services/SettingsFileLock.h"
#include "services/SettingsSaveRetry.h"
#include "support/HostileFiles.h"
#include "support/OtherUser.h"
#include "support/SettingsLockFiles.h"
#include "support/TempFolder.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <thread>
#include <vector>

using quavrel::test::TempFolder;
using sivorn::SettingsFile;
using sivorn::SettingsFileLock;
using sivorn::SettingsFileState;

namespace
{
    // Limit passed to every SettingsFile here; the TooLarge case builds a value of exactly this
    // many bytes, so the whole file is larger than the limit.
    constexpr size_t maxBytes = 64 * 1024;

    class SettingsFileFixture : public testing::Test
    {
    protected:
        juce::StringPairArray readBack() const
        {
            juce::PropertySet values;
            // The EXPECT makes the test fail where the file is not read whole, yet the values
            // found are still returned so later comparisons report too.
            EXPECT_EQ (file.read (values), SettingsFileState::read);
            return values.getAllProperties();
        }

        // What JUCE's own reader makes of the file.
        juce::StringPairArray readByJuce() const
        {
            juce::PropertiesFile::Options options;
            // Stops the PropertiesFile from saving itself when it is destroyed, so reading through
            // JUCE never changes the file under test.
            options.doNotSave = true;
            return juce::PropertiesFile (path, options).getAllProperties();
        }

        bool set (const juce::String& key, const juce::String& value)
        {
            // Returns update's own result; the found state is ignored because these callers only
            // care whether the save was made.
            return file.update ([&] (juce::PropertySet& values, SettingsFileState) { values.setValue (key, value); });
        }

        juce::Array<juce::File> keptFiles() const
        {
            // Searches only the top of the temporary folder, so it counts both
            // Quavrel.settings.damaged and numbered names such as Quavrel.settings(2).damaged.
            return folder.get().findChildFiles (juce::File::findFilesAndDirectories, false, "*.damaged");
        }

        // Members are built in declaration order: folder must exist before path is derived from
        // it, and file is built on path.
        TempFolder folder;
        const juce::File path = folder / "Quavrel.settings";
        SettingsFile file { path, maxBytes, {} };
    };
}

// Written the way juce::PropertiesFile writes, so JUCE (the stand-alone window's wrapper,
// an older version) reads the same values; and read back exactly as saved.
TEST_F (SettingsFileFixture, ValuesReadBackAsSavedAndAsJuceReadsThem)
{
    // Values chosen to stress the writer: empty, XML metacharacters, line breaks and tabs,
    // multi-byte UTF-8, control characters, strings that are or resemble XML elements, and a long
    // one.
    const juce::StringPairArray cases = []
    {
        juce::StringPairArray values;
        values.set ("plain", "1");
        values.set ("empty", "");
        values.set ("markup", "a \"quoted\" <tag> & 'apostrophe'");
        values.set ("lines", "one\r\ntwo\tthree\n");
        values.set ("nonAscii", juce::String::fromUTF8 ("caf\xc3\xa9 \xf0\x9f\x8e\xb5"));
        values.set ("control", juce::String::charToString (1) + "x" + juce::String::charToString (0x1f));
        values.set ("xml", "<DEVICESETUP deviceType=\"ALSA\" audioDeviceRate=\"48000.0\"/>");
        values.set ("xmlNested", "<a b=\"1\"><c/><d>text</d></a>");
        values.set ("xmlNotAsJuceWrites", "<a b='1'/>");
        values.set ("xmlWithTail", "<a/>tail");
        values.set ("xmlDeclaration", "<?xml version=\"1.0\"?><a/>");
        values.set ("xmlTextBeforeAnElement", "<a>t<b><c/></b></a>");
        values.set ("spacedXml", " <a/>");
        // 1000 repeats of ten characters gives 10,000 characters, well under maxBytes.
        values.set ("long", juce::String::repeatedString ("0123456789", 1000));
        return values;
    }();

    ASSERT_TRUE (file.update ([&] (juce::PropertySet& values, SettingsFileState found)
    {
        EXPECT_EQ (found, SettingsFileState::missing);
        // getAllProperties returns the set's own array, so adding the table to it fills the values
        // the update will save.
        values.getAllProperties().addArray (cases);
    }));

    EXPECT_EQ (readBack(), cases);
    EXPECT_EQ (readByJuce(), cases);

    // The values JUCE would store as elements are elements, so JUCE's own file and this one look alike.
    const auto xml = juce::parseXML (path);
    // Parses the saved file directly to see how each value was stored, not just what a reader
    // returns.
    ASSERT_NE (xml, nullptr);
    const auto* stored = xml->getChildByAttribute ("name", "xml");
    ASSERT_NE (stored, nullptr);
    // The value under name "xml" must appear as a child element tagged DEVICESETUP rather than as
    // an escaped attribute.
    EXPECT_TRUE (stored->getFirstChildElement() != nullptr && stored->getFirstChildElement()->hasTagName ("DEVICESETUP"));
}

TEST_F (SettingsFileFixture, AFileJuceWroteReadsAsJuceReadsItAndKeepsItsOtherKeys)
{
    {
        juce::PropertiesFile::Options options;
        juce::PropertiesFile juceFile (path, options);
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "ALSA");
        setup.createNewChildElement ("MIDIINPUT")->setAttribute ("name", "Keys");
        // JUCE stores an XmlElement value as a nested element, giving the store a real
        // JUCE-written file with element, number and text values.
        juceFile.setValue ("audioSetup", &setup);
        juceFile.setValue ("windowX", 40);
        juceFile.setValue ("filterState", "12.ABCDEF");
        ASSERT_TRUE (juceFile.save());
    }

    const auto written = readByJuce();
    // The store must read JUCE's file exactly as JUCE does before any save.
    EXPECT_EQ (readBack(), written);

    ASSERT_TRUE (set ("posthogDistinctId", "0123456789abcdef0123456789abcdef"));
    auto expected = written;
    expected.set ("posthogDistinctId", "0123456789abcdef0123456789abcdef");
    // After one key is added, JUCE must still see every earlier key with its value, plus the new
    // one.
    EXPECT_EQ (readByJuce(), expected);
}

TEST_F (SettingsFileFixture, NothingChangedWritesNothing)
{
    // An update that changes nothing succeeds without creating a file.
    EXPECT_TRUE (file.update ([] (juce::PropertySet&, SettingsFileState) {}));
    EXPECT_FALSE (path.exists());

    ASSERT_TRUE (set ("a", "1"));
    // Pins the modification time to a fixed past value so a rewrite, even with identical content,
    // would show up.
    ASSERT_TRUE (path.setLastModificationTime (juce::Time (1700000000000)));
    EXPECT_TRUE (set ("a", "1"));
    EXPECT_EQ (path.getLastModificationTime(), juce::Time (1700000000000));
}

//==============================================================================
// A file that is there but is not one read whole.

using quavrel::test::DamagedSettingsCase;

// Runs the damaged-file test once per row of the table below.
class DamagedSettingsFile : public SettingsFileFixture, public testing::WithParamInterface<DamagedSettingsCase> {};

TEST_P (DamagedSettingsFile, ReadsAsNothingAndIsKeptBesideTheNextSave)
{
    const auto& c = GetParam();
    const quavrel::test::SettingsLogRecorder log;

    // Puts the case's bytes, or a FIFO, at the settings path.
    ASSERT_TRUE (c.plantAt (path));

    juce::PropertySet values;
    // A value already in the set shows that a damaged read clears what was there instead of
    // merging into it.
    values.setValue ("left over", "x");
    EXPECT_EQ (file.read (values), SettingsFileState::damaged);
    EXPECT_EQ (values.getAllProperties().size(), 0);

    SettingsFileState found {};
    // The update on a damaged file starts from an empty set and is told the file was damaged, then
    // saves a fresh value.
    ASSERT_TRUE (file.update ([&] (juce::PropertySet& current, SettingsFileState state)
    {
        found = state;
        EXPECT_EQ (current.getAllProperties().size(), 0);
        current.setValue ("fresh", "1");
    }));
    EXPECT_EQ (found, SettingsFileState::damaged);

    juce::StringPairArray fresh;
    fresh.set ("fresh", "1");
    EXPECT_EQ (readBack(), fresh);

    // The first copy set aside takes the plain .damaged suffix.
    const auto kept = path.getSiblingFile ("Quavrel.settings.damaged");

    // A FIFO is moved aside as it is, so it is checked by its type rather than by reading it.
    if (c.fifo)
    {
        EXPECT_TRUE (quavrel::test::isFifo (kept));
    }
    else
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (kept.loadFileAsData (bytes));
        EXPECT_EQ (std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()), c.contents);
    }

    // Exactly one log line, naming both the damaged file and its new name.
    EXPECT_EQ (log.taken(), std::vector<std::string> { "[Settings] Kept the damaged Quavrel.settings as Quavrel.settings.damaged" });
}

// Each row gives a name, whether to plant a FIFO, and the bytes to plant: text cut off
// mid-element, nothing, plain key=value text, another root element, a case named for JUCE's binary
// form, an invalid UTF-8 byte, deep nesting, text before an element inside a value, a file over
// maxBytes, and a FIFO.
INSTANTIATE_TEST_SUITE_P (Table, DamagedSettingsFile, testing::Values (
    DamagedSettingsCase { "CutOffMidWrite", false, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n  <VALUE name=\"a\" val=\"1\"/>\r\n  <VAL" },
    DamagedSettingsCase { "Empty", false, "" },
    DamagedSettingsCase { "NotXml", false, "telemetry.enabled=0\n" },
    DamagedSettingsCase { "AnotherDocument", false, "<svg/>" },
    DamagedSettingsCase { "JucesBinaryForm", false, std::string ("PROP\x01\x00\x00\x00", 8) + "a" },
    DamagedSettingsCase { "NotUtf8", false, "<PROPERTIES><VALUE name=\"a\" val=\"\xff\"/></PROPERTIES>" },
    DamagedSettingsCase { "TooDeep", false, quavrel::test::nestedSettingsText (2000) },
    // JUCE's own reader crashes writing such a value on one line.
    DamagedSettingsCase { "TextBeforeAnElementInAValue", false, "<PROPERTIES><VALUE name=\"a\"><a>t<b><c/></b></a></VALUE></PROPERTIES>" },
    DamagedSettingsCase { "FiftyThousandLevels", false, quavrel::test::nestedSettingsText (50000) },
    DamagedSettingsCase { "TooLarge", false, "<PROPERTIES><VALUE name=\"a\" val=\"" + std::string (maxBytes, 'x') + "\"/></PROPERTIES>" },
    DamagedSettingsCase { "Fifo", true, {} }),
    quavrel::test::CaseName());

// Two damaged files in turn; the second is set aside under a numbered name so the first copy
// survives.
TEST_F (SettingsFileFixture, AFileKeptEarlierIsNotWrittenOver)
{
    const quavrel::test::SettingsLogRecorder log;

    for (const char* damaged : { "first", "second" })
    {
        // Non-XML text over the path makes each following save find a damaged file.
        ASSERT_TRUE (path.replaceWithText (damaged));
        ASSERT_TRUE (set ("a", damaged));
    }

    EXPECT_EQ (path.getSiblingFile ("Quavrel.settings.damaged").loadFileAsString(), "first");
    EXPECT_EQ (path.getSiblingFile ("Quavrel.settings(2).damaged").loadFileAsString(), "second");
    EXPECT_EQ (keptFiles().size(), 2);
    EXPECT_EQ (log.taken().size(), 2u);
}

// A folder with a file inside at the settings path: the save fails, the folder's content stays,
// and nothing is set aside as damaged.
TEST_F (SettingsFileFixture, AFolderInItsPlaceIsNeitherMovedNorWritten)
{
    ASSERT_TRUE ((path.getChildFile ("in the way")).create().wasOk());

    EXPECT_FALSE (set ("a", "1"));
    EXPECT_TRUE (path.getChildFile ("in the way").existsAsFile());
    EXPECT_TRUE (keptFiles().isEmpty());
}

TEST_F (SettingsFileFixture, ALinkIsReadThroughAndTheSaveLeavesItsTargetAlone)
{
    const TempFolder elsewhere;
    const auto target = elsewhere / "mine.settings";
    ASSERT_TRUE (target.replaceWithText ("<PROPERTIES><VALUE name=\"a\" val=\"1\"/></PROPERTIES>"));
    // Creates a link at the settings path that points to the file in the other folder.
    ASSERT_TRUE (target.createSymbolicLink (path, true));

    EXPECT_EQ (readBack()["a"], "1");

    // As juce::PropertiesFile saves: a new file takes the link's place.
    ASSERT_TRUE (set ("b", "2"));
    EXPECT_FALSE (path.isSymbolicLink());
    // Two keys: "a" read through the link, plus the new "b".
    EXPECT_EQ (readBack().size(), 2);
    // The link's target keeps its exact original text.
    EXPECT_EQ (target.loadFileAsString(), "<PROPERTIES><VALUE name=\"a\" val=\"1\"/></PROPERTIES>");
}

//==============================================================================
// The lock and the temporary are the program's own, beside the file.

namespace
{
    // lstat describes a link itself rather than its target; a failure is flagged with the path.
    struct stat statOf (const juce::File& file)
    {
        struct stat info {};
        EXPECT_EQ (::lstat (file.getFullPathName().toRawUTF8(), &info), 0) << file.getFullPathName();
        return info;
    }

    // Lists names of non-hidden entries directly in the folder, sorted case-sensitively so
    // comparisons with fixed lists do not depend on listing order.
    juce::StringArray namesIn (const juce::File& folder)
    {
        juce::StringArray names;

        for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false))
            names.add (entry.getFileName());

        names.sort (false);
        return names;
    }
}

TEST_F (SettingsFileFixture, ASaveLeavesItsPrivateLockBesideTheFileAndNothingInTheSharedTemporaryFolders)
{
    // Two folder levels that do not exist yet; the nested store's save must create them.
    const auto settingsFolder = folder / "made by the save/Quavrel";
    SettingsFile nested (settingsFolder.getChildFile ("preferences.properties"), maxBytes, {});

    for (auto* settings : { &file, &nested })
        ASSERT_TRUE (settings->update ([] (juce::PropertySet& values, SettingsFileState) { values.setValue ("a", "1"); }));

    // The settings folder ends up with the file, its lock and the folder the nested save made, and
    // nothing else visible.
    EXPECT_EQ (namesIn (folder.get()), juce::StringArray ({ "Quavrel.settings", "Quavrel.settings.lock", "made by the save" }));
    EXPECT_EQ (namesIn (settingsFolder), juce::StringArray ({ "preferences.properties", "preferences.properties.lock" }));

    // The lock file, and the folders a save makes, give others no access.
    for (const auto& made : { path.getSiblingFile ("Quavrel.settings.lock"), settingsFolder.getChildFile ("preferences.properties.lock"),
                              settingsFolder, settingsFolder.getParentDirectory() })
    {
        SCOPED_TRACE (made.getFullPathName());
        const auto info = statOf (made);
        // Masking with 077 keeps the group and other permission bits; zero means only the owner
        // has access.
        EXPECT_EQ (info.st_mode & 077, 0u);
        // Each entry must belong to the effective user running the test.
        EXPECT_EQ (info.st_uid, ::geteuid());
    }

    // The lock names a settings file would get in the shared temporary folders must not appear in
    // either of them.
    for (const auto* settings : { &path, &nested.getFile() })
        for (const auto* shared : { "/var/tmp", "/tmp" })
            EXPECT_FALSE (juce::File (shared).getChildFile (quavrel::test::oldSettingsLockFile (*settings).getFileName()).exists());
}

// Something at the lock's name that a save of this user's did not make: the lock is never
// taken as held, so nothing is written; the choice holds for the process and is saved once
// the way is free.
struct LockInTheWay
{
    // Row name used for the test's name.
    const char* name;
    // Builds the obstacle at the lock's path; the second argument is a folder outside the settings
    // folder where link targets go.
    bool (*plant) (const juce::File& lock, const juce::File& elsewhere);
    // Ending of the expected log line, after the lock's name.
    const char* cause;
    // Rows needing a second account are skipped where none is available.
    bool needsOtherUser = false;
};

namespace
{
    // A case's entry planted at a name beside the file after a first save; a link points
    // into a folder elsewhere.
    template <typename Case>
    class SomethingInTheWay : public SettingsFileFixture, public testing::WithParamInterface<Case>
    {
    protected:
        void SetUp() override
        {
            // Skipping in SetUp means the test body never runs for such a row.
            if (this->GetParam().needsOtherUser && ! quavrel::test::otherUser::isAvailable())
                GTEST_SKIP() << quavrel::test::otherUser::unavailable;
        }

        bool plantAt (const juce::File& name)
        {
            // A first save creates the file and lock; the name is then cleared and the row's
            // obstacle planted. JUCE's deleteFile also reports success when nothing was there, and
            // each step runs only if the one before succeeded.
            return set ("a", "1") && name.deleteFile() && this->GetParam().plant (name, elsewhere.get());
        }

        // Targets of planted links live here, so any write through a link shows up outside the
        // settings folder.
        const quavrel::test::TempFolder elsewhere;
    };
}

using SettingsLockInTheWay = SomethingInTheWay<LockInTheWay>;

TEST_P (SettingsLockInTheWay, IsNeverTakenAsHeldAndTheSaveIsSaidToHaveFailed)
{
    const auto& c = GetParam();
    const auto lock = SettingsFileLock::lockFileFor (path);
    ASSERT_TRUE (plantAt (lock));
    const auto before = path.loadFileAsString();
    const auto elsewhereBefore = namesIn (elsewhere.get());
    const quavrel::test::SettingsLogRecorder log;

    // The save is reported failed and the file on disk is byte for byte unchanged.
    EXPECT_FALSE (set ("a", "2"));
    EXPECT_EQ (path.loadFileAsString(), before);
    EXPECT_EQ (log.taken(), std::vector<std::string> { "[Settings] Could not save " + path.getFullPathName().toStdString()
                                                       + ": its lock Quavrel.settings.lock " + c.cause });

    // Nothing was made, or written, where a link pointed.
    EXPECT_EQ (namesIn (elsewhere.get()), elsewhereBefore);
    // getSize gives 0 for a missing file too, so this holds both where the target was created
    // empty and where it never existed.
    EXPECT_EQ (elsewhere.get().getChildFile ("target").getSize(), 0);

    // Read in this process, the file shows the choice that could not be written.
    EXPECT_EQ (readBack()["a"], "2");
    EXPECT_EQ (readByJuce()["a"], "1");

    // A folder needs recursive removal; after that, saving another key also writes the pending
    // "a".
    ASSERT_TRUE (lock.isDirectory() ? lock.deleteRecursively() : lock.deleteFile());
    ASSERT_TRUE (set ("b", "3"));
    EXPECT_EQ (readByJuce()["a"], "2");
    EXPECT_EQ (readByJuce()["b"], "3");
}

INSTANTIATE_TEST_SUITE_P (Table, SettingsLockInTheWay, testing::Values (
    LockInTheWay { "Folder", [] (const juce::File& lock, const juce::File&) { return lock.createDirectory().wasOk(); },
                   "could not be opened: Is a directory" },
    LockInTheWay { "LinkToAFileElsewhere", [] (const juce::File& lock, const juce::File& elsewhere)
                   {
                       return elsewhere.getChildFile ("target").create().wasOk()
                           && elsewhere.getChildFile ("target").createSymbolicLink (lock, false);
                   }, "is a link" },
    LockInTheWay { "LinkToNothing", [] (const juce::File& lock, const juce::File& elsewhere)
                   {
                       return elsewhere.getChildFile ("target").createSymbolicLink (lock, false);
                   }, "is a link" },
    LockInTheWay { "Fifo", [] (const juce::File& lock, const juce::File&) { return quavrel::test::makeFifo (lock); },
                   "is not a regular file" },
    LockInTheWay { "AnotherUsersFile", [] (const juce::File& lock, const juce::File&)
                   {
                       return lock.create().wasOk() && quavrel::test::otherUser::give (lock);
                   }, "belongs to another user", true }),
    quavrel::test::CaseName());

// What a save finds at its temporary's name: only a file this user left there, as a save
// killed before its move does, is taken away.
struct TemporaryInTheWay
{
    // Row name used for the test's name.
    const char* name;
    bool (*plant) (const juce::File& temporary, const juce::File& elsewhere);
    // Whether the save removes the obstacle and succeeds.
    bool removed;
    bool needsOtherUser = false;
};

using SettingsTemporaryInTheWay = SomethingInTheWay<TemporaryInTheWay>;

TEST_P (SettingsTemporaryInTheWay, OnlyOneLeftByThisUsersKilledSaveIsRemoved)
{
    const auto& c = GetParam();
    const auto temporary = SettingsFile::temporaryFileFor (path);
    // The temporary is the settings file's name with .saving appended.
    EXPECT_EQ (temporary.getFileName(), "Quavrel.settings.saving");
    ASSERT_TRUE (plantAt (temporary));
    const quavrel::test::SettingsLogRecorder log;

    EXPECT_EQ (set ("a", "2"), c.removed);
    EXPECT_EQ (readByJuce()["a"], c.removed ? "2" : "1");
    // exists is false for a dangling link, so the link check is needed to see that a link is still
    // there.
    EXPECT_EQ (temporary.exists() || temporary.isSymbolicLink(), ! c.removed);

    const auto expectedLog = c.removed ? std::vector<std::string>()
                                       : std::vector<std::string> { "[Settings] Could not save " + path.getFullPathName().toStdString()
                                                                    + ": Quavrel.settings.saving is in the way and is not a file this user left there" };
    EXPECT_EQ (log.taken(), expectedLog);

    // Whatever a link there pointed at is untouched.
    const auto target = elsewhere.get().getChildFile ("target");
    // A link's target is either absent or still holds "theirs".
    EXPECT_TRUE (! target.exists() || target.loadFileAsString() == "theirs");
}

// Only the partial and the empty file, as a killed save would leave, are removed; a link, folder,
// FIFO or another user's file blocks the save.
INSTANTIATE_TEST_SUITE_P (Table, SettingsTemporaryInTheWay, testing::Values (
    TemporaryInTheWay { "LeftByAKilledSave", [] (const juce::File& temporary, const juce::File&)
                        {
                            return quavrel::test::writeBytes (temporary, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROP");
                        }, true },
    TemporaryInTheWay { "EmptyLeftByAKilledSave", [] (const juce::File& temporary, const juce::File&)
                        {
                            return quavrel::test::writeBytes (temporary, "");
                        }, true },
    TemporaryInTheWay { "LinkToAFileElsewhere", [] (const juce::File& temporary, const juce::File& elsewhere)
                        {
                            return elsewhere.getChildFile ("target").replaceWithText ("theirs")
                                && elsewhere.getChildFile ("target").createSymbolicLink (temporary, false);
                        }, false },
    TemporaryInTheWay { "Folder", [] (const juce::File& temporary, const juce::File&)
                        {
                            return temporary.getChildFile ("inside").create().wasOk();
                        }, false },
    TemporaryInTheWay { "Fifo", [] (const juce::File& temporary, const juce::File&) { return quavrel::test::makeFifo (temporary); },
                        false },
    TemporaryInTheWay { "AnotherUsersFile", [] (const juce::File& temporary, const juce::File&)
                        {
                            return quavrel::test::writeBytes (temporary, "theirs") && quavrel::test::otherUser::give (temporary);
                        }, false, true }),
    quavrel::test::CaseName());

// A file is read whole only while each of the program's keys still fits at its longest, in
// the character JUCE writes longest and in one it writes as itself: just up to that, so
// that what the program then saves lands exactly on the limit and reads back whole.
TEST (SettingsFileLimit, AFileIsReadWholeUntilTheProgramsLongestWouldNotFit)
{
    // Run once with U+10FFFF, which the comment above names as the character JUCE writes longest,
    // and once with 'A'.
    for (const juce::juce_wchar widest : { (juce::juce_wchar) 0x10ffff, (juce::juce_wchar) 'A' })
    {
        TempFolder folder;
        const auto path = folder / "Quavrel.settings";
        constexpr size_t smallLimit = 2048;
        // The program's own key: name "own", at most 40 characters, each counted as the given
        // character.
        const sivorn::SettingsKey own { "own", 40, widest };
        SettingsFile file (path, smallLimit, { own });

        // A file holding only another key whose value is length x's.
        const auto withOther = [] (int length)
        {
            return "<PROPERTIES><VALUE name=\"other\" val=\"" + juce::String::repeatedString ("x", length) + "\"/></PROPERTIES>";
        };

        int longestOther = 0;
        juce::PropertySet values;

        // Lengthens the other value until readText rejects it; longestOther ends as the longest
        // length still accepted.
        while (file.readText (withOther (longestOther + 1), values))
            ++longestOther;

        ASSERT_GT (longestOther, 0);
        // Writes exactly the largest file that still reads whole.
        ASSERT_TRUE (quavrel::test::writeExactly (path, withOther (longestOther)));

        const auto longest = juce::String::repeatedString (juce::String::charToString (widest), own.maxLength);
        ASSERT_TRUE (file.update ([&] (juce::PropertySet& stored, SettingsFileState found)
        {
            EXPECT_EQ (found, SettingsFileState::read);
            stored.setValue (own.name, longest);
        }));

        // Saving 40 of the widest character on top lands exactly on the limit. Since U+10FFFF
        // takes more bytes than 'A', longestOther must come out smaller in that pass for both to
        // reach 2048.
        EXPECT_EQ (path.getSize(), (juce::int64) smallLimit);
        ASSERT_EQ (file.read (values), SettingsFileState::read);
        EXPECT_EQ (values.getValue (own.name), longest);
    }
}

//==============================================================================
// Threads of one process saving one file at once, the message thread among them: a record
// lock belongs to the whole process, so the process's own turn keeps their saves apart.
class SettingsFileThreads : public SettingsFileFixture {};

TEST_F (SettingsFileThreads, EveryThreadsLastValueIsSaved)
{
    // Three worker threads plus the calling thread each save their own key 100 times, values 0 to
    // 99.
    constexpr int threadCount = 3, savesEach = 100;
    std::vector<std::thread> threads;
    std::atomic<int> failures { 0 };

    const auto saveMany = [this] (const juce::String& key)
    {
        int failed = 0;

        for (int i = 0; i < savesEach; ++i)
            failed += set (key, juce::String (i)) ? 0 : 1;

        return failed;
    };

    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back ([&, t] { failures += saveMany ("thread" + juce::String (t)); });

    // The message thread may give up waiting and leave a save to the retry: it is made all the same.
    saveMany ("message");

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (failures.load(), 0);
    // A save the retry still holds may not be on disk yet, so wait for the retry to go idle before
    // reading.
    EXPECT_TRUE (quavrel::test::waitFor ([&] { return sivorn::SettingsSaveRetry::isIdle(); }));

    const auto stored = readByJuce();
    // One key per worker thread plus the calling thread's key.
    EXPECT_EQ (stored.size(), threadCount + 1);

    // Each key holds its last value, savesEach - 1 (99), so no thread's final save was lost to
    // another's.
    for (const auto& key : stored.getAllKeys())
        EXPECT_EQ (stored[key], juce::String (savesEach - 1)) << key;
}
