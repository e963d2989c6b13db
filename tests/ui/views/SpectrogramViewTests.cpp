/*
 * Tests the scrolling spectrogram view and the pure helpers behind it: the per-tick column quota,
 * the gamma lookup table, the map from image rows to frequency bins, the split that draws the
 * wrapped image oldest first, and the colour box ids. A fixture view reads a column fifo whose
 * columns hold 1024 bins. Each test pushes columns and calls timerCallback by hand to drain them,
 * then reads pixels from the view's column image or from a full render. expectedColour repeats the
 * level, gamma and palette steps, so pixels can be checked without using the view's own table. The
 * last test runs a processor on its own audio thread and draws the resulting columns from this
 * thread.
 */
#include "engine/processor/PluginProcessor.h"
#include "support/HostDriver.h"
#include "support/TestSignals.h"
#include "support/UiTestSupport.h"
#include "support/Waiting.h"
#include "ui/views/ScrollingTestSpectrogramComponent.h"
#include "ui/views/SpectrogramPalettes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

using sivorn::SpectrogramColourMode;
using sivorn::SpectrogramColumnFifo;

namespace
{
    // NaN and infinity are fed to setters and to the colour path, to show that non-finite input is
    // ignored or drawn as silence.
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();

    // One row of the quota table: the number of columns per tick expected for a speed and zoom
    // pair.
    struct QuotaCase
    {
        const char* name;
        float speed, zoom;
        int expected;
    };

    // The cases fit twice speed over zoom, with speed clamped to 0.5..2 and zoom to 0.5..4, halves
    // rounded to even, and never less than one. So 1.75 gives 3.5, which rounds to 4, while 1.25
    // gives 2.5, which rounds to 2. The pair 10 and 0.01 clamps to 2 and 0.5 and gives 8.
    const QuotaCase quotaCases[] = {
        { "SpeedOneZoomOne", 1.0f, 1.0f, 2 },
        { "FastestAndWidest", 2.0f, 0.5f, 8 },
        { "SlowestAndNarrowest", 0.5f, 4.0f, 1 },
        { "HalfwayRoundsToTheEvenTwo", 1.25f, 1.0f, 2 },
        { "HalfwayRoundsToTheEvenFour", 1.75f, 1.0f, 4 },
        { "OutOfRangeIsClampedFirst", 10.0f, 0.01f, 8 },
        { "NeverBelowOne", 0.1f, 100.0f, 1 },
    };

    class SpectrogramQuotaTable : public testing::TestWithParam<QuotaCase> {};
}

TEST_P (SpectrogramQuotaTable, ColumnsPerTick)
{
    const auto& c = GetParam();
    EXPECT_EQ (sivorn::getSpectrogramColumnsPerTick (c.speed, c.zoom), c.expected);
}

INSTANTIATE_TEST_SUITE_P (Settings, SpectrogramQuotaTable, testing::ValuesIn (quotaCases), quavrel::test::CaseName());

namespace
{
    // Expected entries of the 256-entry gamma table, as pairs of level index and palette index.
    struct GammaCase
    {
        const char* name;
        float gamma;
        std::vector<std::pair<size_t, int>> entries;
    };

    // Each entry fits round((i / 255)^gamma × 511). With gamma 1.3, index 64 gives 0.251^1.3 ≈
    // 0.166, and × 511 ≈ 84.7, so 85. Gamma is clamped to 0.5..3, so 0.1 matches 0.5 and 9 matches
    // 3.
    const GammaCase gammaCases[] = {
        { "OnePointThree", 1.3f, { { 0, 0 }, { 64, 85 }, { 128, 209 }, { 192, 353 }, { 255, 511 } } },
        { "Linear", 1.0f, { { 0, 0 }, { 128, 257 }, { 192, 385 }, { 255, 511 } } },
        { "Lowest", 0.5f, { { 1, 32 }, { 255, 511 } } },
        { "Highest", 3.0f, { { 128, 65 }, { 255, 511 } } },
        { "BelowTheRangeIsHalf", 0.1f, { { 1, 32 } } },
        { "AboveTheRangeIsThree", 9.0f, { { 128, 65 } } },
    };

    class SpectrogramGammaTable : public testing::TestWithParam<GammaCase> {};
}

TEST_P (SpectrogramGammaTable, Entries)
{
    std::array<uint16_t, 256> table {};
    sivorn::fillSpectrogramGammaTable (GetParam().gamma, table);

    for (const auto& [index, expected] : GetParam().entries)
        EXPECT_EQ (table[index], expected) << index;

    // Whatever the gamma, the table must never fall, so a brighter level never maps to a darker
    // palette entry.
    for (size_t i = 1; i < table.size(); ++i)
        ASSERT_GE (table[i], table[i - 1]);
}

