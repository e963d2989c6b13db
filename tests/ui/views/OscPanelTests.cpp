/*
 * Tests OscPanel and its oscilloscope. The scope fills the panel and runs its timer only while
 * active. Each tick copies the newest 1024 samples from a ScopeHistory pulled from an
 * AudioCaptureRing. Painting draws only the frame and centre line for zero or one sample, and
 * otherwise a trace across the full width. OscFixture builds that chain in order: the ring is
 * filled, the history pulls from it, and then the panel is given the history.
 */
#include "support/UiTestSupport.h"
#include "ui/views/OscPanel.h"

#include <gtest/gtest.h>

#include <vector>

using sivorn::AudioCaptureRing;
using sivorn::OscPanel;
using sivorn::ScopeHistory;

namespace
{
    const juce::Colour background (0xff0e141b);
    const juce::Colour trace (0xff4a9eff);

    /** A shown, active oscilloscope over a history holding the given samples. */
    struct OscFixture
    {
        explicit OscFixture (const std::vector<float>& samples, int width = 101, int height = 51)
        {
            // Sized at 1 << 12, above the 3000 samples the longest test pushes.
            capture.prepare (1 << 12);

            if (! samples.empty())
            {
                const float* channels[] = { samples.data() };
                capture.pushMixed (channels, 1, (int) samples.size());
            }

            history.setSource (&capture);
            history.pull (48000.0);

            panel.setHistory (&history);
            panel.setActive (true);
            // With the default height of 51, the centre 25.5 falls in row 25, the row the paint
            // test skips.
            panel.setSize (width, height);
        }

        OscPanel::OscilloscopeComponent& scope() { return panel.getOscilloscope(); }

        AudioCaptureRing capture { 1 << 12 };
        ScopeHistory history;
        OscPanel panel;
    };

    /** How blue a pixel is over the background: 0 for none of the trace, about 1 for all of it. */
    float traceCover (const juce::Image& image, int x, int y)
    {
        const auto p = image.getPixelAt (x, y);
        // Linear in blue between the two colours, with the background at 27 and the trace at 255,
        // so a pixel of blue 141 reads (141 - 27) / 228 = 0.5.
        return (float) (p.getBlue() - background.getBlue()) / (float) (trace.getBlue() - background.getBlue());
    }
}

TEST (OscPanel, TheScopeFillsThePanelAndStartsInactive)
{
    OscPanel panel;
    EXPECT_FALSE (panel.getOscilloscope().isActive());

    panel.setSize (120, 80);
    EXPECT_EQ (panel.getOscilloscope().getBounds(), panel.getLocalBounds());
    EXPECT_TRUE (panel.getOscilloscope().isVisible());

    panel.setActive (true);
    EXPECT_TRUE (panel.getOscilloscope().isActive());
    EXPECT_TRUE (panel.getOscilloscope().isTimerRunning());
    panel.setActive (false);
    EXPECT_FALSE (panel.getOscilloscope().isTimerRunning());
}

TEST (OscPanel, TakesTheNewestThousandAndTwentyFourSamples)
{
    std::vector<float> samples (3000);

    // Each sample is distinct, so the two ends of what is shown prove which 1024 were taken; the
    // first must be sample 1976.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (float) i / 4096.0f;

    OscFixture f (samples);
    f.scope().timerCallback();

    const auto& shown = f.scope().getSamples();
    ASSERT_EQ (shown.size(), 1024);
    EXPECT_EQ (shown.getFirst(), samples[3000 - 1024]);
    EXPECT_EQ (shown.getLast(), samples.back());
}

TEST (OscPanel, InactiveOrWithoutAHistoryItTakesNothing)
{
    OscFixture f ({ 0.5f, 0.5f, 0.5f });
    f.panel.setActive (false);
    f.scope().timerCallback();
    EXPECT_TRUE (f.scope().getSamples().isEmpty());

    f.panel.setActive (true);
    f.panel.setHistory (nullptr);
    f.scope().timerCallback();
    EXPECT_TRUE (f.scope().getSamples().isEmpty());
}

//==============================================================================
TEST (OscPanelPaint, WithoutSamplesOnlyTheFrameIsDrawn)
{
    // A single sample draws no trace either.
    for (const auto& samples : { std::vector<float> {}, std::vector<float> { 0.9f } })
    {
        OscFixture f (samples);
        f.scope().timerCallback();
        const auto image = quavrel::test::render (f.scope());

        // The outer rows and columns, where the frame lies, are left out.
        for (int y = 1; y < 50; ++y)
        {
            if (y == 25) // the centre line
                continue;

            for (int x = 1; x < 100; ++x)
                ASSERT_EQ (image.getPixelAt (x, y).getARGB(), background.getARGB()) << x << ", " << y;
        }
    }
}

// Three samples spread over the full width: -1 at the bottom left, 0 in the middle and
// 2, beyond full scale, at the top right edge.
TEST (OscPanelPaint, AShortHistorySpansTheWidthWithFullScaleAtTheEdges)
{
    OscFixture f ({ -1.0f, 0.0f, 2.0f }, 100, 51);
    f.scope().timerCallback();
    ASSERT_EQ (f.scope().getSamples().size(), 3);

    const auto image = quavrel::test::render (f.scope());

    // The line from (0, 51) through (50, 25.5) to (100, 0), 1.5 pixels thick.
    EXPECT_GT (traceCover (image, 10, 45), 0.7f);
    // On the first segment at x = 10, y = 51 - 5.1 = 45.9, and on the second at x = 90, y = 25.5 -
    // 20.4 = 5.1, so each checked pixel lies under the 1.5-pixel stroke.
    EXPECT_GT (traceCover (image, 50, 25), 0.7f);
    EXPECT_GT (traceCover (image, 90, 4), 0.7f);

    // These points lie well off the line, for example 15 rows above it at mid width, so they must
    // show almost no blue.
    EXPECT_LT (traceCover (image, 10, 40), 0.05f);
    EXPECT_LT (traceCover (image, 50, 10), 0.05f);
    EXPECT_LT (traceCover (image, 90, 45), 0.05f);
}
