/*
 * Tests how the crash reporter finds and reads report folders under the documents folder, which
 * each test redirects to its own temporary folder. Hashing, text truncation, file-name and
 * text-frame helpers are checked directly. A table of one-folder reports pins which file and which
 * keys decide type, message, title, frames and fingerprint. Further tests cover caps on frames and
 * titles, choosing the pending folder by launch time and markers, unusual files (deep nesting,
 * huge size, FIFOs, invalid UTF-8, symbolic links), folder names that are not UTF-8, links during
 * reading and marking, and which folders may be revealed.
 */
#include "services/CrashReporter.h"
#include "platform/PlatformFolders.h"
#include "support/ManyNames.h"
#include "support/OddNames.h"
#include "support/RecordingOpener.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using sivorn::CrashInfo;
using sivorn::CrashReporter;
namespace platform = sivorn::platform;

namespace
{
    // Modification time, in milliseconds, that makeReport gives a folder by default. The sinceMs
    // passed to find is compared against it.
    constexpr juce::int64 reportTime = 1700000000000;

    class CrashFolders : public testing::Test
    {
    protected:
        // The destructor passes an empty File to the same override, ending each test's
        // redirection.
        CrashFolders() { platform::overrideFolderForTesting (platform::Folder::documents, documents.get()); }
        ~CrashFolders() override { platform::overrideFolderForTesting (platform::Folder::documents, {}); }

        juce::File root() const { return documents.get().getChildFile ("Pelmora Works/CrashReports"); }

        // Creates the named folder under the root and writes each file byte for byte. The folder's
        // time is set last.
        juce::File makeReport (const juce::String& name,
                               const std::vector<std::pair<juce::String, juce::String>>& files = {},
                               juce::int64 modifiedMs = reportTime) const
        {
            const auto folder = root().getChildFile (name);
            EXPECT_TRUE (folder.createDirectory());

            for (auto& [fileName, text] : files)
                EXPECT_TRUE (quavrel::test::writeExactly (folder.getChildFile (fileName), text));

            // Last, since adding files moves the folder's own time.
            folder.setLastModificationTime (juce::Time (modifiedMs));
            return folder;
        }

        // Builds a fresh reporter on each call, with the given launch time and version "2.2.0".
        // That version closes every fingerprint source in the tables below.
        sivorn::PendingCrash find (juce::int64 sinceMs = 0) const { return CrashReporter (sinceMs, "2.2.0").findPendingCrash(); }

        quavrel::test::TempFolder documents;
    };

    struct ExpectedFrame
    {
        const char* function;
        const char* file;
        int line;
        bool inApp;
    };

    // One table row: the files written into a single report folder and the report expected back.
    // fingerprintSource is the text whose fnv1aHex must equal the fingerprint.
    struct ReportCase
    {
        const char* name;
        std::vector<std::pair<juce::String, juce::String>> files;
        const char* type;
        const char* message;
        const char* title;
        std::vector<ExpectedFrame> frames;
        const char* fingerprintSource;
    };

    juce::String repeated (const char* piece, int times) { return juce::String::repeatedString (piece, times); }

    // A report with "type" and a map of the writer's own ("extra") of that many different
    // keys, or of keys that long.
    juce::String reportWithExtra (int keys, size_t bytes = 24)
    {
        // The members text loses its first two characters before it goes inside the braces of
        // "extra". Together with "type" and "extra", keys = maxNames - 2 gives exactly maxNames
        // names, which is still read. One more key makes the file passed over.
        const auto members = quavrel::test::jsonMembers (quavrel::test::differentNames (keys, bytes));
        return "{\"type\": \"Big\", \"extra\": {" + members.substring (2) + "}}";
    }

    constexpr auto limits = CrashReporter::reportTextLimits;
    // A fallback exception.json. Seeing type "Next" shows that the file before it was passed over.
    const juce::String next = R"({"type":"Next"})";
}

