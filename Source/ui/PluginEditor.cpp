/*
 * Builds the plug-in window and runs it. The constructor connects each view to a processor queue
 * or ring, restores saved preferences into the toggles and overlays, sets up crash reporting,
 * loads templates and asks for advice, then starts a 60 Hz timer. Each timer tick attaches
 * spectrogram sources that may appear late and drains up to 32 meter snapshots into the stats
 * rail, overview graph and scope history. It also folds a changed transport reading in as one more
 * snapshot and hides a toast whose time has run out. Every crash send ends in one completion
 * method, which either marks the report sent or brings the prompt back.
 */
#include "PluginEditor.h"

#include "EditorLayout.h"
#include "EditorServices.h"
#include "PaintHelpers.h"

#include "engine/processor/PluginProcessor.h"
#include "outside/OutsideNames.h"
#include "project/SessionStore.h"
#include "platform/PendingWindowEvents.h"
#include "platform/PlatformFolders.h"

namespace
{
    // Bounds for the resizable window. The constructor hands them to the constrainer, so dragging
    // stays between 700×450 and 2800×1800.
    constexpr int minimumWidth = 700;
    constexpr int minimumHeight = 450;
    constexpr int maximumWidth = 2800;
    constexpr int maximumHeight = 1800;
    // At most this many meter snapshots are applied per timer tick. At 60 ticks a second that is
    // up to 1920 a second; anything beyond is skipped in favour of the newest.
    constexpr int snapshotsPerTick = 32;
    // Delay before the crash prompt appears, counted from crash-report setup in the constructor.
    constexpr int crashPromptDelayMs = 600;
    // Toast durations. showToast raises each to at least sivorn::minimumToastMs.
    constexpr int sendFailedToastMs = 3000;
    constexpr int sentToastMs = 2500;

    /** The spectrogram draws faster while its engine makes columns at the high-quality rate. */
    int getSpectrogramRefreshRate (bool highQuality) noexcept { return highQuality ? 90 : 60; }
}

