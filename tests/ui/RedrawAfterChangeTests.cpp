#include "support/UiTestSupport.h"
#include "ui/support/ViewFrames.h"

#include <gtest/gtest.h>

// A change of what the views show must redraw everything that depends on it, whatever the
// views keep from earlier frames. Two editors play the same programme and meet the same
// change; one is drawn on a screen frame after frame, the other only once, at the end, with
// nothing kept from before: the two pictures must match.
namespace
{
    using namespace quavrel::frames;
    using quavrel::test::findButton;

    constexpr int framesBefore = 4, framesAfter = 2;

    struct Change
    {
        std::string name;
        std::function<void (EditorRig&)> apply;
        float scaleAfter = 1.0f;
    };

    class RedrawAfterChange : public testing::TestWithParam<Change> {};

    int largestDifference (const juce::Image& a, const juce::Image& b)
    {
        return compareShown (a, b).largest;
    }

    void play (EditorRig& rig, int first, int count)
    {
        for (int frame = first; frame < first + count; ++frame)
        {
            rig.programme->feedFrame (frame);
            tickViews (rig.root(), frame);
        }
    }
}

TEST_P (RedrawAfterChange, TheScreenMatchesADrawingMadeAfresh)
{
    const auto& change = GetParam();
    EditorRig shown (1400, 900, 1.0f), fresh (1400, 900, 1.0f);
    auto* screen = &RepaintedScreen::attach (shown.root(), 1.0f);

    for (int frame = 0; frame < framesBefore; ++frame)
    {
        play (shown, frame, 1);
        screen->renderFrame();
    }

    play (fresh, 0, framesBefore);

    std::unique_ptr<ScopedDisplayScale> scaleAfter;

    if (change.scaleAfter != 1.0f)
    {
        // A new display scale: the window's peer draws everything again at it.
        scaleAfter = std::make_unique<ScopedDisplayScale> (change.scaleAfter);
        screen = &RepaintedScreen::attach (shown.root(), change.scaleAfter);
    }

    change.apply (shown);
    change.apply (fresh);

    for (int frame = framesBefore; frame < framesBefore + framesAfter; ++frame)
    {
        play (shown, frame, 1);
        screen->renderFrame();
    }

    play (fresh, framesBefore, framesAfter);

    EXPECT_LE (largestDifference (screen->getImage(), renderWhole (fresh.root(), change.scaleAfter)), 2);
}

INSTANTIATE_TEST_SUITE_P (Changes, RedrawAfterChange,
    testing::Values (
        Change { "Resize", [] (EditorRig& rig) { rig.root().setSize (1000, 760); } },
        Change { "DisplayScale", [] (EditorRig&) {}, 2.0f },
        Change { "Palette", [] (EditorRig& rig)
        {
            findView<ScrollingTestSpectrogramComponent> (rig.root())->setColourMode (sivorn::SpectrogramColourMode::heat);
        } },
        Change { "GammaChosen", [] (EditorRig& rig)
        {
            for (auto* child : findView<ScrollingTestSpectrogramComponent> (rig.root())->getChildren())
                if (auto* slider = dynamic_cast<juce::Slider*> (child); slider != nullptr && slider->getName() == "Gamma")
                    slider->setValue (2.2, juce::sendNotificationSync);
        } },
        Change { "SeriesShown", [] (EditorRig& rig)
        {
            auto& overview = *findView<sivorn::OverviewGraphComponent> (rig.root());

            // The legend takes clicks where it was last drawn: an editor not drawn yet is drawn
            // once a pixel taller first, so that what it keeps is made again at its own size.
            if (overview.getLegendBounds (0).isEmpty())
            {
                const auto size = overview.getBounds();
                overview.setBounds (size.withHeight (size.getHeight() + 1));
                renderWhole (overview, 1.0f);
                overview.setBounds (size);
            }

            const auto centre = overview.getLegendBounds (0).getCentre().toFloat();
            overview.mouseUp (quavrel::test::mouseEventAt (overview, centre));
        } },
        Change { "Reset", [] (EditorRig& rig) { findButton<juce::TextButton> (rig.root(), "Reset")->onClick(); } }),
    quavrel::test::CaseName());
