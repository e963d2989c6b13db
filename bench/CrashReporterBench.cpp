#include "services/CrashReporter.h"
#include "platform/PlatformFolders.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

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
                const auto folder = root.getChildFile ("report-" + juce::String (i).paddedLeft ('0', 4));
                folder.createDirectory();
                folder.getChildFile ("summary.json").replaceWithText (R"({"type":"AccessViolation","message":"Read of 0x0",)"
                                                                      R"("frames":[{"function":"processBlock","filename":"P.cpp","lineno":12}]})");

                if (markAllButOne && i > 0)
                    folder.getChildFile (".sent").create();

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
}

static void BM_FindPendingCrashAmong1000Folders (benchmark::State& state)
{
    const ReportFolders folders (state.range (0) != 0);
    const sivorn::CrashReporter reporter (0, "2.2.0");

    for (auto _ : state)
    {
        auto pending = reporter.findPendingCrash();
        benchmark::DoNotOptimize (pending);

        if (! pending.found)
            state.SkipWithError ("no pending report found");
    }
}

// 0: every folder pending (the newest is loaded); 1: 999 already sent, one pending.
BENCHMARK (BM_FindPendingCrashAmong1000Folders)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