//==============================================================================
void SivornAudioProcessorEditor::PillButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                                              const juce::Colour& backgroundColour,
                                                                              bool shouldDrawButtonAsHighlighted,
                                                                              bool shouldDrawButtonAsDown)
{
    // Hands the hover and pressed states unchanged to the shared pill painter. This look and feel
    // adds no drawing of its own, and text still comes from LookAndFeel_V4.
    sivorn::drawPillBackground (g, button.getLocalBounds().toFloat(), backgroundColour,
                                shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

//==============================================================================
SivornAudioProcessorEditor::SivornAudioProcessorEditor (SivornAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      audioProcessor (p)
{
    // Children without a look and feel of their own find this one through their parent. The
    // destructor clears it because the object is a member that dies with the editor.
    setLookAndFeel (&lookAndFeel);
    // Lets the host resize the window and adds a corner resizer.
    setResizable (true, true);

    // The limits are applied only when a constrainer exists.
    if (auto* limits = getConstrainer())
        limits->setSizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);

    // Triggers the first resized() while the overlays are still null, which is why resized()
    // checks them.
    setSize (sivorn::editorDefaultWidth, sivorn::editorDefaultHeight);

    {
        // Runs the session store's self-check each time an editor opens. It logs a pass or fail
        // line, then the log the check collected.
        juce::String testLog;
        const auto passed = sivorn::runSessionStoreSelfCheck (testLog);
        juce::Logger::writeToLog (passed ? "SessionStore OK" : "SessionStore FAILED");
        juce::Logger::writeToLog (testLog);
    }

    // The top bar keeps its bounds but never shows: the editor's own labels and Reset use the strip.
    addAndMakeVisible (topBar);
    topBar.setVisible (false);

    // Children in z-order, later ones in front.
    addAndMakeVisible (spectrumView);
    addAndMakeVisible (goniometer);
    addAndMakeVisible (waveformPanel);
    addAndMakeVisible (oscPanel);
    addAndMakeVisible (spectrogramView);
    addAndMakeVisible (statsRail);
    addAndMakeVisible (overviewGraph);
    // Sits behind the Reset button and the title labels. The labels pass clicks through to it, and
    // the Reset button is given to it below as its excluded component.
    addAndMakeVisible (headerMenuRegion);
    addAndMakeVisible (resetButton);
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (subtitleLabel);
    addAndMakeVisible (spectrumButton);
    addAndMakeVisible (oscButton);
    addAndMakeVisible (gpuToggle);
    addAndMakeVisible (hqToggle);

    // A latching toggle: the click flips the state before onClick runs, so the handler reads the
    // new state.
    hqToggle.setClickingTogglesState (true);
    hqToggle.setTooltip ("High quality spectrogram (higher CPU usage)");
    // Restores the stored quality, which the processor holds as 1 for high quality and 0
    // otherwise.
    hqToggle.setToggleState (audioProcessor.getSpectrogramQuality() == 1, juce::dontSendNotification);
    // The redraw rate follows the restored state: 90 for high quality, 60 otherwise.
    spectrogramView.setRefreshRate (getSpectrogramRefreshRate (hqToggle.getToggleState()));
    spectrogramView.setActive (true);
    spectrogramView.setVisible (true);
    // Writes the quality to the processor first, then matches the view's redraw rate. For example,
    // ticking gives quality 1 and 90 redraws a second; unticking gives 0 and 60.
    hqToggle.onClick = [this]
    {
        const auto ticked = hqToggle.getToggleState();
        audioProcessor.setSpectrogramQuality (ticked ? 1 : 0);
        spectrogramView.setRefreshRate (getSpectrogramRefreshRate (ticked));
    };

    // Built and wired but hidden, so its handler runs only if something shows it.
    gpuToggle.setVisible (false);
    gpuToggle.setButtonText ("GPU");
    gpuToggle.setTooltip ("Enable GPU-accelerated spectrogram (experimental)");
    gpuToggle.setToggleState (false, juce::dontSendNotification);
    gpuToggle.onClick = [this]
    {
        const auto ticked = gpuToggle.getToggleState();
        // Mode 1 asks for GPU drawing and 0 for CPU drawing.
        spectrogramView.setGpuMode (ticked ? 1 : 0);

        // The view draws on the CPU only: a refused request unticks the toggle again.
        if (ticked && spectrogramView.getGpuMode() != 1)
            gpuToggle.setToggleState (false, juce::dontSendNotification);
    };

    // The first layout ran before the overlays existed.
    aboutOverlay = std::make_unique<sivorn::AboutOverlay>();
    addAndMakeVisible (*aboutOverlay);
    aboutOverlay->setVisible (false);
    aboutOverlay->setBounds (getLocalBounds());
    aboutOverlay->onClose = [this] { setAboutVisible (false); };
    // Saves the choice at once and shows a failed save on the card. Turning automatic sending on
    // while a report waits and no send is running sends that report now. The argument is false
    // because the preference is already set.
    aboutOverlay->onCrashAutoSendChanged = [this] (bool on)
    {
        preferences.setCrashAutoSend (on, true);
        preferences.saveIfDirty();
        aboutOverlay->setSaveFailed (! preferences.isSaved());

        if (on && pendingCrash.found && ! crashSendInProgress)
            startCrashSend (false);
    };
    // Same save-and-report pattern for the usage setting; nothing is sent from here.
    aboutOverlay->onUsageChanged = [this] (bool on)
    {
        preferences.setTelemetryEnabled (on, true);
        preferences.saveIfDirty();
        aboutOverlay->setSaveFailed (! preferences.isSaved());
    };
    // The card starts from the stored preferences. setAboutVisible reloads the same three values
    // each time it opens.
    aboutOverlay->setCrashAutoSend (preferences.getCrashAutoSend());
    aboutOverlay->setUsageEnabled (preferences.getTelemetryEnabled());
    aboutOverlay->setSaveFailed (! preferences.isSaved());

    // All three top-bar triggers open the About card.
    topBar.onTitleClicked = [this] { setAboutVisible (true); };
    topBar.onBrandClicked = [this] { setAboutVisible (true); };
    topBar.onSettingsClicked = [this] { setAboutVisible (true); };
    topBar.setOversamplingButtonText ("Oversampling");
    topBar.setGpuButtonText ("GPU");

    headerMenuRegion.setExcludedComponent (&resetButton);
    // The top bar's triggers never show, so the header menu is the way to the About card.
    headerMenuRegion.onAboutChosen = [this] { setAboutVisible (true); };

    // Clicks on the title texts fall through to the header menu behind them.
    titleLabel.setInterceptsMouseClicks (false, false);
    subtitleLabel.setInterceptsMouseClicks (false, false);

    // The views get their processor sources here; the spectrogram's appear only at the
    // first prepare, so attachLateSources runs again on every tick.
    waveformPanel.setPeakFifo (&audioProcessor.getPeakFrameFifo());
    waveformPanel.setBandFifo (&audioProcessor.getBandFrameFifo());
    spectrumView.setSource (&audioProcessor.getSpectrumFifo());
    goniometer.setSource (&audioProcessor.getStereoSampleRing());
    goniometer.setActive (true);
    // The oscilloscope draws from scopeHistory, which reads the processor's capture ring. Nothing
    // pulls from it until the timer starts further down.
    oscPanel.setHistory (&scopeHistory);
    oscPanel.setActive (true);
    scopeHistory.setSource (&audioProcessor.getCaptureRing());
    // Called now as well, so sources that already exist are attached before the first tick.
    attachLateSources();
    // Starts on the CPU, matching the unticked GPU toggle.
    spectrogramView.setGpuMode (0);
    spectrogramView.setColourMode (preferences.getSpectrogramColourMode());
    // Each colour change the view reports is stored and saved at once, so the next editor starts
    // in the same mode.
    spectrogramView.onColourModeChanged = [this] (sivorn::SpectrogramColourMode mode)
    {
        preferences.setSpectrogramColourMode (mode, true);
        preferences.saveIfDirty();
    };

    spectrumButton.setClickingTogglesState (false);
    oscButton.setClickingTogglesState (false);
    spectrumButton.setVisible (false);
    oscButton.setVisible (false);
    oscPanel.setVisible (true);
    spectrumView.setVisible (true);

    // Adds a "ui" child to the processor's state tree if none exists, without undo. The panel
    // selection is written only when none is stored, so a saved choice survives reopening.
    auto uiTree = audioProcessor.getValueTreeState().state.getOrCreateChildWithName ("ui", nullptr);

    if (! uiTree.hasProperty ("panelSelection"))
        uiTree.setProperty ("panelSelection", "Wave", nullptr);

    // The engine lives in the processor and outlives this editor: the callback holds a safe
    // pointer taken now, and the destructor takes the callback away again.
    audioProcessor.getAdviceEngine().setNotesCallback (
        [safeThis = juce::Component::SafePointer<SivornAudioProcessorEditor> (this)] (const std::vector<sivorn::AdviceNote>& notes)
        {
            // Copies the notes into a message-thread call, so the engine's vector may change after
            // this returns. If the editor is deleted before the call runs, the safe pointer turns
            // the update into nothing.
            juce::MessageManager::callAsync ([safeThis, copy = notes]() mutable
            {
                if (safeThis != nullptr)
                    safeThis->adviceNotes = std::move (copy);
            });
        });

    telemetryClient = std::make_unique<sivorn::TelemetryClient>();
    crashPrompt = std::make_unique<sivorn::CrashPromptOverlay>();
    // Added without being made visible. It appears only through showCrashPrompt.
    addChildComponent (*crashPrompt);
    crashPrompt->hide();
    crashPrompt->setBounds (getLocalBounds());
    // Send uses the current preference. Always Send first turns automatic sending on and saves it.
    crashPrompt->onSend = [this] { startCrashSend (false); };
    crashPrompt->onSkip = [this] { skipCrashReport(); };
    crashPrompt->onAlwaysSend = [this] { startCrashSend (true); };
    crashPrompt->onOpenFolder = [this] { openCrashFolder(); };

    // Ignores clicks, so a toast never blocks the views beneath it. It is added hidden and shown
    // by showToast.
    toastLabel.setInterceptsMouseClicks (false, false);
    toastLabel.setColour (juce::Label::backgroundColourId, juce::Colour::fromFloatRGBA (0.08f, 0.08f, 0.08f, 0.85f));
    toastLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    toastLabel.setJustificationType (juce::Justification::centred);
    toastLabel.setFont (juce::Font (13.0f, juce::Font::bold));
    toastLabel.setVisible (false);
    addChildComponent (toastLabel);

    // A fresh session id for every editor opened. sessionStartMs is wall-clock time and becomes
    // the next launch time when the destructor saves it.
    sessionId = juce::Uuid().toDashedString();
    sessionStartMs = juce::Time::currentTimeMillis();
    distinctId = preferences.getDistinctId();

    // An empty stored id is replaced once by asking the store to make and keep one.
    if (distinctId.isEmpty())
    {
        preferences.ensureDistinctId (true);
        distinctId = preferences.getDistinctId();
    }

    // Read once per editor. An empty key makes every crash send end as a failure.
    posthogApiKey = getPosthogApiKey();

    // Queued for a worker thread: opening the editor never waits on the network.
    if (! pluginOpenedSent)
    {
        const auto openedProperties = sivorn::makePluginOpenedProperties (sivorn::getHostApplicationFile(),
                                                                          sivorn::getRunningExecutableFile(),
                                                                          sivorn::platform::getFolder (sivorn::platform::Folder::home));
        sivorn::captureEvent (captureConfig, "plugin_opened", openedProperties, preferences);
        pluginOpenedSent = true;
    }

    // Must follow the creation of the telemetry client and crash prompt above, because an
    // automatic send or the delayed prompt uses both.
    initializeCrashReporting();
    loadTemplates();
    // Requested after the notes callback is set, so the result reaches adviceNotes.
    requestAdvice();

    // Sixty ticks a second; each drains snapshots and checks the toast deadline.
    startTimerHz (60);

    resetButton.onClick = [this] { resetMeters(); };
    // pillLookAndFeel is declared after this button, so it is destroyed first; the destructor
    // clears the button's pointer to it beforehand.
    resetButton.setLookAndFeel (&pillLookAndFeel);
    resetButton.setButtonText ("Reset");
    // Translucent blue fill, brighter when on, with near-white text.
    resetButton.setColour (juce::TextButton::buttonColourId, juce::Colour::fromFloatRGBA (0.18f, 0.45f, 1.0f, 0.35f));
    resetButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white.withAlpha (0.95f));
    resetButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour::fromFloatRGBA (0.18f, 0.6f, 1.0f, 0.55f));

    const auto mainTextColour = juce::Colours::white.withAlpha (0.95f);
    const auto secondaryTextColour = juce::Colours::white.withAlpha (0.55f);

    // Bold white title, with a dimmer, smaller subtitle.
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
    // The crash-report store passes over reports older than this at the next start. A report
    // still pending that the user never saw (the prompt not yet due, an automatic send not
    // yet answered) keeps the time found at opening, so the next editor offers it again.
    if (! pendingCrash.found || crashPromptShown)
        preferences.setLastLaunchTimeMs (sessionStartMs, true);

    // Saves the launch time written above, if any, and anything else still unsaved.
    preferences.saveIfDirty();

    // The engine outlives the editor, so the callback is removed here. Posts already queued are
    // dropped by their safe pointers.
    audioProcessor.getAdviceEngine().setNotesCallback ({});

    // Both look-and-feel pointers are cleared before the members they point to are destroyed.
    setLookAndFeel (nullptr);
    resetButton.setLookAndFeel (nullptr);
}

