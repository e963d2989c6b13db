#pragma once

#include "OutsideText.h"

namespace sivorn
{

struct OutsideSvgLimits
{
    OutsideTextLimits text { 256 * 1024, 32, 1 << 14 };
    int maxExpandedElements = 1 << 14;  // elements drawn, counting each one a reference brings in again
    double maxCoordinate = 1.0e7;       // how far from the origin anything may be drawn, in units
    int64_t maxStyleReading = 1 << 22;  // characters of style read for one property of every element drawn
};

/**
    Ok when JUCE's SVG parser can draw the document in bounded time and memory. Each rule
    stands for a way JUCE 7.0.5 fails on a document that breaks it:
    - the root is an svg element;
    - every reference ("href", "url(...)") names an element of the document, and
      following them ends (a <use> or clip path that leads back into itself recurses
      until the stack runs out) before more than maxExpandedElements are drawn;
    - nothing is drawn further than maxCoordinate from the origin, transforms and view
      boxes included, and no transform has more than 64 steps (JUCE's geometry
      overflows its ints on the way to the screen, and it copies what is left of a
      transform list after each step);
    - looking up a style property of every element drawn reads at most maxStyleReading
      characters (JUCE scans the style attribute and the whole style sheet for each
      lookup, and again in each ancestor);
    - no image at all: JUCE opens any file named, a FIFO included, and its PNG and JPEG
      loaders break the libraries' rules for errors, so an embedded image the library
      turns down crashes the program;
    - no stroke is dashed (JUCE dashes a long path in float steps that stop advancing);
    - no path data ends in a line without its number (JUCE steps past its end);
    - no number has more digits than JUCE reads without overflowing an int.
*/
juce::Result checkOutsideSvg (const juce::XmlElement& svg, const OutsideSvgLimits& limits = {});

/** The XML guard, JUCE's XML parser and checkOutsideSvg; null when any refuses. */
std::unique_ptr<juce::XmlElement> parseOutsideSvg (const juce::String& text, const OutsideSvgLimits& limits = {});

} // namespace sivorn
