#include "outside/OutsideSvg.h"
#include "support/PremultipliedDifference.h"
#include "support/TempFolder.h"
#include "ui/LogoDrawable.h"

#include <gtest/gtest.h>

#include <algorithm>

// Real drawings no one here wrote, the scalable icons of two icon themes, drawn by the
// logo reader and by librsvg (rsvg-convert) as a yardstick, at the brand button's height
// and at 256 pixels. Both themes and rsvg-convert are installed by scripts/setup.sh.
namespace
{
    struct Theme
    {
        const char* name;
        const char* folder;
    };

    const Theme themes[] {
        { "Adwaita", "/usr/share/icons/Adwaita/scalable" },
        { "Tango", "/usr/share/icons/Tango/scalable" },
    };

    const int sizes[] { 28, 256 };

    // Within these of rsvg-convert: the mean difference of the premultiplied channels over the
    // whole picture, in levels of 255, and the covered areas apart as a share of the larger.
    // Two renderers smooth edges their own ways, which at 28 pixels is a good part of an icon:
    // the worst icons came to 2.5 levels and 2.5 % there, and to 1.9 levels and 0.4 % at 256.
    constexpr double tolerableMean[] { 3.5, 2.5 };
    constexpr double tolerableCoverageApart[] { 0.04, 0.01 };

    // A drawing whose text holds what a logo may not, or applies it, may be refused; of the
    // rest, all but one in a hundred must load.
    bool mayHoldWhatALogoMayNot (const juce::String& text)
    {
        for (const auto* element : { "<text", "<image", "<pattern", "<foreignObject", "<switch", "<script" })
            if (text.contains (element))
                return true;

        for (const auto* property : { "filter", "mask", "marker", "marker-start", "marker-mid", "marker-end" })
            for (const auto* applied : { ":url(", "=\"url(" })
                if (text.contains (juce::String (property) + applied))
                    return true;

        return false;
    }

    juce::File rsvgConvert()
    {
        for (const auto* path : { "/usr/bin/rsvg-convert", "/usr/local/bin/rsvg-convert" })
            if (juce::File (path).existsAsFile())
                return juce::File (path);

        return {};
    }

    // rsvg-convert for every job, as many at once as there are cores. False with what failed.
    struct Render
    {
        juce::File input, output;
        int size;
    };

    bool renderWithRsvg (const juce::File& tool, const std::vector<Render>& renders, juce::String& failure)
    {
        const auto parallel = (size_t) std::max (1, juce::SystemStats::getNumCpus());
        std::vector<std::pair<std::unique_ptr<juce::ChildProcess>, const Render*>> running;

        const auto finishOne = [&]
        {
            auto& [process, render] = running.front();
            process->waitForProcessToFinish (60000);
            const bool ok = ! process->isRunning() && process->getExitCode() == 0 && render->output.existsAsFile();

            if (! ok && failure.isEmpty())
                failure = "rsvg-convert failed on " + render->input.getFullPathName();

            running.erase (running.begin());
        };

        for (const auto& render : renders)
        {
            if (running.size() >= parallel)
                finishOne();

            auto process = std::make_unique<juce::ChildProcess>();
            const juce::StringArray arguments { tool.getFullPathName(), "--keep-aspect-ratio",
                                                "-w", juce::String (render.size), "-h", juce::String (render.size),
                                                "-o", render.output.getFullPathName(), render.input.getFullPathName() };

            if (! process->start (arguments, 0))
            {
                failure = "rsvg-convert could not be started";
                return false;
            }

            running.emplace_back (std::move (process), &render);
        }

        while (! running.empty())
            finishOne();

        return failure.isEmpty();
    }

    // librsvg's picture, of the size of the icon fitted into the square, centred in the square as the reader centres it.
    juce::Image centredInSquare (const juce::Image& picture, int size)
    {
        juce::Image square (juce::Image::ARGB, size, size, true);
        juce::Graphics g (square);
        g.drawImageAt (picture, (size - picture.getWidth()) / 2, (size - picture.getHeight()) / 2);
        return square;
    }

    juce::Image drawnByTheReader (const sivorn::OutsideDrawing& drawing, int size)
    {
        juce::Image picture (juce::Image::ARGB, size, size, true);
        juce::Graphics g (picture);
        sivorn::makeLogoDrawable (drawing)->draw (g, 1.0f);
        return picture;
    }

