#include "engine/processor/PluginProcessor.h"
#include "platform/PlatformFolders.h"
#include "services/AnalyticsEndpoints.h"
#include "services/PreferencesStore.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempFolder.h"
#include "ui/PluginEditor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

using quavrel::test::HttpReply;
using quavrel::test::LoopbackHttpServer;
namespace platform = sivorn::platform;

// Opening the editor as after a crash-ridden week: 1000 report folders waiting, automatic
// sending on, so that every opening starts a crash-summary send and posts "plugin_opened",
// both to an endpoint that stalls (accepts and never answers), refuses, or answers at once.
namespace
{
    enum class Endpoint { stalled, refusing, answering };

    const char* const reportJson = R"({"type": "AccessViolation", "message": "Read of address 0x0",
                                       "frames": [{"function": "processBlock", "filename": "PluginProcessor.cpp", "lineno": 120}]})";

    class StartupWorld
    {
    public:
        explicit StartupWorld (Endpoint endpoint)
        {
            // Once, before any thread of the program runs: nothing reads the environment meanwhile.
            [[maybe_unused]] static const bool keySet = setenv ("QUAVREL_POSTHOG_API_KEY", "phc_bench_crash_key", 1) == 0;

            platform::overrideFolderForTesting (platform::Folder::documents, documents.get());
            platform::overrideFolderForTesting (platform::Folder::makerSettings, settings.get());
            platform::overrideFolderForTesting (platform::Folder::productSettings, settings.get());

            const auto root = documents.get().getChildFile ("Pelmora Works/CrashReports");

            for (int i = 0; i < 1000; ++i)
            {
                const auto folder = root.getChildFile ("crash-" + juce::String (i).paddedLeft ('0', 4));
                folder.createDirectory();
                folder.getChildFile ("summary.json").replaceWithText (reportJson);
            }

            if (endpoint == Endpoint::stalled)
                server.setFallback (HttpReply::noReply());

            const auto base = endpoint == Endpoint::refusing ? "http://127.0.0.1:" + juce::String (LoopbackHttpServer::unusedPort())
                                                             : server.url ({});
            sivorn::overrideAnalyticsEndpointsForTesting (sivorn::AnalyticsEndpoints { base + "/i/v0/e/", base + "/capture/",
                                                                                        "phc_bench_usage_key" });
        }

        ~StartupWorld()
        {
            sivorn::overrideAnalyticsEndpointsForTesting (std::nullopt);

            for (auto folder : { platform::Folder::documents, platform::Folder::makerSettings, platform::Folder::productSettings })
                platform::overrideFolderForTesting (folder, {});
        }

        /** Every report pending again, as before the first opening, with automatic sending on. */
        static void resetPreferences()
        {
            sivorn::PreferencesStore preferences;
            preferences.setLastLaunchTimeMs (0, false);
            preferences.setCrashAutoSend (true, false);
            preferences.saveIfDirty();
        }

    private:
        quavrel::test::TempFolder documents, settings;
        LoopbackHttpServer server;
    };
}

// Argument: 0 stalled, 1 refusing, 2 answering. Only the constructor is timed; the
// message loop does not run, so no answer reaches an editor before it is destroyed.
static void BM_EditorOpenWithPendingReports (benchmark::State& state)
{
    const StartupWorld world ((Endpoint) state.range (0));
    SivornAudioProcessor processor;

    // The first editor of a process reads the fonts; that is not what is measured.
    StartupWorld::resetPreferences();
    std::make_unique<SivornAudioProcessorEditor> (processor).reset();

    for (auto _ : state)
    {
        StartupWorld::resetPreferences();

        const auto start = std::chrono::steady_clock::now();
        auto editor = std::make_unique<SivornAudioProcessorEditor> (processor);
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());

        benchmark::DoNotOptimize (editor.get());
        editor.reset();
    }
}

// While the crash summary and "plugin_opened" wait on a stalled endpoint, the message loop
// runs for three seconds with a 60 Hz timer besides the editor's own; the counters give the
// longest gap between two of its ticks and how late that tick came.
static void BM_MessageThreadGapDuringStalledSend (benchmark::State& state)
{
    const StartupWorld world (Endpoint::stalled);
    SivornAudioProcessor processor;

    struct GapTimer final : public juce::Timer
    {
        void timerCallback() override
        {
            const auto now = juce::Time::getMillisecondCounterHiRes();

            if (last > 0.0)
                longest = juce::jmax (longest, now - last);

            last = now;
        }

        double last = 0.0, longest = 0.0;
    };

    double longestGap = 0.0;

    for (auto _ : state)
    {
        StartupWorld::resetPreferences();
        auto editor = std::make_unique<SivornAudioProcessorEditor> (processor);

        GapTimer timer;
        timer.startTimer (16);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (3000);
        timer.stopTimer();

        longestGap = juce::jmax (longestGap, timer.longest);
        editor.reset();
    }

    state.counters["longest_gap_ms"] = longestGap;
    state.counters["late_ms"] = longestGap - 16.0;
}

BENCHMARK (BM_EditorOpenWithPendingReports)->Arg (0)->Arg (1)->Arg (2)->UseManualTime()->Iterations (20)
    ->Repetitions (5)->ReportAggregatesOnly (true)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_MessageThreadGapDuringStalledSend)->Iterations (1)->Repetitions (3)->Unit (benchmark::kMillisecond);
