/*
 * Tests WaveformLivePanel, which drains PeakFrame and BandFrame queues into a history with one
 * entry per frame. It smooths that history into display arrays and paints columns whose height
 * follows the peak and whose colour follows the band level. updateFromFifos is the tick: it reads
 * both FrameFifos only while the panel is visible with a non-zero size, keeps the newest width
 * entries and rebuilds both displays. The static helpers are tested on their own, and the paint
 * tests compare rendered pixels with the frame colours declared below.
 */
#include "support/UiTestSupport.h"
#include "ui/views/WaveformLivePanel.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using sivorn::BandFrame;
using sivorn::PeakFrame;
using sivorn::WaveformLivePanel;

namespace
{
    const float notANumber = std::numeric_limits<float>::quiet_NaN();

    PeakFrame peakOf (float left) { return { left, 0.0f, 0.0f, 0.0f, 512 }; }
    BandFrame bandOf (float maximum) { return { 0.0f, 0.0f, 0.0f, maximum, 512 }; }

    /** A panel with its own queues, shown at a size. */
    struct PanelFixture
    {
        explicit PanelFixture (int width, int height = 40)
        {
            panel.setPeakFifo (&peaks);
            panel.setBandFifo (&bands);
            panel.setSize (width, height);
            panel.setVisible (true);
        }

        void push (float peak, float band)
        {
            peaks.push (peakOf (peak));
            bands.push (bandOf (band));
        }

        /** The panel drawn after a tick over a steady level filling every column. */
        juce::Image renderSteady (float peak, float band)
        {
            for (int i = 0; i < panel.getWidth(); ++i)
                push (peak, band);

            panel.updateFromFifos();
            return quavrel::test::render (panel);
        }

        // The peak queue has 2048 slots and, as WaveformResting shows, holds at most 2047 frames.
        sivorn::FrameFifo<PeakFrame> peaks { 2048 };
        sivorn::FrameFifo<BandFrame> bands { 4096 };
        WaveformLivePanel panel;
    };

    struct ColourCase
    {
        const char* name;
        float level;
        juce::Colour expected;
    };

    // Levels map through decibels: 0.5 (about -6 dB) is yellow, 0.25 (about -12 dB) cyan and
    // exactly -3 dB red. 0.9 and anything above full scale are white, while 0 and NaN give
    // silence's pale blue.
    const ColourCase colourCases[] = {
        { "NearFullScaleIsWhite", 0.9f, juce::Colour::fromRGB (255, 255, 255) },
        { "HalfIsYellow", 0.5f, juce::Colour::fromRGB (255, 233, 74) },
        { "QuarterIsCyan", 0.25f, juce::Colour::fromRGB (0, 246, 255) },
        { "SilenceIsPaleBlue", 0.0f, juce::Colour::fromRGB (191, 248, 255) },
        { "AboveFullScaleIsWhite", 2.0f, juce::Colour::fromRGB (255, 255, 255) },
        { "ExactlyMinusThreeDbIsRed", 0.70794576f, juce::Colour::fromRGB (255, 30, 30) },
        { "NaNIsSilence", notANumber, juce::Colour::fromRGB (191, 248, 255) },
    };

    class WaveformColourTable : public testing::TestWithParam<ColourCase> {};
}

TEST_P (WaveformColourTable, FollowsTheBandLevelInDecibels)
{
    EXPECT_EQ (WaveformLivePanel::colourForLevel (GetParam().level).getARGB(), GetParam().expected.getARGB());
}

INSTANTIATE_TEST_SUITE_P (Levels, WaveformColourTable, testing::ValuesIn (colourCases), quavrel::test::CaseName());

