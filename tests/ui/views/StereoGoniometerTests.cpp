/*
 * Tests how StereoGoniometerComponent turns the newest pairs in a StereoSampleRing into 1024
 * points and an anti-phase warning level, and how it lays out, paints and repaints. Each test
 * writes pairs into the ring, then calls timerCallback directly for one tick and reads the points
 * and warning back through getters. setActive and setSource decide whether a tick reads anything.
 * The pair table pins the mapping from left and right to x and y, and the paint tests render the
 * component and check single pixels.
 */
#include "support/UiTestSupport.h"
#include "ui/views/StereoGoniometerComponent.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using sivorn::StereoGoniometerComponent;
using sivorn::StereoSampleRing;

namespace
{
    /** Fills the ring's newest 2048 pairs with one pair. */
    void writeSteady (StereoSampleRing& ring, float left, float right)
    {
        // 2048 equal pairs fill the whole window a tick reads, so all 1024 dots share one position
        // and either every pair is an anti-phase over or none is.
        const std::vector<float> l (2048, left), r (2048, right);
        ring.write (l.data(), r.data(), 2048, 1);
    }

    struct GoniometerFixture
    {
        GoniometerFixture()
        {
            // The source is set and the component made active before any tick; setActive (true)
            // also starts the timer, as the inactive test checks.
            view.setSource (&ring);
            view.setActive (true);
            view.setSize (187, 384);
        }

        StereoSampleRing ring;
        StereoGoniometerComponent view;
    };

    struct PairCase
    {
        const char* name;
        float left, right;
        float x, y;             // where the point goes
        bool antiPhaseOver;
    };

    // The cases fit x = (left - right) * s / 2 and y = (left + right) * s / 2, each limited to 1;
    // for example left 1, right 0 gives 0.5 s on both axes.
    const float s = 0.70710677f;

    // 1.5/-1.45 is limited to x 1 (from 1.043) with y 0.025 s, which puts it past the diamond and
    // raises the warning; 1.5/-1.5 lands on it at (1, 0) and 3/3 at (0, 1), and neither does.
    const PairCase pairCases[] = {
        { "SilenceAtTheCentre", 0.0f, 0.0f, 0.0f, 0.0f, false },
        { "MonoOnTheVerticalAxis", 0.5f, 0.5f, 0.0f, 0.5f * s, false },
        { "FullScaleMonoReachesPointSevenOne", 1.0f, 1.0f, 0.0f, s, false },
        { "OppositeOnTheHorizontalAxis", 0.5f, -0.5f, 0.5f * s, 0.0f, false },
        { "LeftOnlyOnTheDiagonal", 1.0f, 0.0f, 0.5f * s, 0.5f * s, false },
        { "FullScaleOppositeStaysInside", 1.0f, -1.0f, s, 0.0f, false },
        { "AnOverJustBeyondTheDiamondIsAntiPhase", 1.5f, -1.45f, 1.0f, 0.025f * s, true },
        { "AnOverExactlyOnTheDiamondIsNot", 1.5f, -1.5f, 1.0f, 0.0f, false },
        { "InPhaseOversAreNot", 3.0f, 3.0f, 0.0f, 1.0f, false },
        { "NotFiniteIsSilence", std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 0.0f, false },
    };

    class GoniometerPairs : public testing::TestWithParam<PairCase> {};

    /** Counts what a component asks to have drawn again. */
    struct RepaintRecorder : juce::CachedComponentImage
    {
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { ++requests; return true; }
        bool invalidate (const juce::Rectangle<int>&) override { ++requests; return true; }
        void releaseResources() override {}

        int requests = 0;
    };
}

TEST_P (GoniometerPairs, PlotsMidUpAndSideRight)
{
    const auto& c = GetParam();
    GoniometerFixture f;
    writeSteady (f.ring, c.left, c.right);
    f.view.timerCallback();

    const auto& points = f.view.getPoints();
    ASSERT_EQ (points.size(), 1024u);
    EXPECT_NEAR (points.front().x, c.x, 1.0e-6f);
    EXPECT_NEAR (points.front().y, c.y, 1.0e-6f);
    EXPECT_NEAR (f.view.getWarningLevel(), c.antiPhaseOver ? 0.2f : 0.0f, 1.0e-6f);
}

INSTANTIATE_TEST_SUITE_P (Pairs, GoniometerPairs, testing::ValuesIn (pairCases), quavrel::test::CaseName());

TEST (StereoGoniometer, BeforeAnyWriteAllDotsSitAtTheCentre)
{
    GoniometerFixture f;
    // Nothing has been written, yet a tick still yields 1024 points, all at the origin.
    f.view.timerCallback();

    ASSERT_EQ (f.view.getPoints().size(), 1024u);

    for (const auto& p : f.view.getPoints())
        EXPECT_EQ (p, juce::Point<float>());
}

