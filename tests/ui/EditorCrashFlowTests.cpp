/*
 * Drives the full plug-in editor through crash reports, toasts, templates, advice and preferences,
 * with the settings, documents and home folders redirected to temporary ones and both analytics
 * endpoints on loopback servers. Each case writes a report, opens an editor on the fixture's
 * processor, acts through buttons and the message loop, then checks the prompt, the toast, the
 * stored preferences, the marker files and the requests the servers recorded. Where it can, timing
 * is checked by ordering against framework timers rather than by clock readings. Teardown closes
 * the editor and pumps before it undoes any override.
 */
#include "engine/processor/PluginProcessor.h"
#include "platform/PlatformFolders.h"
#include "services/AnalyticsEndpoints.h"
#include "services/CrashPromptOverlay.h"
#include "services/PreferencesStore.h"
#include "support/JsonKeys.h"
#include "support/LoopbackHttpServer.h"
#include "support/OddNames.h"
#include "support/RecordingOpener.h"
#include "support/TempFolder.h"
#include "support/UiTestSupport.h"
#include "ui/AboutOverlay.h"
#include "ui/EditorServices.h"
#include "ui/NewTopBar.h"
#include "ui/PluginEditor.h"
#include "ui/views/ScrollingTestSpectrogramComponent.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>

using quavrel::test::findButton;
using quavrel::test::findChild;
using quavrel::test::HttpReply;
using quavrel::test::LoopbackHttpServer;
using quavrel::test::pump;
using quavrel::test::pumpUntil;
using quavrel::test::TempFolder;
namespace platform = sivorn::platform;

namespace
{
    // The crash key is read from the first variable and falls back to the second. The fixture sets
    // the first and clears the second, so a value already in the process environment does not
    // reach the cases.
    constexpr const char* crashKeyVariable = "QUAVREL_POSTHOG_API_KEY";
    constexpr const char* fallbackKeyVariable = "POSTHOG_API_KEY";
    constexpr const char* sentThanks = "Crash summary sent. Thank you!";
    // Milliseconds between opening the editor and showing the crash prompt, as the first case
    // checks.
    constexpr int promptDelayMs = 600;

