#pragma once

#include "NewTopBar.h"
#include "SivornLookAndFeel.h"
#include "TransportHistory.h"

#include "engine/processor/MeterSnapshot.h"
#include "services/PreferencesStore.h"
#include "ui/views/OscPanel.h"
#include "ui/views/OverviewGraphComponent.h"
#include "ui/views/ScopeHistory.h"
#include "ui/views/ScrollingTestSpectrogramComponent.h"
#include "ui/views/SimpleSpectrumComponent.h"
#include "ui/views/StatsRailComponent.h"
#include "ui/views/StereoGoniometerComponent.h"
#include "ui/views/WaveformLivePanel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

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

        void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PillButtonLookAndFeel)
    };

    explicit SivornAudioProcessorEditor (SivornAudioProcessor& processor);
    ~SivornAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    /** Tests only. */
    const sivorn::TransportHistory& getTransportHistoryForTesting() const noexcept { return transportHistory; }

private:
    void applySnapshot (const sivorn::MeterSnapshot& snapshot);
    void attachLateSources();
    void resetMeters();
    void setAboutVisible (bool shouldBeVisible);
    void updateToast();

    //==============================================================================
    SivornAudioProcessor& audioProcessor;
    sivorn::SivornLookAndFeel lookAndFeel;
    sivorn::TransportHistory transportHistory;
    sivorn::NewTopBar topBar;
    // headerMenuRegion: HeaderBarMenuRegion, the header strip's click area.
    sivorn::SimpleSpectrumComponent spectrumView;
    sivorn::StereoGoniometerComponent goniometer;
    sivorn::WaveformLivePanel waveformPanel;
    sivorn::OscPanel oscPanel;
    ScrollingTestSpectrogramComponent spectrogramView;
    sivorn::StatsRailComponent statsRail;
    sivorn::OverviewGraphComponent overviewGraph;
    juce::TextButton resetButton { "Reset" };
    juce::ToggleButton gpuToggle { "GPU" };
    juce::ToggleButton hqToggle { "HQ" };
    juce::Label titleLabel { "title", "QUAVREL" };
    juce::Label subtitleLabel { "subtitle", "by Pelmora Works" };
    PillButtonLookAndFeel pillLookAndFeel;
    juce::TextButton spectrumButton { "Spectrum" };
    juce::TextButton oscButton { "Osc" };
    // aboutOverlay: std::unique_ptr<AboutOverlay>, made in the constructor.
    // templateLibrary, templateNames, templateIds: the song-structure template list.
    // adviceNotes: the last notes from the advice engine.
    std::optional<sivorn::MeterSnapshot> lastSnapshot;
    sivorn::TransportSnapshot lastTransport;
    sivorn::PreferencesStore preferences;
    // crashReporter, pendingCrash, crashPrompt: the crash-report flow.
    // telemetryClient, posthogApiKey, sessionId, distinctId, sessionStartMs, captureConfig,
    // pluginOpenedSent, crashSendInProgress: telemetry and usage events.
    juce::Label toastLabel;
    juce::int64 toastHideAtMs = 0;
    sivorn::ScopeHistory scopeHistory;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SivornAudioProcessorEditor)
};
