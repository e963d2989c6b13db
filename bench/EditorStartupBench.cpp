#include "engine/processor/PluginProcessor.h"
#include "platform/PlatformFolders.h"
#include "services/AnalyticsEndpoints.h"
#include "services/EmailSignupCallout.h"
#include "services/PreferencesStore.h"
#include "services/UserSettings.h"
#include "support/HostileFiles.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempFolder.h"
#include "ui/PluginEditor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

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

//==============================================================================
// Opening the editor with each hostile settings file in its place, under the process's own
// home folder (every folder follows from it): a FIFO, 50 000 nested elements, a file cut off
// mid-write, the largest usage-id file that is read and one just past it. The file is put
// back before each opening, since the editor keeps a damaged one aside as it saves.
namespace
{
    enum class HostileSettings
    {
        none, preferencesFifo, usageIdFifo, userDirsFifo, preferencesNested, usageIdNested,
        preferencesCutOff, usageIdLargestRead, usageIdTooLarge, usageIdLargestWithId
    };

    const char* const hostileSettingsNames[] { "none", "preferences FIFO", "usage-id FIFO", "user-dirs.dirs FIFO",
                                               "preferences 50000 levels", "usage-id 50000 levels", "preferences cut off",
                                               "usage-id largest read", "usage-id too large",
                                               "usage-id largest read, id there" };

    // The stand-alone window's file at the given size, its plug-in state filling it.
    std::string usageIdFileOf (size_t bytes, bool withId = false)
    {
        const std::string head = std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n")
                               + (withId ? "  <VALUE name=\"posthogDistinctId\" val=\"0123456789abcdef0123456789abcdef\"/>\r\n" : "")
                               + "  <VALUE name=\"filterState\" val=\"";
        const std::string tail = "\"/>\r\n</PROPERTIES>\r\n";
        return head + std::string (bytes - head.size() - tail.size(), 'A') + tail;
    }

    class HostileSettingsWorld
    {
    public:
        HostileSettingsWorld()
        {
            sivorn::overrideAnalyticsEndpointsForTesting (sivorn::AnalyticsEndpoints { "http://127.0.0.1:9/i/v0/e/",
                                                                                        "http://127.0.0.1:9/capture/", {} });
        }

        ~HostileSettingsWorld()
        {
            clear();
            sivorn::overrideAnalyticsEndpointsForTesting (std::nullopt);
        }

        static juce::File config() { return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config"); }

        /** The settings as a first opening finds them, but for the one hostile file. */
        static void plant (HostileSettings which)
        {
            clear();
            const auto preferences = config().getChildFile ("Pelmora Works/Quavrel/preferences.properties");
            const auto usageId = config().getChildFile ("Quavrel.settings");
            const auto userDirs = config().getChildFile ("user-dirs.dirs");
            const std::string saved = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n"
                                      "  <VALUE name=\"telemetry.enabled\" val=\"0\"/>\r\n"
                                      "  <VALUE name=\"identity.distinctId\" val=\"0b5e7c2a-8f7d-4c1e-9a3b-2d6f1e0c4b7a\"/>\r\n"
                                      "</PROPERTIES>\r\n";

            switch (which)
            {
                case HostileSettings::none:               break;
                case HostileSettings::preferencesFifo:    quavrel::test::makeFifo (preferences); break;
                case HostileSettings::usageIdFifo:        quavrel::test::makeFifo (usageId); break;
                case HostileSettings::userDirsFifo:       quavrel::test::makeFifo (userDirs); break;
                case HostileSettings::preferencesNested:  quavrel::test::writeBytes (preferences, quavrel::test::nestedSettingsText (50000)); break;
                case HostileSettings::usageIdNested:      quavrel::test::writeBytes (usageId, quavrel::test::nestedSettingsText (50000)); break;
                case HostileSettings::preferencesCutOff:  quavrel::test::writeBytes (preferences, saved.substr (0, saved.size() / 2)); break;
                case HostileSettings::usageIdLargestRead: quavrel::test::writeBytes (usageId, usageIdFileOf ((4u << 20) - 4096)); break;
                case HostileSettings::usageIdTooLarge:    quavrel::test::writeBytes (usageId, usageIdFileOf ((4u << 20) + 1)); break;
                case HostileSettings::usageIdLargestWithId: quavrel::test::writeBytes (usageId, usageIdFileOf ((4u << 20) - 4096, true)); break;
            }
        }

        static void clear()
        {
            for (const auto& name : { "Pelmora Works", "Quavrel.settings", "Quavrel.settings.damaged", "user-dirs.dirs" })
                config().getChildFile (name).deleteRecursively();
        }
    };
}

// Argument: a HostileSettings. Only the editor's constructor is timed, as above.
static void BM_EditorOpenWithHostileSettingsFile (benchmark::State& state)
{
    const HostileSettingsWorld world;
    SivornAudioProcessor processor;
    HostileSettingsWorld::plant (HostileSettings::none);
    std::make_unique<SivornAudioProcessorEditor> (processor).reset();

    for (auto _ : state)
    {
        HostileSettingsWorld::plant ((HostileSettings) state.range (0));

        const auto start = std::chrono::steady_clock::now();
        auto editor = std::make_unique<SivornAudioProcessorEditor> (processor);
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());

        benchmark::DoNotOptimize (editor.get());
        editor.reset();
    }

    state.SetLabel (hostileSettingsNames[state.range (0)]);
}

// The sign-up panel reads the e-mail file as it opens: a FIFO there, 50 000 nested elements,
// or nothing. Argument: 0 none, 1 FIFO, 2 nested.
static void BM_SignupPanelOpenWithHostileEmailFile (benchmark::State& state)
{
    const auto file = sivorn::UserSettings::instance().getSettingsFile();

    for (auto _ : state)
    {
        file.getParentDirectory().deleteRecursively();

        if (state.range (0) == 1)
            quavrel::test::makeFifo (file);
        else if (state.range (0) == 2)
            quavrel::test::writeBytes (file, quavrel::test::nestedSettingsText (50000));

        const auto start = std::chrono::steady_clock::now();
        auto panel = std::make_unique<sivorn::EmailSignupCallout>();
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize (panel.get());
    }

    file.getParentDirectory().deleteRecursively();
    state.SetLabel (state.range (0) == 0 ? "none" : state.range (0) == 1 ? "FIFO" : "50000 levels");
}

BENCHMARK (BM_EditorOpenWithHostileSettingsFile)->DenseRange (0, 9)->UseManualTime()->Iterations (10)
    ->Repetitions (3)->ReportAggregatesOnly (true)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SignupPanelOpenWithHostileEmailFile)->DenseRange (0, 2)->UseManualTime()->Iterations (20)
    ->Unit (benchmark::kMillisecond);