// 64-bit FNV-1a as 16 lowercase hex digits. The empty string yields the offset basis. The last
// check only asks that one non-ASCII string hashes the same twice.
TEST (CrashFingerprint, Fnv1aMatchesKnownHashes)
{
    EXPECT_EQ (sivorn::fnv1aHex (""), "cbf29ce484222325");
    EXPECT_EQ (sivorn::fnv1aHex ("a"), "af63dc4c8601ec8c");
    EXPECT_EQ (sivorn::fnv1aHex ("foobar"), "85944171f73967e8");
    EXPECT_EQ (sivorn::fnv1aHex (juce::String::fromUTF8 ("\xc3\xa9")), sivorn::fnv1aHex (juce::String::fromUTF8 ("\xc3\xa9")));
}

// truncateText trims spaces first. At the limit a string is kept whole. Past it, limit - 3
// characters plus "..." remain: 121 x's at 120 become 117 x's and three dots, 120 long.
// parseTextFrame splits at the last colon, so a drive letter stays in the file. A colon at the
// start, or none at all, leaves the whole line as the function.
TEST (CrashText, TruncateAndFileNames)
{
    EXPECT_EQ (sivorn::truncateText ("  abc  ", 3), "abc");
    EXPECT_EQ (sivorn::truncateText (repeated ("x", 120), 120), repeated ("x", 120));
    EXPECT_EQ (sivorn::truncateText (repeated ("x", 121), 120), repeated ("x", 117) + "...");
    EXPECT_EQ (sivorn::fileNameFromPath ("C:\\src\\engine\\Meter.cpp"), "Meter.cpp");
    EXPECT_EQ (sivorn::fileNameFromPath ("/a/b/c.h"), "c.h");
    EXPECT_EQ (sivorn::fileNameFromPath ("plain"), "plain");

    const auto drive = sivorn::parseTextFrame ("C:\\src\\x.cpp:run");
    EXPECT_EQ (drive.file, "C:\\src\\x.cpp");
    EXPECT_EQ (drive.function, "run");
    EXPECT_EQ (sivorn::parseTextFrame (":leading").function, ":leading");
    EXPECT_EQ (sivorn::parseTextFrame ("no colon here").function, "no colon here");
}

class CrashReports : public CrashFolders,
                     public testing::WithParamInterface<ReportCase> {};

// Every row writes into a folder named "report" at reportTime and reads it with sinceMs 0.
TEST_P (CrashReports, FolderIsReadIntoTheExpectedReport)
{
    const auto& c = GetParam();
    const auto folder = makeReport ("report", c.files);

    const auto pending = find();
    ASSERT_TRUE (pending.found);
    const auto& info = pending.info;

    EXPECT_EQ (info.folder, folder);
    EXPECT_EQ (info.type, juce::String (c.type));
    EXPECT_EQ (info.message, juce::String (c.message));
    EXPECT_EQ (info.title, juce::String (c.title));
    // The fingerprint source is the type, the first frame's function and the version joined by
    // "|". In the no-metadata row, the title and version are joined with no separator.
    EXPECT_EQ (info.fingerprint, sivorn::fnv1aHex (c.fingerprintSource));

    // ASSERT stops the test here, so the loop never indexes past the shorter list.
    ASSERT_EQ (info.frames.size(), (int) c.frames.size());

    for (int i = 0; i < info.frames.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto& frame = info.frames.getReference (i);
        const auto& expected = c.frames[(size_t) i];
        EXPECT_EQ (frame.function, juce::String (expected.function));
        EXPECT_EQ (frame.file, juce::String (expected.file));
        EXPECT_EQ (frame.line, expected.line);
        EXPECT_EQ (frame.inApp, expected.inApp);
    }
}