    class LogoCorpus : public testing::TestWithParam<Theme>
    {
    };
}

TEST_P (LogoCorpus, LoadsTheThemesIconsAndDrawsThemAsLibrsvgDoes)
{
    const auto theme = GetParam();
    const juce::File folder (theme.folder);
    const auto tool = rsvgConvert();
    ASSERT_TRUE (folder.isDirectory()) << theme.folder << " is missing: scripts/setup.sh installs the icon themes";
    ASSERT_TRUE (tool.existsAsFile()) << "rsvg-convert is missing: scripts/setup.sh installs librsvg2-bin";

    auto files = folder.findChildFiles (juce::File::findFiles, true, "*.svg");
    std::sort (files.begin(), files.end());
    ASSERT_GE (files.size(), 100) << theme.folder;

    // Read once for each size, each drawing kept for its comparison.
    struct Read
    {
        juce::File file;
        std::optional<sivorn::OutsideDrawing> drawings[std::size (sizes)];
    };

    std::vector<Read> loaded;
    int plain = 0, plainLoaded = 0;
    juce::StringArray plainRefused;

    for (const auto& file : files)
    {
        // A link is another name for a drawing already here, and the reader takes no link.
        if (file.isSymbolicLink())
            continue;

        const auto plainDrawing = ! mayHoldWhatALogoMayNot (file.loadFileAsString());
        Read read { file, {} };
        juce::String refusal;

        for (size_t i = 0; i < std::size (sizes); ++i)
        {
            sivorn::OutsideSvgTarget target;
            target.box = { 0.0f, 0.0f, (float) sizes[i], (float) sizes[i] };
            target.placement = sivorn::OutsideSvgTarget::Placement::viewport;
            auto result = sivorn::readOutsideSvgFile (file, target);
            read.drawings[i] = std::move (result.drawing);

            if (refusal.isEmpty())
                refusal = result.refusal;
        }

        // One size drawn and the other refused would be a fault of the caps.
        EXPECT_EQ (read.drawings[0].has_value(), read.drawings[1].has_value()) << file.getFullPathName() << ": " << refusal;

        plain += plainDrawing ? 1 : 0;

        if (read.drawings[0].has_value())
        {
            plainLoaded += plainDrawing ? 1 : 0;
            loaded.push_back (std::move (read));
        }
        else if (plainDrawing)
        {
            plainRefused.add (file.getFileName() + ": " + refusal);
        }
    }

    EXPECT_GE (plainLoaded * 100, plain * 99) << plainLoaded << " of " << plain << " loaded; refused:\n"
                                              << plainRefused.joinIntoString ("\n");

    quavrel::test::TempFolder pictures;
    std::vector<Render> renders;

    for (size_t f = 0; f < loaded.size(); ++f)
        for (const auto size : sizes)
            renders.push_back ({ loaded[f].file, pictures / (juce::String ((int) f) + "-" + juce::String (size) + ".png"), size });

    juce::String failure;
    ASSERT_TRUE (renderWithRsvg (tool, renders, failure)) << failure;

    size_t next = 0;
    int compared = 0;

    for (const auto& read : loaded)
    {
        for (size_t i = 0; i < std::size (sizes); ++i)
        {
            const auto& render = renders[next++];
            const auto yardstick = juce::ImageFileFormat::loadFrom (render.output);
            ASSERT_TRUE (yardstick.isValid()) << render.output.getFullPathName();

            const auto d = quavrel::test::differenceOf (drawnByTheReader (*read.drawings[i], sizes[i]),
                                                        centredInSquare (yardstick, sizes[i]));
            EXPECT_LE (d.mean, tolerableMean[i]) << read.file.getFullPathName() << " at " << sizes[i];
            EXPECT_LE (d.coverageApart(), tolerableCoverageApart[i]) << read.file.getFullPathName() << " at " << sizes[i];
            ++compared;
        }
    }

    EXPECT_EQ (compared, (int) renders.size());
}

INSTANTIATE_TEST_SUITE_P (IconThemes, LogoCorpus, testing::ValuesIn (themes),
                          [] (const testing::TestParamInfo<Theme>& theme) { return std::string (theme.param.name); });