//==============================================================================
void SivornAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Black background, a darker header strip whose height follows the current size, and a faint
    // 1-pixel line along the strip's bottom edge.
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
    // One layout computation gives every rectangle, hidden children included, so a hidden view
    // already has its bounds when shown.
    const auto layout = sivorn::layoutEditor (getLocalBounds());

    headerMenuRegion.setBounds (layout.headerStrip);
    topBar.setBounds (layout.topBar);
    titleLabel.setBounds (layout.title);
    subtitleLabel.setBounds (layout.subtitle);
    resetButton.setBounds (layout.reset);
    overviewGraph.setBounds (layout.overview);
    goniometer.setBounds (layout.goniometer);
    oscPanel.setBounds (layout.oscilloscope);
    waveformPanel.setBounds (layout.waveform);
    spectrumView.setBounds (layout.spectrum);
    spectrogramView.setBounds (layout.spectrogram);
    hqToggle.setBounds (layout.hqToggle);
    gpuToggle.setBounds (layout.gpuToggle);
    statsRail.setBounds (layout.statsRail);

    // Both overlays are null during the constructor's first resize, so each is checked.
    for (auto* overlay : std::initializer_list<juce::Component*> { aboutOverlay.get(), crashPrompt.get() })
        if (overlay != nullptr)
            overlay->setBounds (layout.overlay);

    toastLabel.setBounds (layout.toast);
}