// Of the newest 2048 pairs, every second one makes a dot, the last dot two pairs before the newest.
TEST (StereoGoniometer, TakesEverySecondOfTheNewestPairsOldestFirst)
{
    GoniometerFixture f;
    // With right at 0, y = 0.5 s * left, so each dot identifies its pair. The newest 2048 pairs
    // run from index 952 (3000 - 2048) to 2999, and pairs 952, 954 ... 2998 give the 1024 dots.
    std::vector<float> left (3000), right (3000, 0.0f);

    for (size_t i = 0; i < left.size(); ++i)
        left[i] = (float) i / 3000.0f;

    f.ring.write (left.data(), right.data(), (int) left.size(), 1);
    f.view.timerCallback();

    const auto& points = f.view.getPoints();
    ASSERT_EQ (points.size(), 1024u);
    EXPECT_NEAR (points.front().y, 0.5f * s * left[952], 1.0e-6f);
    EXPECT_NEAR (points[1].y, 0.5f * s * left[954], 1.0e-6f);
    EXPECT_NEAR (points.back().y, 0.5f * s * left[2998], 1.0e-6f);
}

TEST (StereoGoniometer, WarningClimbsWhileEveryPairIsAnAntiPhaseOverAndFallsAfter)
{
    GoniometerFixture f;
    writeSteady (f.ring, 1.5f, -1.45f);

    // The level moves a fifth of the way to 1 each tick: 0.2, then 0.2 + 0.8 * 0.2 = 0.36, then
    // 0.488 and 0.5904; it never exceeds 1.
    const float climbing[] = { 0.2f, 0.36f, 0.488f, 0.5904f };

    for (const auto expected : climbing)
    {
        f.view.timerCallback();
        EXPECT_NEAR (f.view.getWarningLevel(), expected, 1.0e-5f);
    }

    for (int i = 0; i < 100; ++i)
        f.view.timerCallback();

    EXPECT_GT (f.view.getWarningLevel(), 0.999f);
    EXPECT_LE (f.view.getWarningLevel(), 1.0f);

    writeSteady (f.ring, 0.5f, -0.5f);
    // Quiet pairs pull it a fifth of the way back to 0: 1 * 0.8 = 0.8.
    f.view.timerCallback();
    EXPECT_NEAR (f.view.getWarningLevel(), 0.8f, 1.0e-3f);
}

TEST (StereoGoniometer, InactiveOrWithoutARingItKeepsItsLastDrawing)
{
    GoniometerFixture f;
    writeSteady (f.ring, 0.5f, 0.5f);
    f.view.timerCallback();
    ASSERT_EQ (f.view.getPoints().size(), 1024u);

    f.view.setActive (false);
    // While inactive, a direct tick changes neither the points, which stay at the mono 0.5
    // position, nor the warning, so the overs written meanwhile are not read.
    EXPECT_FALSE (f.view.isTimerRunning());
    writeSteady (f.ring, 1.5f, -1.45f);
    f.view.timerCallback();
    EXPECT_NEAR (f.view.getPoints().front().y, 0.5f * s, 1.0e-6f);
    EXPECT_EQ (f.view.getWarningLevel(), 0.0f);

    f.view.setActive (true);
    EXPECT_TRUE (f.view.isTimerRunning());
    f.view.setSource (nullptr);
    f.view.timerCallback();
    EXPECT_EQ (f.view.getWarningLevel(), 0.0f);
}

TEST (StereoGoniometer, GeometryIsTheLargestCentredSquareInsideAFiveMargin)
{
    // A margin of 5 leaves 177 x 374, so the square is 177 wide and starts at (384 - 177) / 2 =
    // 103.5. The point scale is 0.4 of the side (70.8) and the outer radius 0.475 (84.075).
    const auto tall = sivorn::getGoniometerGeometry ({ 0.0f, 0.0f, 187.0f, 384.0f });
    EXPECT_EQ (tall.square, juce::Rectangle<float> (5.0f, 103.5f, 177.0f, 177.0f));
    EXPECT_EQ (tall.centre, juce::Point<float> (93.5f, 192.0f));
    EXPECT_FLOAT_EQ (tall.pointScale, 70.8f);
    EXPECT_FLOAT_EQ (tall.outerRadius, 84.075f);

    const auto wide = sivorn::getGoniometerGeometry ({ 0.0f, 0.0f, 300.0f, 110.0f });
    EXPECT_EQ (wide.square, juce::Rectangle<float> (100.0f, 5.0f, 100.0f, 100.0f));

    const auto tiny = sivorn::getGoniometerGeometry ({ 0.0f, 0.0f, 6.0f, 6.0f });
    // 6 minus 5 on each side leaves no room, and the scale comes out 0, not negative.
    EXPECT_EQ (tiny.pointScale, 0.0f);
}