    // Written as summary.json into every report folder that addReport makes.
    const char* const reportJson = R"({"type": "AccessViolation", "message": "Read of address 0x0",
                                       "frames": [{"function": "processBlock", "filename": "PluginProcessor.cpp", "lineno": 120}]})";

    /** Sets or clears an environment variable for its life, then puts the old value back. */
    class ScopedEnvironment
    {
    public:
        // The name pointer is kept, not copied, so it must outlive this object; the string
        // literals used here do.
        ScopedEnvironment (const char* variableName, std::optional<std::string> value) : name (variableName)
        {
            // An unset variable leaves previous empty, so the destructor unsets it again instead
            // of setting it blank.
            if (const auto* old = std::getenv (name))
                previous = old;

            apply (value);
        }

        ~ScopedEnvironment() { apply (previous); }

    private:
        void apply (const std::optional<std::string>& value)
        {
            if (value.has_value())
                setenv (name, value->c_str(), 1);
            else
                unsetenv (name);
        }

        const char* name;
        std::optional<std::string> previous;
    };

    /** Collects what is written through the framework's logger while it lives. */
    class CapturedLog final : public juce::Logger
    {
    public:
        // Replaces the current logger for its life, and on destruction clears it instead of
        // restoring any earlier one.
        CapturedLog() { juce::Logger::setCurrentLogger (this); }
        ~CapturedLog() override { juce::Logger::setCurrentLogger (nullptr); }

        juce::StringArray lines() const
        {
            // The lock keeps a read from overlapping a message logged on another thread.
            const std::lock_guard<std::mutex> guard (lock);
            return written;
        }

    private:
        void logMessage (const juce::String& message) override
        {
            const std::lock_guard<std::mutex> guard (lock);
            written.add (message);
        }

        mutable std::mutex lock;
        juce::StringArray written;
    };

    /**
        Runs a check when the framework's timers come to it. Timers fire in the order they
        fall due, so one due before (or after) a timer of the editor's fires before (or after)
        it, however busy the machine: what a timer does is checked by order, not by the clock.
    */
    class TimerProbe final : private juce::Timer
    {
    public:
        // Starts at once, so its due time counts from construction; the first case relies on
        // constructing probes just before and just after open.
        TimerProbe (int delayMs, std::function<void()> checkWhenFired = {}) : check (std::move (checkWhenFired))
        {
            startTimer (delayMs);
        }

        ~TimerProbe() override { stopTimer(); }

        bool hasFired() const noexcept { return fired; }

    private:
        void timerCallback() override
        {
            // Stopped before anything else, so it fires once however long the check takes.
            stopTimer();
            fired = true;

            if (check)
                check();
        }

        std::function<void()> check;
        bool fired = false;
    };

    /**
        One processor and its editor with settings, documents and home folders of their own
        and the analytics endpoints on two loopback servers: crash summaries to one, usage
        events to the other. The crash key comes from the environment, as in use.
    */
    class EditorFlow : public testing::Test
    {
    protected:
        // The default key makes sends possible, while a null key leaves the own variable unset.
        // The fallback variable is always cleared here, so only cases that set it themselves use
        // it.
        explicit EditorFlow (std::optional<std::string> crashKey = std::string ("phc_crash_key"),
                             juce::String usageKey = {})
            : ownKey (crashKeyVariable, std::move (crashKey)),
              fallbackKey (fallbackKeyVariable, std::nullopt)
        {
            // The body runs after every member is built, the processor included, but before open,
            // so each editor sees these folders and endpoints.
            platform::overrideFolderForTesting (platform::Folder::makerSettings, maker.get());
            platform::overrideFolderForTesting (platform::Folder::productSettings, product.get());
            platform::overrideFolderForTesting (platform::Folder::documents, documents.get());
            // Crash summaries go to one server's /i/v0/e/ and usage events to the other's
            // /capture/, so each server's record holds one kind of request.
            sivorn::overrideAnalyticsEndpointsForTesting (sivorn::AnalyticsEndpoints { crashServer.url ("/i/v0/e/"),
                                                                                        usageServer.url ("/capture/"),
                                                                                        usageKey });
        }

        ~EditorFlow() override
        {
            // Closed and pumped while the overrides still hold, so anything the editor posted runs
            // against the test's folders and servers.
            editor.reset();
            pump();

            sivorn::overrideAnalyticsEndpointsForTesting (std::nullopt);

            // The home override is cleared too, although only the usage case sets it.
            for (auto folder : { platform::Folder::makerSettings, platform::Folder::productSettings,
                                 platform::Folder::documents, platform::Folder::home })
                platform::overrideFolderForTesting (folder, {});
        }

        // Each call makes a new editor for the same processor, so a case can close one and open
        // another to see what carries over.
        void open() { editor = std::make_unique<SivornAudioProcessorEditor> (processor); }

        juce::File addReport (const juce::String& name = "2025-03-14_crash")
        {
            // The folder sits in the crash reports folder under the documents folder and is named
            // after the report; the returned folder is where the .sent and .skip markers appear.
            const auto folder = documents.get().getChildFile ("Pelmora Works/CrashReports").getChildFile (name);
            EXPECT_TRUE (folder.createDirectory().wasOk());
            EXPECT_TRUE (folder.getChildFile ("summary.json").replaceWithText (reportJson));
            return folder;
        }

        // Written through a store of its own, as another instance would write it, before the next
        // editor opens.
        static void setAutoSend (bool on)
        {
            sivorn::PreferencesStore store;
            store.setCrashAutoSend (on, true);
        }

        static sivorn::PreferencesSnapshot storedPreferences() { return sivorn::PreferencesStore().getSnapshot(); }

        // These helpers look only among the editor's direct children, so they need an open editor.
        sivorn::CrashPromptOverlay& prompt() { return *findChild<sivorn::CrashPromptOverlay> (*editor); }
        sivorn::AboutOverlay& about() { return *findChild<sivorn::AboutOverlay> (*editor); }
        juce::TextButton& promptButton (const juce::String& text) { return *findButton<juce::TextButton> (prompt(), text); }

        juce::ToggleButton& aboutToggle (const juce::String& text) { return *findButton<juce::ToggleButton> (about(), text); }
        juce::ToggleButton& crashToggle() { return aboutToggle ("Automatically send anonymous crash summaries"); }
        juce::ToggleButton& usageToggle() { return aboutToggle ("Send anonymous usage data"); }

        void openAbout() { findChild<sivorn::NewTopBar> (*editor)->onSettingsClicked(); }

        juce::Label& toast()
        {
            // The toast is the editor's first unnamed Label.
            return *findChild<juce::Label> (*editor, [] (juce::Label& label) { return label.getName().isEmpty(); });
        }

        bool toastShows (const juce::String& text) { return toast().isVisible() && toast().getText() == text; }

        void click (juce::Button& button)
        {
            button.triggerClick();
            pump();
        }

        bool waitForPrompt() { return pumpUntil ([this] { return prompt().isVisible(); }); }

        /**
            Runs the message loop until a timer of the prompt's delay, started now, has fired:
            the delayed prompt of every editor opened before has come by then, or found its
            editor gone, and nothing of it is left for a later test.
        */
        static bool pumpPastPromptDelay()
        {
            // Started now and due at the prompt's delay, so it fires after any prompt timer
            // started earlier.
            const TimerProbe probe (promptDelayMs);
            return pumpUntil ([&probe] { return probe.hasFired(); });
        }

        /** A launch time stored from before the report was written, so the next editor finds it. */
        static juce::int64 storeLaunchTimeBefore (const juce::File& report)
        {
            // A report modified at t gets t - 60000 ms, which is older than the report, so the
            // next editor counts the report as new.
            const auto timeMs = report.getLastModificationTime().toMilliseconds() - 60000;
            sivorn::PreferencesStore store;
            store.setLastLaunchTimeMs (timeMs, true);
            return timeMs;
        }

        static juce::var bodyOf (const quavrel::test::RecordedRequest& request) { return juce::JSON::parse (request.body); }

        // Declared first, so the environment is in place before the processor is built and is
        // restored only after it is gone.
        ScopedEnvironment ownKey, fallbackKey;
        TempFolder maker, product, documents;
        LoopbackHttpServer crashServer, usageServer;
        SivornAudioProcessor processor;
        std::unique_ptr<SivornAudioProcessorEditor> editor;
    };

    // Suites whose cases send: the telemetry client's thread, the usage poster's and the servers'.
    class EditorFlowThreads : public EditorFlow {};

    class EditorKeyThreads : public EditorFlow
    {
    protected:
        EditorKeyThreads() : EditorFlow (std::nullopt) {}
    };

    class EditorUsageThreads : public EditorFlow
    {
    protected:
        EditorUsageThreads() : EditorFlow (std::string ("phc_crash_key"), "phc_usage_key") {}
    };
}

