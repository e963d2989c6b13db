/*
 * Tests the plugin editor end to end against a real processor: its size limits, its own
 * look-and-feel, the header's layout and hit-testing, the HQ toggle and the ui state node. Ticks
 * are driven by calling timerCallback directly, so each test decides exactly which snapshots and
 * transport positions a tick sees. Other tests cover how a tick drains the SnapshotRing into the
 * overview graph and stats rail, and the transport history. The file ends with a rendered-pixel
 * probe and a run with a real audio thread pushing blocks while the message thread ticks.
 */
#include "engine/processor/PluginProcessor.h"
#include "support/HostDriver.h"
#include "support/UiTestSupport.h"
#include "support/Waiting.h"
#include "ui/PluginEditor.h"
#include "ui/views/OverviewGraphComponent.h"
#include "ui/views/StatsRailComponent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

using quavrel::test::findButton;
using quavrel::test::findChild;
using quavrel::test::findLabel;

namespace
{
    class EditorFixture : public testing::Test
    {
    protected:
        void open() { editor = std::make_unique<SivornAudioProcessorEditor> (processor); }

        void TearDown() override { editor.reset(); }

        sivorn::OverviewGraphComponent& overview() { return *findChild<sivorn::OverviewGraphComponent> (*editor); }
        sivorn::StatsRailComponent& rail() { return *findChild<sivorn::StatsRailComponent> (*editor); }
        juce::ToggleButton& hq() { return *findButton<juce::ToggleButton> (*editor, "HQ"); }

        SivornAudioProcessor processor;
        std::unique_ptr<SivornAudioProcessorEditor> editor;
    };

    // A snapshot's momentary loudness is the negative of its number, so the value read back shows
    // which snapshot was displayed. For example, numbered(7) gives -7.
    sivorn::MeterSnapshot numbered (int n)
    {
        sivorn::MeterSnapshot s;
        s.sequence = (uint64_t) n;
        s.readouts.momentaryLufs = (float) -n;
        return s;
    }

    juce::Colour pixel (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y); }

    // Only RGB is compared, each channel within the tolerance, so alpha differences are ignored.
    void expectNear (juce::Colour actual, juce::Colour expected, int tolerance, const char* where)
    {
        EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << where;
        EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << where;
        EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << where;
    }
}

TEST_F (EditorFixture, OpensAtDefaultSizeWithLimitsAndItsOwnLookAndFeel)
{
    open();

    EXPECT_EQ (editor->getWidth(), 1400);
    EXPECT_EQ (editor->getHeight(), 900);
    EXPECT_TRUE (editor->isResizable());

    auto* limits = editor->getConstrainer();
    ASSERT_NE (limits, nullptr);
    // The limits are half and double the 1400 by 900 default.
    EXPECT_EQ (limits->getMinimumWidth(), 700);
    EXPECT_EQ (limits->getMinimumHeight(), 450);
    EXPECT_EQ (limits->getMaximumWidth(), 2800);
    EXPECT_EQ (limits->getMaximumHeight(), 1800);

    // The editor's look is its own; the process-wide default stays the host's.
    EXPECT_NE (dynamic_cast<sivorn::SivornLookAndFeel*> (&editor->getLookAndFeel()), nullptr);
    EXPECT_EQ (dynamic_cast<sivorn::SivornLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);

    EXPECT_EQ (findLabel (*editor, "title")->getText(), "QUAVREL");
    EXPECT_EQ (findLabel (*editor, "subtitle")->getText(), "by Pelmora Works");
    EXPECT_FALSE (findChild<sivorn::NewTopBar> (*editor)->isVisible());
    EXPECT_FALSE (findButton<juce::ToggleButton> (*editor, "GPU")->isVisible());
    EXPECT_FALSE (findButton<juce::TextButton> (*editor, "Spectrum")->isVisible());
    EXPECT_FALSE (findButton<juce::TextButton> (*editor, "Osc")->isVisible());
}

