/*
 * Tests the editor's spectrum and spectrogram views, each opened against a fresh processor with
 * its own preferences file. The checks cover placement against layoutEditor at several sizes,
 * z-order, the views' binding to the processor's FIFOs and engine, the HQ toggle's refresh rate
 * and how it carries over, the refused GPU toggle, and the palette saved through PreferencesStore.
 * The fixture deletes the preferences file before and after each test, so a choice saved in one
 * test cannot leak into the next.
 */
#include "engine/processor/PluginProcessor.h"
#include "services/PreferencesStore.h"
#include "support/HostDriver.h"
#include "support/UiTestSupport.h"
#include "ui/EditorLayout.h"
#include "ui/PluginEditor.h"
#include "ui/views/ScrollingTestSpectrogramComponent.h"
#include "ui/views/SimpleSpectrumComponent.h"

#include <gtest/gtest.h>

#include <vector>

using quavrel::test::findButton;
using quavrel::test::findChild;
using sivorn::SpectrogramColourMode;

namespace
{
    class EditorSpectraFixture : public testing::Test
    {
    protected:
        // Each case starts from no preferences file, as at a first run.
        void SetUp() override { sivorn::PreferencesStore::getPreferencesFile().deleteFile(); }

        // The editor is destroyed first, so any write it makes while alive lands before the file
        // is deleted.
        void TearDown() override
        {
            editor.reset();
            sivorn::PreferencesStore::getPreferencesFile().deleteFile();
        }

        // This can be called again after editor.reset() against the same processor, to show which
        // state carries over to a new editor.
        void open() { editor = std::make_unique<SivornAudioProcessorEditor> (processor); }

        sivorn::SimpleSpectrumComponent& spectrum() { return *findChild<sivorn::SimpleSpectrumComponent> (*editor); }
        ScrollingTestSpectrogramComponent& spectrogram() { return *findChild<ScrollingTestSpectrogramComponent> (*editor); }
        juce::ToggleButton& toggle (const char* text) { return *findButton<juce::ToggleButton> (*editor, text); }

        // In JUCE a lower child index is painted earlier, so it sits behind children with higher
        // indices.
        int childIndex (juce::Component& child) { return editor->getIndexOfChildComponent (&child); }

        SivornAudioProcessor processor;
        std::unique_ptr<SivornAudioProcessorEditor> editor;
    };
}

TEST_F (EditorSpectraFixture, BothViewsSitInTheirSlotsAtEverySize)
{
    open();

    // These are the default size, the minimum size, and a wide size at double the default width.
    for (const auto size : { juce::Point<int> (1400, 900), juce::Point<int> (700, 450), juce::Point<int> (2800, 900) })
    {
        editor->setSize (size.x, size.y);
        // The layout is computed from the very bounds the editor has, so the views must match it
        // exactly.
        const auto layout = sivorn::layoutEditor (editor->getLocalBounds());
        EXPECT_EQ (spectrum().getBounds(), layout.spectrum);
        EXPECT_EQ (spectrogram().getBounds(), layout.spectrogram);
    }

    EXPECT_TRUE (spectrum().isVisible());
    EXPECT_TRUE (spectrogram().isVisible());

    // Behind the stats rail and the header's controls, the spectrum behind the spectrogram.
    EXPECT_LT (childIndex (spectrum()), childIndex (spectrogram()));
    // The spectrogram must sit below the rail and the HQ toggle, or it would paint over them.
    EXPECT_LT (childIndex (spectrogram()), childIndex (*findChild<sivorn::StatsRailComponent> (*editor)));
    EXPECT_LT (childIndex (spectrogram()), childIndex (toggle ("HQ")));

    // The Spectrum button stays hidden, without bounds or action.
    auto* button = findButton<juce::TextButton> (*editor, "Spectrum");
    EXPECT_FALSE (button->isVisible());
    EXPECT_TRUE (button->getBounds().isEmpty());
    // An empty std::function tests false, so this shows no click action was assigned.
    EXPECT_FALSE (button->onClick);
}