INSTANTIATE_TEST_SUITE_P (Gammas, SpectrogramGammaTable, testing::ValuesIn (gammaCases), quavrel::test::CaseName());

TEST (SpectrogramImageRowMap, RowsSpreadEvenlyFromTheLastValueAtTheTop)
{
    std::vector<int> low, high;
    std::vector<float> fraction;
    // Here 300 image rows cover 1024 bins. Row y reads the value 1023 × (299 − y) / 299, split
    // into a lower bin, the bin above it and the fraction between them.
    sivorn::fillSpectrogramImageRowMap (300, 1024, low, high, fraction);

    ASSERT_EQ (low.size(), 300u);
    ASSERT_EQ (high.size(), 300u);
    ASSERT_EQ (fraction.size(), 300u);

    // The top row lands exactly on the last bin, so its upper bin is clamped to 1023 rather than
    // 1024.
    EXPECT_EQ (low[0], 1023);
    EXPECT_EQ (high[0], 1023);
    EXPECT_FLOAT_EQ (fraction[0], 0.0f);
    // The bottom row is bin 0, with bin 1 as its upper neighbour and nothing taken from it.
    EXPECT_EQ (low[299], 0);
    EXPECT_EQ (high[299], 1);
    EXPECT_FLOAT_EQ (fraction[299], 0.0f);

    // Row 150 sits 149 / 299 of the way up: value 509.79.
    EXPECT_EQ (low[150], 509);
    EXPECT_EQ (high[150], 510);
    EXPECT_NEAR (fraction[150], 0.789f, 1.0e-3f);

    // Values may only fall going down the image, so higher rows always show higher bins.
    for (size_t y = 1; y < low.size(); ++y)
        ASSERT_LE ((float) low[y] + fraction[y], (float) low[y - 1] + fraction[y - 1]);
}

TEST (SpectrogramImageRowMap, DegenerateSizes)
{
    // The vectors start non-empty to show that each call replaces their contents rather than
    // appending to them.
    std::vector<int> low { 5 }, high { 5 };
    std::vector<float> fraction { 0.5f };

    // A single row reads bin 0, as the bottom row does.
    sivorn::fillSpectrogramImageRowMap (1, 1024, low, high, fraction);
    ASSERT_EQ (low.size(), 1u);
    EXPECT_EQ (low[0], 0);
    EXPECT_EQ (high[0], 1);

    // One bin, or zero rows, leaves nothing to map, so all three vectors come back empty.
    sivorn::fillSpectrogramImageRowMap (300, 1, low, high, fraction);
    EXPECT_TRUE (low.empty() && high.empty() && fraction.empty());

    sivorn::fillSpectrogramImageRowMap (0, 1024, low, high, fraction);
    EXPECT_TRUE (low.empty() && high.empty() && fraction.empty());
}

namespace
{
    // Describes how the image splits at the write column. Columns from the write column to the end
    // are older and go on the left, the rest go on the right, and widths are given in area pixels.
    struct SplitCase
    {
        const char* name;
        int areaWidth, imageWidth, writeColumn;
        int expectedFirst, expectedOlder, expectedLeft, expectedRight;
    };

    // Take an image 800 wide in a 400 area with the write column at 200: the 600 older columns
    // fill 600 × 400 / 800 = 300 area pixels on the left, and the other 100 pixels go right. Five
    // older columns of 10 in a 5-wide area give 2.5, rounded to 3, leaving 2. A write column of
    // 250 in a 100-wide image clamps to 99.
    const SplitCase splitCases[] = {
        { "AtColumnZeroTheWholeImageInOnePiece", 463, 463, 0, 0, 463, 463, 0 },
        { "WrappedAtOnePixelAColumn", 463, 463, 100, 100, 363, 363, 100 },
        { "TheLastColumn", 463, 463, 462, 462, 1, 1, 462 },
        { "PhysicalPixelsTwiceTheArea", 400, 800, 200, 200, 600, 300, 100 },
        { "HalvesRoundAwayFromZero", 5, 10, 5, 5, 5, 3, 2 },
        { "AColumnBeyondTheImageIsClamped", 100, 100, 250, 99, 1, 1, 99 },
    };

    class SpectrogramSplitTable : public testing::TestWithParam<SplitCase> {};
}

