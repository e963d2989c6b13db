#pragma once

#include "outside/OutsideDrawing.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace sivorn
{

/**
    A logo read from outside as one drawable: it fills each outline of the drawing in turn,
    clipped where it has a clip, a layer drawn as one at its opacity. One component paints
    them all: a composite of a drawable for each outline refits itself to every child as
    each is added or removed, which for a logo of thousands costs more than drawing it.
    Its bounds are the drawing's, so a button that fits it into its image area moves
    nothing when the drawing was made for that area. Copies share the drawing.
*/
class LogoDrawable : public juce::Drawable
{
public:
    explicit LogoDrawable (std::shared_ptr<const OutsideDrawing> drawing);

    std::unique_ptr<juce::Drawable> createCopy() const override;
    juce::Rectangle<float> getDrawableBounds() const override;
    juce::Path getOutlineAsPath() const override;
    void paint (juce::Graphics& g) override;

    const OutsideDrawing& getDrawing() const noexcept { return *drawing; }

private:
    std::shared_ptr<const OutsideDrawing> drawing;

    JUCE_LEAK_DETECTOR (LogoDrawable)
};

/** The drawing as the brand button's image. */
std::unique_ptr<juce::Drawable> makeLogoDrawable (OutsideDrawing drawing);

} // namespace sivorn