TEST_F (EditorFixture, ChildrenFollowTheLayoutWhenResized)
{
    open();
    editor->setSize (700, 450);

    // These bounds are for the minimum 700 by 450 size, so any change to the layout rules shifts
    // them.
    EXPECT_EQ (findButton<juce::TextButton> (*editor, "Reset")->getBounds(), juce::Rectangle<int> (657, 2, 38, 26));
    EXPECT_EQ (hq().getBounds(), juce::Rectangle<int> (321, 40, 56, 24));
    EXPECT_EQ (rail().getBounds(), juce::Rectangle<int> (563, 40, 127, 320));
    EXPECT_EQ (overview().getBounds(), juce::Rectangle<int> (5, 375, 690, 70));
    EXPECT_EQ (findLabel (*editor, "title")->getBounds(), juce::Rectangle<int> (5, 2, 310, 16));
}

TEST_F (EditorFixture, HeaderTextLetsClicksThroughButResetTakesThem)
{
    open();
    editor->setVisible (true);

    auto* title = findLabel (*editor, "title");
    auto* subtitle = findLabel (*editor, "subtitle");
    auto* reset = findButton<juce::TextButton> (*editor, "Reset");

    // The point under each header label must reach something other than a label or the hidden top
    // bar, so clicks pass through the text.
    for (auto* label : { title, subtitle })
    {
        auto* hit = editor->getComponentAt (label->getBounds().getCentre());
        EXPECT_NE (hit, label);
        EXPECT_EQ (dynamic_cast<juce::Label*> (hit), nullptr);
        EXPECT_EQ (dynamic_cast<sivorn::NewTopBar*> (hit), nullptr); // hidden, so never in the way
    }

    EXPECT_EQ (editor->getComponentAt (reset->getBounds().getCentre()), reset);
}

TEST_F (EditorFixture, SavedHighQualityTicksTheToggleAndAClickWritesItBack)
{
    processor.setSpectrogramQuality (1);
    open();
    EXPECT_TRUE (hq().getToggleState());
    EXPECT_TRUE (hq().getClickingTogglesState());

    hq().setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (processor.getSpectrogramQuality(), 0);

    hq().setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (processor.getSpectrogramQuality(), 1);
}

TEST_F (EditorFixture, StandardQualityLeavesTheToggleUnticked)
{
    open();
    EXPECT_FALSE (hq().getToggleState());
}

TEST_F (EditorFixture, PanelSelectionIsAddedOnceAndNeverOverwritten)
{
    open();
    auto ui = processor.getValueTreeState().state.getChildWithName ("ui");
    ASSERT_TRUE (ui.isValid());
    // Opening the editor adds a "ui" node with "Wave". A value already present, such as "Spectrum"
    // set between editors, must survive the next open.
    EXPECT_EQ (ui.getProperty ("panelSelection").toString(), "Wave");

    editor.reset();
    ui.setProperty ("panelSelection", "Spectrum", nullptr);
    open();
    EXPECT_EQ (processor.getValueTreeState().state.getChildWithName ("ui").getProperty ("panelSelection").toString(), "Spectrum");
}

TEST_F (EditorFixture, ResetClearsTheOverviewButNotTheRail)
{
    open();
    auto s = numbered (7);
    processor.getSnapshotRing().push (s);
    editor->timerCallback();
    ASSERT_EQ (overview().getNumSamples(), 1);

    // Reset empties the overview history, but the rail keeps the last readouts (-7 from
    // numbered(7)).
    findButton<juce::TextButton> (*editor, "Reset")->onClick();
    EXPECT_EQ (overview().getNumSamples(), 0);
    EXPECT_EQ (rail().getReadouts().momentaryLufs, -7.0f);
}