//==============================================================================
void SivornAudioProcessorEditor::timerCallback()
{
    // Runs every tick until the processor's spectrogram sources exist and then whenever they
    // change.
    attachLateSources();

    auto& ring = audioProcessor.getSnapshotRing();
    sivorn::MeterSnapshot snapshot;

    // More waiting than a tick takes: start from the newest, so readings are never more than a tick behind.
    ring.skipAllButNewest ((uint32_t) snapshotsPerTick);

    // Pops at most snapshotsPerTick in order. Each applied snapshot also advances scopeHistory at
    // that snapshot's sample rate.
    for (int i = 0; i < snapshotsPerTick && ring.pop (snapshot); ++i)
    {
        applySnapshot (snapshot);
        scopeHistory.pull (snapshot.sampleRate);
    }

    sivorn::TransportSnapshot transport;
    audioProcessor.getTransportSnapshot (transport);

    // Only a new transport sequence number yields a snapshot, so an unchanged reading adds nothing
    // to the graph.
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
        // The sample position comes from the processor's counter, not from the transport reading.
        fromTransport.samplePosition = audioProcessor.getTransportSampleCounter();

        transportHistory.pushTransport (transport.ppqPosition, transport.timeInSeconds, transport.bpm,
                                        transport.timeSigNumerator, transport.timeSigDenominator);

        // Carries the last meter readouts over, so the stats rail keeps showing them rather than a
        // default-constructed snapshot's.
        if (lastSnapshot.has_value())
            fromTransport.readouts = lastSnapshot->readouts;

        applySnapshot (fromTransport);
    }

    updateToast();

    // Nothing on screen need change to let the window's own events through.
    sivorn::platform::deliverPendingWindowEvents();
}

