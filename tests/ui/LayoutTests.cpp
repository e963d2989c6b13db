/*
 * Table-driven checks of layoutEditor and layoutNewTopBar: each editor size is compared rectangle
 * by rectangle with values worked by hand from one scale factor, and the top bar's fixed pixel
 * layout is checked at two widths. Rectangles that follow from others, the stats rail, the
 * spectrogram and the overlay, are checked against the table's own entries.
 */
#include "support/UiTestSupport.h"
#include "ui/EditorLayout.h"
#include "ui/NewTopBar.h"

#include <gtest/gtest.h>

using Rect = juce::Rectangle<int>;

namespace
{
    // One editor size and every rectangle expected at it; columns[3] is also the stats rail, and
    // hq stays 56 by 24 at every scale.
    struct LayoutCase
    {
        const char* name;
        int width, height;
        Rect header, title, subtitle, reset, overview;
        Rect columns[4];
        Rect hq, toast;
    };

    // Worked by hand from s = min (w / 1400, h / 900), rounding halves to even.
    const LayoutCase layoutCases[] = {
        { "Default1400x900", 1400, 900,
          { 0, 0, 1400, 60 }, { 10, 5, 621, 30 }, { 10, 35, 621, 20 }, { 1313, 5, 77, 50 }, { 10, 750, 1380, 140 },
          { { 20, 80, 187, 640 }, { 227, 80, 394, 640 }, { 641, 80, 463, 640 }, { 1124, 80, 256, 640 } },
          { 641, 80, 56, 24 }, { 40, 874, 1320, 20 } },
        // Halves go to the even neighbour: Reset 38.5 -> 38, columns 103.5 -> 104 and 241.5 -> 242.
        { "Minimum700x450", 700, 450,
          { 0, 0, 700, 30 }, { 5, 2, 310, 16 }, { 5, 18, 310, 10 }, { 657, 2, 38, 26 }, { 5, 375, 690, 70 },
          { { 10, 40, 94, 320 }, { 114, 40, 197, 320 }, { 321, 40, 232, 320 }, { 563, 40, 127, 320 } },
          { 321, 40, 56, 24 }, { 20, 437, 660, 10 } },
        // Twice as wide scales by 1: the strips keep their heights, the columns share the width.
        { "Wide2800x900", 2800, 900,
          { 0, 0, 2800, 60 }, { 10, 5, 1251, 30 }, { 10, 35, 1251, 20 }, { 2713, 5, 77, 50 }, { 10, 750, 2780, 140 },
          { { 20, 80, 397, 640 }, { 437, 80, 814, 640 }, { 1271, 80, 953, 640 }, { 2244, 80, 536, 640 } },
          { 1271, 80, 56, 24 }, { 40, 874, 2720, 20 } },
        { "Maximum2800x1800", 2800, 1800,
          { 0, 0, 2800, 120 }, { 20, 10, 1242, 60 }, { 20, 70, 1242, 40 }, { 2626, 10, 154, 100 }, { 20, 1500, 2760, 280 },
          { { 40, 160, 374, 1280 }, { 454, 160, 788, 1280 }, { 1282, 160, 926, 1280 }, { 2248, 160, 512, 1280 } },
          { 1282, 160, 56, 24 }, { 80, 1748, 2640, 40 } },
        { "Odd1000x700", 1000, 700,
          { 0, 0, 1000, 43 }, { 7, 3, 444, 22 }, { 7, 25, 444, 15 }, { 938, 3, 55, 37 }, { 7, 593, 986, 100 },
          { { 14, 57, 134, 515 }, { 162, 57, 282, 515 }, { 458, 57, 331, 515 }, { 803, 57, 183, 515 } },
          { 458, 57, 56, 24 }, { 29, 681, 942, 15 } },
    };

    class EditorLayoutTable : public testing::TestWithParam<LayoutCase> {};
}