//==============================================================================
// More waiting than a tick takes: the tick skips the oldest and ends on the newest, so the
// readings shown are never more than a tick behind, however fast the blocks come.
TEST_F (EditorFixture, FortySnapshotsWaitingJumpToTheNewestThirtyTwo)
{
    open();
    auto& ring = processor.getSnapshotRing();

    // Forty snapshots are waiting, but one tick keeps only the newest 32. So numbers 9 to 40 land
    // in the overview with -9 at the front, the rail shows -40, and 1 to 8 are consumed without
    // being shown.
    for (int n = 1; n <= 40; ++n)
        ring.push (numbered (n));

    editor->timerCallback();
    EXPECT_EQ (overview().getNumSamples(), 32);
    EXPECT_EQ (overview().getHistory().front().momentaryLufs, -9.0f);
    EXPECT_EQ (rail().getReadouts().momentaryLufs, -40.0f);
    EXPECT_EQ (ring.getNumUnread(), 0u);

    // Nothing new: the tick changes nothing.
    editor->timerCallback();
    EXPECT_EQ (overview().getNumSamples(), 32);
}

// 48 kHz in blocks of 16 frames is 50 blocks a tick: every tick still shows that tick's newest.
TEST_F (EditorFixture, ReadingsKeepUpWithFiftyBlocksATick)
{
    open();
    auto& ring = processor.getSnapshotRing();
    int n = 0;

    // The test runs 100 ticks of 50 blocks, 5000 snapshots in all. The rail must end each tick on
    // the last pushed number, while the overview settles at 900 entries even though each tick
    // could add up to 32.
    for (int tick = 0; tick < 100; ++tick)
    {
        for (int b = 0; b < 50; ++b)
            ring.push (numbered (++n));

        editor->timerCallback();
        ASSERT_EQ (rail().getReadouts().momentaryLufs, (float) -n) << "tick " << tick;
    }

    EXPECT_EQ (overview().getNumSamples(), 900);
}

namespace
{
    struct TransportTickCase
    {
        const char* name;
        // When set, numbered(5) waits in the ring beside the new transport position.
        bool snapshotBeforeTick;     // a snapshot with readouts waits besides the new transport
        int expectedEntries;
        float expectedMomentary;
    };

    const TransportTickCase transportTickCases[] = {
        { "BeforeAnySnapshotReadoutsAreZero", false, 1, 0.0f },
        { "AfterASnapshotItsReadoutsAreRepeated", true, 2, -5.0f },
    };

    class EditorTransportTick : public EditorFixture,
                                public testing::WithParamInterface<TransportTickCase> {};
}

TEST_P (EditorTransportTick, NewTransportAddsOneEntryAndIsRecorded)
{
    const auto& c = GetParam();

    // The play head reports 2 s at 90 bpm, playing. One block is processed and the ring emptied,
    // so the tick sees the new transport and, optionally, one snapshot.
    quavrel::test::HostDriver host (processor, 48000.0, 512);
    host.setPlayHead ([] (int) { return quavrel::test::Position (quavrel::test::makePosition (2.0, 90.0, true)); });
    host.prepare();
    open();

    host.processOne (0, 512);
    sivorn::MeterSnapshot discarded;
    while (processor.getSnapshotRing().pop (discarded)) {}

    if (c.snapshotBeforeTick)
        processor.getSnapshotRing().push (numbered (5));

    // A new transport adds an entry even without a snapshot. With none yet its readouts are 0, and
    // after numbered(5) the -5 readouts repeat, giving two entries in all.
    editor->timerCallback();

    EXPECT_EQ (overview().getNumSamples(), c.expectedEntries);
    EXPECT_EQ (overview().getHistory().back().momentaryLufs, c.expectedMomentary);
    EXPECT_EQ (rail().getReadouts().momentaryLufs, c.expectedMomentary);

    const auto history = editor->getTransportHistoryForTesting().getEntries();
    ASSERT_EQ (history.size(), 1u);
    EXPECT_DOUBLE_EQ (history[0].bpm, 90.0);
    // At 90 bpm, 2 s is 1.5 beats per second times 2, which is 3 quarter notes.
    EXPECT_DOUBLE_EQ (history[0].ppqPosition, 3.0);   // 2 s at 90 bpm
    EXPECT_DOUBLE_EQ (history[0].timeSeconds, 2.0);

    // The same transport again adds nothing.
    editor->timerCallback();
    EXPECT_EQ (overview().getNumSamples(), c.expectedEntries);
}