// Ring snapshots and transport-built ones both pass through here, so lastSnapshot always holds the
// one most recently shown.
void SivornAudioProcessorEditor::applySnapshot (const sivorn::MeterSnapshot& snapshot)
{
    lastSnapshot = snapshot;
    statsRail.setReadouts (snapshot.readouts);
    overviewGraph.push (snapshot);
}

void SivornAudioProcessorEditor::attachLateSources()
{
    // Sources the processor makes at its first prepare are looked up until they exist,
    // never read once and kept as null.
    if (auto* fifo = audioProcessor.getSpectrogramColumnFifo(); fifo != spectrogramView.getColumnFifo())
        spectrogramView.setColumnFifo (fifo);

    if (auto* engine = audioProcessor.getSpectrogramEngine(); engine != spectrogramView.getEngine())
        spectrogramView.setEngine (engine);
}

//==============================================================================
void SivornAudioProcessorEditor::resetMeters()
{
    // Clears the graph here and asks the processor to reset its analysers.
    overviewGraph.clear();
    audioProcessor.resetAnalysers();
}

void SivornAudioProcessorEditor::setAboutVisible (bool shouldBeVisible)
{
    // Null only before the constructor creates the overlay.
    if (aboutOverlay == nullptr)
        return;

    if (shouldBeVisible)
    {
        // Reloads the stored settings on each opening, so changes made elsewhere, such as by
        // Always Send, show up.
        aboutOverlay->setCrashAutoSend (preferences.getCrashAutoSend());
        aboutOverlay->setUsageEnabled (preferences.getTelemetryEnabled());
        aboutOverlay->setSaveFailed (! preferences.isSaved());
    }

    aboutOverlay->setOverlayVisible (shouldBeVisible);

    if (shouldBeVisible)
    {
        // Bringing it to the front also gives it keyboard focus. On close it goes behind every
        // sibling and the editor takes the focus back.
        aboutOverlay->toFront (true);
    }
    else
    {
        aboutOverlay->toBack();
        grabKeyboardFocus();
    }

    repaint();
}