// Reset is right-aligned by one margin: at 1400 by 900 the scale is 1, so x = 1400 - 10 - 77 =
// 1313; at 700 by 450 it is 0.5, the width 38.5 rounds to 38 and x = 700 - 5 - 38 = 657. At 1000
// by 700 the scale is min (0.714, 0.778), so the 60 pixel header becomes 43.
TEST_P (EditorLayoutTable, RectanglesFollowTheOneScaleFactor)
{
    const auto& c = GetParam();
    const auto layout = sivorn::layoutEditor ({ c.width, c.height });

    EXPECT_EQ (layout.headerStrip, c.header);
    EXPECT_EQ (layout.title, c.title);
    EXPECT_EQ (layout.subtitle, c.subtitle);
    EXPECT_EQ (layout.reset, c.reset);
    EXPECT_EQ (layout.overview, c.overview);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (layout.columns[i], c.columns[i]) << "column " << i + 1;

    EXPECT_EQ (layout.statsRail, c.columns[3]);
    EXPECT_EQ (layout.hqToggle, c.hq);
    // The GPU toggle gets no place at any tested size.
    EXPECT_TRUE (layout.gpuToggle.isEmpty());
    // The spectrogram sits below the HQ toggle's unscaled 24 pixel row.
    EXPECT_EQ (layout.spectrogram, c.columns[2].withTrimmedTop (24));
    EXPECT_EQ (layout.toast, c.toast);
    EXPECT_EQ (layout.overlay, Rect (0, 0, c.width, c.height));
    // The free function must agree with the layout's header height.
    EXPECT_EQ (sivorn::getEditorHeaderHeight (c.width, c.height), c.header.getHeight());
}

TEST (EditorLayout, ColumnOneAndTwoSplitWithAGapOfOneMargin)
{
    const auto layout = sivorn::layoutEditor ({ 1400, 900 });

    // Column one: the goniometer takes 0.6 of 640 = 384, a margin of 10 follows, and the
    // oscilloscope gets 640 - 384 - 10 = 246, starting at 474.
    EXPECT_EQ (layout.goniometer, Rect (20, 80, 187, 384));      // 0.6 of 640
    EXPECT_EQ (layout.oscilloscope, Rect (20, 474, 187, 246));
    // Column two splits the same way with 0.55: 352, then the spectrum from 442 with 278.
    EXPECT_EQ (layout.waveform, Rect (227, 80, 394, 352));       // 0.55 of 640
    EXPECT_EQ (layout.spectrum, Rect (227, 442, 394, 278));
    // The top bar is the header inset by 10 across and 5 down.
    EXPECT_EQ (layout.topBar, Rect (10, 5, 1380, 50));
}

INSTANTIATE_TEST_SUITE_P (Sizes, EditorLayoutTable, testing::ValuesIn (layoutCases),
                          quavrel::test::CaseName());

//==============================================================================
namespace
{
    // Top bar rectangles in pixels that do not scale.
    struct TopBarCase
    {
        const char* name;
        Rect bounds;
        Rect title, brand, oversampling, gpu, settings;
    };

    // At 1000 wide the brand is 124 wide and 8 from the right edge (1000 - 8 - 124 = 868), and the
    // three 90 wide buttons step by 98.
    const TopBarCase topBarCases[] = {
        { "Bar1000x50", { 0, 0, 1000, 50 },
          { 8, 8, 524, 34 }, { 868, 8, 124, 34 }, { 548, 8, 90, 28 }, { 646, 8, 90, 28 }, { 744, 8, 90, 28 } },
        // Narrower than the right cluster: the cluster takes it all and the title area is empty.
        { "Bar400x50", { 0, 0, 400, 50 },
          { 0, 0, 0, 0 }, { 268, 8, 124, 34 }, { 8, 8, 90, 28 }, { 106, 8, 90, 28 }, { 204, 8, 48, 28 } },
    };

    class TopBarLayoutTable : public testing::TestWithParam<TopBarCase> {};
}

TEST_P (TopBarLayoutTable, FixedPixelLayout)
{
    const auto& c = GetParam();
    const auto layout = sivorn::layoutNewTopBar (c.bounds);

    // An empty title is checked only for emptiness, since the table fixes no position for it.
    EXPECT_TRUE (c.title.isEmpty() ? layout.title.isEmpty() : layout.title == c.title) << layout.title.toString();
    EXPECT_EQ (layout.brand, c.brand);
    EXPECT_EQ (layout.oversampling, c.oversampling);
    EXPECT_EQ (layout.gpu, c.gpu);
    EXPECT_EQ (layout.settings, c.settings);
}

INSTANTIATE_TEST_SUITE_P (Sizes, TopBarLayoutTable, testing::ValuesIn (topBarCases),
                          quavrel::test::CaseName());