INSTANTIATE_TEST_SUITE_P (Cases, EditorTransportTick, testing::ValuesIn (transportTickCases),
                          quavrel::test::CaseName());

//==============================================================================
TEST_F (EditorFixture, PixelProbeOfHeaderPillAndTitle)
{
    open();
    // The editor is rendered at its default 1400 by 900. Row 2 lies in the header strip, and row
    // 200 in the black body.
    const auto image = quavrel::test::render (*editor);
    const auto header = juce::Colour::fromRGB (10, 12, 18);

    expectNear (pixel (image, 700, 2), header, 1, "header strip");
    expectNear (pixel (image, 700, 200), juce::Colours::black, 1, "body");

    // Reset at (1313, 5, 77, 50): a translucent blue pill over the header, clear in its corners.
    const auto pill = header.overlaidWith (juce::Colour::fromFloatRGBA (0.18f, 0.45f, 1.0f, 0.35f));
    expectNear (pixel (image, 1318, 30), pill, 4, "pill fill");
    expectNear (pixel (image, 1314, 6), header, 3, "outside the pill's round end");

    // The title's white text is drawn: a font resolved.
    int bright = 0;
    // More than 20 pixels brighter than 0.7 in the title area means white glyphs were drawn.
    for (int y = 5; y < 35; ++y)
        for (int x = 10; x < 120; ++x)
            bright += pixel (image, x, y).getBrightness() > 0.7f ? 1 : 0;

    EXPECT_GT (bright, 20);
}

//==============================================================================
// The audio thread fills the ring and the transport while the message thread ticks.
TEST (EditorThreads, TicksWhileAudioRuns)
{
    SivornAudioProcessor processor;
    quavrel::test::HostDriver host (processor, 48000.0, 256);
    // Each block advances the play head by 256/48000 s at 120 bpm, following the block index.
    host.setPlayHead ([] (int block) { return quavrel::test::Position (quavrel::test::makePosition (block * 256 / 48000.0, 120.0, true)); });
    host.prepare();

    auto editor = std::make_unique<SivornAudioProcessorEditor> (processor);
    auto* overview = findChild<sivorn::OverviewGraphComponent> (*editor);

    // Both atomics are shared with the audio thread: stop ends its loop, and blocks reports how
    // many blocks it has processed.
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    // Blocks at a few times real-time pace, so the ticks see the ring fill and drain, until
    // the ticks have filled the overview.
    std::thread audio ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            host.processOne (i, 256);
            blocks.store (i + 1);
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
    });

    const quavrel::test::Deadline deadline;
    int ticks = 0;

    // The loop runs until the overview has filled to 900 and at least 3000 blocks have run, or
    // until the deadline passes.
    while ((overview->getNumSamples() < 900 || blocks.load() < 3000) && ! deadline.hasPassed())
    {
        editor->timerCallback();
        ++ticks;
        std::this_thread::sleep_for (std::chrono::microseconds (500));
    }

    // The audio thread is joined before the last tick, so that tick drains whatever remained in
    // the ring after audio stopped.
    stop = true;
    audio.join();
    editor->timerCallback();

    EXPECT_GT (ticks, 0);
    EXPECT_GE (blocks.load(), 3000);
    EXPECT_EQ (overview->getNumSamples(), 900);
    EXPECT_EQ (editor->getTransportHistoryForTesting().getEntries().size(), 1u);
}