//==============================================================================
// Without the network: the prompt's timing, skipping, the folder, toasts, templates, advice.

TEST_F (EditorFlow, PromptShowsSixHundredMillisecondsAfterOpeningWhenAutoSendIsOff)
{
    addReport();
    std::optional<bool> shownJustBeforeItIsDue, shownWhenDue;

    // Due a millisecond before the prompt, started before the editor: it fires first.
    const TimerProbe before (promptDelayMs - 1, [&] { shownJustBeforeItIsDue = prompt().isVisible(); });
    open();
    EXPECT_FALSE (prompt().isVisible());

    // Due with the prompt, started after it: it fires after it.
    const TimerProbe due (promptDelayMs, [&] { shownWhenDue = prompt().isVisible(); });
    ASSERT_TRUE (pumpUntil ([&due] { return due.hasFired(); }));
    ASSERT_TRUE (before.hasFired());
    EXPECT_EQ (shownJustBeforeItIsDue, false);
    EXPECT_EQ (shownWhenDue, true);

    // The prompt covers the whole editor, and showing it sends nothing.
    EXPECT_EQ (prompt().getBounds(), editor->getLocalBounds());
    EXPECT_TRUE (promptButton ("Send").isEnabled());
    EXPECT_EQ (crashServer.getRequests().size(), 0u);
}

TEST_F (EditorFlow, AnEditorClosedBeforeItsPromptLeavesTheReportToTheNext)
{
    const auto folder = addReport();
    // found is the launch time the editor will find; it must stay unchanged for as long as no
    // prompt has been shown.
    const auto found = storeLaunchTimeBefore (folder);

    open();
    // Closed before its 600 ms prompt could show.
    editor.reset();
    ASSERT_TRUE (pumpPastPromptDelay());
    EXPECT_EQ (storedPreferences().lastLaunchTimeMs, found);

    open();
    ASSERT_TRUE (pumpPastPromptDelay());
    EXPECT_TRUE (prompt().isVisible());
    EXPECT_FALSE (folder.getChildFile (".skip").exists());

    // Shown this time: left undecided, it is passed over from now on.
    editor.reset();
    // Once the prompt has been shown, the launch time stored on close is later than the report, so
    // the report is no longer new to the next editor.
    EXPECT_GT (storedPreferences().lastLaunchTimeMs, folder.getLastModificationTime().toMilliseconds());
}

TEST_F (EditorFlow, AReportShownAndLeftUndecidedIsPassedOverByTheNext)
{
    const auto folder = addReport();
    storeLaunchTimeBefore (folder);

    open();
    ASSERT_TRUE (waitForPrompt());
    editor.reset();

    open();
    ASSERT_TRUE (pumpPastPromptDelay());
    // Passed over without being marked skipped: the stored launch time alone hides it.
    EXPECT_FALSE (prompt().isVisible());
    EXPECT_FALSE (folder.getChildFile (".skip").exists());
}

TEST_F (EditorFlow, SkipMarksTheReportAndHidesThePromptForGood)
{
    const auto folder = addReport();
    open();
    ASSERT_TRUE (waitForPrompt());

    click (promptButton ("Skip"));
    EXPECT_FALSE (prompt().isVisible());
    // Skip writes a .skip marker file into the report folder.
    EXPECT_TRUE (folder.getChildFile (".skip").existsAsFile());

    // Dealt with: nothing acts on it any more, not even turning automatic sending on.
    openAbout();
    click (crashToggle());
    // Gives any send the toggle might start time to reach the server.
    pump (200);
    EXPECT_EQ (crashServer.getRequests().size(), 0u);
    EXPECT_FALSE (folder.getChildFile (".sent").exists());
}

TEST_F (EditorFlow, OpenCrashFolderRevealsTheReportWithOneArgumentAndKeepsThePrompt)
{
    const quavrel::test::RecordingOpener opener;
    // The folder name holds a semicolon and shell words, so its path must reach the opener whole,
    // as a single argument.
    const auto folder = addReport ("report; rm -rf ~");
    open();
    ASSERT_TRUE (waitForPrompt());

    click (promptButton ("Open crash folder"));
    // The expected record is 1 and then the full path, each ending in a newline.
    EXPECT_EQ (opener.awaitArguments(), "1\n" + folder.getFullPathName() + "\n");
    EXPECT_TRUE (prompt().isVisible());
    EXPECT_TRUE (promptButton ("Send").isEnabled());

    // A folder gone meanwhile is not revealed.
    ASSERT_TRUE (folder.deleteRecursively());
    click (promptButton ("Open crash folder"));
    // With the folder deleted, the expected record is empty.
    EXPECT_EQ (opener.awaitArguments(), "");
}