TEST_P (SpectrogramSplitTable, OldestColumnsOnTheLeft)
{
    const auto& c = GetParam();
    const auto split = sivorn::splitSpectrogramImage (c.areaWidth, c.imageWidth, c.writeColumn);

    EXPECT_EQ (split.writeColumn, c.expectedFirst);
    EXPECT_EQ (split.olderColumns, c.expectedOlder);
    EXPECT_EQ (split.leftWidth, c.expectedLeft);
    EXPECT_EQ (split.rightWidth, c.expectedRight);
}

INSTANTIATE_TEST_SUITE_P (Images, SpectrogramSplitTable, testing::ValuesIn (splitCases), quavrel::test::CaseName());

TEST (SpectrogramColourBoxIds, BothWays)
{
    // Combo ids 1 to 3 map to the three modes, and any other id falls back to classic. A mode
    // outside the enum maps back to id 1.
    EXPECT_EQ (sivorn::comboIdToColourMode (1), SpectrogramColourMode::classic);
    EXPECT_EQ (sivorn::comboIdToColourMode (2), SpectrogramColourMode::heat);
    EXPECT_EQ (sivorn::comboIdToColourMode (3), SpectrogramColourMode::midnight);
    EXPECT_EQ (sivorn::comboIdToColourMode (0), SpectrogramColourMode::classic);
    EXPECT_EQ (sivorn::comboIdToColourMode (7), SpectrogramColourMode::classic);

    EXPECT_EQ (sivorn::colourModeToComboId (SpectrogramColourMode::classic), 1);
    EXPECT_EQ (sivorn::colourModeToComboId (SpectrogramColourMode::heat), 2);
    EXPECT_EQ (sivorn::colourModeToComboId (SpectrogramColourMode::midnight), 3);
    EXPECT_EQ (sivorn::colourModeToComboId ((SpectrogramColourMode) 7), 1);
}

//==============================================================================
namespace
{
    // The fixture view's image is 40 pixels wide and 300 tall below the controls, so the write
    // column wraps after 40 drawn columns.
    constexpr int imageWidth = 40;
    constexpr int imageHeight = 300;

    /** The colour a column value is drawn in, worked out from the palette and the gamma curve. */
    juce::Colour expectedColour (float value, float gamma = 1.3f, SpectrogramColourMode mode = SpectrogramColourMode::classic)
    {
        // A value that is not finite is drawn as silence.
        const auto v = std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : 0.0f;
        // The value is first quantised to one of 256 levels, as the gamma table's index is: 0.5
        // becomes level 128.
        const auto level = (int) (v * 255.0f + 0.5f);
        // The level then goes through the gamma curve onto a 512-entry palette. Level 128 with
        // gamma 1.3 gives index 209, which matches the gamma table test.
        const auto index = (int) (std::pow ((float) level / 255.0f, gamma) * 511.0f + 0.5f);
        return sivorn::getSpectrogramPalette (mode)[index];
    }

    class SpectrogramViewFixture : public testing::Test
    {
    protected:
        SpectrogramViewFixture()
        {
            // The height leaves room for the controls strip above a 300-row image.
            view.setSize (imageWidth, ScrollingTestSpectrogramComponent::controlsHeight + imageHeight);
            // The view keeps the fifo pointer, so the fifo must outlive the view. The fifo member
            // is declared first, so it is destroyed last.
            view.setColumnFifo (&fifo);
        }

        void push (float value, int count = 1)
        {
            // Every bin of the column gets the same value, so each image column drawn from it
            // should be one colour from top to bottom.
            const std::vector<float> column ((size_t) fifo.getColumnSize(), value);

            // An ASSERT inside a void helper only returns from this helper. A push the fifo
            // refuses fails the test, but the caller keeps running.
            for (int i = 0; i < count; ++i)
                ASSERT_TRUE (fifo.push (column.data(), (int) column.size()));
        }

        /** One colour down the whole image column, or nothing when its rows differ. */
        std::optional<juce::Colour> columnColour (int x) const
        {
            const auto& image = view.getColumnImage();
            // Row 0 is the reference; any row that differs means the column was not drawn from a
            // uniform value.
            const auto first = image.getPixelAt (x, 0);

            for (int y = 1; y < image.getHeight(); ++y)
                if (image.getPixelAt (x, y) != first)
                    return std::nullopt;

            return first;
        }

        // The second argument is the column size in bins, 1024 here, which getNumBins reports.
        SpectrogramColumnFifo fifo { 512, 1024 };
        ScrollingTestSpectrogramComponent view;
    };

    juce::Slider& slider (juce::Component& view, const char* name)
    {
        // Finds the slider by its component name, such as Gamma or Speed.
        return *quavrel::test::findChild<juce::Slider> (view, [&] (juce::Slider& s) { return s.getName() == name; });
    }

