/*
 * Times CrashReporter::findPendingCrash over two report trees built in a temporary documents
 * folder. Each benchmark first builds a fixture that points the documents folder at its TempFolder
 * and fills the crash-reports directory, then runs the shared loop findPendingCrashes. The fixture
 * must stay alive for the whole loop, since its destructor clears the folder override. The loop
 * fails the run whenever no pending report is found, so a broken fixture cannot pass as a fast
 * search.
 */
#include "services/CrashReporter.h"
#include "platform/PlatformFolders.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace
{
    // 1000 report folders, each with a small summary; with markAllButOne, all but the oldest are sent.
    class ReportFolders
    {
    public:
        explicit ReportFolders (bool markAllButOne)
        {
            sivorn::platform::overrideFolderForTesting (sivorn::platform::Folder::documents, documents.get());
            const auto root = sivorn::CrashReporter::getCrashReportsDirectory();

            for (int i = 0; i < 1000; ++i)
            {
                // Padding to four digits, as in report-0007, keeps name order the same as creation
                // order.
                const auto folder = root.getChildFile ("report-" + juce::String (i).paddedLeft ('0', 4));
                folder.createDirectory();
                folder.getChildFile ("summary.json").replaceWithText (R"({"type":"AccessViolation","message":"Read of 0x0",)"
                                                                      R"("frames":[{"function":"processBlock","filename":"P.cpp","lineno":12}]})");

                // Because of i > 0, report-0000 is the only folder left without a .sent marker,
                // and it has the oldest modification time.
                if (markAllButOne && i > 0)
                    folder.getChildFile (".sent").create();

                // Folder i gets the fixed base plus i seconds, so report-0999 is the newest.
                folder.setLastModificationTime (juce::Time (1700000000000 + (juce::int64) i * 1000));
            }
        }

        ~ReportFolders()
        {
            sivorn::platform::overrideFolderForTesting (sivorn::platform::Folder::documents, {});
        }

    private:
        const quavrel::test::TempFolder documents;
    };

    void findPendingCrashes (benchmark::State& state)
    {
        const sivorn::CrashReporter reporter (0, "2.2.0");

        for (auto _ : state)
        {
            auto pending = reporter.findPendingCrash();
            benchmark::DoNotOptimize (pending);

            // Each iteration checks the result, so the error also catches a search that stops
            // finding the report partway through a run.
            if (! pending.found)
                state.SkipWithError ("no pending report found");
        }
    }
}

static void BM_FindPendingCrashAmong1000Folders (benchmark::State& state)
{
    // Argument 1 marks every folder but one as sent; argument 0 leaves all 1000 pending.
    const ReportFolders folders (state.range (0) != 0);
    findPendingCrashes (state);
}

// 0: every folder pending (the newest is loaded); 1: 999 already sent, one pending.
BENCHMARK (BM_FindPendingCrashAmong1000Folders)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

namespace
{
    // The longest names the search takes (255 bytes, four-byte characters) beside as many it
    // passes over (not UTF-8), none of them sent: every name is checked, every taken folder looked at.
    class LongNamedReportFolders
    {
    public:
        LongNamedReportFolders()
        {
            sivorn::platform::overrideFolderForTesting (sivorn::platform::Folder::documents, documents.get());
            const auto root = sivorn::CrashReporter::getCrashReportsDirectory();
            root.createDirectory();
            const auto rootPath = root.getFullPathName().toStdString() + "/";

            for (int i = 0; i < 1000; ++i)
            {
                const auto number = std::to_string (1000 + i);
                std::string longest, skipped ("\xC0");

                // With a four-digit number, the loop stops after 62 four-byte sequences (248
                // bytes), since a 63rd would give 256. The padding below then adds 3 bytes to make
                // exactly 255.
                while (number.size() + longest.size() + 4 <= 255)
                    longest += "\xF0\x9F\x8E\xB5";

                longest += std::string (255 - number.size() - longest.size(), 'x');

                // This takes 250 - 4 = 246 bytes after the leading byte, so the skipped names are
                // 251 bytes long.
                skipped += longest.substr (0, 250 - number.size());

                for (const auto& name : { number + longest, number + skipped })
                {
                    const auto path = rootPath + name;
                    ::mkdir (path.c_str(), 0755);
                    // The paths are kept so that the destructor can rmdir each one before the
                    // TempFolder member is destroyed.
                    made.push_back (path);
                }
            }
        }

        ~LongNamedReportFolders()
        {
            for (const auto& path : made)
                ::rmdir (path.c_str());

            sivorn::platform::overrideFolderForTesting (sivorn::platform::Folder::documents, {});
        }

    private:
        const quavrel::test::TempFolder documents;
        std::vector<std::string> made;
    };
}

static void BM_FindPendingCrashAmongLongestNames (benchmark::State& state)
{
    const LongNamedReportFolders folders;
    findPendingCrashes (state);
}

// 1000 folders of 255-byte names taken and 1000 passed over; the newest taken one is loaded.
BENCHMARK (BM_FindPendingCrashAmongLongestNames)->Unit (benchmark::kMillisecond);