TEST_F (EditorFlow, ToastShowsForAtLeastFifteenHundredMillisecondsAndHidesOnItsOwn)
{
    open();
    // Empty text shows no toast, whatever duration is given.
    editor->showToastForTesting ({}, 5000);
    EXPECT_FALSE (toast().isVisible());

    const auto before = sivorn::monotonicMilliseconds();
    // 500 ms is asked for, but the hide time must be 1500 ms after the call, between before + 1500
    // and after + 1500.
    editor->showToastForTesting ("Saved", 500);
    const auto after = sivorn::monotonicMilliseconds();

    EXPECT_TRUE (toastShows ("Saved"));
    const auto hideAt = editor->getToastHideAtMsForTesting();
    EXPECT_GE (hideAt, before + 1500);
    EXPECT_LE (hideAt, after + 1500);

    // The editor's own timer hides it, never before its time.
    ASSERT_TRUE (pumpUntil ([this] { return ! toast().isVisible(); }));
    EXPECT_GE (sivorn::monotonicMilliseconds(), hideAt);

    // A new toast replaces the text and restarts the time from its own start.
    editor->showToastForTesting ("First", 60000);
    const auto beforeSecond = sivorn::monotonicMilliseconds();
    editor->showToastForTesting ("Second", 1500);
    const auto afterSecond = sivorn::monotonicMilliseconds();
    EXPECT_TRUE (toastShows ("Second"));

    const auto secondHideAt = editor->getToastHideAtMsForTesting();
    EXPECT_GE (secondHideAt, beforeSecond + 1500);
    EXPECT_LE (secondHideAt, afterSecond + 1500);
}

// A host started from a folder whose name is not UTF-8 opens the editor without looking below it.
TEST_F (EditorFlow, WorkingFolderThatIsNotUtf8IsPassedOver)
{
    // JUCE's font scan reads the working folder unchecked, once per process: done here first.
    (void) juce::Font::findAllTypefaceNames();

    const TempFolder work;
    quavrel::test::OddEntries odd;
    // The first of the support helpers' non-UTF-8 names, used as a folder under a temporary one.
    const auto working = quavrel::test::pathIn (work.get(), quavrel::test::namesNotUtf8().front());
    ASSERT_TRUE (odd.folder (working));
    ASSERT_TRUE (odd.folder (working + "/templates"));
    // A valid template that the editor would list if it looked inside this folder. It must not
    // look, which leaves only the starter entry.
    ASSERT_TRUE (odd.file (working + "/templates/a.json",
                           R"({"template_id": "alpha-pop", "name": "Alpha Pop", "version": "1.0.0", "bpm_ref": 120, "bars": 16})"));

    const quavrel::test::WorkingFolderChange inside (working);
    ASSERT_TRUE (inside.succeeded());
    open();
    EXPECT_EQ (editor->getTemplateNamesForTesting(), juce::StringArray ("Starter Template"));
    editor.reset();
}

TEST_F (EditorFlow, TemplateListComesFromTheWorkingFolderOrHoldsTheStarterEntry)
{
    const TempFolder work;
    const auto previous = juce::File::getCurrentWorkingDirectory();
    // The template list is read from the templates folder under the working folder; the old
    // working folder is put back at the end.
    ASSERT_TRUE (work.get().setAsCurrentWorkingDirectory());

    ASSERT_TRUE (work.get().getChildFile ("templates").createDirectory().wasOk());
    open();
    // An empty templates folder gives the single starter entry, named Starter Template with the id
    // starter.
    EXPECT_EQ (editor->getTemplateNamesForTesting(), juce::StringArray ("Starter Template"));
    EXPECT_EQ (editor->getTemplateIdsForTesting(), juce::StringArray ("starter"));
    editor.reset();

    const auto write = [&work] (const juce::String& file, const juce::String& id, const juce::String& name)
    {
        return work.get().getChildFile ("templates").getChildFile (file).replaceWithText (
            R"({"template_id": ")" + id + R"(", "name": ")" + name + R"(", "version": "1.0.0", "bpm_ref": 120, "bars": 16})");
    };

    ASSERT_TRUE (write ("b.json", "zed-beat", "Zed Beat"));
    ASSERT_TRUE (write ("a.json", "alpha-pop", "Alpha Pop"));
    // Zed is written before alpha, plus one file that is not JSON. The list comes back alpha
    // first, and the broken file adds nothing.
    ASSERT_TRUE (work.get().getChildFile ("templates/broken.json").replaceWithText ("{ not json"));
    open();
    EXPECT_EQ (editor->getTemplateNamesForTesting(), juce::StringArray ("Alpha Pop", "Zed Beat"));
    EXPECT_EQ (editor->getTemplateIdsForTesting(), juce::StringArray ("alpha-pop", "zed-beat"));

    editor.reset();
    previous.setAsCurrentWorkingDirectory();
}

TEST_F (EditorFlow, AdviceArrivesLaterOnTheMessageThreadAndNeverAfterTheEditorIsGone)
{
    open();
    // Deferred even though the engine called back at once.
    EXPECT_TRUE (editor->getAdviceNotesForTesting().empty());

    // The engine evaluates at open, but the note reaches the editor only through the message loop:
    // one note, for the no-markers rule.
    ASSERT_TRUE (pumpUntil ([this] { return ! editor->getAdviceNotesForTesting().empty(); }));
    ASSERT_EQ (editor->getAdviceNotesForTesting().size(), 1u);
    EXPECT_EQ (editor->getAdviceNotesForTesting()[0].ruleId, "rules/basic/no_markers");

    // The engine outlives the editor; what it evaluates now reaches nothing.
    editor.reset();
    // A fresh evaluation after the editor is gone. Nothing is checked afterwards; the pump only
    // has to run whatever was posted with no editor there.
    processor.getAdviceEngine().evaluate (processor.getProjectModel());
    pump();
}

