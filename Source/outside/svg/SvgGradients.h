#pragma once

#include "SvgDocument.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

/** A logo's linear and radial gradients: read once with what they link to, filled as JUCE fills them. */
namespace sivorn::svg
{

struct GradientStop
{
    double offset = 0.0;    // in [0, 1], never before the stop before it
    Colour colour;          // stop-opacity in its alpha
};

enum class Spread : uint8_t { pad, reflect, repeat };

struct GradientDefinition
{
    bool radial = false;
    bool userSpace = false;     // gradientUnits="userSpaceOnUse"; else the bounding box
    Affine transform;           // gradientTransform
    Spread spread = Spread::pad;
    Length x1 { 0.0, Length::Unit::percent }, y1 { 0.0, Length::Unit::percent };
    Length x2 { 100.0, Length::Unit::percent }, y2 { 0.0, Length::Unit::percent };
    Length cx { 50.0, Length::Unit::percent }, cy { 50.0, Length::Unit::percent }, r { 50.0, Length::Unit::percent };
    std::vector<GradientStop> stops;
};

/**
    The gradient of that element, with what its href chain lends it (each attribute from
    the first gradient along it that has one, the stops from the first that has any).
    Its focus (fx, fy) is not read: JUCE's radial gradients have none.
*/
GradientDefinition readGradient (Document& document, int element);

struct GradientUse
{
    Affine userToDevice;        // the painted element's user space to the drawing's pixels
    Bounds userBounds;          // the element's bounding box in its user space
    double viewportWidth = 0.0, viewportHeight = 0.0;
    Bounds deviceBounds;        // what it paints, in the drawing's pixels
    double opacity = 1.0;       // fill-opacity or stroke-opacity, times any opacity folded in
};

enum class GradientFill { none, filled, tooCostly };

/**
    The fill JUCE paints the gradient with over that element. In the drawing's pixels, cut
    to the range of the gradient the element's pixels reach (so JUCE's filler only ever
    counts near the drawing), with reflect and repeat laid out as stops; a gradient of one
    stop, or of no extent, as one colour. None where SVG paints nothing (no stops, a bounding
    box of no area, a transform that flattens it). Its stops are charged to the budget.
*/
GradientFill makeGradientFill (const GradientDefinition& gradient, const GradientUse& use, size_t& stopBudget, juce::FillType& fill);

/** A colour of ours as JUCE's, with an opacity applied. */
juce::Colour toJuceColour (const Colour& colour, double opacity) noexcept;

} // namespace sivorn::svg