//==============================================================================
TEST (WaveformLivePanel, SampleAtSpreadsTheDisplayOverTheColumns)
{
    const std::vector<float> five { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f };

    // An empty history or zero columns give 0; a single entry fills every column, and one column
    // shows entry 0.
    EXPECT_EQ (WaveformLivePanel::sampleAt ({}, 10, 3), 0.0f);
    EXPECT_EQ (WaveformLivePanel::sampleAt (five, 0, 0), 0.0f);
    EXPECT_EQ (WaveformLivePanel::sampleAt ({ 7.0f }, 10, 9), 7.0f);
    EXPECT_EQ (WaveformLivePanel::sampleAt (five, 1, 0), 0.0f);

    // Three columns over five entries: 0, 2 and 4; nine columns take each entry twice, halves rounding up.
    EXPECT_EQ (WaveformLivePanel::sampleAt (five, 3, 1), 2.0f);
    // Column c reads entry round (c * (size - 1) / (columns - 1)): 2 * 4 / 2 = 4.
    EXPECT_EQ (WaveformLivePanel::sampleAt (five, 3, 2), 4.0f);
    EXPECT_EQ (WaveformLivePanel::sampleAt (five, 9, 1), 1.0f); // 0.5 rounds away from zero
    // The last column reaches the last entry: 8 * 4 / 8 = 4.
    EXPECT_EQ (WaveformLivePanel::sampleAt (five, 9, 8), 4.0f);
}

TEST (WaveformLivePanel, CappedPushKeepsTheNewestWidthEntries)
{
    std::vector<float> history { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f };

    // The value is appended, then the oldest entries are dropped until width remain: 1..6 becomes
    // 4, 5, 6.
    WaveformLivePanel::pushCapped (history, 6.0f, 3);
    EXPECT_EQ (history, (std::vector<float> { 4.0f, 5.0f, 6.0f }));

    WaveformLivePanel::pushCapped (history, 7.0f, 1);
    EXPECT_EQ (history, (std::vector<float> { 7.0f }));

    WaveformLivePanel::pushCapped (history, 8.0f, 0);
    // A width of 0 leaves the history as it was, without the new value.
    EXPECT_EQ (history, (std::vector<float> { 7.0f }));
}

// A single loud block after silence: 0.3 of it in its own column, then 0.21, 0.147 ... to its right.
TEST (WaveformLivePanel, SmoothingRunsFromLeftToRight)
{
    PanelFixture f (8);

    for (int i = 0; i < 8; ++i)
        f.push (i == 4 ? 1.0f : 0.0f, i == 4 ? 0.8f : 0.0f);

    f.panel.updateFromFifos();

    const auto& peak = f.panel.getPeakDisplay();
    const auto& band = f.panel.getBandDisplay();
    ASSERT_EQ (peak.size(), 8u);
    ASSERT_EQ (band.size(), 8u);

    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (peak[i], 0.0f);

    // Each display column is 0.7 of the column to its left plus 0.3 of its own entry: 0.3, then
    // 0.7 * 0.3 = 0.21, 0.147 and 0.1029. The band display follows the same rule, scaled by 0.8.
    const float expected[] = { 0.3f, 0.21f, 0.147f, 0.1029f };

    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR (peak[4 + i], expected[i], 1.0e-6f);
        EXPECT_NEAR (band[4 + i], 0.8f * expected[i], 1.0e-6f);
    }
}

TEST (WaveformLivePanel, PeaksAboveFullScaleAreLimitedButBandsAreNot)
{
    PanelFixture f (3);

    for (int i = 0; i < 3; ++i)
        f.push (-2.0f, 1.5f); // the peak's magnitude counts

    f.panel.updateFromFifos();

    // The smoothing starts from the first entry as it is, so it settles towards the limit from above.
    EXPECT_NEAR (f.panel.getPeakDisplay()[0], 1.7f, 1.0e-6f);
    // Seeded with 2, with entries limited to 1: 0.7 * 2 + 0.3 = 1.7, then 0.7 * 1.7 + 0.3 = 1.49,
    // then 1.343.
    EXPECT_NEAR (f.panel.getPeakDisplay()[2], 1.343f, 1.0e-5f);
    // The band's 1.5 is not limited, and a seed equal to every entry leaves it unchanged.
    EXPECT_EQ (f.panel.getBandDisplay()[2], 1.5f);
}