TEST_F (EditorFlow, AboutShowsBothPreferencesAndItsTogglesWriteThem)
{
    // Stored before open: automatic sending on, usage data off.
    setAutoSend (true);
    {
        sivorn::PreferencesStore store;
        store.setTelemetryEnabled (false, true);
    }

    open();
    EXPECT_FALSE (about().isVisible());

    openAbout();
    EXPECT_TRUE (about().isVisible());
    EXPECT_EQ (about().getBounds(), editor->getLocalBounds()) << "covers the editor before any resize";
    EXPECT_TRUE (crashToggle().getToggleState());
    EXPECT_FALSE (usageToggle().getToggleState());

    // Each click writes its preference at once, turning automatic sending off and usage data on.
    click (crashToggle());
    click (usageToggle());
    EXPECT_FALSE (storedPreferences().crashAutoSend);
    EXPECT_TRUE (storedPreferences().telemetryEnabled);

    click (*findButton<juce::TextButton> (about(), "Close"));
    EXPECT_FALSE (about().isVisible());

    // The next editor's About reads the stored values afresh.
    editor.reset();
    {
        sivorn::PreferencesStore store;
        // Usage data is turned off again while no editor is open, and the next About must show
        // that rather than what its toggle last held.
        store.setTelemetryEnabled (false, true);
    }

    open();
    openAbout();
    EXPECT_FALSE (crashToggle().getToggleState());
    EXPECT_FALSE (usageToggle().getToggleState());
}

TEST_F (EditorFlow, OpeningLogsTheSelfCheckAndClosingStoresTheOpeningTime)
{
    const CapturedLog log;
    // before and after bracket the opening, because the launch time stored on close is the time of
    // opening, not of closing.
    const auto before = juce::Time::currentTimeMillis();
    open();
    const auto after = juce::Time::currentTimeMillis();

    const auto lines = log.lines();
    ASSERT_GE (lines.size(), 2);
    // The first two log lines are the session store's self-check, written while the editor opens.
    EXPECT_EQ (lines[0], "SessionStore OK");
    EXPECT_TRUE (lines[1].startsWith ("SessionStore self-check PASSED\n")) << lines[1];

    // The dashed identifier is made and saved at once.
    EXPECT_EQ (storedPreferences().distinctId.length(), 36);

    // Closed 100 ms later, yet the stored time must still fall inside the opening window.
    pump (100);
    editor.reset();
    const auto launch = storedPreferences().lastLaunchTimeMs;
    EXPECT_GE (launch, before);
    EXPECT_LE (launch, after);
}

//==============================================================================
// Two plug-in instances with their editors open at once, on one preferences file.

struct ChoiceInTheFirstEditor
{
    std::string name;
    // Which control the first editor changes. key and storedText name the preferences file entry
    // and the text it must hold afterwards.
    enum class Control { colourBoxHeat, crashToggle, usageToggle } control;
    const char* key;
    const char* storedText;
};

class EditorFlowTwoEditors : public EditorFlow, public testing::WithParamInterface<ChoiceInTheFirstEditor>
{
protected:
    void choose (ChoiceInTheFirstEditor::Control control)
    {
        using Control = ChoiceInTheFirstEditor::Control;

        if (control == Control::colourBoxHeat)
        {
            // The colour box in the spectrogram view; the table expects selecting id 2 to store
            // heat.
            auto& box = *findChild<juce::ComboBox> (*findChild<ScrollingTestSpectrogramComponent> (*editor));
            box.setSelectedId (2, juce::sendNotificationSync);
            return;
        }

        openAbout();
        click (control == Control::crashToggle ? crashToggle() : usageToggle());
    }

    static juce::String storedText (const char* key)
    {
        // Read straight from the preferences file, so the check sees what is on disk rather than
        // what either editor holds.
        const juce::PropertiesFile file (sivorn::PreferencesStore::getPreferencesFile(), {});
        return file.getValue (key);
    }

    SivornAudioProcessor secondProcessor;
};

TEST_P (EditorFlowTwoEditors, AChoiceInOneSurvivesTheOtherClosingLater)
{
    const auto& c = GetParam();
    open();
    // secondOpening and secondOpened bracket the second editor's opening, which is the launch time
    // it must store on close.
    const auto secondOpening = juce::Time::currentTimeMillis();
    auto second = std::make_unique<SivornAudioProcessorEditor> (secondProcessor);
    const auto secondOpened = juce::Time::currentTimeMillis();

    // Made in the first editor, after the second has already loaded the preferences.
    choose (c.control);
    EXPECT_EQ (storedText (c.key), c.storedText);

    editor.reset();
    EXPECT_EQ (storedText (c.key), c.storedText);

    // The second loaded the file before the choice; closing, it stores only its launch time.
    second.reset();
    EXPECT_EQ (storedText (c.key), c.storedText);

    // Read as text from the file; the second editor's launch time, written on its close, is the
    // last one written.
    const auto launch = storedText ("lastLaunchTimeMs").getLargeIntValue();
    EXPECT_GE (launch, secondOpening);
    EXPECT_LE (launch, secondOpened);
}