    juce::ComboBox& colourBox (juce::Component& view) { return *quavrel::test::findChild<juce::ComboBox> (view); }

    // Reads an entry of the view's colour table as a colour, so it can be compared with the
    // palette the view should have loaded.
    juce::Colour lutColour (const ScrollingTestSpectrogramComponent& view, size_t index)
    {
        return juce::Colour (view.getColourLut()[index]);
    }
}

TEST_F (SpectrogramViewFixture, ABacklogIsDrawnAsTheQuotaThenItsNewestColumn)
{
    ASSERT_EQ (view.getColumnImage().getWidth(), imageWidth);
    ASSERT_EQ (view.getColumnImage().getHeight(), imageHeight);
    ASSERT_EQ (view.getNumBins(), 1024);

    // Ten columns with values 0.1 to 1.0 wait before a single tick.
    for (int i = 1; i <= 10; ++i)
        push ((float) i / 10.0f);

    // With the default quota of 2, the tick draws the two oldest columns (0.1 and 0.2) and then
    // the newest (1.0), dropping the seven in between. The write column moves by three and the
    // fifo ends empty.
    view.timerCallback();

    EXPECT_EQ (view.getWriteColumn(), 3);
    EXPECT_EQ (fifo.getNumReady(), 0);
    EXPECT_EQ (columnColour (0), expectedColour (0.1f));
    EXPECT_EQ (columnColour (1), expectedColour (0.2f));
    EXPECT_EQ (columnColour (2), expectedColour (1.0f));
    EXPECT_EQ (columnColour (3), juce::Colours::black); // not written yet: cleared

    // Nothing waiting: nothing more drawn.
    view.timerCallback();
    EXPECT_EQ (view.getWriteColumn(), 3);
}

TEST_F (SpectrogramViewFixture, FewerColumnsThanTheQuotaAreDrawnOneByOne)
{
    push (0.5f);
    view.timerCallback();
    EXPECT_EQ (view.getWriteColumn(), 1);

    // Quota 1: one column, then the newest of the other two.
    view.setSpeed (0.5f);
    view.setZoom (4.0f);
    push (0.2f);
    push (0.3f);
    push (0.4f);
    view.timerCallback();
    EXPECT_EQ (view.getWriteColumn(), 3);
    EXPECT_EQ (columnColour (1), expectedColour (0.2f));
    EXPECT_EQ (columnColour (2), expectedColour (0.4f));
}

TEST_F (SpectrogramViewFixture, ValuesMapThroughGammaAndPalette)
{
    // Out-of-range and non-finite values must match expectedColour: −1 draws as 0 and 2 as 1,
    // while NaN and both infinities draw as silence.
    for (auto value : { 0.0f, 1.0f, 0.5f, 0.25f, -1.0f, 2.0f, notANumber, infinity, -infinity })
    {
        push (value);
        view.timerCallback();
        // Each tick here draws one column, so the newest sits just left of the write column.
        const auto x = view.getWriteColumn() - 1;
        EXPECT_EQ (columnColour (x), expectedColour (value)) << value;
    }

    // The classic palette runs from black at 0 to white at 1.
    EXPECT_EQ (expectedColour (0.0f), juce::Colours::black);
    EXPECT_EQ (expectedColour (1.0f), juce::Colours::white);
}

TEST_F (SpectrogramViewFixture, RowsReadTheColumnBottomUp)
{
    // A ramp: value i / 1023 at row i, so the top of the image is 1 and the bottom 0.
    std::vector<float> ramp (1024);

    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float) i / 1023.0f;

    ASSERT_TRUE (fifo.push (ramp.data(), (int) ramp.size()));
    view.timerCallback();

    const auto& image = view.getColumnImage();
    // Row 0 reads bin 1023 and the last row reads bin 0. Row 150 blends bins 509 and 510 by 0.789,
    // the values the row map test pins down.
    EXPECT_EQ (image.getPixelAt (0, 0), expectedColour (1.0f));
    EXPECT_EQ (image.getPixelAt (0, imageHeight - 1), expectedColour (0.0f));
    EXPECT_EQ (image.getPixelAt (0, 150), expectedColour ((509.0f + 0.789f) / 1023.0f));
}

TEST_F (SpectrogramViewFixture, GammaAndPaletteChangeOnlyLaterColumns)
{
    push (0.5f);
    view.timerCallback();

    // Changing mode and gamma does not redraw columns already in the image.
    view.setColourMode (SpectrogramColourMode::heat);
    view.setGamma (1.0f);
    push (0.5f);
    view.timerCallback();

    EXPECT_EQ (columnColour (0), expectedColour (0.5f));
    EXPECT_EQ (columnColour (1), expectedColour (0.5f, 1.0f, SpectrogramColourMode::heat));
    EXPECT_NE (columnColour (0), columnColour (1));
}

