#include "support/UiTestSupport.h"
#include "ui/support/ViewFrames.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The editor and each view drawn frame after frame while a fixed programme plays, on a
// screen where only what they ask to repaint is drawn again, compared with frames recorded
// from full drawings. With QUAVREL_WRITE_GOLDEN_FRAMES set the frames are recorded instead.
namespace
{
    using namespace quavrel::frames;

    constexpr int numFrames = 8;
    constexpr int recordedFrames[] = { 2, 7 };

    const juce::File goldenFolder { QUAVREL_GOLDEN_FRAMES_DIR };

    bool recording() { return std::getenv ("QUAVREL_WRITE_GOLDEN_FRAMES") != nullptr; }

    std::string describe (const ImageDifference& d)
    {
        if (d.pixels < 0)
            return "the sizes differ";

        return std::to_string (d.pixels) + " pixels differ, by up to " + std::to_string (d.largest) + ", the first at "
             + d.first.toString().toStdString();
    }

    juce::File goldenFile (const juce::String& name, int frame)
    {
        return goldenFolder.getChildFile (name + "-frame" + juce::String (frame) + ".png");
    }

    void writePng (const juce::Image& image, const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
        juce::PNGImageFormat png;
        ASSERT_TRUE (png.writeImageToStream (image, out));
    }

    /** With QUAVREL_GOLDEN_FRAMES_OUT set, a frame that failed is written there to be looked at. */
    void keepFailedFrame (const juce::Image& image, const juce::String& fileName)
    {
        if (const auto* out = std::getenv ("QUAVREL_GOLDEN_FRAMES_OUT"))
            writePng (image, juce::File (out).getChildFile (fileName));
    }

    /**
        Plays the frames on a repainted screen. Each must look as a full drawing of the same
        moment does, and the full drawings of the recorded frames equal their golden frames.
    */
    void playFrames (juce::Component& root, Programme& programme, float scale, const juce::String& name,
                     int goldenTolerance)
    {
        auto& screen = RepaintedScreen::attach (root, scale);

        for (int frame = 0; frame < numFrames; ++frame)
        {
            programme.feedFrame (frame);
            tickViews (root, frame);
            screen.renderFrame();

            const auto whole = renderWhole (root, scale);
            const auto sinceLast = compareShown (screen.getImage(), whole);

            // Where a repaint's clip cuts through an anti-aliased shape, JUCE's renderer may
            // give its edge pixels a level or two apart from a drawing without that clip.
            constexpr int repaintTolerance = 2;

            if (sinceLast.largest > repaintTolerance)
            {
                keepFailedFrame (screen.getImage(), name + "-screen" + juce::String (frame) + ".png");
                keepFailedFrame (whole, name + "-whole" + juce::String (frame) + ".png");
            }

            EXPECT_LE (sinceLast.largest, repaintTolerance)
                << name << " frame " << frame << ": what was repainted leaves a screen unlike a full drawing: " << describe (sinceLast);

            if (std::find (std::begin (recordedFrames), std::end (recordedFrames), frame) == std::end (recordedFrames))
                continue;

            const auto file = goldenFile (name, frame);

            if (recording())
            {
                writePng (whole, file);
                continue;
            }

            const auto golden = juce::PNGImageFormat::loadFrom (file);
            ASSERT_TRUE (golden.isValid()) << "no golden frame " << file.getFullPathName();
            const auto difference = compareShown (whole, golden);

            if (difference.largest > goldenTolerance)
                keepFailedFrame (whole, file.getFileName());

            EXPECT_LE (difference.largest, goldenTolerance) << name << " frame " << frame << ": " << describe (difference);
            EXPECT_GE (difference.pixels, 0) << name << " frame " << frame << ": " << describe (difference);
        }
    }

    struct EditorCase
    {
        std::string name;
        int width, height;
        float scale;
    };

    class GoldenEditorFrames : public testing::TestWithParam<EditorCase> {};

    struct ViewCase
    {
        std::string name;
        View view;
        float scale;
    };

    class GoldenViewFrames : public testing::TestWithParam<ViewCase> {};

    std::vector<ViewCase> allViewCases()
    {
        std::vector<ViewCase> cases;

        for (auto view : { View::overview, View::statsRail, View::spectrogram, View::spectrum, View::waveform,
                           View::goniometer, View::oscilloscope, View::spectrumOfNoise })
            for (auto scale : { 1.0f, 2.0f })
                cases.push_back ({ std::string (getViewName (view)) + "Scale" + std::to_string ((int) scale), view, scale });

        return cases;
    }
}

TEST_P (GoldenEditorFrames, EveryFrameIsDrawnAsRecorded)
{
    const auto& c = GetParam();
    EditorRig rig (c.width, c.height, c.scale);
    // Text and rounded shapes kept in a picture of what stays are drawn at the picture's
    // origin, not the editor's; JUCE may round their sub-pixel edges a level or two apart.
    playFrames (rig.root(), *rig.programme, c.scale, "Editor" + c.name, 2);
}

INSTANTIATE_TEST_SUITE_P (Sizes, GoldenEditorFrames,
                          testing::Values (EditorCase { "1400x900Scale1", 1400, 900, 1.0f },
                                           EditorCase { "700x450Scale1", 700, 450, 1.0f },
                                           EditorCase { "700x450Scale2", 700, 450, 2.0f }),
                          quavrel::test::CaseName());

TEST_P (GoldenViewFrames, EveryFrameIsDrawnAsRecorded)
{
    const auto& c = GetParam();
    ViewRig rig (c.view, c.scale);
    // A view alone keeps its pictures at its own origin, the screen's: the very pixels.
    playFrames (rig.root(), *rig.programme, c.scale, c.name, 0);
}

INSTANTIATE_TEST_SUITE_P (Views, GoldenViewFrames, testing::ValuesIn (allViewCases()), quavrel::test::CaseName());
