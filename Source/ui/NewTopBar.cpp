/*
 * Builds the editor's header bar. A centred, clickable title sits on the left; a fixed 460-pixel
 * cluster on the right holds three text buttons and a brand button. The brand button shows an SVG
 * logo found in one of three folders, or a text fallback when no file is found. layoutNewTopBar
 * places the children in fixed pixels and, through brandImageTarget, also sets the box the SVG is
 * fitted to, so the logo and the button share one geometry. Clicks go to the owner's optional
 * callbacks.
 */
#include "NewTopBar.h"

#include "LogoDrawable.h"
#include "engine/log/DebugLog.h"
#include "outside/OutsideNames.h"
#include "outside/OutsideSvg.h"
#include "platform/PlatformFolders.h"

namespace sivorn
{

namespace
{
    const char* const logoFileName = "Pelmora Works (white).svg";

    void styleButton (juce::TextButton& button)
    {
        button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff1e242f));
        button.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
        button.setColour (juce::TextButton::textColourOffId, juce::Colours::white.withAlpha (0.9f));
        // The buttons act as plain triggers and never latch on.
        button.setClickingTogglesState (false);
    }
}

NewTopBarLayout layoutNewTopBar (juce::Rectangle<int> bounds)
{
    NewTopBarLayout layout;

    // For a 1000 by 50 bar the cluster is x 540 to 1000; the brand takes its right 140, reduced to
    // (868, 8, 124, 34).
    auto cluster = bounds.removeFromRight (460);
    layout.brand = cluster.removeFromRight (140).reduced (8);

    auto row = cluster.reduced (8);
    // Three 90-pixel buttons with 8-pixel gaps use 286 of the row's 304 width; their 28-pixel
    // height starts at the row's top rather than being centred.
    layout.oversampling = row.removeFromLeft (90).withHeight (28);
    row.removeFromLeft (8);
    layout.gpu = row.removeFromLeft (90).withHeight (28);
    row.removeFromLeft (8);
    layout.settings = row.removeFromLeft (90).withHeight (28);

    // The title gets everything left of the cluster, so a bar no wider than 460 leaves it no
    // width.
    layout.title = bounds.reduced (8);
    return layout;
}

juce::File findSvgFileIn (const juce::String& fileName, const juce::File& exeFolder,
                          const juce::File& workingFolder, const juce::File& homeFolder)
{
    for (const auto& candidate : { childOfFolder (childOfFolder (exeFolder, "Resources"), fileName),
                                   childOfFolder (childOfFolder (workingFolder, "resources"), fileName),
                                   childOfFolder (childOfFolder (homeFolder, "Downloads"), fileName) })
    {
        // A folder with the file's name does not count, and the search moves on.
        if (candidate.existsAsFile())
            return candidate;
    }

    return {};
}

juce::File findSvgFile (const juce::String& fileName)
{
    return findSvgFileIn (fileName,
                          getRunningExecutableFile().getParentDirectory(),
                          getOutsideWorkingFolder(),
                          platform::getFolder (platform::Folder::home));
}

OutsideSvgTarget brandImageTarget()
{
    // The brand button's image area in the editor's top strip: its bounds less the button's edge indent.
    const auto brand = layoutNewTopBar ({ 0, 0, 1000, 50 }).brand;
    OutsideSvgTarget target;
    // With the 50-pixel bar used here the brand area is 124 by 34, so the box is 118 by 28 at the
    // origin; the width of 1000 only has to exceed 460.
    target.box = brand.reduced (3).withZeroOrigin().toFloat();
    return target;
}

std::unique_ptr<juce::Drawable> loadLogoDrawable (const juce::File& svgFile)
{
    auto read = readOutsideSvgFile (svgFile, brandImageTarget());

    // A refused file gives no drawing and a reason in refusal, which goes to the debug log.
    if (! read.drawing.has_value())
    {
        DebugLog::log ("TopBar", ("Logo " + svgFile.getFileName() + " not drawn: " + read.refusal).toRawUTF8());
        return nullptr;
    }

    return makeLogoDrawable (std::move (*read.drawing));
}

