#pragma once

#include "OutsideDrawing.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace sivorn
{

/** What a logo may cost, from its bytes to its outlines. */
struct OutsideSvgLimits
{
    size_t maxBytes = 256 * 1024;
    int maxDepth = 48;                      // of elements in the file
    int maxElements = 32768;
    int maxVisits = 1 << 16;                // elements drawn, each copy a use makes again
    int maxShapes = 4096;
    int maxLayers = 256;
    size_t maxStyleWork = (size_t) 1 << 21; // style-sheet rules looked at and declarations applied
    size_t maxPoints = (size_t) 1 << 18;
    size_t maxStops = (size_t) 1 << 14;
    int maxOutlines = 2048;
    size_t maxEdgesInARow = 4096;           // what JUCE's edge table holds for one row of one outline
    size_t maxEdges = (size_t) 1 << 21;     // what its edge tables hold in all, a clip once for each run of shapes within it
};

/** Where a drawing goes: a box in pixels, and how the logo is placed in it. */
struct OutsideSvgTarget
{
    enum class Placement
    {
        inkFitted,  // what it draws, fitted into the box and centred, as the brand button shows it
        viewport    // its own viewport, fitted into the box and centred, as a browser shows it
    };

    juce::Rectangle<float> box { 0.0f, 0.0f, 118.0f, 28.0f };
    Placement placement = Placement::inkFitted;
    double tolerance = 0.05;                // pixels between a curve and the lines it is cut into
    double rowHeight = 0.5;                 // of the rows JUCE fills, at the finest display scale
};

/** What reading one logo cost. */
struct OutsideSvgWork
{
    int elements = 0, passes = 0, outlines = 0, layers = 0;
    size_t points = 0, stops = 0, edgesInWorstRow = 0, edges = 0;
};

struct OutsideSvgResult
{
    std::optional<OutsideDrawing> drawing;  // none when refused
    juce::String refusal;                   // why, in a few words
    OutsideSvgWork work;
};

/**
    Reads an SVG logo, all of it, into outlines: JUCE's XML and SVG parsers never see it.
    One pass over the bytes makes a tree; styles are cascaded once an element; references
    go through one table of ids; every curve, arc and stroke is cut into lines at the size
    it is drawn, within caps on what each step may cost. What a logo may not hold (text,
    images, filters, masks, patterns, markers, scripts, animation, references outside the
    file, entities) refuses it whole, as does anything over the caps, or a drawing that is
    empty, or too small for a float to fit into the box.
*/
OutsideSvgResult readOutsideSvg (const juce::String& text, const OutsideSvgTarget& target = {},
                                 const OutsideSvgLimits& limits = {});

/** The outside-text guard on the file (a regular file, its size, UTF-8), then readOutsideSvg. */
OutsideSvgResult readOutsideSvgFile (const juce::File& file, const OutsideSvgTarget& target = {},
                                     const OutsideSvgLimits& limits = {});

} // namespace sivorn