INSTANTIATE_TEST_SUITE_P (Table, EditorFlowTwoEditors, testing::Values (
    ChoiceInTheFirstEditor { "HeatInTheColourBox", ChoiceInTheFirstEditor::Control::colourBoxHeat, "spectrogram.colourMode", "heat" },
    ChoiceInTheFirstEditor { "CrashSummariesOnInAbout", ChoiceInTheFirstEditor::Control::crashToggle, "crash.autoSend", "1" },
    ChoiceInTheFirstEditor { "UsageDataOffInAbout", ChoiceInTheFirstEditor::Control::usageToggle, "telemetry.enabled", "0" }),
    quavrel::test::CaseName());

//==============================================================================
// Sends to the loopback servers.

TEST_F (EditorFlowThreads, AutoSendWithAWorkingKeySendsAtOnceMarksItSentAndShowsNoToast)
{
    setAutoSend (true);
    const auto folder = addReport();
    open();

    // The .sent marker shows the send has finished, with no prompt needed.
    ASSERT_TRUE (pumpUntil ([&folder] { return folder.getChildFile (".sent").existsAsFile(); }));

    const auto requests = crashServer.getRequests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].path, "/i/v0/e/");

    // The body must carry the crash key, the exception event, the stored identifier, the plugin's
    // name and version, and a 36-character session id.
    const auto body = bodyOf (requests[0]);
    EXPECT_EQ (body["api_key"].toString(), "phc_crash_key");
    EXPECT_EQ (body["event"].toString(), "$exception");
    EXPECT_EQ (body["properties"]["distinct_id"].toString(), storedPreferences().distinctId);
    EXPECT_EQ (body["properties"]["plugin"].toString(), "Quavrel");
    EXPECT_EQ (body["properties"]["plugin_version"].toString(), "2.2.0");
    EXPECT_EQ (body["properties"]["session_id"].toString().length(), 36);

    // A pause for any late toast or prompt before checking that both stay hidden.
    pump (100);
    EXPECT_FALSE (toast().isVisible());
    EXPECT_FALSE (prompt().isVisible());
}

TEST_F (EditorFlowThreads, AnEditorClosedDuringAnAutomaticSendLeavesTheReportToTheNext)
{
    // The server leaves the request unanswered, so the send is still running when the editor
    // closes.
    crashServer.setFallback (HttpReply::noReply());
    setAutoSend (true);
    const auto folder = addReport();
    const auto found = storeLaunchTimeBefore (folder);

    open();
    ASSERT_TRUE (crashServer.waitForRequests (1, 20000));
    editor.reset();
    // Counted rather than assumed to be one, so the later check counts only the new editor's
    // request.
    const auto unanswered = crashServer.getRequests().size();

    // Neither sent, skipped nor shown: the launch time stays where it was found.
    EXPECT_EQ (storedPreferences().lastLaunchTimeMs, found);
    EXPECT_FALSE (folder.getChildFile (".sent").exists());

    crashServer.setFallback (HttpReply::respond (200));
    open();
    ASSERT_TRUE (pumpUntil ([&folder] { return folder.getChildFile (".sent").existsAsFile(); }));

    const auto requests = crashServer.getRequests();
    ASSERT_EQ (requests.size(), unanswered + 1);
    EXPECT_EQ (bodyOf (requests.back())["event"].toString(), "$exception");
    // The resend comes from a new session, so its session id differs from that of the first
    // request.
    EXPECT_NE (bodyOf (requests.back())["properties"]["session_id"].toString(),
               bodyOf (requests.front())["properties"]["session_id"].toString());
}

TEST_F (EditorFlowThreads, AFailedAutoSendShowsSendFailedAndThePrompt)
{
    // Every attempt gets a 500; after three requests the editor gives up and shows the toast and
    // the prompt.
    crashServer.setFallback (HttpReply::respond (500, "Internal error"));
    setAutoSend (true);
    const auto folder = addReport();
    open();

    ASSERT_TRUE (waitForPrompt());
    EXPECT_TRUE (toastShows ("Send failed"));
    EXPECT_TRUE (promptButton ("Send").isEnabled());
    EXPECT_EQ (crashServer.getRequests().size(), 3u);
    EXPECT_FALSE (folder.getChildFile (".sent").exists());

    // The toast stays above the prompt.
    EXPECT_GT (editor->getIndexOfChildComponent (&toast()), editor->getIndexOfChildComponent (&prompt()));
}

TEST_F (EditorFlowThreads, AlwaysSendSavesThePreferenceBeforeSendingAndTicksTheAboutToggle)
{
    crashServer.setFallback (HttpReply::noReply());
    const auto folder = addReport();
    open();
    ASSERT_TRUE (waitForPrompt());

    // With the server silent the request stays open, so what is stored and shown can be checked in
    // the middle of the send.
    click (promptButton ("Always Send Automatically"));
    ASSERT_TRUE (crashServer.waitForRequests (1, 20000));

    // Stored before the request went out, while it is still unanswered.
    EXPECT_TRUE (storedPreferences().crashAutoSend);
    EXPECT_TRUE (crashToggle().getToggleState());
    // The prompt's button that carries the sending label must be disabled.
    EXPECT_FALSE (promptButton (juce::String::fromUTF8 ("Sending\xe2\x80\xa6")).isEnabled());
    EXPECT_FALSE (folder.getChildFile (".sent").exists());
}