TEST (WaveformLivePanel, ShowsTheNewestWidthOfALongBacklog)
{
    PanelFixture f (300);

    for (int i = 0; i < 1000; ++i)
        f.push ((float) i / 1000.0f, 0.5f);

    f.panel.updateFromFifos();

    const auto& history = f.panel.getPeakHistory();
    ASSERT_EQ (history.size(), 300u);
    // Of 1000 frames, the newest 300 remain, indices 700 to 999.
    EXPECT_EQ (history.front(), 0.7f);
    EXPECT_EQ (history.back(), 0.999f);

    f.push (0.25f, 0.5f);
    f.panel.updateFromFifos();
    ASSERT_EQ (history.size(), 300u);
    EXPECT_EQ (history.front(), 0.701f);
    EXPECT_EQ (history.back(), 0.25f);
}

TEST (WaveformLivePanel, AWidthChangeDropsTheOldestOrPadsZerosOnTheLeft)
{
    PanelFixture f (4);

    for (int i = 1; i <= 4; ++i)
        f.push ((float) i / 10.0f, 0.0f);

    f.panel.updateFromFifos();

    f.panel.setSize (2, 40);
    f.panel.updateFromFifos();
    // Shrinking to 2 drops the oldest two; the next update applies the new width even with nothing
    // queued.
    EXPECT_EQ (f.panel.getPeakHistory(), (std::vector<float> { 0.3f, 0.4f }));

    f.panel.setSize (5, 40);
    f.panel.updateFromFifos();
    // Growing to 5 adds zeros on the left, so the newest entries stay at the right edge.
    EXPECT_EQ (f.panel.getPeakHistory(), (std::vector<float> { 0.0f, 0.0f, 0.0f, 0.3f, 0.4f }));
}

TEST (WaveformLivePanel, LevelsThatAreNotFiniteAreDrawnAsSilence)
{
    PanelFixture f (4);
    f.push (0.5f, 0.5f);
    f.push (notANumber, notANumber);
    f.push (std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity());
    f.push (0.5f, 0.5f);
    f.panel.updateFromFifos();

    // NaN and infinity become 0 in the peak history; they are not limited to full scale.
    EXPECT_EQ (f.panel.getPeakHistory()[1], 0.0f);
    EXPECT_EQ (f.panel.getPeakHistory()[2], 0.0f);

    // Both smoothed displays stay finite too, so no non-finite value spreads rightwards through
    // the 0.7 carry.
    for (const auto* display : { &f.panel.getPeakDisplay(), &f.panel.getBandDisplay() })
        for (const auto v : *display)
            EXPECT_TRUE (std::isfinite (v));
}

namespace
{
    struct Resting
    {
        const char* name;
        bool visible;
        int width, height;
    };

    const Resting restingCases[] = {
        { "Hidden", false, 50, 40 },
        { "ZeroWidth", true, 0, 40 },
        { "ZeroHeight", true, 50, 0 },
    };

    class WaveformResting : public testing::TestWithParam<Resting> {};
}

// A panel that does not show leaves its queues full; shown again, it takes what is still queued at once.
TEST_P (WaveformResting, DrainsNothingUntilItShows)
{
    const auto& c = GetParam();
    PanelFixture f (c.width, c.height);
    // The fixture shows the panel; each case then hides it or gives it a zero dimension.
    f.panel.setVisible (c.visible);

    for (int i = 0; i < 2100; ++i)
        f.push (0.5f, 0.5f);

    f.panel.updateFromFifos();
    // 2100 pushes stop at 2047 ready, and the panel has taken none of them.
    EXPECT_EQ (f.peaks.getNumReady(), 2047);
    EXPECT_TRUE (f.panel.getPeakHistory().empty());
    EXPECT_TRUE (f.panel.getPeakDisplay().empty());

    f.panel.setSize (50, 40);
    f.panel.setVisible (true);
    // Once visible with a size, one update drains both queues completely, and the history keeps
    // the newest 50 entries.
    f.panel.updateFromFifos();
    EXPECT_EQ (f.peaks.getNumReady(), 0);
    EXPECT_EQ (f.bands.getNumReady(), 0);
    EXPECT_EQ (f.panel.getPeakHistory(), std::vector<float> (50, 0.5f));
}

