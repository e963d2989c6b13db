#include "platform/PlatformFolders.h"
#include "support/EmbeddedImages.h"
#include "support/OddNames.h"
#include "support/PremultipliedDifference.h"
#include "support/SvgTexts.h"
#include "support/UiTestSupport.h"
#include "ui/NewTopBar.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
    const char* const logoName = "Pelmora Works (white).svg";

    const char* const validSvg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"20\" viewBox=\"0 0 100 20\">"
        "<rect x=\"0\" y=\"0\" width=\"100\" height=\"20\" fill=\"#ffffff\"/></svg>";

    class TopBarFiles : public testing::Test
    {
    protected:
        void SetUp() override
        {
            root = juce::File::createTempFile ("topbar");
            ASSERT_TRUE (root.createDirectory());
            exe = root.getChildFile ("exe");
            cwd = root.getChildFile ("cwd");
            home = root.getChildFile ("home");
        }

        void TearDown() override
        {
            sivorn::platform::overrideFolderForTesting (sivorn::platform::Folder::home, {});
            root.deleteRecursively();
        }

        juce::File put (const juce::File& folder, const juce::String& text)
        {
            const auto file = folder.getChildFile (logoName);
            file.getParentDirectory().createDirectory();
            file.replaceWithText (text);
            return file;
        }

        juce::File root, exe, cwd, home;
    };
}

TEST_F (TopBarFiles, SearchTriesBesideTheProgramThenWorkingFolderThenDownloads)
{
    EXPECT_EQ (sivorn::findSvgFileIn (logoName, exe, cwd, home), juce::File());

    const auto downloads = put (home.getChildFile ("Downloads"), validSvg);
    EXPECT_EQ (sivorn::findSvgFileIn (logoName, exe, cwd, home), downloads);

    const auto working = put (cwd.getChildFile ("resources"), validSvg);
    EXPECT_EQ (sivorn::findSvgFileIn (logoName, exe, cwd, home), working);

    const auto beside = put (exe.getChildFile ("Resources"), validSvg);
    EXPECT_EQ (sivorn::findSvgFileIn (logoName, exe, cwd, home), beside);

    // A folder of that name is not a file.
    beside.deleteFile();
    beside.createDirectory();
    EXPECT_EQ (sivorn::findSvgFileIn (logoName, exe, cwd, home), working);
}

TEST_F (TopBarFiles, NothingIsLookedForBelowAWorkingFolderThatIsNotUtf8)
{
    sivorn::platform::overrideFolderForTesting (sivorn::platform::Folder::home, home);

    for (const auto& name : quavrel::test::namesNotUtf8())
    {
        quavrel::test::OddEntries odd;
        const auto working = quavrel::test::pathIn (root, name);
        ASSERT_TRUE (odd.folder (working));
        ASSERT_TRUE (odd.folder (working + "/resources"));
        ASSERT_TRUE (odd.file (working + "/resources/" + logoName, validSvg));

        const quavrel::test::WorkingFolderChange inside (working);
        ASSERT_TRUE (inside.succeeded());
        EXPECT_EQ (sivorn::findSvgFile (logoName), juce::File());

        const auto downloads = put (home.getChildFile ("Downloads"), validSvg);
        EXPECT_EQ (sivorn::findSvgFile (logoName), downloads);
        ASSERT_TRUE (downloads.deleteFile());
    }
}

TEST_F (TopBarFiles, LogoFileGoesThroughTheOutsideTextGuard)
{
    const struct { const char* name; juce::String text; bool loads; } cases[] = {
        { "ValidSvg", validSvg, true },
        { "NotXml", "this is not xml <", false },
        { "DocType", juce::String ("<!DOCTYPE svg [<!ENTITY a \"aaaa\">]>") + validSvg, false },
        { "TooDeep", juce::String ("<svg>") + juce::String::repeatedString ("<g>", 200) + "</svg>", false },
        { "TooLarge", juce::String ("<svg>") + juce::String::repeatedString (" ", 2 << 20) + "</svg>", false },
    };

    for (const auto& c : cases)
    {
        const auto file = put (root.getChildFile (c.name), c.text);
        EXPECT_EQ (sivorn::loadLogoDrawable (file) != nullptr, c.loads) << c.name;
    }
}

// Each of these, given to JUCE's SVG parser, overflowed the stack, blocked or hung the
// message thread, or cost seconds and hundreds of megabytes, on every opening of the editor.
TEST_F (TopBarFiles, HostileLogoFilesAreRefused)
{
    const auto fifo = root.getChildFile ("image.png");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    const struct { const char* name; juce::String text; } cases[] = {
        { "UseOfItself", quavrel::test::svgDocument ("<use id=\"u\" xlink:href=\"#u\"/>") },
        { "ImageNamingAFifo", quavrel::test::svgDocument ("<image width=\"10\" height=\"10\" xlink:href=\"" + fifo.getFullPathName() + "\"/>") },
        { "LargeEmbeddedPng", quavrel::test::svgDocument (quavrel::test::svgImage ("image/png", quavrel::test::pngHeaderBase64 (8000, 8000))) },
        { "DashedLongLine", quavrel::test::svgDocument ("<line x2=\"100000000\" stroke=\"#fff\" stroke-dasharray=\"1\"/>") },
    };

    for (const auto& c : cases)
        EXPECT_EQ (sivorn::loadLogoDrawable (put (root.getChildFile (c.name), c.text)), nullptr) << c.name;
}