TEST_F (EditorSpectraFixture, TheViewsReadTheProcessorsSources)
{
    open();

    EXPECT_EQ (spectrogram().getColumnFifo(), processor.getSpectrogramColumnFifo());
    EXPECT_EQ (spectrogram().getEngine(), processor.getSpectrogramEngine());
    // The expected settings are 1024 bins and a dB range of -100 to -20, with GPU mode 0 meaning
    // no GPU path.
    EXPECT_EQ (spectrogram().getNumBins(), 1024);
    EXPECT_FLOAT_EQ (processor.getSpectrogramEngine()->getDbRange().floorDb, -100.0f);
    EXPECT_FLOAT_EQ (processor.getSpectrogramEngine()->getDbRange().ceilingDb, -20.0f);
    EXPECT_EQ (spectrogram().getGpuMode(), 0);

    const std::vector<float> silence (2048, 0.0f);
    // 2048 zeros are pushed, and then the timer callback is called directly rather than waiting
    // for the timer. Even silence must produce a spectrum, and the timer must keep running.
    processor.getSpectrumFifo().push (silence.data(), (int) silence.size());
    spectrum().timerCallback();
    EXPECT_TRUE (spectrum().hasSpectrum());
    EXPECT_TRUE (spectrum().isTimerRunning());
}

TEST_F (EditorSpectraFixture, TheHighQualityToggleSetsTheRefreshRate)
{
    open();
    // Standard quality refreshes at 60 Hz, and HQ raises it to 90 Hz while setting the processor's
    // quality to 1.
    EXPECT_EQ (spectrogram().getRefreshRate(), 60);

    toggle ("HQ").setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (spectrogram().getRefreshRate(), 90);
    EXPECT_EQ (processor.getSpectrogramQuality(), 1);

    toggle ("HQ").setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (spectrogram().getRefreshRate(), 60);

    // Saved as high quality, the next editor starts at 90 Hz.
    toggle ("HQ").setToggleState (true, juce::sendNotificationSync);
    // The new editor reads the saved quality, so it opens already at 90 Hz.
    editor.reset();
    open();
    EXPECT_EQ (spectrogram().getRefreshRate(), 90);
}

TEST_F (EditorSpectraFixture, TheGpuToggleUnticksItselfWhenRefused)
{
    open();
    auto& gpu = toggle ("GPU");
    // The GPU toggle is hidden, yet a programmatic tick still reaches its handler, which refuses
    // it.
    EXPECT_FALSE (gpu.isVisible());

    gpu.setToggleState (true, juce::sendNotificationSync);
    EXPECT_FALSE (gpu.getToggleState());
    EXPECT_EQ (spectrogram().getGpuMode(), 0);

    gpu.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (gpu.getToggleState());
}

TEST_F (EditorSpectraFixture, TheStoredPaletteIsShownAndAChoiceIsSavedAtOnce)
{
    {
        // The store sits in its own scope, so it is gone before the editor opens and reads the
        // file.
        sivorn::PreferencesStore stored;
        stored.setSpectrogramColourMode (SpectrogramColourMode::heat, true);
    }

    open();
    EXPECT_EQ (spectrogram().getColourMode(), SpectrogramColourMode::heat);
    auto& box = *findChild<juce::ComboBox> (spectrogram());
    // The combo IDs are 1 for classic, 2 for heat and 3 for midnight, as this test and the next
    // one show.
    EXPECT_EQ (box.getSelectedId(), 2);

    box.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (spectrogram().getColourMode(), SpectrogramColourMode::midnight);

    // Written while the editor is still open.
    const sivorn::PreferencesStore reread;
    // A fresh store reads midnight while the editor is still open, which proves the choice was
    // written at once and not at close.
    EXPECT_EQ (reread.getSpectrogramColourMode(), SpectrogramColourMode::midnight);
    EXPECT_TRUE (sivorn::PreferencesStore::getPreferencesFile().loadFileAsString().contains ("midnight"));
}

TEST_F (EditorSpectraFixture, WithoutAStoredPaletteTheViewIsClassic)
{
    open();
    EXPECT_EQ (spectrogram().getColourMode(), SpectrogramColourMode::classic);
    EXPECT_EQ (findChild<juce::ComboBox> (spectrogram())->getSelectedId(), 1);
}