//==============================================================================
// Crash reports, toasts, templates and advice.

juce::String SivornAudioProcessorEditor::getPosthogApiKey()
{
    // The environment lookup returns an empty string for an unset variable. readPosthogApiKey
    // chooses which names to try.
    return sivorn::readPosthogApiKey ([] (const char* name) { return juce::SystemStats::getEnvironmentVariable (name, {}); });
}

void SivornAudioProcessorEditor::initializeCrashReporting()
{
    // The reporter is given the previous session's launch time and the product version, and looks
    // for a report from that.
    crashReporter = std::make_unique<sivorn::CrashReporter> (preferences.getLastLaunchTimeMs(), sivorn::productVersion);
    pendingCrash = crashReporter->findPendingCrash();

    if (! pendingCrash.found)
        return;

    // With automatic sending on, the report goes out at once and no prompt is scheduled. Otherwise
    // the prompt is delayed, and the safe pointer skips it if the editor has already closed.
    if (preferences.getCrashAutoSend())
    {
        startCrashSend (false);
        return;
    }

    juce::Timer::callAfterDelay (crashPromptDelayMs, [safeThis = juce::Component::SafePointer<SivornAudioProcessorEditor> (this)]
    {
        if (safeThis != nullptr)
            safeThis->showCrashPrompt();
    });
}

void SivornAudioProcessorEditor::showCrashPrompt()
{
    // Nothing to show once the report has been sent or skipped.
    if (! pendingCrash.found || crashPrompt == nullptr)
        return;

    crashPrompt->setBounds (getLocalBounds());
    crashPrompt->show (pendingCrash.info);
    crashPrompt->toFront (true);
    // Keeps the toast above the prompt, so a send result stays readable over it.
    toastLabel.toFront (false);
    // Counts the report as seen, so the destructor saves the new launch time.
    crashPromptShown = true;
}

void SivornAudioProcessorEditor::startCrashSend (bool alsoEnableAutoSend)
{
    // A call while a send is running is ignored, so repeated clicks send one report.
    if (! pendingCrash.found || crashSendInProgress || telemetryClient == nullptr)
        return;

    if (alsoEnableAutoSend && ! preferences.getCrashAutoSend())
    {
        preferences.setCrashAutoSend (true, true);
        preferences.saveIfDirty();

        if (aboutOverlay != nullptr)
        {
            aboutOverlay->setCrashAutoSend (true);
            aboutOverlay->setSaveFailed (! preferences.isSaved());
        }
    }

    // Read after the optional change, so Always Send counts as automatic: success then shows no
    // toast, and failure brings the prompt back.
    const auto automatic = preferences.getCrashAutoSend();
    crashSendInProgress = true;

    if (crashPrompt != nullptr)
        crashPrompt->setSending (true);

    // Without a key nothing is sent, and it ends as any failed send does: an automatic one
    // shows the prompt, or the report would be passed over at the next start unseen.
    if (posthogApiKey.isEmpty())
    {
        onCrashSendComplete ({ false, "Missing PostHog API key" }, automatic);
        return;
    }

    sivorn::TelemetryConfig config;
    config.apiKey = posthogApiKey;
    // Empty ids are replaced: the distinct id by a fixed literal, the session id by a new UUID.
    config.distinctId = distinctId.isNotEmpty() ? distinctId : juce::String ("test");
    config.sessionId = sessionId.isNotEmpty() ? sessionId : juce::Uuid().toDashedString();
    config.plugin = sivorn::crashSummaryPluginName;
    config.pluginVersion = sivorn::productVersion;

    // The result arrives through the safe pointer, so a send finishing after the editor closed
    // changes nothing.
    telemetryClient->sendCrashAsync (pendingCrash.info, config,
                                     [safeThis = juce::Component::SafePointer<SivornAudioProcessorEditor> (this), automatic]
                                     (sivorn::CrashSendResult result)
                                     {
                                         if (safeThis != nullptr)
                                             safeThis->onCrashSendComplete (result, automatic);
                                     });
}