TEST_F (SpectrogramViewFixture, TheWriteColumnWrapsAndTheImageIsDrawnOldestFirst)
{
    // 45 single-column ticks: 40 black columns fill the image, then 5 white ones wrap round and
    // overwrite columns 0 to 4. That leaves the write column at 45 mod 40 = 5.
    for (int i = 0; i < imageWidth + 5; ++i)
    {
        push (i < imageWidth ? 0.0f : 1.0f);
        view.timerCallback();
    }

    // Five white columns overwrote columns 0..4: they are the newest and sit on the right.
    ASSERT_EQ (view.getWriteColumn(), 5);
    EXPECT_EQ (columnColour (4), juce::Colours::white);
    EXPECT_EQ (columnColour (5), juce::Colours::black);

    // The render paints the whole view. Area and image are both 40 wide, so one image column is
    // one pixel: columns 5..39 go to x 0..34 and columns 0..4 to x 35..39.
    const auto image = quavrel::test::render (view);
    // A row in the middle of the image, below the controls.
    const auto y = ScrollingTestSpectrogramComponent::controlsHeight + imageHeight / 2;

    for (int x = 0; x < imageWidth; ++x)
        EXPECT_EQ (image.getPixelAt (x, y), x < imageWidth - 5 ? juce::Colours::black : juce::Colours::white) << x;
}

TEST_F (SpectrogramViewFixture, AtColumnZeroTheImageIsDrawnInOnePiece)
{
    // Exactly 40 ticks bring the write column back to 0, where the oldest column is column 0
    // itself. No split is needed, and the white first column stays at x 0.
    for (int i = 0; i < imageWidth; ++i)
    {
        push (i == 0 ? 1.0f : 0.0f);
        view.timerCallback();
    }

    ASSERT_EQ (view.getWriteColumn(), 0);
    const auto image = quavrel::test::render (view);
    const auto y = ScrollingTestSpectrogramComponent::controlsHeight + 10;

    EXPECT_EQ (image.getPixelAt (0, y), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (1, y), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (imageWidth - 1, y), juce::Colours::black);
}

TEST_F (SpectrogramViewFixture, ATickDoesNothingWithoutSomewhereToDraw)
{
    // Three columns wait throughout, and each case below must leave them in the fifo.
    push (1.0f, 3);

    view.setActive (false);
    view.timerCallback();
    EXPECT_EQ (fifo.getNumReady(), 3);
    view.setActive (true);

    // A view only one pixel wide reads nothing either.
    view.setSize (1, 200);
    view.timerCallback();
    EXPECT_EQ (fifo.getNumReady(), 3);

    view.setSize (imageWidth, 200);
    // Without a fifo the view reports no bins and reads nothing.
    view.setColumnFifo (nullptr);
    EXPECT_EQ (view.getNumBins(), 0);
    view.timerCallback();
    EXPECT_EQ (fifo.getNumReady(), 3);

    // A fifo whose columns hold a single bin gives an empty row map. Its column stays queued and
    // nothing is drawn.
    SpectrogramColumnFifo single { 8, 1 };
    const float one = 1.0f;
    ASSERT_TRUE (single.push (&one, 1));
    view.setColumnFifo (&single);
    view.timerCallback();
    EXPECT_EQ (single.getNumReady(), 1);
    EXPECT_EQ (view.getWriteColumn(), 0);
}

TEST_F (SpectrogramViewFixture, AQueueOfAnotherColumnSizeIsReadAtItsOwnSize)
{
    // The view takes its bin count from the fifo it is given, so a 300-bin fifo maps the top row
    // to bin 299.
    SpectrogramColumnFifo small { 8, 300 };
    const std::vector<float> column (300, 1.0f);
    ASSERT_TRUE (small.push (column.data(), 300));

    view.setColumnFifo (&small);
    EXPECT_EQ (view.getNumBins(), 300);
    EXPECT_EQ (view.getRowBinLow().front(), 299);

    view.timerCallback();
    EXPECT_EQ (small.getNumReady(), 0);
    EXPECT_EQ (columnColour (0), juce::Colours::white);
}

