/*
 * Tests the debug log at three levels: the ring that producers push entries into and one consumer
 * pops from, the pure helpers that format lines, name files and choose old runs to prune, and the
 * whole DebugLog with its writer thread. Entries go into the ring either copied or as parts held
 * by address, are popped into a LogEntry, and are formatted as "[category] message\n" lines that
 * the writer appends to a file claimed in the log folder. A DebugLog writes only between open and
 * a matching close, and rotation and pruning run against DebugLogLimits. Each test builds its own
 * ring or log in its own TempFolder; one test also uses the process-wide instance through
 * initialise and shutdown.
 */
#include "engine/log/DebugLog.h"
#include "platform/PlatformFiles.h"
#include "support/LogLines.h"
#include "support/OddNames.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

using sivorn::DebugLog;
using sivorn::LogEntry;
using sivorn::LogRing;
using quavrel::test::TempFolder;
using quavrel::test::countOf;
using quavrel::test::linesOf;
using quavrel::test::waitForLine;

namespace
{
    // Builds a run of one character, used to reach the length limits exactly or overshoot them.
    std::string repeated (char c, size_t n) { return std::string (n, c); }
}

//==============================================================================
struct LineCase
{
    const char* name;
    // expectedLine holds the exact bytes formatLogLine must produce, trailing newline included.
    std::string category, message, expectedLine;
};

class DebugLogLines : public testing::TestWithParam<LineCase> {};

TEST_P (DebugLogLines, TextsAreCutAndFramed)
{
    const auto& c = GetParam();
    LogRing ring;
    // The entry is pushed and popped first because formatLogLine works on a LogEntry, so these
    // cases also cover the cuts the ring makes on push.
    ASSERT_TRUE (ring.push (c.category.c_str(), c.message.c_str()));

    LogEntry entry;
    ASSERT_TRUE (ring.pop (entry));

    std::array<char, sivorn::maxLineLength> line {};
    // The result is compared through the returned length, so no terminator in the buffer is relied
    // on.
    const auto length = sivorn::formatLogLine (entry, line.data());
    EXPECT_EQ (std::string (line.data(), length), c.expectedLine);
}