INSTANTIATE_TEST_SUITE_P (States, WaveformResting, testing::ValuesIn (restingCases), quavrel::test::CaseName());

TEST (WaveformLivePanel, WithoutQueuesTheColumnsExistButStayFlat)
{
    WaveformLivePanel panel;
    panel.setSize (20, 40);
    panel.setVisible (true);
    // With no queues, an update still sizes both displays to the width and fills them with zeros.
    panel.updateFromFifos();

    EXPECT_EQ (panel.getPeakDisplay(), std::vector<float> (20, 0.0f));
    EXPECT_EQ (panel.getBandDisplay(), std::vector<float> (20, 0.0f));
}

//==============================================================================
namespace
{
    // The colours the panel paints where no column covers a pixel: the background, the frame
    // outline and the horizontal centre line.
    const juce::Colour background (0xff0e141b);
    const juce::Colour outline (0xff2a2f3a);
    const juce::Colour centreLine (0xff1a1f2a);

    int countPixels (const juce::Image& image, juce::Colour colour)
    {
        int n = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt (x, y).getARGB() == colour.getARGB() ? 1 : 0;

        return n;
    }
}

TEST (WaveformLivePanelPaint, BeforeAnyTickOnlyTheFrameIsDrawn)
{
    PanelFixture f (60, 41);
    f.push (1.0f, 1.0f); // queued but not yet drained
    const auto image = quavrel::test::render (f.panel);

    EXPECT_EQ (image.getPixelAt (0, 0).getARGB(), outline.getARGB());
    EXPECT_EQ (image.getPixelAt (59, 40).getARGB(), outline.getARGB());
    EXPECT_EQ (image.getPixelAt (10, 20).getARGB(), centreLine.getARGB());
    // Every pixel is one of the three frame colours, so nothing still queued reached the image.
    EXPECT_EQ (countPixels (image, background) + countPixels (image, outline) + countPixels (image, centreLine), 60 * 41);
}

// A steady left peak of 2.0 fills each column's whole half-height above and below the
// centre, in the colour of the band level.
TEST (WaveformLivePanelPaint, ColumnsReachTheEdgesInTheBandColour)
{
    PanelFixture f (30, 41);
    const auto image = f.renderSteady (2.0f, 0.5f);
    const auto yellow = juce::Colour::fromRGB (255, 233, 74);

    for (const auto y : { 1, 20, 39 })
        EXPECT_EQ (image.getPixelAt (15, y).getARGB(), yellow.getARGB()) << "y " << y;
}

TEST (WaveformLivePanelPaint, AQuietColumnIsShortAndCentred)
{
    PanelFixture f (10, 101);
    // A band of 0 gives pale blue; the steady peak of 0.2 smooths to 0.2 in every column.
    const auto image = f.renderSteady (0.2f, 0.0f);
    const auto paleBlue = juce::Colour::fromRGB (191, 248, 255);

    // Half-height 50.5 x 0.2 = 10.1 on either side of the centre at 50.5.
    EXPECT_EQ (image.getPixelAt (5, 45).getARGB(), paleBlue.getARGB());
    EXPECT_EQ (image.getPixelAt (5, 56).getARGB(), paleBlue.getARGB());
    // Rows 35 and 66 lie beyond the column's ends at 40.4 and 60.6, so they show the background.
    EXPECT_EQ (image.getPixelAt (5, 35).getARGB(), background.getARGB());
    EXPECT_EQ (image.getPixelAt (5, 66).getARGB(), background.getARGB());
}