TEST_F (SpectrogramViewFixture, AResizeKeepsAnImageOfTheSameSizeAndClearsANewOne)
{
    push (1.0f, 2);
    view.timerCallback();
    ASSERT_EQ (view.getWriteColumn(), 2);

    // Calling resized at an unchanged size keeps the image and the write column.
    view.resized();
    EXPECT_EQ (view.getWriteColumn(), 2);
    EXPECT_EQ (columnColour (0), juce::Colours::white);

    // A new size makes a fresh, cleared image and restarts at column 0. The image is 100 − 34 = 66
    // rows tall, and the row map follows that height.
    view.setSize (imageWidth + 10, 100);
    EXPECT_EQ (view.getWriteColumn(), 0);
    EXPECT_EQ (view.getColumnImage().getWidth(), imageWidth + 10);
    EXPECT_EQ (view.getColumnImage().getHeight(), 100 - ScrollingTestSpectrogramComponent::controlsHeight);
    EXPECT_EQ (columnColour (0), juce::Colours::black);
    EXPECT_EQ (view.getRowBinLow().size(), 66u);
}

TEST_F (SpectrogramViewFixture, ControlsSitAboveTheImage)
{
    // At 400 × 334 the controls take the top 34 pixels and the image area the remaining 300. Each
    // control is 76 × 20, under a 14-pixel label row.
    view.setSize (400, 334);

    EXPECT_EQ (slider (view, "Gamma").getBounds(), juce::Rectangle<int> (2, 14, 76, 20));
    EXPECT_EQ (slider (view, "Speed").getBounds(), juce::Rectangle<int> (242, 14, 76, 20));
    EXPECT_EQ (colourBox (view).getBounds(), juce::Rectangle<int> (322, 14, 76, 20));
    EXPECT_EQ (view.getSpectroArea(), juce::Rectangle<int> (0, 34, 400, 300));

    const auto* gammaLabel = quavrel::test::findChild<juce::Label> (view, [] (juce::Label& l) { return l.getText() == "Gamma"; });
    ASSERT_NE (gammaLabel, nullptr);
    EXPECT_EQ (gammaLabel->getBounds(), juce::Rectangle<int> (0, 0, 80, 14));

    // Default ranges and values of the controls.
    EXPECT_DOUBLE_EQ (slider (view, "Floor").getMinimum(), -120.0);
    EXPECT_DOUBLE_EQ (slider (view, "Floor").getMaximum(), -40.0);
    EXPECT_DOUBLE_EQ (slider (view, "Floor").getValue(), -100.0);
    EXPECT_DOUBLE_EQ (slider (view, "Gamma").getValue(), 1.3);
    EXPECT_DOUBLE_EQ (slider (view, "Zoom").getMaximum(), 4.0);
    EXPECT_DOUBLE_EQ (slider (view, "Speed").getInterval(), 0.001);
}

TEST_F (SpectrogramViewFixture, SlidersSetTheirValues)
{
    // sendNotificationSync runs each slider's callback before setValue returns, so the view's
    // values can be checked at once.
    slider (view, "Gamma").setValue (2.0, juce::sendNotificationSync);
    slider (view, "Zoom").setValue (0.5, juce::sendNotificationSync);
    slider (view, "Speed").setValue (2.0, juce::sendNotificationSync);
    slider (view, "Floor").setValue (-60.0, juce::sendNotificationSync);

    EXPECT_FLOAT_EQ (view.getGamma(), 2.0f);
    EXPECT_FLOAT_EQ (view.getZoom(), 0.5f);
    EXPECT_FLOAT_EQ (view.getSpeed(), 2.0f);
    EXPECT_FLOAT_EQ (view.getFloorDb(), -60.0f);

    // Eight a tick now, and the gamma table follows at the next tick.
    push (0.5f, 12);
    view.timerCallback();
    // Gamma 2, zoom 0.5 and speed 2 give a quota of 2 × 2 / 0.5 = 8. Of the twelve waiting
    // columns, 8 are drawn plus the newest, so the write column reaches 9.
    EXPECT_EQ (view.getWriteColumn(), 9);
    // With gamma 2, (128 / 255)² × 511 ≈ 128.75, which rounds to 129.
    EXPECT_EQ (view.getGammaTable()[128], 129);
}