// Categories keep 31 characters and messages 255: 40 'c' come out as 31, and 300 'm' as 255. An
// embedded newline passes through unchanged, so one entry can span two lines of the file. Empty
// texts still give "[] \n".
INSTANTIATE_TEST_SUITE_P (Table, DebugLogLines, testing::Values (
    LineCase { "Plain", "Processor", "releaseResources", "[Processor] releaseResources\n" },
    LineCase { "Empty", "", "", "[] \n" },
    LineCase { "LongestKept", repeated ('c', 31), repeated ('m', 255), "[" + repeated ('c', 31) + "] " + repeated ('m', 255) + "\n" },
    LineCase { "CategoryOf40", repeated ('c', 40), "x", "[" + repeated ('c', 31) + "] x\n" },
    LineCase { "MessageOf300", "CRASH", repeated ('m', 300), "[CRASH] " + repeated ('m', 255) + "\n" },
    LineCase { "EmbeddedLineEndKept", "A", "one\ntwo", "[A] one\ntwo\n" }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// A breadcrumb's message is put together from its parts, not printed: it must come out as
// the print "site=%s detail=%s" would, cut at 255 characters wherever the cut falls.
struct BreadcrumbCase
{
    const char* name;
    std::string site, detail;
};

class DebugLogBreadcrumbs : public testing::TestWithParam<BreadcrumbCase> {};

TEST_P (DebugLogBreadcrumbs, PartsMakeThePrintedLine)
{
    const auto& c = GetParam();
    // Sized so snprintf keeps at most maxMessageLength characters plus its terminator, which gives
    // the reference cut.
    char printed[LogEntry::maxMessageLength + 1];
    std::snprintf (printed, sizeof (printed), "site=%s detail=%s", c.site.c_str(), c.detail.c_str());

    LogRing ring;
    // The four parts are joined in order, with no format string ever parsed.
    ASSERT_TRUE (ring.push ("CRASH", { "site=", c.site.c_str(), " detail=", c.detail.c_str() }));

    LogEntry entry;
    ASSERT_TRUE (ring.pop (entry));
    EXPECT_STREQ (entry.category, "CRASH");
    EXPECT_STREQ (entry.message, printed);
}

// Texts queued by address are put together by the consumer, with the same cuts.
TEST_P (DebugLogBreadcrumbs, LastingPartsMakeThePrintedLine)
{
    const auto& c = GetParam();
    char printed[LogEntry::maxMessageLength + 1];
    std::snprintf (printed, sizeof (printed), "site=%s detail=%s", c.site.c_str(), c.detail.c_str());

    LogRing ring;
    // Only addresses are queued here, so the strings in c must outlive the pop below, which is
    // when they are read and joined.
    ASSERT_TRUE (ring.pushLasting ({ "CRASH", { "site=", c.site.c_str(), " detail=", c.detail.c_str() } }));

    LogEntry entry;
    ASSERT_TRUE (ring.pop (entry));
    EXPECT_STREQ (entry.category, "CRASH");
    EXPECT_STREQ (entry.message, printed);
}

// "site=" and " detail=" add 13 characters, so EndsAtTheLimit fills exactly 100 + 13 + 142 = 255.
// In CutInTheSite, 5 + 260 already passes 255, so the cut lands inside the site and the detail
// never appears.
INSTANTIATE_TEST_SUITE_P (Table, DebugLogBreadcrumbs, testing::Values (
    BreadcrumbCase { "Ordinary", "P_PROCESS_BLOCK_TOP", "processBlock start" },
    BreadcrumbCase { "EmptyParts", "", "" },
    BreadcrumbCase { "EndsAtTheLimit", repeated ('s', 100), repeated ('d', 255 - 100 - 13) },
    BreadcrumbCase { "CutInTheDetail", "LVL_FIFO_WRITE", repeated ('d', 300) },
    BreadcrumbCase { "CutInTheSite", repeated ('s', 260), "never reached" }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (DebugLogRing, AFullRingDropsTheNewestAndKeepsOrderAcrossLaps)
{
    LogRing ring;
    LogEntry entry;

    // Several laps first, so the tickets are well past the slot count.
    for (int i = 0; i < 5000; ++i)
    {
        // Each round leaves the ring empty again while its positions keep advancing, so the fill
        // below starts far from the first slot.
        ASSERT_TRUE (ring.push ("lap", std::to_string (i).c_str()));
        ASSERT_TRUE (ring.pop (entry));
        ASSERT_EQ (std::string (entry.message), std::to_string (i));
    }

    // Only 1023 entries fit. The seven pushes past that are refused and counted, and the entries
    // already queued are left alone.
    for (int i = 0; i < 1030; ++i)
        EXPECT_EQ (ring.push ("fill", std::to_string (i).c_str()), i < 1023) << i;

    // The seven refused pushes are counted, and exactly 1023 entries are waiting.
    EXPECT_EQ (ring.getNumDropped(), 7u);
    EXPECT_EQ (ring.getNumWaiting(), 1023u);

    for (int i = 0; i < 1023; ++i)
    {
        ASSERT_TRUE (ring.pop (entry));
        EXPECT_EQ (std::string (entry.message), std::to_string (i));
    }

    EXPECT_FALSE (ring.pop (entry));
    // Once the ring has been emptied, a push succeeds again.
    EXPECT_TRUE (ring.push ("after", "room again"));
}

// A slot that held one kind of entry holds the other next lap: neither leaks into the other.
TEST (DebugLogRing, CopiedAndLastingEntriesShareOneOrder)
{
    LogRing ring;
    LogEntry entry;
    std::vector<std::string> numbers;

    for (int i = 0; i < 3000; ++i)
        numbers.push_back (std::to_string (i));

    // Every third number is copied and the rest are queued by address; the category tells which
    // path an entry took.
    const auto pushNumber = [&] (int i)
    {
        return i % 3 == 0 ? ring.push ("copied", { "n=", numbers[(size_t) i].c_str() })
                          : ring.pushLasting ({ "lasting", { "n=", numbers[(size_t) i].c_str() } });
    };

    const auto expectNumber = [&] (int i)
    {
        ASSERT_TRUE (ring.pop (entry));
        EXPECT_STREQ (entry.category, i % 3 == 0 ? "copied" : "lasting");
        EXPECT_EQ (std::string (entry.message), "n=" + numbers[(size_t) i]);
    };

    // Pushed and popped at a distance of a few hundred, so every slot sees both kinds.
    for (int i = 0; i < 3000; ++i)
    {
        ASSERT_TRUE (pushNumber (i));

        // A lag of 500 keeps the ring under 1023 waiting, so no push here can fail.
        if (i >= 500)
            expectNumber (i - 500);
    }

    for (int i = 2500; i < 3000; ++i)
        expectNumber (i);

    // The ring is empty again, so the same 1023-then-refuse limit must hold with both kinds mixed.
    for (int i = 0; i < 1030; ++i)
        EXPECT_EQ (pushNumber (i), i < 1023) << i;

    EXPECT_EQ (ring.getNumDropped(), 7u);

    for (int i = 0; i < 1023; ++i)
        expectNumber (i);

    EXPECT_FALSE (ring.pop (entry));
}

// Producers leaving copied and lasting entries race one consumer: each comes out whole and in
// its producer's order, or is counted as dropped.
TEST (DebugLogThreads, ProducersOfBothKindsAgainstOneConsumer)
{
    // Four producers of 20000 entries each give 80000 entries, far more than the ring holds, so
    // drops are expected and counted.
    constexpr int numProducers = 4;
    constexpr int perProducer = 20000;

    LogRing ring;
    const std::array<std::string, numProducers> categories { "P0", "P1", "P2", "P3" };
    std::vector<std::string> sequences;

    for (int i = 0; i < perProducer; ++i)
        sequences.push_back (std::to_string (i));

    std::atomic<int> producersDone { 0 };
    std::vector<std::thread> producers;

    for (int p = 0; p < numProducers; ++p)
        producers.emplace_back ([&, p]
        {
            for (int i = 0; i < perProducer; ++i)
            {
                // These pointers point into categories and sequences, which live until after the
                // threads are joined, as entries queued by address need.
                const auto* category = categories[(size_t) p].c_str();
                const auto* sequence = sequences[(size_t) i].c_str();

                // Even sequences are copied as "seq=N"; odd ones are queued by address as "seq=N
                // of Pk", so the message shape also shows which path was taken.
                if (i % 2 == 0)
                    ring.push (category, { "seq=", sequence });
                else
                    ring.pushLasting ({ category, { "seq=", sequence, " of ", category } });
            }

            producersDone.fetch_add (1);
        });

    std::array<int, numProducers> lastSeen;
    lastSeen.fill (-1);
    long popped = 0, damaged = 0, outOfOrder = 0;
    LogEntry entry;

    const auto drain = [&]
    {
        while (ring.pop (entry))
        {
            int producer = -1, sequence = -1;

            // Any entry whose producer or sequence does not parse, or whose message differs from
            // the one rebuilt from its numbers, counts as damaged, which catches torn or mixed
            // entries.
            if (std::sscanf (entry.category, "P%d", &producer) != 1 || producer < 0 || producer >= numProducers
                  || std::sscanf (entry.message, "seq=%d", &sequence) != 1 || sequence < 0 || sequence >= perProducer
                  || std::string (entry.message) != "seq=" + sequences[(size_t) sequence]
                                                      + (sequence % 2 == 0 ? "" : " of " + categories[(size_t) producer]))
            {
                ++damaged;
                continue;
            }

            // Sequences from one producer must rise strictly; gaps are allowed, since dropped
            // entries leave them.
            outOfOrder += sequence <= lastSeen[(size_t) producer] ? 1 : 0;
            lastSeen[(size_t) producer] = sequence;
            ++popped;
        }
    };

    // Draining while producers run keeps making room in the ring. The final drain after the join
    // picks up entries pushed after the last check.
    while (producersDone.load() < numProducers)
        drain();

    for (auto& t : producers)
        t.join();

    drain();

    EXPECT_EQ (damaged, 0);
    EXPECT_EQ (outOfOrder, 0);
    EXPECT_GT (popped, 0);
    // Every entry is accounted for: popped plus dropped must come to 80000.
    EXPECT_EQ ((uint64_t) popped + ring.getNumDropped(), (uint64_t) (numProducers * perProducer));
}

//==============================================================================
struct PruneCase
{
    const char* name;
    std::vector<sivorn::LogFileInfo> files;
    sivorn::DebugLogLimits limits;
    std::vector<std::string> expected;
};

class DebugLogPruning : public testing::TestWithParam<PruneCase> {};

TEST_P (DebugLogPruning, OldestRunsGoFirst)
{
    const auto& c = GetParam();
    // The current run's key is passed so that its files are excluded from the choice.
    const auto doomed = sivorn::chooseLogFilesToPrune (c.files, "20240301_120000", c.limits);

    std::vector<std::string> names;

    for (const auto& name : doomed)
        names.push_back (name.toStdString());

    // Sorted so the comparison does not depend on the order of the returned list.
    std::sort (names.begin(), names.end());
    EXPECT_EQ (names, c.expected);
}

// In OldestWholeRunFirst the older run's plain and .1 files are chosen together, while the newer
// run and the current run stay. In the last case the current run's 10000 bytes exceed every limit,
// yet only the older run is chosen, and notes.txt, which does not follow the log naming, is left
// out.
INSTANTIATE_TEST_SUITE_P (Table, DebugLogPruning, testing::Values (
    PruneCase { "EverythingFits",
                { { "Quavrel_DebugLog_20240101_000000.txt", 100 }, { "Quavrel_DebugLog_20240301_120000.txt", 100 } },
                { 100, 400 }, {} },
    PruneCase { "OldestWholeRunFirst",
                { { "Quavrel_DebugLog_20240102_000000.txt", 150 },
                  { "Quavrel_DebugLog_20240101_000000.1.txt", 100 },
                  { "Quavrel_DebugLog_20240101_000000.txt", 50 },
                  { "Quavrel_DebugLog_20240301_120000.txt", 90 } },
                { 100, 400 },
                { "Quavrel_DebugLog_20240101_000000.1.txt", "Quavrel_DebugLog_20240101_000000.txt" } },
    PruneCase { "CurrentRunAndOtherFilesNeverChosen",
                { { "Quavrel_DebugLog_20240301_120000.txt", 5000 },
                  { "Quavrel_DebugLog_20240301_120000.1.txt", 5000 },
                  { "notes.txt", 5000 },
                  { "Quavrel_DebugLog_20231231_235959.txt", 1 } },
                { 100, 150 },
                { "Quavrel_DebugLog_20231231_235959.txt" } }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// The first run of a second takes the plain name; a later one that finds it taken adds its
// process id; the two stay runs of their own for rotation and pruning.
TEST (DebugLogFiles, ALaterRunOfTheSameSecondAddsItsProcessId)
{
    const TempFolder scratch;
    const auto folder = scratch.get().getChildFile ("QuavrelLogs");
    // juce::Time counts months from zero, so the month argument 2 shows up as 03 in the expected
    // names.
    const juce::Time start (2024, 2, 1, 12, 0, 0);

    // The folder does not exist beforehand; claiming creates it along with the file, as the
    // existsAsFile checks show.
    const auto first = sivorn::claimLogFile (folder, start, 4242).file;
    const auto second = sivorn::claimLogFile (folder, start, 4243).file;

    EXPECT_EQ (first.getFileName(), "Quavrel_DebugLog_20240301_120000.txt");
    EXPECT_EQ (second.getFileName(), "Quavrel_DebugLog_20240301_120000_4243.txt");
    EXPECT_TRUE (first.existsAsFile());
    EXPECT_TRUE (second.existsAsFile());
    // The process id becomes part of the run key, and the rotated name puts .1 before .txt, so
    // this run rotates and prunes apart from the plain-named one.
    EXPECT_EQ (sivorn::logRunKeyOf (second.getFileName()), "20240301_120000_4243");
    EXPECT_EQ (sivorn::makeRotatedLogFileName (second.getFileName()), "Quavrel_DebugLog_20240301_120000_4243.1.txt");
    EXPECT_TRUE (juce::String ("Quavrel_DebugLog_20240301_120000_4243.1.txt").matchesWildcard (sivorn::logFileWildcard(), false));
}

namespace
{
    // Whatever sits at a name of the log folder before a run: the run passes it over untouched.
    enum class Planted { link, file, fifo, folder };

    void plant (Planted what, const juce::File& at, const juce::File& linkTarget)
    {
        const auto path = at.getFullPathName();

        switch (what)
        {
            // createSymbolicLink makes the link at `at`, pointing to linkTarget.
            case Planted::link:   ASSERT_TRUE (linkTarget.createSymbolicLink (at, false)); break;
            case Planted::file:   ASSERT_TRUE (at.replaceWithText ("someone else's")); break;
            // A named pipe, created directly because juce::File has no call for it.
            case Planted::fifo:   ASSERT_EQ (::mkfifo (path.toRawUTF8(), 0644), 0); break;
            case Planted::folder: ASSERT_TRUE (at.createDirectory()); break;
        }
    }

    // Each kind counts as untouched only if it is still that kind: the link is still a link, the
    // file keeps its text, the pipe is still reported as an entry of another kind, and the folder
    // is still empty.
    bool isLeftAsPlanted (Planted what, const juce::File& at)
    {
        switch (what)
        {
            case Planted::link:   return at.isSymbolicLink();
            case Planted::file:   return ! at.isSymbolicLink() && at.loadFileAsString() == "someone else's";
            case Planted::fifo:   return sivorn::platform::inspectEntry (at).kind == sivorn::platform::EntryKind::other;
            case Planted::folder: return at.isDirectory() && at.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0;
        }

        return false;
    }

    // A log folder, and beside it a file for what is left in the folder to link to.
    struct LogFolder
    {
        LogFolder()
        {
            // EXPECT rather than ASSERT, since ASSERT cannot be used in a constructor.
            EXPECT_TRUE (folder.createDirectory());
            EXPECT_TRUE (precious.replaceWithText ("keep me"));
        }

        const TempFolder scratch;
        // Declared after scratch, so scratch already exists when these are initialised.
        const juce::File folder = scratch.get().getChildFile ("QuavrelLogs");
        const juce::File precious = scratch.get().getChildFile ("precious.txt");
    };

    // The plain name and then those with the id, in the order a run tries them.
    juce::StringArray namesTried (juce::Time start, int processId)
    {
        // Attempt 1 gives the "_<pid>" name and later attempts add "_<attempt>", as the expected
        // names in the table show.
        juce::StringArray names { sivorn::makeLogFileName (start) };

        for (int attempt = 1; attempt <= sivorn::logFileNamesWithProcessId; ++attempt)
            names.add (sivorn::makeLogFileName (start, processId, attempt));

        return names;
    }
}

struct TakenNamesCase
{
    const char* name;
    std::vector<Planted> planted;   // at the names tried, in order
    juce::String expectedName;      // empty: no file can be made
};

class DebugLogTakenNames : public testing::TestWithParam<TakenNamesCase> {};

// Anyone may leave an entry in the log folder under the names a run will try: a run makes
// a file of its own under the first free one, never writes through what it finds, and
// writes no file at all when every name is taken.
TEST_P (DebugLogTakenNames, ARunWritesOnlyAFileItMade)
{
    const LogFolder logs;
    const auto& folder = logs.folder;
    const auto& precious = logs.precious;

    const juce::Time start (2024, 2, 1, 12, 0, 0);
    // A fixed process id keeps the tried names predictable.
    const auto names = namesTried (start, 4243);
    const auto& planted = GetParam().planted;

    // The i-th planted entry goes at the i-th name tried, and later names stay free. In
    // FifoAndFolder the plain, "_4243" and "_4243_2" names are taken, so the run lands on
    // "_4243_3".
    for (size_t i = 0; i < planted.size(); ++i)
        plant (planted[i], folder.getChildFile (names[(int) i]), precious);

    auto claimed = sivorn::claimLogFile (folder, start, 4243);

    if (GetParam().expectedName.isEmpty())
    {
        // With no stream and a default File, the run has nothing to write to.
        EXPECT_EQ (claimed.stream, nullptr);
        EXPECT_EQ (claimed.file, juce::File());
    }
    else
    {
        ASSERT_NE (claimed.stream, nullptr);
        EXPECT_EQ (claimed.file.getFileName(), GetParam().expectedName);
        EXPECT_TRUE (claimed.stream->write ("[A] line\n", 9));
        // Resetting the stream closes it before the file is read back.
        claimed.stream.reset();
        EXPECT_EQ (claimed.file.loadFileAsString(), "[A] line\n");
    }

    // The linked-to file keeps its text, which shows that no write went through a link.
    EXPECT_EQ (precious.loadFileAsString(), "keep me");

    for (size_t i = 0; i < planted.size(); ++i)
        EXPECT_TRUE (isLeftAsPlanted (planted[i], folder.getChildFile (names[(int) i]))) << names[(int) i];
}

INSTANTIATE_TEST_SUITE_P (Table, DebugLogTakenNames, testing::Values (
    TakenNamesCase { "LinksAtBothNames", { Planted::link, Planted::link }, "Quavrel_DebugLog_20240301_120000_4243_2.txt" },
    TakenNamesCase { "FilesAtBothNames", { Planted::file, Planted::file }, "Quavrel_DebugLog_20240301_120000_4243_2.txt" },
    TakenNamesCase { "FifoAndFolder", { Planted::fifo, Planted::folder, Planted::link }, "Quavrel_DebugLog_20240301_120000_4243_3.txt" },
    TakenNamesCase { "EveryNameTaken", { Planted::link, Planted::file, Planted::link, Planted::fifo, Planted::folder }, "" }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

//==============================================================================
TEST (DebugLogThreads, LifecycleIsCountedAndLinesReachTheFile)
{
    const TempFolder scratch;
    auto debugLog = std::make_unique<DebugLog> (scratch.get());

    // Queued before the first open, this line never shows up in the file, as counted below.
    debugLog->enqueue ("Early", "before any open");
    debugLog->open();
    // Two opens count as two users, so it takes two closes to stop the writer.
    debugLog->open();
    debugLog->enqueueFormatted ("Processor", "prepareToPlay sr=%.2f bs=%d", 48000.0, 512);
    // The 300 'f' already pass 255, so the formatted message is cut inside them and "|7" is lost.
    debugLog->enqueueFormatted ("Long", "%s|%zu", repeated ('f', 300).c_str(), (size_t) 7);

    const auto file = debugLog->getCurrentFile();
    EXPECT_EQ (file.getParentDirectory(), scratch.get());
    EXPECT_TRUE (file.getFileName().startsWith ("Quavrel_DebugLog_"));
    ASSERT_TRUE (waitForLine (file, "[Processor] prepareToPlay sr=48000.00 bs=512"));

    // One of two users leaving keeps the file open.
    debugLog->close();
    EXPECT_TRUE (debugLog->isWriterRunning());
    debugLog->enqueue ("Still", "open");
    ASSERT_TRUE (waitForLine (file, "[Still] open"));

    // The second close ends the last use, so the writer stops and the next line waits in the ring.
    debugLog->close();
    EXPECT_FALSE (debugLog->isWriterRunning());
    debugLog->enqueue ("Later", "queued while closed");
    EXPECT_FALSE (waitForLine (file, "[Later] queued while closed", 50));

    // A new first user opens the same run's file again and the queued line follows.
    debugLog->open();
    // Reopening goes back to the same run's file, and the waiting line is written.
    ASSERT_TRUE (waitForLine (file, "[Later] queued while closed"));
    debugLog->close();

    const auto lines = linesOf (file);
    ASSERT_GE (lines.size(), 2u);
    const std::vector<std::string> firstTwo (lines.begin(), lines.begin() + 2);
    // The two start lines may come in either order, but they come before any other line.
    EXPECT_TRUE (firstTwo == (std::vector<std::string> { "[DebugLog] Initialised", "[DebugLog] Writer thread started" })
              || firstTwo == (std::vector<std::string> { "[DebugLog] Writer thread started", "[DebugLog] Initialised" }));

    // "Initialised" appears once per DebugLog, while the writer start and exit lines appear once
    // per open-close cycle, giving two each here.
    EXPECT_EQ (countOf (lines, "[DebugLog] Initialised"), 1);
    EXPECT_EQ (countOf (lines, "[DebugLog] Writer thread started"), 2);
    EXPECT_EQ (countOf (lines, "[DebugLog] Writer thread exiting"), 2);
    EXPECT_EQ (countOf (lines, "[Early] before any open"), 0);
    EXPECT_EQ (countOf (lines, "[Long] " + repeated ('f', 255)), 1);
    // Reopening appended to the same file, so the folder holds just one.
    EXPECT_EQ (scratch.get().getNumberOfChildFiles (juce::File::findFiles), 1);
}

// Anyone may drop a file in the log folder. One whose name is not UTF-8 is neither read nor
// removed, only named, escaped, in the process's log.
TEST (DebugLogThreads, FileNamedNotUtf8InTheLogFolderIsLeftAndNamed)
{
    const TempFolder scratch;
    quavrel::test::OddEntries odd;
    std::vector<std::string> oddNames;

    for (const auto& name : quavrel::test::namesNotUtf8())
    {
        // These names look like files of an old run, and each holds 9000 bytes, so pruning would
        // want them gone if it read them.
        oddNames.push_back ("Quavrel_DebugLog_19990101_000000." + name + ".txt");
        ASSERT_TRUE (odd.file (quavrel::test::pathIn (scratch.get(), oddNames.back()), repeated ('o', 9000)));
    }

    const auto olderRun = scratch.get().getChildFile ("Quavrel_DebugLog_19990102_000000.txt");
    ASSERT_TRUE (olderRun.replaceWithText (repeated ('a', 9000)));

    DebugLog::initialise();
    auto debugLog = std::make_unique<DebugLog> (scratch.get());
    // The limits make the 9000-byte older run too big to keep, which proves pruning ran while it
    // left the odd names alone.
    debugLog->setLimitsForTesting ({ 4096, 4 * 4096 });
    debugLog->open();

    for (const auto& name : oddNames)
        EXPECT_TRUE (waitForLine (DebugLog::instance().getCurrentFile(),
                                  "[Files] Skipped a name that is not UTF-8: " + sivorn::escapeNameBytes (name)
                                      + " in " + scratch.get().getFullPathName().toStdString()));

    debugLog->close();
    DebugLog::shutdown();

    EXPECT_FALSE (olderRun.exists());

    for (const auto& name : oddNames)
        EXPECT_EQ (::access (quavrel::test::pathIn (scratch.get(), name).c_str(), F_OK), 0);
}

// Hosts that run each plug-in in a process of its own start several at once. Two logs that
// start in the same second write files of their own, each holding only its own lines.
TEST (DebugLogThreads, LogsStartedInTheSameSecondWriteFilesOfTheirOwn)
{
    const TempFolder scratch;
    // Both logs share this process's id, yet they must still end up with distinct files.
    DebugLog first (scratch.get()), second (scratch.get());
    first.open();
    second.open();
    first.enqueue ("First", "one");
    second.enqueue ("Second", "two");
    first.close();
    second.close();

    const auto firstFile = first.getCurrentFile(), secondFile = second.getCurrentFile();
    ASSERT_NE (firstFile.getFullPathName().toStdString(), secondFile.getFullPathName().toStdString());

    const auto firstLines = linesOf (firstFile), secondLines = linesOf (secondFile);
    EXPECT_EQ (countOf (firstLines, "[First] one"), 1);
    EXPECT_EQ (countOf (firstLines, "[Second] two"), 0);
    EXPECT_EQ (countOf (secondLines, "[Second] two"), 1);
    EXPECT_EQ (countOf (secondLines, "[First] one"), 0);
}

// Links left at both names a run may take, for every second it may start in: it writes a
// file of its own beside them. Opened again once its file has been swapped for a link, it
// makes another rather than write through the link.
TEST (DebugLogThreads, LinksAtTheRunsNamesAreNeverWrittenThrough)
{
    const LogFolder logs;
    const auto& folder = logs.folder;
    const auto& precious = logs.precious;

    const auto processId = sivorn::platform::currentProcessId();
    const auto now = juce::Time::getCurrentTime();

    // Links at the plain and first process-id names, for every second from two before now to a
    // minute after, cover whatever second the open falls in.
    for (int s = -2; s <= 60; ++s)
    {
        const auto start = now + juce::RelativeTime::seconds (s);

        for (const auto& name : { sivorn::makeLogFileName (start), sivorn::makeLogFileName (start, processId) })
            ASSERT_TRUE (precious.createSymbolicLink (folder.getChildFile (name), false));
    }

    DebugLog debugLog (folder);
    debugLog.open();
    debugLog.enqueue ("Mine", "first");
    const auto first = debugLog.getCurrentFile();
    ASSERT_TRUE (waitForLine (first, "[Mine] first"));
    debugLog.close();

    // Both names taken, the run falls through to its second process-id name.
    EXPECT_TRUE (first.getFileName().endsWith ("_" + juce::String (processId) + "_2.txt")) << first.getFileName();
    EXPECT_FALSE (first.isSymbolicLink());

    ASSERT_TRUE (first.deleteFile());
    // The run's own file is swapped for a link before the reopen, which must then claim a
    // different file.
    ASSERT_TRUE (precious.createSymbolicLink (first, false));

    debugLog.open();
    debugLog.enqueue ("Mine", "second");
    const auto second = debugLog.getCurrentFile();
    ASSERT_TRUE (waitForLine (second, "[Mine] second"));
    debugLog.close();

    EXPECT_NE (second.getFullPathName(), first.getFullPathName());
    EXPECT_FALSE (second.isSymbolicLink());
    EXPECT_EQ (precious.loadFileAsString(), "keep me");
}

// With no file to be made, logging goes on as ever: every call returns at once, the writer
// drains the ring, and nothing is written anywhere.
TEST (DebugLogThreads, WithNoFileToMakeNothingIsWrittenAndNothingWaits)
{
    const TempFolder scratch;
    const auto notAFolder = scratch.get().getChildFile ("QuavrelLogs");
    // A file sits where the folder should be, so no log file can be made inside it.
    ASSERT_TRUE (notAFolder.replaceWithText ("not a folder"));

    DebugLog debugLog (notAFolder);
    debugLog.open();
    EXPECT_EQ (debugLog.getCurrentFile(), juce::File());
    EXPECT_TRUE (debugLog.isWriterRunning());

    // Far more than the ring holds: what does not fit is dropped, nothing blocks.
    for (size_t i = 0; i < 4 * LogRing::numSlots; ++i)
        debugLog.enqueueFormatted ("Lost", "entry %zu", i);

    // The count of waiting entries reaching zero shows the writer keeps draining even with nowhere
    // to write.
    EXPECT_TRUE (quavrel::test::waitFor ([&] { return debugLog.getNumWaiting() == 0; }));
    debugLog.close();

    EXPECT_FALSE (debugLog.isWriterRunning());
    EXPECT_EQ (notAFolder.loadFileAsString(), "not a folder");
    // The planted file is the only entry left in scratch.
    EXPECT_EQ (scratch.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

// Producers race each other and the writer; every entry is either written whole and in
// its producer's order, or counted as dropped.
TEST (DebugLogThreads, FourProducersAgainstTheWriter)
{
    constexpr int numProducers = 4;
    constexpr int perProducer = 10000;

    const TempFolder scratch;
    auto debugLog = std::make_unique<DebugLog> (scratch.get());
    debugLog->open();
    // Waiting for the start line means the writer is running and its file exists before the
    // producers begin.
    ASSERT_TRUE (waitForLine (debugLog->getCurrentFile(), "[DebugLog] Writer thread started"));

    const auto messageFor = [] (int producer, int sequence)
    {
        // The tail of 0 to 199 'x' gives lines of many lengths, all under the 255 cut.
        return "p=" + std::to_string (producer) + " seq=" + std::to_string (sequence) + " " + repeated ('x', (size_t) (sequence % 200));
    };

    std::vector<std::thread> producers;

    for (int p = 0; p < numProducers; ++p)
        producers.emplace_back ([&, p]
        {
            const auto category = "P" + std::to_string (p);

            for (int i = 0; i < perProducer; ++i)
            {
                // Alternating the plain and formatted calls, which must give identical text for
                // the same numbers.
                if (i % 2 == 0)
                    debugLog->enqueue (category.c_str(), messageFor (p, i).c_str());
                else
                    debugLog->enqueueFormatted (category.c_str(), "p=%d seq=%d %s", p, i, repeated ('x', (size_t) (i % 200)).c_str());
            }
        });

    for (auto& t : producers)
        t.join();

    // The file is read only after close, once the writer has stopped.
    debugLog->close();

    std::array<int, numProducers> lastSeen;
    lastSeen.fill (-1);
    long written = 0, damaged = 0, outOfOrder = 0;

    for (const auto& line : linesOf (debugLog->getCurrentFile()))
    {
        // The log's own lines are skipped; they belong to no producer.
        if (line.rfind ("[DebugLog] ", 0) == 0)
            continue;

        int producer = -1, sequence = -1;

        // %*d skips the number after "p=", and the whole line is then compared with the one
        // messageFor would build.
        if (std::sscanf (line.c_str(), "[P%d] p=%*d seq=%d", &producer, &sequence) != 2
              || producer < 0 || producer >= numProducers
              || line != "[P" + std::to_string (producer) + "] " + messageFor (producer, sequence))
        {
            ++damaged;
            continue;
        }

        outOfOrder += sequence <= lastSeen[(size_t) producer] ? 1 : 0;
        lastSeen[(size_t) producer] = sequence;
        ++written;
    }

    EXPECT_EQ (damaged, 0);
    EXPECT_EQ (outOfOrder, 0);
    EXPECT_GT (written, 0);
    // As with the ring alone, lines written plus entries dropped must equal all 80000 enqueued.
    EXPECT_EQ ((uint64_t) written + debugLog->getNumDropped(), (uint64_t) (numProducers * perProducer));
}

TEST (DebugLogThreads, RotationAndPruningKeepTheFolderBounded)
{
    const TempFolder scratch;
    // Files rotate at 4096 bytes, and the log files in the folder must stay within 16384 bytes.
    const sivorn::DebugLogLimits limits { 4096, 4 * 4096 };

    // Two earlier runs and a stranger; only the older run has to go to make room.
    scratch.get().getChildFile ("Quavrel_DebugLog_20000101_000000.txt").replaceWithText (repeated ('a', 6000));
    scratch.get().getChildFile ("Quavrel_DebugLog_20000101_000000.1.txt").replaceWithText (repeated ('a', 100));
    scratch.get().getChildFile ("Quavrel_DebugLog_20000102_000000.txt").replaceWithText (repeated ('b', 3000));
    scratch.get().getChildFile ("notes.txt").replaceWithText (repeated ('n', 9000));

    auto debugLog = std::make_unique<DebugLog> (scratch.get());
    debugLog->setLimitsForTesting (limits);
    debugLog->open();

    constexpr int numLines = 400;

    for (int i = 0; i < numLines; ++i)
    {
        // Each line is 95 bytes, so 400 lines make about 38000 bytes, enough for several
        // rotations.
        debugLog->enqueueFormatted ("R", "line %04d %s", i, repeated ('r', 80).c_str());

        if (i % 100 == 99)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    debugLog->close();

    const auto current = debugLog->getCurrentFile();
    const auto previous = current.getSiblingFile (sivorn::makeRotatedLogFileName (current.getFileName()));

    // The oldest run, 6100 bytes across two files, has to go; the 3000-byte run stays, and
    // notes.txt is not a log file.
    EXPECT_FALSE (scratch.get().getChildFile ("Quavrel_DebugLog_20000101_000000.txt").exists());
    EXPECT_FALSE (scratch.get().getChildFile ("Quavrel_DebugLog_20000101_000000.1.txt").exists());
    EXPECT_TRUE (scratch.get().getChildFile ("Quavrel_DebugLog_20000102_000000.txt").exists());
    EXPECT_TRUE (scratch.get().getChildFile ("notes.txt").exists());
    ASSERT_TRUE (previous.existsAsFile());
    EXPECT_LE (current.getSize(), limits.rotateBytes);
    EXPECT_LE (previous.getSize(), limits.rotateBytes);

    juce::int64 logBytes = 0;

    for (const auto& f : scratch.get().findChildFiles (juce::File::findFiles, false, sivorn::logFileWildcard()))
        logBytes += f.getSize();

    // Only names matching the log wildcard are summed, so notes.txt's 9000 bytes do not count.
    EXPECT_LE (logBytes, limits.folderBytes);

    // The two kept files hold the newest lines, with nothing missing between them.
    auto lines = linesOf (previous);
    const auto newer = linesOf (current);
    lines.insert (lines.end(), newer.begin(), newer.end());
    lines.erase (std::remove_if (lines.begin(), lines.end(), [] (const auto& l) { return l.rfind ("[R] ", 0) != 0; }), lines.end());

    ASSERT_FALSE (lines.empty());
    // Fewer than 400 lines remain, because the earlier rotated files were pruned.
    EXPECT_LT (lines.size(), (size_t) numLines);
    // "[R] line " is nine characters, so the four-digit line number begins at index 9.
    const auto first = std::stoi (lines.front().substr (9, 4));

    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ (std::stoi (lines[i].substr (9, 4)), first + (int) i);

    EXPECT_EQ (first + (int) lines.size(), numLines);
}

#ifdef QUAVREL_DEBUGLOG_CHILD
// The writer hands each batch to the system, so a process that dies a moment after a
// breadcrumb still leaves it in the file.
TEST (DebugLogThreads, BreadcrumbSurvivesAnAbort)
{
    const TempFolder scratch;
    // A fresh Uuid in the marker ties the line found to this child run.
    const auto marker = "abort-" + juce::Uuid().toString();

    juce::ChildProcess child;
    const auto home = scratch.get().getFullPathName();
    // HOME and XDG_CONFIG_HOME both point into scratch, so the child's log folder ends up under
    // scratch/.config.
    ASSERT_TRUE (child.start (juce::StringArray { "/usr/bin/env", "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                                                  QUAVREL_DEBUGLOG_CHILD, marker }, 0));
    // Waits up to 30 seconds for the child to exit.
    ASSERT_TRUE (child.waitForProcessToFinish (30000));

    const auto files = scratch.get().getChildFile (".config/QuavrelLogs").findChildFiles (juce::File::findFiles, false, "*.txt");
    // The child writes one file only, because it aborts before any rotation.
    ASSERT_EQ (files.size(), 1);

    const auto lines = linesOf (files.getFirst());
    EXPECT_EQ (countOf (lines, "[CRASH] site=CHILD_BEFORE_ABORT detail=" + marker.toStdString()), 1);
    EXPECT_EQ (countOf (lines, "[DebugLog] Writer thread exiting"), 0) << "the child must die, not close the log";
}
#endif