//==============================================================================
// The cross's vertical line at the centre column, above the cloud: faint white when all is
// well, red and two pixels wide when every pair is an anti-phase over.
TEST (StereoGoniometerPaint, OutlinesTurnRedAndThickenWithTheWarning)
{
    GoniometerFixture f;
    f.view.setSize (110, 110); // centre (55, 55), square 5..105
    writeSteady (f.ring, 0.0f, 0.0f);
    f.view.timerCallback();

    const juce::Colour background (0xff0e141b);
    const auto calm = quavrel::test::render (f.view);
    // White at 0.18 alpha over the background is the brightest the calm line may get; it covers
    // each of its two columns by half, which keeps it below that.
    const auto faint = background.overlaidWith (juce::Colours::white.withAlpha (0.18f));

    // A one-pixel line centred on x = 55 covers half of columns 54 and 55.
    const auto line = calm.getPixelAt (55, 12);
    EXPECT_GT (line.getBrightness(), background.getBrightness());
    EXPECT_LT (line.getBrightness(), faint.getBrightness() + 0.01f);
    EXPECT_EQ (calm.getPixelAt (57, 12).getARGB(), background.getARGB());

    writeSteady (f.ring, 1.5f, -1.45f);

    // After 60 over ticks the warning is about 1 - 0.8^60. One quiet tick then leaves it near 0.8,
    // and the dots return to the centre so they cannot cover the line.
    for (int i = 0; i < 60; ++i)
        f.view.timerCallback();

    writeSteady (f.ring, 0.0f, 0.0f); // the dots back at the centre, the warning still near 1
    f.view.timerCallback();
    ASSERT_GT (f.view.getWarningLevel(), 0.75f);

    const auto alarmed = quavrel::test::render (f.view);
    const auto red = alarmed.getPixelAt (55, 12);
    EXPECT_GT (red.getRed(), 150);
    EXPECT_LT (red.getGreen(), 60);
    EXPECT_GT (alarmed.getPixelAt (54, 12).getRed(), 150);
}

TEST (StereoGoniometerPaint, DotsAreWhiteAtTheirPlaces)
{
    GoniometerFixture f;
    f.view.setSize (110, 110);
    writeSteady (f.ring, 1.0f, 1.0f); // y = 0.707 of the inner radius 40 above the centre
    f.view.timerCallback();

    const auto image = quavrel::test::render (f.view);
    // 0.707 * 40 = 28.3 pixels above the centre; the mirrored pixel below stays dark, so positive
    // y is drawn upwards.
    const auto dot = image.getPixelAt (55, 55 - 28);
    EXPECT_GT (dot.getBrightness(), 0.85f);
    EXPECT_LT (image.getPixelAt (55, 55 + 28).getBrightness(), 0.3f);
}

TEST (StereoGoniometer, AsksToBeDrawnAgainOnlyWhileTheCloudOrItsOutlineChanges)
{
    GoniometerFixture f;
    f.view.setVisible (true);
    auto* recorder = new RepaintRecorder();
    // The component takes ownership of the recorder. It was made visible first, because a JUCE
    // component that is not visible sends no repaint requests.
    f.view.setCachedComponentImage (recorder);

    const auto requestsOver = [&f, recorder] (int ticks)
    {
        const auto before = recorder->requests;

        for (int i = 0; i < ticks; ++i)
            f.view.timerCallback();

        return recorder->requests - before;
    };

    writeSteady (f.ring, 0.5f, 0.25f);
    EXPECT_EQ (requestsOver (1), 1);
    EXPECT_EQ (requestsOver (5), 0) << "the ring holds the same pairs: the same cloud is on screen";

    writeSteady (f.ring, 0.25f, 0.5f);
    EXPECT_EQ (requestsOver (1), 1);

    // Overs raise the warning; back to the same quiet pairs the outline fades tick by tick,
    // each tick drawn, until its colour and thickness are those of a calm outline again.
    writeSteady (f.ring, 1.5f, -1.45f);
    EXPECT_EQ (requestsOver (10), 10);
    writeSteady (f.ring, 0.25f, 0.5f);
    // Fading by a factor of 0.8 per tick from near 1, most of these 30 ticks still change the
    // drawn outline.
    EXPECT_GT (requestsOver (30), 20);
    requestsOver (400);
    // After 430 quiet ticks the warning is below 1e-6 and the outline draws like a calm one, so
    // further ticks ask for nothing.
    EXPECT_EQ (requestsOver (60), 0);
    EXPECT_LT (f.view.getWarningLevel(), 1.0e-6f);
}
