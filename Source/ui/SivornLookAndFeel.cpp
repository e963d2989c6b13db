/*
 * Sets up the editor's dark theme: the constructor fills the colour table and names a preferred
 * sans-serif as the default, then records once whether that face is installed. getTypefaceForFont
 * reads that flag and sends requests for the default sans-serif to the platform's default typeface
 * when the face is missing; it leaves every other request to LookAndFeel_V4. The free pill helpers
 * share one fill rule and one corner rule, so every pill drawn through them looks alike.
 */
#include "SivornLookAndFeel.h"

namespace sivorn
{

namespace
{
    const char* const preferredSansName = "Futura";

    // Listing every system font is slow, and its answer holds for the whole process.
    bool isPreferredSansInstalled()
    {
        // A function-local static is initialised once, on the first call, even when several
        // threads make that call.
        static const bool installed = juce::Font::findAllTypefaceNames().contains (preferredSansName, true);
        return installed;
    }
}

SivornLookAndFeel::SivornLookAndFeel()
{
    setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (0xff10141b));
    setColour (juce::Slider::thumbColourId, juce::Colour (0xff64ffda));
    setColour (juce::Slider::trackColourId, juce::Colour (0xff1f2a35));
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff1a212b));
    setColour (juce::ComboBox::arrowColourId, juce::Colours::white);
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xff1a212b));
    setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    setColour (juce::Label::textColourId, juce::Colour (0xffd0d7e3));

    setDefaultSansSerifTypefaceName (preferredSansName);

    // On Linux a typeface name with no installed face gives a typeface without glyphs:
    // every text would vanish, so the name is only used when the machine has it.
    preferredSansInstalled = isPreferredSansInstalled();
}

juce::Typeface::Ptr SivornLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // Only a request for the default sans-serif, on a machine without the preferred face, is
    // rerouted; fonts that name any other typeface go to the base class.
    if (preferredSansInstalled || font.getTypefaceName() != juce::Font::getDefaultSansSerifFontName())
        return juce::LookAndFeel_V4::getTypefaceForFont (font);

    return juce::Font::getDefaultTypefaceForFont (font);
}

//==============================================================================
juce::Colour getPillFillColour (juce::Colour background, bool highlighted, bool down) noexcept
{
    // Down is tested first, so a pill that is both pressed and hovered gets the 0.2 step.
    if (down)
        return background.brighter (0.2f);

    if (highlighted)
        return background.brighter (0.1f);

    return background;
}

float getPillCornerSize (juce::Rectangle<float> bounds) noexcept
{
    // For a 24-pixel-high pill the corner is 12, so each end is a half-circle.
    return bounds.getHeight() * 0.5f;
}

void drawPillBackground (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour background,
                         bool highlighted, bool down)
{
    const auto corner = getPillCornerSize (bounds);

    g.setColour (getPillFillColour (background, highlighted, down));
    g.fillRoundedRectangle (bounds, corner);

    g.setColour (juce::Colours::white.withAlpha (0.18f));
    // Inset by half a pixel so the 1-pixel rim lies wholly inside the fill.
    g.drawRoundedRectangle (bounds.reduced (0.5f), corner, 1.0f);
}

} // namespace sivorn