//==============================================================================
NewTopBar::ClickableLabel::ClickableLabel()
{
    // The label and its children take clicks, so a release reaches mouseUp and onClick.
    setInterceptsMouseClicks (true, true);
}

void NewTopBar::ClickableLabel::mouseEnter (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void NewTopBar::ClickableLabel::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void NewTopBar::ClickableLabel::mouseUp (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

//==============================================================================
NewTopBar::NewTopBar()
{
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (brandButton);
    addAndMakeVisible (oversamplingButton);
    addAndMakeVisible (gpuButton);
    addAndMakeVisible (settingsButton);

    titleLabel.setText (juce::String::fromUTF8 ("Pelmora Works \xe2\x80\x93 Quavrel"), juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setFont (juce::Font (17.0f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, juce::Colours::white);

    setUpLogo();

    // The owner may leave any callback unset, so each lambda checks it first.
    titleLabel.onClick = [this] { if (onTitleClicked) onTitleClicked(); };
    brandButton.onClick = [this] { if (onBrandClicked) onBrandClicked(); };
    settingsButton.onClick = [this] { if (onSettingsClicked) onSettingsClicked(); };

    styleButton (oversamplingButton);
    styleButton (gpuButton);
    styleButton (settingsButton);
}

void NewTopBar::setUpLogo()
{
    const auto svgFile = findSvgFile (logoFileName);

    // The text fallback appears only when no file is found; a file that fails to load leaves the
    // button without an image and hasLogoFromFile false.
    if (svgFile.existsAsFile())
    {
        // A bad file leaves the button without an image; there is no text logo then.
        if (auto drawable = loadLogoDrawable (svgFile))
        {
            brandButton.setImages (drawable.get());
            logoFromFile = true;
        }

        return;
    }

    const juce::Font font (13.0f, juce::Font::bold);
    const juce::String text ("Pelmora Works");

    auto label = std::make_unique<juce::DrawableText>();
    label->setText (text);
    label->setFont (font, true);
    label->setJustification (juce::Justification::centredRight);
    label->setColour (juce::Colours::white);
    // A text drawable draws into its bounding box, which starts empty: size it to the text.
    label->setBoundingBox (juce::Rectangle<float> (0.0f, 0.0f, font.getStringWidthFloat (text) + 2.0f, font.getHeight()));

    // The area is the sized text box, so the composite below fits exactly around the text.
    const auto area = label->getDrawableBounds();

    juce::DrawableComposite composite;
    composite.addAndMakeVisible (label.release());
    composite.setContentArea (area);
    // The composite's bounds become that content area, so the button fits the text box itself.
    composite.resetBoundingBoxToContentArea();

    brandButton.setImages (&composite);
    // Only the text fallback fires on mouse-down; the SVG logo fires on release.
    brandButton.setTriggeredOnMouseDown (true);
}

void NewTopBar::setOversamplingButtonText (const juce::String& text)
{
    oversamplingButton.setButtonText (text);
}

void NewTopBar::setGpuButtonText (const juce::String& text)
{
    gpuButton.setButtonText (text);
}

void NewTopBar::resized()
{
    // This is the same layout that brandImageTarget sizes the logo from.
    const auto layout = layoutNewTopBar (getLocalBounds());

    brandButton.setBounds (layout.brand);
    oversamplingButton.setBounds (layout.oversampling);
    gpuButton.setBounds (layout.gpu);
    settingsButton.setBounds (layout.settings);
    titleLabel.setBounds (layout.title);
}

void NewTopBar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour::fromRGB (18, 20, 24));

    // One physical pixel in logical units: at a display scale of 2 the rule is 0.5 tall.
    const auto pixel = 1.0f / getDesktopScaleFactor();
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (juce::Colours::black.withAlpha (0.22f));
    // The faint rule sits just inside the bar's bottom edge.
    g.fillRect (bounds.withTop (bounds.getBottom() - pixel).withHeight (pixel));
}

} // namespace sivorn
