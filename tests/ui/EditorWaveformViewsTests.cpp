/*
 * Builds the real editor over a fresh processor and checks the goniometer, waveform and
 * oscilloscope panels. Each must sit in the rectangle layoutEditor gives it, be visible, be active
 * where that applies, and lie earlier in the editor's child list than the next, all of them before
 * the stats rail. The other two tests feed blocks through HostDriver and call the views' timer
 * callbacks by hand, so the test alone decides what reaches the views.
 */
#include "engine/processor/PluginProcessor.h"
#include "support/CaptureRamp.h"
#include "support/HostDriver.h"
#include "support/UiTestSupport.h"
#include "ui/EditorLayout.h"
#include "ui/PluginEditor.h"
#include "ui/views/OscPanel.h"
#include "ui/views/StereoGoniometerComponent.h"
#include "ui/views/WaveformLivePanel.h"

#include <gtest/gtest.h>

#include <vector>

using quavrel::test::findChild;

namespace
{
    // Child index of the first View under the editor; JUCE paints later children over earlier
    // ones, so a smaller index is further behind, and a view that is not there gives -1.
    template <typename View>
    int indexOf (juce::Component& editor)
    {
        return editor.getIndexOfChildComponent (findChild<View> (editor));
    }

}

TEST (EditorWaveformViews, SitInTheirSlotsActiveAndBehindTheRail)
{
    SivornAudioProcessor processor;
    SivornAudioProcessorEditor editor (processor);
    const auto layout = sivorn::layoutEditor (editor.getLocalBounds());

    auto* goniometer = findChild<sivorn::StereoGoniometerComponent> (editor);
    auto* waveform = findChild<sivorn::WaveformLivePanel> (editor);
    auto* osc = findChild<sivorn::OscPanel> (editor);
    ASSERT_NE (goniometer, nullptr);
    ASSERT_NE (waveform, nullptr);
    ASSERT_NE (osc, nullptr);

    EXPECT_EQ (goniometer->getBounds(), layout.goniometer);
    EXPECT_EQ (waveform->getBounds(), layout.waveform);
    EXPECT_EQ (osc->getBounds(), layout.oscilloscope);

    for (auto* view : { (juce::Component*) goniometer, (juce::Component*) waveform, (juce::Component*) osc })
        EXPECT_TRUE (view->isVisible());

    EXPECT_TRUE (goniometer->isActive());
    EXPECT_TRUE (osc->getOscilloscope().isActive());

    // Goniometer, waveform, oscilloscope, then the stats rail: each is drawn over the one before
    // it.
    EXPECT_LT (indexOf<sivorn::StereoGoniometerComponent> (editor), indexOf<sivorn::WaveformLivePanel> (editor));
    EXPECT_LT (indexOf<sivorn::WaveformLivePanel> (editor), indexOf<sivorn::OscPanel> (editor));
    EXPECT_LT (indexOf<sivorn::OscPanel> (editor), indexOf<sivorn::StatsRailComponent> (editor));
}

// As the stand-alone application runs it: no play head, so the processor restarts its
// capture after every block. Each editor tick still brings the newest samples to the scope.
TEST (EditorWaveformViews, TicksKeepTheOscilloscopeMovingWithoutAPlayHead)
{
    SivornAudioProcessor processor;
    quavrel::test::HostDriver host (processor, 48000.0, 512);
    host.prepare();
    SivornAudioProcessorEditor editor (processor);

    auto& scope = findChild<sivorn::OscPanel> (editor)->getOscilloscope();
    // How far the ramp has counted: three blocks of 512 per tick feed 1536 values, of which the
    // scope shows the newest 1024, so tick 0 expects the values 512 to 1535.
    int64_t next = 0;
    int block = 0;

    for (int tick = 0; tick < 3; ++tick)
    {
        for (int i = 0; i < 3; ++i)
            host.processOne (block++, 512, [&] (int, juce::AudioBuffer<float>& b) { quavrel::test::fillCount (b, next); });

        // Called by hand in this order: the editor's tick hands samples on before the scope's own
        // tick reads them.
        editor.timerCallback();
        scope.timerCallback();

        const auto& shown = scope.getSamples();
        EXPECT_EQ (std::vector<float> (shown.begin(), shown.end()), quavrel::test::makeRamp (next - 1024, 1024)) << "tick " << tick;
    }
}

TEST (EditorWaveformViews, TheWaveformAndGoniometerReadTheProcessorsQueues)
{
    SivornAudioProcessor processor;
    quavrel::test::HostDriver host (processor, 48000.0, 512);
    host.prepare();
    SivornAudioProcessorEditor editor (processor);

    // Four silent blocks, each with a single 0.5 at sample 100 in both channels.
    for (int i = 0; i < 4; ++i)
        host.processOne (i, 512, [] (int, juce::AudioBuffer<float>& b)
        {
            b.clear();
            b.setSample (0, 100, 0.5f);
            b.setSample (1, 100, 0.5f);
        });

    auto* waveform = findChild<sivorn::WaveformLivePanel> (editor);
    waveform->timerCallback();
    // One waveform tick drains both the peak queue and the band queue, and the newest peak is the
    // 0.5.
    EXPECT_EQ (processor.getPeakFrameFifo().getNumReady(), 0);
    EXPECT_EQ (processor.getBandFrameFifo().getNumReady(), 0);
    EXPECT_EQ (waveform->getPeakHistory().back(), 0.5f);

    // Sample 100 of the last block is the 51st pair the stereo ring keeps of it.
    auto* goniometer = findChild<sivorn::StereoGoniometerComponent> (editor);
    goniometer->timerCallback();
    ASSERT_EQ (goniometer->getPoints().size(), 1024u);
    // With left and right equal, the expected y is 0.5 times 1/√2.
    EXPECT_FLOAT_EQ (goniometer->getPoints()[1024 - 103].y, 0.5f * 0.70710677f);
}