void SivornAudioProcessorEditor::onCrashSendComplete (const sivorn::CrashSendResult& result, bool automatic)
{
    // Cleared before anything else, so a retry from the prompt is accepted.
    crashSendInProgress = false;

    if (crashPrompt != nullptr)
        crashPrompt->setSending (false);

    if (result.success)
    {
        // Marking the report sent and clearing found keep it from being offered again and let the
        // destructor save the launch time.
        if (crashReporter != nullptr)
            crashReporter->markSent (pendingCrash.info);

        pendingCrash.found = false;

        if (crashPrompt != nullptr)
            crashPrompt->hide();

        if (! automatic)
            showToast ("Crash summary sent. Thank you!", sentToastMs);

        return;
    }

    // On failure the report stays pending. An automatic send brings the prompt up; a manual one
    // already had it on screen.
    showToast ("Send failed", sendFailedToastMs);

    if (automatic)
        showCrashPrompt();
}

// Marks the report skipped and clears found, so it is not offered again, and hides the prompt.
void SivornAudioProcessorEditor::skipCrashReport()
{
    if (! pendingCrash.found)
        return;

    if (crashReporter != nullptr)
        crashReporter->markSkipped (pendingCrash.info);

    pendingCrash.found = false;

    if (crashPrompt != nullptr)
    {
        crashPrompt->setSending (false);
        crashPrompt->hide();
    }
}

void SivornAudioProcessorEditor::openCrashFolder()
{
    // The reveal refuses anything but a report folder of the crash-reports root.
    if (pendingCrash.found && crashReporter != nullptr)
        crashReporter->revealReportFolder (pendingCrash.info);
}

void SivornAudioProcessorEditor::showToast (const juce::String& text, int durationMs)
{
    // Empty text is ignored, so the current toast and its deadline stay.
    if (text.isEmpty())
        return;

    toastLabel.setText (text, juce::dontSendNotification);
    toastLabel.setVisible (true);
    toastLabel.toFront (false);

    // A monotonic clock: setting the wall clock neither hides a toast at once nor keeps it for hours.
    toastHideAtMs = sivorn::monotonicMilliseconds() + juce::jmax (durationMs, sivorn::minimumToastMs);
}

// Checked once per tick, so a toast can linger up to about 17 ms past its deadline. For example,
// showToast("Send failed", 3000) hides on the first tick at least 3000 ms later.
void SivornAudioProcessorEditor::updateToast()
{
    if (toastLabel.isVisible() && sivorn::monotonicMilliseconds() >= toastHideAtMs)
        toastLabel.setVisible (false);
}

// Looks beside the running executable and in the outside working folder; the helper decides which
// one wins.
juce::File SivornAudioProcessorEditor::findTemplatesDirectory()
{
    return sivorn::findTemplatesDirectoryIn (sivorn::getRunningExecutableFile().getParentDirectory(),
                                             sivorn::getOutsideWorkingFolder());
}

// Fills names and ids in step, so each index matches across the two lists. Without a folder, the
// library lists whatever it already holds. An empty result becomes a single starter entry, so
// after this call neither list is empty.
void SivornAudioProcessorEditor::loadTemplates()
{
    templateNames.clear();
    templateIds.clear();

    if (const auto folder = findTemplatesDirectory(); folder.isDirectory())
        templateLibrary.reloadFromDirectory (folder.getFullPathName());

    for (const auto& summary : templateLibrary.listTemplates())
    {
        templateNames.add (summary.name);
        templateIds.add (summary.id);
    }

    if (templateNames.isEmpty())
    {
        templateNames.add ("Starter Template");
        templateIds.add ("starter");
    }
}

// Evaluates the processor's project model; any notes come back through the callback set in the
// constructor.
void SivornAudioProcessorEditor::requestAdvice()
{
    audioProcessor.getAdviceEngine().evaluate (audioProcessor.getProjectModel());
}