TEST_F (EditorFlowThreads, AlwaysSendThatSucceedsHidesThePromptWithoutAToast)
{
    const auto folder = addReport();
    open();
    ASSERT_TRUE (waitForPrompt());

    click (promptButton ("Always Send Automatically"));
    ASSERT_TRUE (pumpUntil ([&folder] { return folder.getChildFile (".sent").existsAsFile(); }));
    pump (100);
    EXPECT_FALSE (prompt().isVisible());
    EXPECT_FALSE (toast().isVisible());
}

TEST_F (EditorFlowThreads, SendThatSucceedsThanksForTwoAndAHalfSeconds)
{
    const auto folder = addReport();
    open();
    ASSERT_TRUE (waitForPrompt());

    // clicked and shown bracket the toast, whose 2500 ms counts from somewhere between the click
    // and its first sighting.
    const auto clicked = sivorn::monotonicMilliseconds();
    click (promptButton ("Send"));
    ASSERT_TRUE (pumpUntil ([this] { return toastShows (sentThanks); }));
    const auto shown = sivorn::monotonicMilliseconds();

    const auto hideAt = editor->getToastHideAtMsForTesting();
    EXPECT_GE (hideAt, clicked + 2500);
    EXPECT_LE (hideAt, shown + 2500);
    EXPECT_TRUE (folder.getChildFile (".sent").existsAsFile());
    EXPECT_FALSE (prompt().isVisible());
}

TEST_F (EditorFlowThreads, AFailedSendLeavesThePromptUsableAndTheReportPending)
{
    // A 401 is handled like any other failure: toast shown, prompt kept, Send enabled again.
    crashServer.setFallback (HttpReply::respond (401, "Unauthorized"));
    const auto folder = addReport();
    open();
    ASSERT_TRUE (waitForPrompt());

    click (promptButton ("Send"));
    ASSERT_TRUE (pumpUntil ([this] { return toastShows ("Send failed"); }));
    EXPECT_TRUE (prompt().isVisible());
    EXPECT_TRUE (promptButton ("Send").isEnabled());
    EXPECT_FALSE (folder.getChildFile (".sent").exists());

    // It can be tried again.
    crashServer.setFallback (HttpReply::respond (200));
    click (promptButton ("Send"));
    ASSERT_TRUE (pumpUntil ([&folder] { return folder.getChildFile (".sent").existsAsFile(); }));
}

TEST_F (EditorFlowThreads, ASecondSendWhileOneIsRunningDoesNothing)
{
    crashServer.setFallback (HttpReply::noReply());
    addReport();
    open();
    ASSERT_TRUE (waitForPrompt());

    // The buttons are disabled while sending; the editor refuses a second send all the same.
    prompt().onSend();
    prompt().onSend();
    prompt().onAlwaysSend();
    ASSERT_TRUE (crashServer.waitForRequests (1, 20000));
    EXPECT_FALSE (crashServer.waitForRequests (2, 1000));
    // onAlwaysSend during a running send is refused entirely, so the preference stays off.
    EXPECT_FALSE (storedPreferences().crashAutoSend);
}

TEST_F (EditorFlowThreads, TheAboutToggleSendsAPendingReportAtOnce)
{
    const auto folder = addReport();
    open();
    openAbout();

    // Turning automatic sending on in About stores the preference and sends the waiting report
    // without showing the prompt.
    click (crashToggle());
    EXPECT_TRUE (storedPreferences().crashAutoSend);
    ASSERT_TRUE (pumpUntil ([&folder] { return folder.getChildFile (".sent").existsAsFile(); }));
    EXPECT_EQ (crashServer.getRequests().size(), 1u);
}

struct MissingKeyCase
{
    std::string name;
    std::optional<std::string> ownKey, fallbackKey;
};

class EditorFlowMissingKey : public EditorFlow, public testing::WithParamInterface<MissingKeyCase>
{
protected:
    // GetParam is usable in the constructor. The base sets the own variable from the case and
    // clears the fallback, then this member sets the fallback. Destroyed first, the member
    // restores the cleared state, and the base then restores the original.
    EditorFlowMissingKey()
        : EditorFlow (GetParam().ownKey),
          fallback (fallbackKeyVariable, GetParam().fallbackKey)
    {
    }

    ScopedEnvironment fallback;
};

TEST_P (EditorFlowMissingKey, SendFailsAtOnceWithoutARequest)
{
    const auto folder = addReport();
    open();
    ASSERT_TRUE (waitForPrompt());

    click (promptButton ("Send"));
    // No wait is needed: without a key the send fails inside the click, before any request is
    // made.
    EXPECT_TRUE (toastShows ("Send failed"));
    EXPECT_TRUE (prompt().isVisible());
    EXPECT_TRUE (promptButton ("Send").isEnabled());

    // 300 ms for any late request to arrive, so the count shows that none did.
    pump (300);
    EXPECT_EQ (crashServer.getRequests().size(), 0u);
    EXPECT_FALSE (folder.getChildFile (".sent").exists());
}

