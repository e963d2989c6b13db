#pragma once

#include "OutsideText.h"

namespace sivorn
{

struct OutsideSvgLimits
{
    OutsideTextLimits text { 256 * 1024, 32, 1 << 14 };
};

/**
    Ok when the document keeps to a small SVG grammar in which JUCE 7.0.5's parser does
    work in proportion to its bytes, to parse it and to draw it: a flat drawing of groups,
    paths, rectangles, circles, ellipses, lines, polylines and polygons, painted with
    colours and a few gradients. The table of what may appear, and of the caps, stands at
    the top of OutsideSvg.cpp; anything else refuses the whole document. In short:
    - the elements svg (the root), g, the shapes, defs with linear and radial gradients
      and their stops; title, desc, metadata and elements of another namespace, which JUCE
      never reads, hold anything;
    - each attribute from the table, its value short and in the one form that JUCE reads
      the way the check does (numbers with no unit but px, colours as #rgb, #rrggbb, a
      name, none or a reference to a gradient, transforms as a short list), or an attribute
      of another namespace, which JUCE never reads; a style of the same properties;
    - nesting, attributes and style along each line of ancestors, children of a group and
      drawn elements capped, so that each look-up JUCE makes costs a bounded number of steps;
    - a reference names a gradient near the start of the document, where JUCE's search for
      it ends, and only so many shapes are painted by one;
    - path data and point lists read once, with what they draw bounded: every point near
      the origin after every transform, what strokes draw in JUCE's own units, and the
      outlines drawn, against the size of the drawing they are fitted into;
    - transforms composed in floats as JUCE composes them, each bounded; each gradient as
      JUCE makes it for each shape it paints, finite in its floats, near the origin and,
      where JUCE's filler counts in ints, near the drawing.
*/
juce::Result checkOutsideSvg (const juce::XmlElement& svg, const OutsideSvgLimits& limits = {});

/** The XML guard, JUCE's XML parser and checkOutsideSvg; null when any refuses. */
std::unique_ptr<juce::XmlElement> parseOutsideSvg (const juce::String& text, const OutsideSvgLimits& limits = {});

} // namespace sivorn
