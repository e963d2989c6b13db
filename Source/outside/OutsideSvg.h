#pragma once

#include "OutsideText.h"

namespace sivorn
{

struct OutsideSvgLimits
{
    OutsideTextLimits text { 256 * 1024, 32, 1 << 14 };
    int maxExpandedElements = 1 << 14;  // elements drawn, counting each one a reference brings in again
    double maxCoordinate = 1.0e7;       // how far from the origin anything may be drawn, in units
    int64_t maxDrawingWork = 1 << 24;   // JUCE's work to parse and draw the document, in steps of about 5 ns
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
    - no image at all: JUCE opens any file named, a FIFO included, and its PNG and JPEG
      loaders break the libraries' rules for errors, so an embedded image the library
      turns down crashes the program;
    - what JUCE does for every element drawn, counted at its cost, stays within
      maxDrawingWork: it looks each style property up in the element and then in every
      ancestor, scanning each one's attributes, style and (with a class) the whole style
      sheet; it walks the whole document for every reference it follows; a group refits
      itself to all its children as each one is added; it parses path data again for
      every <use> of it, strokes curves in steps of a fixed length, and lays every run of
      text out glyph by glyph;
    - no class holds a '.' (JUCE compares it with the style sheet from every '.' on), and
      no style sheet is read twice (JUCE adds it to the sheet again each time);
    - no stroke is dashed (JUCE dashes a long path in float steps that stop advancing);
    - no path data ends in a line without its number (JUCE steps past its end);
    - no number has more digits than JUCE reads without overflowing an int.
*/
juce::Result checkOutsideSvg (const juce::XmlElement& svg, const OutsideSvgLimits& limits = {});

/** The XML guard, JUCE's XML parser and checkOutsideSvg; null when any refuses. */
std::unique_ptr<juce::XmlElement> parseOutsideSvg (const juce::String& text, const OutsideSvgLimits& limits = {});

} // namespace sivorn
