#include "engine/processor/PluginProcessor.h"
#include "platform/PlatformFolders.h"
#include "services/AnalyticsEndpoints.h"
#include "services/PreferencesStore.h"
#include "services/UsageEvents.h"
#include "services/UserSettings.h"
#include "support/OtherUser.h"
#include "support/SettingsLockFiles.h"
#include "support/TempFolder.h"
#include "ui/PluginEditor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace platform = sivorn::platform;
namespace otherUser = quavrel::test::otherUser;

// A save of the preferences and an opening of the editor, both on the message thread, with
// another user's process holding every path in /var/tmp where the program used to take its
// settings locks, or with none there. Argument: 0 none, 1 held. Held needs root (setpriv).
namespace
{
    class SettingsWorld
    {
    public:
        explicit SettingsWorld (benchmark::State& state)
        {
            sivorn::overrideAnalyticsEndpointsForTesting (sivorn::AnalyticsEndpoints { "http://127.0.0.1:9/i/v0/e/",
                                                                                        "http://127.0.0.1:9/capture/", {} });
            platform::overrideFolderForTesting (platform::Folder::makerSettings, settings.get());
            platform::overrideFolderForTesting (platform::Folder::productSettings, settings.get());

            if (state.range (0) == 0)
                return;

            if (! otherUser::isAvailable())
            {
                state.SkipWithError (otherUser::unavailable);
                return;
            }

            const auto files = juce::StringArray { settings.get().getChildFile ("preferences.properties").getFullPathName(),
                                                   sivorn::UserSettings::instance().getSettingsFile().getFullPathName(),
                                                   sivorn::getProductSettingsFile().getFullPathName() };
            inTheWay = std::make_unique<quavrel::test::OldLocksOfAnotherUser> (QUAVREL_SETTINGS_CHILD,
                                                                                quavrel::test::OldLocks::heldFiles, files);

            if (! inTheWay->isInPlace())
                state.SkipWithError ("the other user's process did not take the old locks");
        }

        ~SettingsWorld()
        {
            inTheWay = nullptr;

            for (auto folder : { platform::Folder::makerSettings, platform::Folder::productSettings })
                platform::overrideFolderForTesting (folder, {});

            sivorn::overrideAnalyticsEndpointsForTesting (std::nullopt);
        }

    private:
        quavrel::test::TempFolder settings;
        std::unique_ptr<quavrel::test::OldLocksOfAnotherUser> inTheWay;
    };

    const char* label (benchmark::State& state)
    {
        return state.range (0) == 0 ? "no old locks" : "another user holds every old lock";
    }

    double secondsSince (std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
}

// Turning usage data off or on, saved at once, as the About card's toggle does.
static void BM_SaveUsageChoice (benchmark::State& state)
{
    const SettingsWorld world (state);
    sivorn::PreferencesStore store;
    bool enabled = false;

    for (auto _ : state)
    {
        enabled = ! enabled;
        const auto start = std::chrono::steady_clock::now();
        store.setTelemetryEnabled (enabled, true);
        state.SetIterationTime (secondsSince (start));

        if (! store.isSaved())
            state.SkipWithError ("the choice was not saved");
    }

    state.SetLabel (label (state));
}

// Only the editor's constructor is timed: it reads the preferences and the usage id and
// saves the launch time. The message loop does not run.
static void BM_EditorOpen (benchmark::State& state)
{
    const SettingsWorld world (state);
    SivornAudioProcessor processor;

    // The first editor of a process reads the fonts; that is not what is measured.
    std::make_unique<SivornAudioProcessorEditor> (processor).reset();

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        auto editor = std::make_unique<SivornAudioProcessorEditor> (processor);
        state.SetIterationTime (secondsSince (start));

        benchmark::DoNotOptimize (editor.get());
        editor.reset();
    }

    state.SetLabel (label (state));
}

BENCHMARK (BM_SaveUsageChoice)->DenseRange (0, 1)->UseManualTime()->Iterations (50)->Repetitions (3)
    ->ReportAggregatesOnly (true)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorOpen)->DenseRange (0, 1)->UseManualTime()->Iterations (10)->Repetitions (3)
    ->ReportAggregatesOnly (true)->Unit (benchmark::kMillisecond);