TEST_F (SpectrogramViewFixture, TheDecibelRangeKeepsSixDecibelsAndReachesTheEngine)
{
    sivorn::SpectrogramEngine engine (&fifo, 1024, sivorn::SpectrogramSettings::forQuality (1));
    view.setEngine (&engine);
    // After setEngine, the engine reports a range of −100 to −20 dB.
    EXPECT_FLOAT_EQ (engine.getDbRange().floorDb, -100.0f);
    EXPECT_FLOAT_EQ (engine.getDbRange().ceilingDb, -20.0f);

    view.setFloorDb (-30.0f);
    EXPECT_FLOAT_EQ (view.getFloorDb(), -30.0f);
    // The floor stays at least 6 dB below the ceiling, so −10 against a −20 ceiling becomes −26.
    view.setFloorDb (-10.0f);
    EXPECT_FLOAT_EQ (view.getFloorDb(), -26.0f);

    view.setFloorDb (-100.0f);
    // Likewise the ceiling stays at least 6 dB above the floor, so −95 over a −100 floor becomes
    // −94.
    view.setCeilingDb (-95.0f);
    EXPECT_FLOAT_EQ (view.getCeilingDb(), -94.0f);
    EXPECT_FLOAT_EQ (engine.getDbRange().ceilingDb, -80.0f);
    EXPECT_FLOAT_EQ (engine.getDbRange().floorDb, -100.0f);

    // Values that are not numbers leave every setting as it was.
    view.setCeilingDb (notANumber);
    view.setFloorDb (notANumber);
    view.setGamma (notANumber);
    view.setZoom (notANumber);
    view.setSpeed (infinity);
    EXPECT_FLOAT_EQ (view.getCeilingDb(), -94.0f);
    EXPECT_FLOAT_EQ (view.getFloorDb(), -100.0f);
    EXPECT_FLOAT_EQ (view.getGamma(), 1.3f);
    EXPECT_FLOAT_EQ (view.getZoom(), 1.0f);
    EXPECT_FLOAT_EQ (view.getSpeed(), 1.0f);

    // Once the engine is detached, setters no longer reach it, and it keeps −80.
    view.setEngine (nullptr);
    view.setCeilingDb (-30.0f);
    EXPECT_FLOAT_EQ (engine.getDbRange().ceilingDb, -80.0f);
}

TEST_F (SpectrogramViewFixture, RefreshRateIsClampedAndGpuModeStaysOff)
{
    // The timer interval is 1000 / rate, truncated: 60 Hz gives 16 ms.
    EXPECT_EQ (view.getRefreshRate(), 60);
    EXPECT_EQ (view.getTimerInterval(), 16);

    // Rates are clamped to 15..120. So 200 becomes 120 (8 ms), 5 becomes 15 (66 ms), and 90 gives
    // 1000 / 90 = 11 ms.
    view.setRefreshRate (200);
    EXPECT_EQ (view.getRefreshRate(), 120);
    EXPECT_EQ (view.getTimerInterval(), 8);

    view.setRefreshRate (5);
    EXPECT_EQ (view.getRefreshRate(), 15);
    EXPECT_EQ (view.getTimerInterval(), 66);

    view.setRefreshRate (90);
    EXPECT_EQ (view.getTimerInterval(), 11);

    // Any GPU mode request leaves the mode at 0.
    view.setGpuMode (1);
    EXPECT_EQ (view.getGpuMode(), 0);
    view.setGpuMode (0);
    EXPECT_EQ (view.getGpuMode(), 0);
}

TEST_F (SpectrogramViewFixture, TheColourBoxReportsAChoiceButTheEditorsChoiceIsQuiet)
{
    std::vector<SpectrogramColourMode> reported;
    // Records every mode the view reports through its callback.
    view.onColourModeChanged = [&] (SpectrogramColourMode mode) { reported.push_back (mode); };
    auto& box = colourBox (view);
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_EQ (box.getNumItems(), 3);
    EXPECT_EQ (box.getItemText (2), "Midnight");

    // A choice made in the box changes the mode, reloads the colour table from that palette and
    // reports the new mode.
    box.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (view.getColourMode(), SpectrogramColourMode::heat);
    EXPECT_EQ (lutColour (view, 511), sivorn::getSpectrogramPalette (SpectrogramColourMode::heat)[511]);
    EXPECT_EQ (lutColour (view, 200), sivorn::getSpectrogramPalette (SpectrogramColourMode::heat)[200]);

    // A mode set by code updates the box selection and the colour table without calling the
    // callback, so only heat is ever reported.
    view.setColourMode (SpectrogramColourMode::midnight);
    EXPECT_EQ (box.getSelectedId(), 3);
    EXPECT_EQ (lutColour (view, 511), juce::Colour::fromString ("#FFE8FBFF"));

    EXPECT_EQ (reported, std::vector<SpectrogramColourMode> { SpectrogramColourMode::heat });

    // Without a callback a choice is harmless.
    view.onColourModeChanged = nullptr;
    box.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (view.getColourMode(), SpectrogramColourMode::classic);
}

//==============================================================================
namespace
{
    /** The palette entry a pixel shows, or -1 when it is none of them. */
    int paletteIndexOf (juce::Colour pixel, const juce::Array<juce::Colour>& palette)
    {
        // Searching from the top returns the highest index when a colour appears more than once in
        // the palette.
        for (int i = palette.size(); --i >= 0;)
            if (palette[i] == pixel)
                return i;

        return -1;
    }

