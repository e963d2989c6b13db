#pragma once

#include "OutsideText.h"

namespace sivorn
{

struct OutsideSvgLimits
{
    OutsideTextLimits text { 256 * 1024, 32, 1 << 14 };
    int maxExpandedElements = 1 << 14;  // elements drawn, counting each one a reference brings in again
    int64_t maxImagePixels = 512 * 512; // all embedded images together, as decoded and as drawn
};

/**
    Ok when JUCE's SVG parser can draw the document in bounded time and memory: its root
    is an svg element; every reference ("href", "url(...)") names an element of the
    document, and following them ends (JUCE's parser follows a <use> or clip path into
    itself until the stack runs out) without bringing in more than maxExpandedElements;
    the only outside data is an embedded PNG or JPEG image, small in pixels both as
    stored and as drawn (the parser would open any file named, a FIFO included); no
    dashed stroke (JUCE dashes a long path in float steps that stop advancing); and no
    number of more digits than JUCE's readers of numbers take without overflowing.
*/
juce::Result checkOutsideSvg (const juce::XmlElement& svg, const OutsideSvgLimits& limits = {});

/** The XML guard, JUCE's XML parser and checkOutsideSvg; null when any refuses. */
std::unique_ptr<juce::XmlElement> parseOutsideSvg (const juce::String& text, const OutsideSvgLimits& limits = {});

} // namespace sivorn
