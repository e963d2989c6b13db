#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace sivorn
{

/**
    The editor's dark colour scheme. It is set on the editor only, never as the
    process-wide default, so a host that shows other plug-ins keeps its own look.
*/
class SivornLookAndFeel : public juce::LookAndFeel_V4
{
public:
    SivornLookAndFeel();

    /** The preferred sans-serif when the machine has it, otherwise the machine's own sans-serif. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

private:
    bool preferredSansInstalled = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SivornLookAndFeel)
};

/** The pill's fill: brighter by 0.2 while down, else by 0.1 while highlighted. */
juce::Colour getPillFillColour (juce::Colour background, bool highlighted, bool down) noexcept;

/** Half the height: the ends are full half-circles. */
float getPillCornerSize (juce::Rectangle<float> bounds) noexcept;

/** A rounded pill with a faint white rim, filling the given bounds. */
void drawPillBackground (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour background,
                         bool highlighted, bool down);

} // namespace sivorn