    /** The image row the view gives a frequency: the engine spaces its rows logarithmically from 20 Hz to Nyquist. */
    int imageRowOf (double frequency, double sampleRate, int numRows, int height)
    {
        // Gives the fraction of the way from 20 Hz to Nyquist on a log scale, times the last bin.
        // For 1000 Hz at 48 kHz that is ln 50 / ln 1200 ≈ 0.552, so bin ≈ 564.5.
        const auto row = (numRows - 1) * std::log (frequency / 20.0) / std::log (sampleRate * 0.5 / 20.0);
        // The bin is then scaled to image rows and flipped so that bin 0 is at the bottom: 299 −
        // 564.5 × 299 / 1023 ≈ 134.
        return juce::roundToInt ((height - 1) - row * (height - 1) / (numRows - 1));
    }
}

// The host's audio thread feeds a tone, the engine's thread turns it into columns and this
// thread, standing in for the message thread, draws them.
TEST (SpectrogramViewThreads, AToneLightsTheRowTheMapPutsItOnInThePalettesColours)
{
    constexpr double rate = 48000.0;
    constexpr double toneHz = 1000.0;
    constexpr int blockSize = 512;

    SivornAudioProcessor processor;
    quavrel::test::HostDriver host (processor, rate, blockSize);
    host.prepare();

    ScrollingTestSpectrogramComponent view;
    // At 200 columns wide, 60 columns are drawn before the write column could wrap.
    view.setSize (200, ScrollingTestSpectrogramComponent::controlsHeight + imageHeight);
    // The view reads the processor's own fifo and sends its settings to the processor's engine.
    view.setColumnFifo (processor.getSpectrogramColumnFifo());
    view.setEngine (processor.getSpectrogramEngine());
    view.setColourMode (SpectrogramColourMode::heat);

    std::atomic<bool> enough { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        // A few times real-time pace, until the view has drawn enough.
        for (int i = 0; ! enough && i < 100000; ++i)
        {
            // Each block continues the sine from sample index × blockSize, so the tone has no
            // phase jumps between blocks.
            host.processOne (i, blockSize, [&] (int index, juce::AudioBuffer<float>& block)
            {
                quavrel::test::fillSine (block, toneHz, rate, (int64_t) index * blockSize, 0.5f);
            });

            ++blocks;
            // Each 512-sample block is about 10.7 ms of audio at 48 kHz. A 2 ms pause per block
            // runs the audio at roughly five times real time and leaves the engine thread time to
            // work.
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    // Polls on this thread until 60 columns are drawn or the wait gives up, drawing whatever the
    // engine has produced on each pass.
    const auto drawn = quavrel::test::waitFor ([&]
    {
        view.renderPendingColumns();
        return view.getWriteColumn() >= 60;
    }, 60000);

    // The audio thread must stop and be joined whether or not the wait succeeded, because a
    // std::thread destroyed while still joinable calls std::terminate.
    enough = true;
    audio.join();
    ASSERT_TRUE (drawn) << "columns drawn: " << view.getWriteColumn() << " after " << blocks << " blocks";

    // The newest column, when the engine's smoothing has long settled on the tone.
    const auto x = view.getWriteColumn() - 1;
    const auto& image = view.getColumnImage();
    const auto& heat = sivorn::getSpectrogramPalette (SpectrogramColourMode::heat);
    std::vector<int> indices;

    // Every pixel of the newest column must be one of the heat palette's entries.
    for (int y = 0; y < image.getHeight(); ++y)
    {
        indices.push_back (paletteIndexOf (image.getPixelAt (x, y), heat));
        ASSERT_GE (indices.back(), 0) << "row " << y << " is not a heat colour";
    }

    const auto toneRow = imageRowOf (toneHz, rate, 1024, imageHeight);
    // max_element returns the first of several equal maxima, so ties resolve to the topmost row.
    const auto brightest = (int) (std::max_element (indices.begin(), indices.end()) - indices.begin());

    EXPECT_NEAR (brightest, toneRow, 2);
    // The tone's row must sit near the top of the 512-entry palette.
    EXPECT_GE (indices[(size_t) toneRow], 450);
    // A decade either side only the window's faint leakage remains, near the palette's black.
    EXPECT_LT (indices[(size_t) imageRowOf (100.0, rate, 1024, imageHeight)], 16);
    EXPECT_LT (indices[(size_t) imageRowOf (10000.0, rate, 1024, imageHeight)], 16);
}
