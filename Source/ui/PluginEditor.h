/*
 * Declares the plug-in window as a component with a timer. It owns every view, the preferences
 * store, the crash-reporting objects and the toast state as members. It reaches the processor only
 * through the reference it is given. Members are destroyed in reverse order of declaration, which
 * is why the destructor clears the look-and-feel pointers first. The accessors marked for tests
 * expose private state read-only; one also shows a toast through the normal path.
 */
#pragma once

#include "AboutOverlay.h"
#include "HeaderBarMenuRegion.h"
#include "NewTopBar.h"
#include "SivornLookAndFeel.h"
#include "TransportHistory.h"

#include "engine/processor/MeterSnapshot.h"
#include "ui/views/OscPanel.h"
#include "ui/views/OverviewGraphComponent.h"
#include "ui/views/ScopeHistory.h"
#include "ui/views/ScrollingTestSpectrogramComponent.h"
#include "ui/views/SimpleSpectrumComponent.h"
#include "ui/views/StatsRailComponent.h"
#include "ui/views/StereoGoniometerComponent.h"
#include "ui/views/WaveformLivePanel.h"

#include "project/AdviceNote.h"
#include "project/TemplateLibrary.h"
#include "services/CrashPromptOverlay.h"
#include "services/CrashReporter.h"
#include "services/PreferencesStore.h"
#include "services/TelemetryClient.h"
#include "services/UsageEvents.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// Only a reference to the processor is stored, so a forward declaration is enough here.
class SivornAudioProcessor;

/**
    The plug-in's window. It owns every view and lays them out from one scale factor;
    a 60 Hz timer drains the processor's meter snapshots into the views.
*/
class SivornAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   public juce::Timer
{
public:
    /** The Reset button's look: a translucent pill with a faint rim. */
    class PillButtonLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        PillButtonLookAndFeel() = default;

        // Only the background is drawn here; text and the other button parts come from
        // LookAndFeel_V4.
        void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PillButtonLookAndFeel)
    };

    // The processor must outlive the editor, which keeps a reference to it.
    explicit SivornAudioProcessorEditor (SivornAudioProcessor& processor);
    ~SivornAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    // Runs on the message thread at 60 Hz.
    void timerCallback() override;

    /** Tests only. */
    const sivorn::TransportHistory& getTransportHistoryForTesting() const noexcept { return transportHistory; }
    // Goes through the same empty-text check and duration floor as real toasts.
    void showToastForTesting (const juce::String& text, int durationMs) { showToast (text, durationMs); }
    juce::int64 getToastHideAtMsForTesting() const noexcept { return toastHideAtMs; }
    const juce::StringArray& getTemplateNamesForTesting() const noexcept { return templateNames; }
    const juce::StringArray& getTemplateIdsForTesting() const noexcept { return templateIds; }
    const std::vector<sivorn::AdviceNote>& getAdviceNotesForTesting() const noexcept { return adviceNotes; }

private:
    void applySnapshot (const sivorn::MeterSnapshot& snapshot);
    void attachLateSources();
    void resetMeters();
    void setAboutVisible (bool shouldBeVisible);

    // Crash reports, toasts, templates and advice.
    juce::String getPosthogApiKey();
    void initializeCrashReporting();
    void showCrashPrompt();
    void startCrashSend (bool alsoEnableAutoSend);
    void onCrashSendComplete (const sivorn::CrashSendResult& result, bool automatic);
    void skipCrashReport();
    void openCrashFolder();
    void showToast (const juce::String& text, int durationMs);
    void updateToast();
    juce::File findTemplatesDirectory();
    void loadTemplates();
    void requestAdvice();

    //==============================================================================
    SivornAudioProcessor& audioProcessor;
    // Declared before the child components, so it is destroyed after all of them.
    sivorn::SivornLookAndFeel lookAndFeel;
    // Receives one entry per new transport sequence number seen by the timer.
    sivorn::TransportHistory transportHistory;
    sivorn::NewTopBar topBar;
    sivorn::HeaderBarMenuRegion headerMenuRegion;
    sivorn::SimpleSpectrumComponent spectrumView;
    sivorn::StereoGoniometerComponent goniometer;
    sivorn::WaveformLivePanel waveformPanel;
    sivorn::OscPanel oscPanel;
    // Receives its column FIFO and engine late, through attachLateSources.
    ScrollingTestSpectrogramComponent spectrogramView;
    sivorn::StatsRailComponent statsRail;
    sivorn::OverviewGraphComponent overviewGraph;
    juce::TextButton resetButton { "Reset" };
    juce::ToggleButton gpuToggle { "GPU" };
    juce::ToggleButton hqToggle { "HQ" };
    juce::Label titleLabel { "title", "QUAVREL" };
    juce::Label subtitleLabel { "subtitle", "by Pelmora Works" };
    // Used only by the Reset button.
    PillButtonLookAndFeel pillLookAndFeel;
    juce::TextButton spectrumButton { "Spectrum" };
    juce::TextButton oscButton { "Osc" };
    // Null until the constructor creates it, after the first layout.
    std::unique_ptr<sivorn::AboutOverlay> aboutOverlay;
    sivorn::TemplateLibrary templateLibrary;
    juce::StringArray templateNames;
    juce::StringArray templateIds;              // parallel to templateNames
    std::vector<sivorn::AdviceNote> adviceNotes;
    // Empty until the first snapshot is applied.
    std::optional<sivorn::MeterSnapshot> lastSnapshot;
    // Compared by sequence number on every tick; the first tick compares against a
    // default-constructed reading.
    sivorn::TransportSnapshot lastTransport;
    // Supplies the last launch time that crash reporting uses to find reports.
    sivorn::PreferencesStore preferences;
    std::unique_ptr<sivorn::CrashReporter> crashReporter;
    // Its found flag is cleared once the report is sent or skipped.
    sivorn::PendingCrash pendingCrash;
    std::unique_ptr<sivorn::CrashPromptOverlay> crashPrompt;
    std::unique_ptr<sivorn::TelemetryClient> telemetryClient;
    juce::String posthogApiKey;
    juce::String sessionId;
    juce::String distinctId;
    juce::int64 sessionStartMs = 0;             // wall-clock, saved as the launch time
    sivorn::CaptureConfig captureConfig { sivorn::makeCaptureConfig() };
    bool pluginOpenedSent = false;
    // Set while a crash send is running and cleared when its result arrives, blocking a second
    // send.
    bool crashSendInProgress = false;
    bool crashPromptShown = false;              // the pending report has been put before the user
    juce::Label toastLabel;
    juce::int64 toastHideAtMs = 0;              // on the monotonic clock
    sivorn::ScopeHistory scopeHistory;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SivornAudioProcessorEditor)
};