TEST_P (EditorFlowMissingKey, AnAutomaticSendWithoutAKeyOffersThePrompt)
{
    setAutoSend (true);
    addReport();
    open();

    // Shown at once, so the report is not passed over unseen at the next start.
    EXPECT_TRUE (prompt().isVisible());
    EXPECT_TRUE (toastShows ("Send failed"));
    pump (300);
    EXPECT_EQ (crashServer.getRequests().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P (Table, EditorFlowMissingKey, testing::Values (
    MissingKeyCase { "BothUnset", std::nullopt, std::nullopt },
    MissingKeyCase { "BothBlank", std::string ("  \t "), std::string (" ") }),
    quavrel::test::CaseName());

TEST_F (EditorKeyThreads, ABlankOwnVariableFallsBackToTheOtherTrimmed)
{
    // Both are set in the case itself, over the fixture's null own key and cleared fallback, and
    // are restored when the case ends.
    const ScopedEnvironment own (crashKeyVariable, std::string ("   "));
    const ScopedEnvironment fallback (fallbackKeyVariable, std::string ("  phc_second \t"));
    setAutoSend (true);
    addReport();
    open();

    ASSERT_TRUE (crashServer.waitForRequests (1, 20000));
    // The blank own key is passed over, and the fallback is used with its spaces and tab trimmed.
    EXPECT_EQ (bodyOf (crashServer.getRequests()[0])["api_key"].toString(), "phc_second");
}

//==============================================================================
TEST_F (EditorUsageThreads, PluginOpenedCarriesItsPropertiesWithTheHomeFolderAsTilde)
{
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    // Home is the executable's grandparent folder, so the host path becomes ~/ followed by the
    // parent folder's name and the file name.
    platform::overrideFolderForTesting (platform::Folder::home, exe.getParentDirectory().getParentDirectory());
    open();

    ASSERT_TRUE (usageServer.waitForRequests (1, 20000));
    const auto request = usageServer.getRequests()[0];
    EXPECT_EQ (request.method, "POST");
    EXPECT_EQ (request.path, "/capture/");

    const auto body = bodyOf (request);
    // The body must hold these top-level keys and no others.
    EXPECT_EQ (quavrel::test::keysOf (body), juce::StringArray ("api_key", "event", "properties", "timestamp"));
    EXPECT_EQ (body["api_key"].toString(), "phc_usage_key");
    EXPECT_EQ (body["event"].toString(), "plugin_opened");

    const auto properties = body["properties"];
    EXPECT_EQ (quavrel::test::keysOf (properties),
               juce::StringArray ("distinct_id", "os_name", "host_binary", "host_path", "plugin_format", "version"));
    // 32 characters here, while the identifier stored in the preferences has 36.
    EXPECT_EQ (properties["distinct_id"].toString().length(), 32);
    EXPECT_EQ (properties["host_binary"].toString(), exe.getFileName());
    EXPECT_EQ (properties["host_path"].toString(), "~/" + exe.getParentDirectory().getFileName() + "/" + exe.getFileName());
    EXPECT_EQ (properties["plugin_format"].toString(), "VST3");
    EXPECT_EQ (properties["version"].toString(), "2.2.0");
}

TEST_F (EditorUsageThreads, TheUsageToggleStopsPluginOpened)
{
    open();
    openAbout();
    EXPECT_TRUE (usageToggle().getToggleState());
    click (usageToggle());
    EXPECT_FALSE (storedPreferences().telemetryEnabled);
    editor.reset();

    // One worker posts the events in turn: had the next editor posted, its request would
    // come before the one of the editor after it, which goes to a path of its own.
    open();
    editor.reset();
    // Later events go to a path of their own, and usage data is turned back on for the third
    // editor.
    sivorn::overrideAnalyticsEndpointsForTesting (sivorn::AnalyticsEndpoints { crashServer.url ("/i/v0/e/"),
                                                                                usageServer.url ("/capture/later/"),
                                                                                "phc_usage_key" });
    {
        sivorn::PreferencesStore store;
        store.setTelemetryEnabled (true, true);
    }
    open();

    ASSERT_TRUE (usageServer.waitForRequests (2, 20000));
    const auto requests = usageServer.getRequests();
    EXPECT_EQ (requests[0].path, "/capture/");
    // The first request is the first editor's; the second must be the third editor's, so the
    // middle editor posted nothing.
    EXPECT_EQ (requests[1].path, "/capture/later/");
}

TEST_F (EditorUsageThreads, TwoEditorsOneAfterTheOtherEachRunTheirOwnServices)
{
    const CapturedLog log;
    const auto folder = addReport();

    // The first goes before its prompt is due; its late call finds nothing to touch.
    open();
    editor.reset();
    ASSERT_TRUE (pumpPastPromptDelay());

    open();
    // Two usage requests, one per editor, and the second editor's advice note delivered.
    ASSERT_TRUE (usageServer.waitForRequests (2, 20000));
    ASSERT_TRUE (pumpUntil ([this] { return editor->getAdviceNotesForTesting().size() == 1; }));

    // The first never showed the report, so it kept the launch time it found: the second offers it.
    ASSERT_TRUE (pumpPastPromptDelay());
    EXPECT_TRUE (prompt().isVisible());
    EXPECT_FALSE (folder.getChildFile (".skip").exists());

    const auto lines = log.lines();
    // Each editor logs two lines as it opens, so the third line is the second editor's store
    // check, and no failure may be logged.
    EXPECT_EQ (lines.indexOf ("SessionStore FAILED"), -1);
    EXPECT_EQ (lines.size() >= 4 ? lines[2] : juce::String(), "SessionStore OK");
    // Still two after all the pumping, so neither editor posted a second event.
    EXPECT_EQ (usageServer.getRequests().size(), 2u);
}
