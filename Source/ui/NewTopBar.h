#pragma once

#include "outside/OutsideSvg.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace sivorn
{

/** Where the top bar puts its children, in fixed pixels. */
struct NewTopBarLayout
{
    juce::Rectangle<int> title, brand, oversampling, gpu, settings;
};

NewTopBarLayout layoutNewTopBar (juce::Rectangle<int> bounds);

/**
    The first of exeFolder/Resources, workingFolder/resources and home/Downloads holding the
    file; else the empty file. An empty folder, one whose path could not be read, is passed over.
*/
juce::File findSvgFileIn (const juce::String& fileName, const juce::File& exeFolder,
                          const juce::File& workingFolder, const juce::File& homeFolder);

/** findSvgFileIn with the running executable's folder, the working folder and the user's home. */
juce::File findSvgFile (const juce::String& fileName);

/** Where a logo is drawn: the brand button's image area, the logo's ink fitted into it. */
OutsideSvgTarget brandImageTarget();

/**
    The logo drawable from an SVG file, read into outlines by the program's own reader
    (see OutsideSvg.h); null, with a line in the debug log saying why, when it is refused.
*/
std::unique_ptr<juce::Drawable> loadLogoDrawable (const juce::File& svgFile);

/** A header bar: a clickable title, a brand logo and three text buttons. */
class NewTopBar : public juce::Component
{
public:
    /** A label that reports a click and shows a pointing hand under the mouse. */
    class ClickableLabel : public juce::Label
    {
    public:
        ClickableLabel();

        void mouseEnter (const juce::MouseEvent& event) override;
        void mouseExit (const juce::MouseEvent& event) override;
        void mouseUp (const juce::MouseEvent& event) override;

        std::function<void()> onClick;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClickableLabel)
    };

    NewTopBar();

    void setOversamplingButtonText (const juce::String& text);
    void setGpuButtonText (const juce::String& text);

    /** Whether the logo came from the SVG file rather than the text fallback (or nothing, for a bad file). */
    bool hasLogoFromFile() const noexcept { return logoFromFile; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    std::function<void()> onTitleClicked;
    std::function<void()> onBrandClicked;
    std::function<void()> onSettingsClicked;

private:
    void setUpLogo();

    ClickableLabel titleLabel;
    juce::DrawableButton brandButton { "brandButton", juce::DrawableButton::ImageFitted };
    juce::TextButton oversamplingButton { "Oversampling" };
    juce::TextButton gpuButton { "GPU" };
    juce::TextButton settingsButton { "Settings" };
    bool logoFromFile = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewTopBar)
};

} // namespace sivorn