// Each of these stalled the editor for a second or more, or overflowed JUCE's geometry, past
// a check in front of JUCE's SVG parser that predicted its work: each is now read or refused
// by the program's own reader within every cap.
TEST_F (TopBarFiles, LogosThatStalledTheEditorAreReadOrRefusedWithinTheCaps)
{
    std::vector<std::pair<juce::String, juce::String>> logos;

    for (const auto kind : quavrel::test::allStallingLogos)
        logos.emplace_back ("stalling" + juce::String ((int) kind), quavrel::test::stallingLogo (kind));

    for (const auto kind : quavrel::test::allHostileLogos)
        logos.emplace_back ("hostile" + juce::String ((int) kind), quavrel::test::hostileLogo (kind));

    const sivorn::OutsideSvgLimits limits;

    for (const auto& [name, text] : logos)
    {
        const auto file = put (root.getChildFile (name), text);
        const auto read = sivorn::readOutsideSvgFile (file, sivorn::brandImageTarget());
        EXPECT_LE (read.work.points, limits.maxPoints) << name;
        EXPECT_LE (read.work.stops, limits.maxStops) << name;
        EXPECT_LE (read.work.outlines, limits.maxOutlines) << name;
        EXPECT_LE (read.work.edgesInWorstRow, limits.maxEdgesInARow) << name;
        EXPECT_LE (read.work.edges, limits.maxEdges) << name;
        EXPECT_EQ (sivorn::loadLogoDrawable (file) != nullptr, read.drawing.has_value()) << name;
    }

    // The circle of radius 1e-38 is too small to cover any part of a pixel at any fit.
    const auto tiny = sivorn::readOutsideSvg (quavrel::test::hostileLogo (quavrel::test::HostileLogo::tinyCircle), sivorn::brandImageTarget());
    EXPECT_FALSE (tiny.drawing.has_value());
    EXPECT_EQ (tiny.refusal, "it draws nothing");
}

// JUCE's JPEG and PNG loaders break the libraries' rules for errors (the JPEG one returns
// from its error handler, the PNG one returns into libpng): an image either library turns
// down after its first look at it crashed the program on opening the editor.
TEST_F (TopBarFiles, LogosEmbeddingImagesTheDecodersTurnDownAreRefused)
{
    const struct { const char* name; const char* mime; juce::MemoryBlock image; } cases[] = {
        { "JpegOfSamplingFactorZero", "image/jpeg", quavrel::test::jpegOfSamplingFactorZero() },
        { "PngOfBitDepth7", "image/png", quavrel::test::pngOfBitDepth (7) },
        { "PngOfBadCrc", "image/png", quavrel::test::pngOfBadCrc() },
        { "PngOfTruncatedData", "image/png", quavrel::test::pngOfTruncatedData() },
    };

    for (const auto& c : cases)
    {
        const auto base64 = juce::Base64::toBase64 (c.image.getData(), c.image.getSize());
        const auto logo = quavrel::test::svgDocument (quavrel::test::svgImage (c.mime, base64));
        EXPECT_EQ (sivorn::loadLogoDrawable (put (root.getChildFile (c.name), logo)), nullptr) << c.name;

        // As the program meets it when it is not beside the program: in the downloads, at start.
        sivorn::platform::overrideFolderForTesting (sivorn::platform::Folder::home, home);
        put (home.getChildFile ("Downloads"), logo);
        sivorn::NewTopBar bar;
        EXPECT_FALSE (bar.hasLogoFromFile()) << c.name;
        EXPECT_EQ (quavrel::test::findChild<juce::DrawableButton> (bar)->getNormalImage(), nullptr) << c.name;
    }
}

namespace
{
// The brand button as it shows its image, at a display scale.
juce::Image drawBrandButton (const juce::Drawable& logo, float scale)
{
    juce::DrawableButton button ("brandButton", juce::DrawableButton::ImageFitted);
    button.setImages (&logo);
    button.setBounds (sivorn::layoutNewTopBar ({ 0, 0, 1000, 50 }).brand.withZeroOrigin());
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) button.getWidth() * scale),
                       juce::roundToInt ((float) button.getHeight() * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    button.paintEntireComponent (g, false);
    return image;
}
}

