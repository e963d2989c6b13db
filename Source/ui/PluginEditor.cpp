#include "PluginEditor.h"

#include "EditorLayout.h"
#include "PaintHelpers.h"

#include "engine/processor/PluginProcessor.h"

namespace
{
    constexpr int minimumWidth = 700;
    constexpr int minimumHeight = 450;
    constexpr int maximumWidth = 2800;
    constexpr int maximumHeight = 1800;
    constexpr int snapshotsPerTick = 32;
}

//==============================================================================
void SivornAudioProcessorEditor::PillButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                                              const juce::Colour& backgroundColour,
                                                                              bool shouldDrawButtonAsHighlighted,
                                                                              bool shouldDrawButtonAsDown)
{
    sivorn::drawPillBackground (g, button.getLocalBounds().toFloat(), backgroundColour,
                                shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

//==============================================================================
SivornAudioProcessorEditor::SivornAudioProcessorEditor (SivornAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      audioProcessor (p)
{
    setLookAndFeel (&lookAndFeel);
    setResizable (true, true);

    if (auto* limits = getConstrainer())
        limits->setSizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);

    setSize (sivorn::editorDefaultWidth, sivorn::editorDefaultHeight);

    // The session store's self-check is logged here.

    // The top bar keeps its bounds but never shows: the editor's own labels and Reset use the strip.
    addAndMakeVisible (topBar);
    topBar.setVisible (false);

    // Children in z-order, later ones in front. The views not listed yet take their places
    // here in this order: spectrumView, goniometer, waveformPanel, oscPanel, spectrogramView.
    addAndMakeVisible (statsRail);
    addAndMakeVisible (overviewGraph);
    // headerMenuRegion goes here, behind the header's labels and Reset.
    addAndMakeVisible (resetButton);
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (subtitleLabel);
    addAndMakeVisible (spectrumButton);
    addAndMakeVisible (oscButton);
    addAndMakeVisible (gpuToggle);
    addAndMakeVisible (hqToggle);

    hqToggle.setClickingTogglesState (true);
    hqToggle.setTooltip ("High quality spectrogram (higher CPU usage)");
    hqToggle.setToggleState (audioProcessor.getSpectrogramQuality() == 1, juce::dontSendNotification);
    // spectrogramView: refresh rate 90 Hz when HQ is ticked, else 60; made active and visible.
    hqToggle.onClick = [this]
    {
        const auto ticked = hqToggle.getToggleState();
        audioProcessor.setSpectrogramQuality (ticked ? 1 : 0);
        // spectrogramView.setRefreshRate (ticked ? 90 : 60);
    };

    gpuToggle.setVisible (false);
    gpuToggle.setButtonText ("GPU");
    gpuToggle.setTooltip ("Enable GPU-accelerated spectrogram (experimental)");
    gpuToggle.setToggleState (false, juce::dontSendNotification);
    // gpuToggle.onClick: the spectrogram view's GPU mode, unticking itself when the view refuses it.

    // aboutOverlay is made here: hidden, with onClose and onCrashAutoSendChanged attached.

    topBar.onTitleClicked = [this] { setAboutVisible (true); };
    topBar.onBrandClicked = [this] { setAboutVisible (true); };
    topBar.onSettingsClicked = [this] { setAboutVisible (true); };
    topBar.setOversamplingButtonText ("Oversampling");
    topBar.setGpuButtonText ("GPU");

    // headerMenuRegion.setExcludedComponent (&resetButton);

    // Clicks on the title texts fall through to the header menu behind them.
    titleLabel.setInterceptsMouseClicks (false, false);
    subtitleLabel.setInterceptsMouseClicks (false, false);

    // The views get their processor sources here; the spectrogram's appear only at the
    // first prepare, so attachLateSources runs again on every tick.
    attachLateSources();

    spectrumButton.setClickingTogglesState (false);
    oscButton.setClickingTogglesState (false);
    spectrumButton.setVisible (false);
    oscButton.setVisible (false);

    auto uiTree = audioProcessor.getValueTreeState().state.getOrCreateChildWithName ("ui", nullptr);

    if (! uiTree.hasProperty ("panelSelection"))
        uiTree.setProperty ("panelSelection", "Wave", nullptr);

    // The advice-notes callback, the telemetry client and the crash prompt are set up here.

    toastLabel.setInterceptsMouseClicks (false, false);
    toastLabel.setColour (juce::Label::backgroundColourId, juce::Colour::fromFloatRGBA (0.08f, 0.08f, 0.08f, 0.85f));
    toastLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    toastLabel.setJustificationType (juce::Justification::centred);
    toastLabel.setFont (juce::Font (13.0f, juce::Font::bold));
    toastLabel.setVisible (false);
    addChildComponent (toastLabel);

    // Session ids, the analytics key, "plugin_opened", crash reporting, templates and advice follow.

    startTimerHz (60);

    resetButton.onClick = [this] { resetMeters(); };
    resetButton.setLookAndFeel (&pillLookAndFeel);
    resetButton.setButtonText ("Reset");
    resetButton.setColour (juce::TextButton::buttonColourId, juce::Colour::fromFloatRGBA (0.18f, 0.45f, 1.0f, 0.35f));
    resetButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white.withAlpha (0.95f));
    resetButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour::fromFloatRGBA (0.18f, 0.6f, 1.0f, 0.55f));

    const auto mainTextColour = juce::Colours::white.withAlpha (0.95f);
    const auto secondaryTextColour = juce::Colours::white.withAlpha (0.55f);

    titleLabel.setText ("QUAVREL", juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    titleLabel.setColour (juce::Label::textColourId, mainTextColour);
    titleLabel.setFont (juce::Font (16.0f, juce::Font::bold));

    subtitleLabel.setText ("by Pelmora Works", juce::dontSendNotification);
    subtitleLabel.setJustificationType (juce::Justification::centredLeft);
    subtitleLabel.setColour (juce::Label::textColourId, secondaryTextColour);
    subtitleLabel.setFont (juce::Font (11.0f, juce::Font::plain));
}

SivornAudioProcessorEditor::~SivornAudioProcessorEditor()
{
    // The launch time goes into the preferences here.

    setLookAndFeel (nullptr);
    resetButton.setLookAndFeel (nullptr);
}

//==============================================================================
void SivornAudioProcessorEditor::paint (juce::Graphics& g)
{
    auto bounds = getLocalBounds().toFloat();

    g.fillAll (juce::Colours::black);

    const auto strip = bounds.removeFromTop ((float) sivorn::getEditorHeaderHeight (getWidth(), getHeight()));
    g.setColour (juce::Colour::fromRGB (10, 12, 18));
    g.fillRect (strip);

    g.setColour (juce::Colours::white.withAlpha (0.12f));
    sivorn::drawHorizontalLine (g, strip.getBottom(), strip.getX(), strip.getRight(), 1.0f);
}

void SivornAudioProcessorEditor::resized()
{
    const auto layout = sivorn::layoutEditor (getLocalBounds());

    // headerMenuRegion.setBounds (layout.headerStrip);
    topBar.setBounds (layout.topBar);
    titleLabel.setBounds (layout.title);
    subtitleLabel.setBounds (layout.subtitle);
    resetButton.setBounds (layout.reset);
    overviewGraph.setBounds (layout.overview);
    // goniometer: layout.goniometer; oscPanel: layout.oscilloscope;
    // waveformPanel: layout.waveform; spectrumView: layout.spectrum;
    // spectrogramView: layout.spectrogram.
    hqToggle.setBounds (layout.hqToggle);
    gpuToggle.setBounds (layout.gpuToggle);
    statsRail.setBounds (layout.statsRail);
    // aboutOverlay and crashPrompt, when they exist: layout.overlay.
    toastLabel.setBounds (layout.toast);
}

//==============================================================================
void SivornAudioProcessorEditor::timerCallback()
{
    attachLateSources();

    auto& ring = audioProcessor.getSnapshotRing();
    sivorn::MeterSnapshot snapshot;

    // More waiting than a tick takes: start from the newest, so readings are never more than a tick behind.
    ring.skipAllButNewest ((uint32_t) snapshotsPerTick);

    for (int i = 0; i < snapshotsPerTick && ring.pop (snapshot); ++i)
    {
        applySnapshot (snapshot);
        // scopeHistory.pull (snapshot.sampleRate);
    }

    sivorn::TransportSnapshot transport;
    audioProcessor.getTransportSnapshot (transport);

    if (transport.sequence != lastTransport.sequence)
    {
        lastTransport = transport;

        sivorn::MeterSnapshot fromTransport;
        fromTransport.sampleRate = transport.sampleRate;
        fromTransport.bpm = transport.bpm;
        fromTransport.positionSeconds = transport.timeInSeconds;
        fromTransport.positionBeats = transport.ppqPosition;
        fromTransport.sequence = transport.sequence;
        fromTransport.isPlaying = transport.isPlaying;
        fromTransport.samplePosition = audioProcessor.getTransportSampleCounter();

        transportHistory.pushTransport (transport.ppqPosition, transport.timeInSeconds, transport.bpm,
                                        transport.timeSigNumerator, transport.timeSigDenominator);

        if (lastSnapshot.has_value())
            fromTransport.readouts = lastSnapshot->readouts;

        applySnapshot (fromTransport);
    }

    updateToast();
}

void SivornAudioProcessorEditor::applySnapshot (const sivorn::MeterSnapshot& snapshot)
{
    lastSnapshot = snapshot;
    statsRail.setReadouts (snapshot.readouts);
    overviewGraph.push (snapshot);
}

void SivornAudioProcessorEditor::attachLateSources()
{
    // Sources the processor makes at its first prepare are looked up until they exist,
    // never read once and kept as null: spectrogramView.setColumnFifo with
    // getSpectrogramColumnFifo and spectrogramView.setEngine with getSpectrogramEngine.
}

//==============================================================================
void SivornAudioProcessorEditor::resetMeters()
{
    overviewGraph.clear();
    audioProcessor.resetAnalysers();
}

void SivornAudioProcessorEditor::setAboutVisible (bool)
{
    // Shows or hides the About overlay; nothing to do while there is none.
}

void SivornAudioProcessorEditor::updateToast()
{
    if (toastLabel.isVisible() && juce::Time::currentTimeMillis() >= toastHideAtMs)
        toastLabel.setVisible (false);
}