// In the first row, exception_type beats type, message beats value, and signal goes unused. Frames
// take function or symbol, take filename or file cut to its name, and accept a line given as text.
// A frame with only a file uses the file name as its function. One with no function or file is
// dropped. Empty, null, object and bare-number values fall through to the next key or file.
// Without frames, a single frame named after the type is made. In these rows, a frame with no
// in-app key is expected in-app only at the head of its array.
INSTANTIATE_TEST_SUITE_P (Table, CrashReports, testing::Values (
    ReportCase { "KeysInTheirOrderOfPreference",
                 { { "summary.json", R"({"type":"Second","exception_type":"First","value":"v","message":"m","signal":"S",
                                        "frames":[{"function":"crash","filename":"C:\\src\\Meter.cpp","lineno":12},
                                                  {"symbol":"caller","file":"/src/a/Host.cpp","line":"7","in_app":true},
                                                  {"file":"only/file.cpp","inApp":1},
                                                  {"line":3}]})" } },
                 "First", "m", "First: m",
                 { { "crash", "Meter.cpp", 12, true }, { "caller", "Host.cpp", 7, true }, { "file.cpp", "file.cpp", 0, true } },
                 "First|crash|2.2.0" },
    ReportCase { "EmptyAndNullValuesFallThrough",
                 { { "summary.json", R"({"exception_type":"","type":"Name","message":null,"value":"Fallback"})" } },
                 "Name", "Fallback", "Name: Fallback", { { "Name", "", 0, true } }, "Name|Name|2.2.0" },
    ReportCase { "InvalidFileThenTheNextName",
                 { { "summary.json", "{\"type\": " }, { "exception.json", R"({"type":"Next"})" } },
                 "Next", "Crash without message", "Next: Crash without message", { { "Next", "", 0, true } }, "Next|Next|2.2.0" },
    ReportCase { "WritersOwnKeysUpToTheCap",
                 { { "summary.json", reportWithExtra (limits.maxNames - 2) }, { "exception.json", next } },
                 "Big", "Crash without message", "Big: Crash without message", { { "Big", "", 0, true } }, "Big|Big|2.2.0" },
    ReportCase { "KeyAtTheLongest",
                 { { "summary.json", reportWithExtra (2, limits.maxNameBytes) }, { "exception.json", next } },
                 "Big", "Crash without message", "Big: Crash without message", { { "Big", "", 0, true } }, "Big|Big|2.2.0" },
    ReportCase { "OneKeyTooManyIsPassedOver",
                 { { "summary.json", reportWithExtra (limits.maxNames - 1) }, { "exception.json", next } },
                 "Next", "Crash without message", "Next: Crash without message", { { "Next", "", 0, true } }, "Next|Next|2.2.0" },
    ReportCase { "KeyOneByteTooLongIsPassedOver",
                 { { "summary.json", reportWithExtra (2, limits.maxNameBytes + 1) }, { "exception.json", next } },
                 "Next", "Crash without message", "Next: Crash without message", { { "Next", "", 0, true } }, "Next|Next|2.2.0" },
    ReportCase { "BareNumberIsPassedOver",
                 { { "summary.json", "42" }, { "crash.json", R"({"signal":"SIGSEGV","reason":"bad access"})" } },
                 "SIGSEGV", "bad access", "SIGSEGV: bad access", { { "SIGSEGV", "", 0, true } }, "SIGSEGV|SIGSEGV|2.2.0" },
    ReportCase { "EmptyObject",
                 { { "report.json", "{}" } },
                 "UnknownException", "Crash without message", "UnknownException: Crash without message",
                 { { "UnknownException", "", 0, true } }, "UnknownException|UnknownException|2.2.0" },
    ReportCase { "NestedExceptionMessageLosesToTopLevel",
                 { { "exception.json", R"({"message":"top","exception":{"type":"E","value":"inner",
                                          "stacktrace":{"frames":["a.cpp:first",{"file":"/x/y.cpp","line":"7","in_app":false}]}}})" } },
                 "E", "top", "E: top", { { "first", "a.cpp", 0, true }, { "y.cpp", "y.cpp", 7, false } }, "E|first|2.2.0" },
    ReportCase { "ArrayRootFirstObjectDecidesAndExceptionFramesAddUp",
                 { { "metadata.json", R"([1, [{"type":"Nested"}], {"type":"A"}, {"type":"B","message":"m2","exception":{"frames":[[], {"function":"g"}]}},
                                         {"exception":{"stacktrace":{"frames":[{"symbol":"h"}]}}}])" } },
                 "A", "m2", "A: m2", { { "g", "", 0, false }, { "h", "", 0, true } }, "A|g|2.2.0" },
    ReportCase { "ObjectValueGivesNoText",
                 { { "summary.json", R"({"type":{"nested":1},"signal":"SIGABRT"})" } },
                 "SIGABRT", "Crash without message", "SIGABRT: Crash without message", { { "SIGABRT", "", 0, true } }, "SIGABRT|SIGABRT|2.2.0" },
    ReportCase { "OutOfRangeLineIsClamped",
                 { { "summary.json", R"({"type":"T","frames":[{"function":"f","lineno":1e300},{"function":"g","lineno":-9999999999}]})" } },
                 "T", "Crash without message", "T: Crash without message",
                 { { "f", "", 2147483647, true }, { "g", "", -2147483647 - 1, false } }, "T|f|2.2.0" },
    ReportCase { "TextStack",
                 { { "stack.txt", "Access violation\r\nmain.cpp:main\nC:\\x\\y.cpp:run\n" } },
                 "NativeCrash", "Access violation", "Access violation",
                 { { "Access violation", "", 0, false }, { "main", "main.cpp", 0, false }, { "run", "C:\\x\\y.cpp", 0, false }, { "", "", 0, false } },
                 "NativeCrash|Access violation|2.2.0" },
    ReportCase { "StackOfOneLineBreak",
                 { { "stacktrace.txt", "\n" } },
                 "NativeCrash", "", "NativeCrash", { { "", "", 0, false }, { "", "", 0, false } }, "NativeCrash||2.2.0" },
    ReportCase { "NothingUsable",
                 { { "summary.json", "" }, { "exception.json", "   " }, { "notes.txt", "hello" } },
                 "UnknownCrash", "Crash detected without metadata", "Crash detected (no metadata)", {},
                 "Crash detected (no metadata)2.2.0" }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// The leading 7 takes one of twenty frame slots but yields no frame, so 24 functions leave 19.
// None heads its array, so none is in-app. The title joins 60 T's, ": " and 70 m's into 132
// characters, cut to 117 plus "...". The type itself is not cut.
TEST_F (CrashFolders, FrameListsAndTitlesAreCapped)
{
    juce::String frames = "[7";

    for (int i = 0; i < 24; ++i)
        frames << ",{\"function\":\"f" << i << "\"}";

    const auto longType = repeated ("T", 60);
    makeReport ("capped", { { "summary.json", "{\"type\":\"" + longType + "\",\"message\":\"" + repeated ("m", 70)
                                                  + "\",\"frames\":" + frames + "]}" } });

    const auto info = find().info;
    EXPECT_EQ (info.frames.size(), 19);   // the number counts towards the twenty

    for (const auto& frame : info.frames)
        EXPECT_FALSE (frame.inApp);

    EXPECT_EQ (info.title, (longType + ": " + repeated ("m", 70)).substring (0, 117) + "...");
    EXPECT_EQ (info.type, longType);
}

// The first line is 100 p's plus ":fn", 103 characters. As a frame it is cut to 77 plus "..."
// before splitting, which removes the colon. The message keeps it whole. 31 lines give 20 frames,
// and frame 19 comes from the loop's i = 18.
TEST_F (CrashFolders, TextStackLinesAreCappedAndCut)
{
    juce::String text = repeated ("p", 100) + ":fn\n";

    for (int i = 0; i < 30; ++i)
        text << "file" << i << ".cpp:function" << i << "\n";

    makeReport ("stack", { { "stack.log", text } });
    const auto info = find().info;

    ASSERT_EQ (info.frames.size(), 20);
    EXPECT_EQ (info.frames[0].function, repeated ("p", 77) + "...");   // cut before the split: no colon left
    EXPECT_EQ (info.frames[19].function, "function18");
    EXPECT_EQ (info.message, repeated ("p", 100) + ":fn");
}

// The hidden dot-named folder is newest and the loose file sits in the root; neither is chosen, so
// the newest plain folder wins. sinceMs of -1 and of reportTime - 1 still find it.
TEST_F (CrashFolders, NewestUnmarkedFolderAfterTheLastLaunchIsPending)
{
    EXPECT_FALSE (find().found);   // no root at all

    const auto older = makeReport ("older", {}, reportTime - 60000);
    const auto newer = makeReport ("newer", {}, reportTime);
    makeReport (".hidden", {}, reportTime + 60000);
    ASSERT_TRUE (root().getChildFile ("loose.json").replaceWithText ("{}"));

    EXPECT_EQ (find().info.folder, newer);
    EXPECT_EQ (find (-1).info.folder, newer);
    EXPECT_EQ (find (reportTime - 1).info.folder, newer);
    EXPECT_FALSE (find (reportTime).found);   // at the limit is not after it

    // A folder named like a marker is not one; a file is.
    ASSERT_TRUE (newer.getChildFile (".sent").createDirectory());
    // Creating the child moved the folder's time, so it is set back to reportTime.
    newer.setLastModificationTime (juce::Time (reportTime));
    EXPECT_EQ (find().info.folder, newer);

    CrashReporter reporter (0, "2.2.0");
    // A directory already named ".sent" makes marking fail and is left in place. Once it is
    // deleted, marking writes an empty file.
    EXPECT_FALSE (reporter.markSent (find().info));   // the folder in the way stays
    ASSERT_TRUE (newer.getChildFile (".sent").deleteRecursively());
    EXPECT_TRUE (reporter.markSent (find().info));
    EXPECT_EQ (newer.getChildFile (".sent").getSize(), 0);

    EXPECT_FALSE (older.getChildFile (".sent").exists());
    EXPECT_EQ (find().info.folder, older);
    // After newer is marked sent, older is pending until it too is marked, here as skipped.
    EXPECT_TRUE (reporter.markSkipped (find().info));
    EXPECT_FALSE (find().found);

    CrashInfo gone;
    gone.folder = root().getChildFile ("deleted");
    // Marking a folder that no longer exists fails and does not recreate it.
    EXPECT_FALSE (reporter.markSent (gone));
    EXPECT_FALSE (gone.folder.exists());
}

//==============================================================================
struct HostileCase
{
    const char* name;
    std::function<void (const juce::File& folder, const juce::File& outside)> plant;
    const char* expectedType;
};

class HostileCrashFolders : public CrashFolders,
                            public testing::WithParamInterface<HostileCase> {};

// Each case plants files into one folder. "UnknownCrash" means every planted file was passed over.
// "Small" means reading moved on to exception.json.
TEST_P (HostileCrashFolders, ReadSafelyWithoutFollowingOrBlocking)
{
    quavrel::test::TempFolder outside;
    ASSERT_TRUE ((outside / "secret.json").replaceWithText (R"({"type":"Secret"})"));

    const auto folder = makeReport ("hostile");
    GetParam().plant (folder, outside.get());
    // Planting moved the folder's time, so it is set back to reportTime.
    folder.setLastModificationTime (juce::Time (reportTime));

    const auto pending = find();
    ASSERT_TRUE (pending.found);
    EXPECT_EQ (pending.info.type, juce::String (GetParam().expectedType));
}

INSTANTIATE_TEST_SUITE_P (Table, HostileCrashFolders, testing::Values (
    HostileCase { "DeepBrackets",
                  [] (const juce::File& f, const juce::File&) { (void) quavrel::test::writeExactly (f.getChildFile ("summary.json"), repeated ("[", 200000) + repeated ("]", 200000)); },
                  "UnknownCrash" },
    HostileCase { "FiftyMegabytes",
                  [] (const juce::File& f, const juce::File&)
                  {
                      const auto path = f.getChildFile ("summary.json").getFullPathName();
                      (void) f.getChildFile ("summary.json").create();
                      // truncate grows the empty file to 50 << 20 = 52,428,800 zero bytes. The
                      // expected "Small" shows it is passed over rather than parsed.
                      ASSERT_EQ (::truncate (path.toRawUTF8(), 50 << 20), 0);
                      (void) f.getChildFile ("exception.json").replaceWithText (R"({"type":"Small"})");
                  },
                  "Small" },
    HostileCase { "Fifo",
                  [] (const juce::File& f, const juce::File&)
                  {
                      // Both FIFOs carry names the reader looks for, and no writer ever opens
                      // them. find must return anyway, with neither giving a type.
                      ASSERT_EQ (::mkfifo (f.getChildFile ("summary.json").getFullPathName().toRawUTF8(), 0644), 0);
                      ASSERT_EQ (::mkfifo (f.getChildFile ("stack.txt").getFullPathName().toRawUTF8(), 0644), 0);
                  },
                  "UnknownCrash" },
    // 9000 objects of 20 frames in less than 1 MiB: read whole, seconds of work.
    HostileCase { "ManyValues",
                  [] (const juce::File& f, const juce::File&)
                  {
                      // Each object holds one frames array of 20 "f" strings.
                      const auto object = "{\"exception\":{\"frames\":[" + repeated ("\"f\",", 19) + "\"f\"]}}";
                      (void) quavrel::test::writeExactly (f.getChildFile ("summary.json"), "[" + repeated ((object + ", ").toRawUTF8(), 8999) + object + "]");
                      (void) f.getChildFile ("exception.json").replaceWithText (R"({"type":"Small"})");
                  },
                  "Small" },
    HostileCase { "NotUtf8",
                  [] (const juce::File& f, const juce::File&)
                  {
                      // The JSON breaks off inside a multi-byte sequence, and the stack text holds
                      // a byte that is not valid UTF-8. Neither gives a type.
                      const char cut[] = "{\"type\": \"Cut\xc3";
                      const char latin1[] = "Segmentation fault in caf\xe9\nmain.cpp:main";
                      (void) f.getChildFile ("summary.json").replaceWithData (cut, sizeof (cut) - 1);
                      (void) f.getChildFile ("stack.txt").replaceWithData (latin1, sizeof (latin1) - 1);
                  },
                  "UnknownCrash" },
    HostileCase { "SymbolicLinks",
                  [] (const juce::File& f, const juce::File& outside)
                  {
                      // summary.json and stack.txt are links to the outside secret.json. Getting
                      // "UnknownCrash" instead of "Secret" shows that neither link is read
                      // through.
                      ASSERT_TRUE ((outside.getChildFile ("secret.json")).createSymbolicLink (f.getChildFile ("summary.json"), true));
                      ASSERT_TRUE ((outside.getChildFile ("secret.json")).createSymbolicLink (f.getChildFile ("stack.txt"), true));
                  },
                  "UnknownCrash" }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// A report folder whose name is not UTF-8 is passed over, however new; older ones are still found.
class OddNamedCrashFolders : public CrashFolders,
                             public testing::WithParamInterface<std::string> {};

TEST_P (OddNamedCrashFolders, NameThatIsNotUtf8IsPassedOver)
{
    // The recorder collects names passed over for not being UTF-8. Exactly one, the odd folder, is
    // expected.
    const quavrel::test::SkippedNameRecorder skipped;
    quavrel::test::OddEntries odd;
    const auto older = makeReport ("older", { { "summary.json", R"({"type":"Older"})" } }, reportTime - 60000);

    const auto path = quavrel::test::pathIn (root(), GetParam());
    ASSERT_TRUE (odd.folder (path));
    ASSERT_TRUE (odd.file (path + "/summary.json", R"({"type":"Odd"})"));
    // Access and modification times in seconds, 60 s after reportTime. That makes the odd folder
    // newer than "older".
    const struct timespec newer[2] = { { reportTime / 1000 + 60, 0 }, { reportTime / 1000 + 60, 0 } };
    // Set through the same raw byte path the folder was made with.
    ASSERT_EQ (::utimensat (AT_FDCWD, path.c_str(), newer, 0), 0);

    const auto pending = find();
    ASSERT_TRUE (pending.found);
    EXPECT_EQ (pending.info.folder, older);
    EXPECT_EQ (pending.info.type, "Older");
    EXPECT_EQ (skipped.taken().size(), 1u);

    // Once older is marked, nothing is pending, so the odd folder stays passed over.
    ASSERT_TRUE (CrashReporter (0, "2.2.0").markSkipped (pending.info));
    EXPECT_FALSE (find().found);
}

INSTANTIATE_TEST_SUITE_P (Table, OddNamedCrashFolders, testing::ValuesIn (quavrel::test::namesNotUtf8()),
                          quavrel::test::nameNotUtf8CaseName);

TEST_F (CrashFolders, LinksAreNeverFollowedOrWrittenThrough)
{
    quavrel::test::TempFolder outside;
    const auto target = outside / "precious.txt";
    ASSERT_TRUE (target.replaceWithText ("keep me"));

    // A linked report folder is no report: its markers would land wherever it points.
    ASSERT_TRUE ((outside / "elsewhere").createDirectory());
    ASSERT_TRUE ((outside / "elsewhere/summary.json").replaceWithText (R"({"type":"Linked"})"));
    ASSERT_TRUE (root().createDirectory());
    // root/linked points at a folder holding a valid summary.json. It is not treated as a report.
    ASSERT_TRUE ((outside / "elsewhere").createSymbolicLink (root().getChildFile ("linked"), true));
    EXPECT_FALSE (find().found);

    // A marker that is a link counts as none, and marking does not write through it.
    const auto folder = makeReport ("report");
    // ".sent" is a link to a file outside the root. The folder is still pending, and marking it
    // fails, leaving the target's text as it was.
    ASSERT_TRUE (target.createSymbolicLink (folder.getChildFile (".sent"), true));
    folder.setLastModificationTime (juce::Time (reportTime));

    const auto pending = find();
    ASSERT_TRUE (pending.found);
    EXPECT_EQ (pending.info.folder, folder);
    EXPECT_FALSE (CrashReporter (0, "2.2.0").markSent (pending.info));
    EXPECT_EQ (target.loadFileAsString(), "keep me");

    // Nor does marking go through a linked folder handed back from elsewhere.
    CrashInfo linked;
    // A CrashInfo naming the linked folder directly. Marking it skipped fails and creates no
    // ".skip" at the link's destination.
    linked.folder = root().getChildFile ("linked");
    EXPECT_FALSE (CrashReporter (0, "2.2.0").markSkipped (linked));
    EXPECT_FALSE ((outside / "elsewhere/.skip").exists());
}

TEST_F (CrashFolders, OnlyAReportFolderIsRevealed)
{
    // The opener records what reveal would open, so no real folder window is needed.
    quavrel::test::RecordingOpener opener;
    CrashReporter reporter (0, "2.2.0");

    CrashInfo outsideRoot;
    outsideRoot.folder = opener.scratch();
    EXPECT_FALSE (reporter.revealReportFolder (outsideRoot));

    CrashInfo escaping;
    // The path climbs out of the root with "..", and it is refused like any folder outside the
    // root.
    escaping.folder = root().getChildFile ("../../..");
    EXPECT_FALSE (reporter.revealReportFolder (escaping));

    const auto folder = makeReport ("report");
    EXPECT_TRUE (reporter.revealReportFolder (find().info));
    // Only the found report folder is passed on, by its full path.
    EXPECT_EQ (opener.awaitArguments(), "1\n" + folder.getFullPathName() + "\n");
}