// The shipped logo, and the same logo as drawing programs export it, each draws as the
// shipped logo did when JUCE's own SVG parser drew it (the golden pictures). JUCE fitted
// the box of its outlines' control points, wider than the ink by a fifth of a unit at the
// right, so the logo now sits a tenth of a pixel apart: edges differ, the whole hardly.
TEST_F (TopBarFiles, TheShippedLogoAndItsExportsDrawAsTheShippedLogoDid)
{
    const juce::File shipped (QUAVREL_LOGO_FILE);
    ASSERT_EQ (shipped.getFileName(), logoName);

    auto logos = quavrel::test::shippedLogoExports();
    logos.insert (logos.begin(), { "Shipped", shipped.loadFileAsString() });

    for (const auto& [name, text] : logos)
    {
        const auto drawable = sivorn::loadLogoDrawable (put (root.getChildFile (name), text));
        ASSERT_NE (drawable, nullptr) << name;

        for (const int scale : { 1, 2 })
        {
            const auto golden = juce::ImageFileFormat::loadFrom (juce::File (QUAVREL_GOLDEN_FRAMES_DIR).getChildFile ("BrandLogoScale" + juce::String (scale) + ".png"));
            ASSERT_TRUE (golden.isValid());

            const auto d = quavrel::test::differenceOf (drawBrandButton (*drawable, (float) scale), golden);
            EXPECT_LE (d.mean, 2.0) << name << " at " << scale << "x";
            EXPECT_LE (d.coverageApart(), 0.01) << name << " at " << scale << "x";
        }
    }
}

// The guard's limits leave a real logo room: the shipped one drawn 32 times over loads.
TEST_F (TopBarFiles, TheShippedLogoLoadsWithRoomToSpare)
{
    const auto logo = juce::parseXML (juce::File (QUAVREL_LOGO_FILE));
    ASSERT_NE (logo, nullptr);

    juce::XmlElement copies (*logo);
    copies.deleteAllChildElements();

    for (int i = 0; i < 32; ++i)
        for (const auto* child : logo->getChildIterator())
            copies.addChildElement (new juce::XmlElement (*child));

    EXPECT_NE (sivorn::loadLogoDrawable (put (root.getChildFile ("Copies"), copies.toString())), nullptr);
}

TEST_F (TopBarFiles, LogoFromDownloadsOrTextFallback)
{
    sivorn::platform::overrideFolderForTesting (sivorn::platform::Folder::home, home);

    {
        sivorn::NewTopBar bar;
        EXPECT_FALSE (bar.hasLogoFromFile());
        auto* brand = quavrel::test::findChild<juce::DrawableButton> (bar);
        ASSERT_NE (brand, nullptr);
        EXPECT_NE (brand->getNormalImage(), nullptr);
        EXPECT_TRUE (brand->getTriggeredOnMouseDown());
    }

    put (home.getChildFile ("Downloads"), validSvg);
    {
        sivorn::NewTopBar bar;
        EXPECT_TRUE (bar.hasLogoFromFile());
        EXPECT_FALSE (quavrel::test::findChild<juce::DrawableButton> (bar)->getTriggeredOnMouseDown());
    }

    // A logo file that is refused leaves the button without any image, and no text logo.
    put (home.getChildFile ("Downloads"), "<!DOCTYPE svg>");
    {
        sivorn::NewTopBar bar;
        EXPECT_FALSE (bar.hasLogoFromFile());
        EXPECT_EQ (quavrel::test::findChild<juce::DrawableButton> (bar)->getNormalImage(), nullptr);
    }
}

TEST (TopBar, TitleClickFiresOnceAndOtherButtonsReachTheirCallbacks)
{
    sivorn::NewTopBar bar;
    bar.setSize (1000, 50);

    int title = 0, brand = 0, settings = 0;
    bar.onTitleClicked = [&] { ++title; };
    bar.onBrandClicked = [&] { ++brand; };
    bar.onSettingsClicked = [&] { ++settings; };

    auto* label = quavrel::test::findChild<sivorn::NewTopBar::ClickableLabel> (bar);
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getText(), juce::String::fromUTF8 ("Pelmora Works \xe2\x80\x93 Quavrel"));

    const auto event = quavrel::test::mouseEventAt (*label, { 10.0f, 10.0f });
    label->mouseEnter (event);
    EXPECT_EQ (label->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    label->mouseUp (event);
    EXPECT_EQ (title, 1);
    label->mouseExit (event);
    EXPECT_EQ (label->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    quavrel::test::findButton<juce::TextButton> (bar, "Settings")->onClick();
    quavrel::test::findChild<juce::DrawableButton> (bar)->onClick();
    EXPECT_EQ (settings, 1);
    EXPECT_EQ (brand, 1);

    // Oversampling and GPU do nothing of their own.
    EXPECT_FALSE ((bool) quavrel::test::findButton<juce::TextButton> (bar, "Oversampling")->onClick);
    EXPECT_FALSE ((bool) quavrel::test::findButton<juce::TextButton> (bar, "GPU")->onClick);

    bar.setOversamplingButtonText ("OS");
    EXPECT_NE (quavrel::test::findButton<juce::TextButton> (bar, "OS"), nullptr);
}
