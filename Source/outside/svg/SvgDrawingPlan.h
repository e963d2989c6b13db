#pragma once

#include "SvgGradients.h"
#include "SvgStroker.h"

#include <memory>
#include <vector>

/**
    What a logo draws, every style and reference resolved, before anything is flattened:
    shapes in their own user spaces with the map to the document's, their paints and
    strokes, the clips around them and the layers their opacities make.
*/
namespace sivorn::svg
{

struct PlannedPaint
{
    enum class Kind : uint8_t { none, colour, gradient };

    Kind kind = Kind::none;
    Colour colour;              // for colour: its opacity in its alpha
    int gradient = -1;          // for gradient: into DrawingPlan::gradients
    double opacity = 1.0;       // for gradient
};

struct PlannedShape
{
    std::shared_ptr<const Path> path;   // in its user space
    Affine toDocument;
    bool evenOdd = false;
    PlannedPaint fill, stroke;
    StrokeStyle strokeStyle;            // in user units
    int clip = -1;                      // the innermost clip around it, into DrawingPlan::clips
    double viewportWidth = 0.0, viewportHeight = 0.0;
};

/** A clip: the union of its pieces, within its parent clip. */
struct PlannedClip
{
    struct Piece
    {
        std::shared_ptr<const Path> path;
        Affine toClipSpace;     // the piece's own transform, then the clip path's
        bool evenOdd = false;
    };

    int parent = -1;
    std::vector<Piece> pieces;
    Affine toDocument;                  // the clipped element's user space to the document
    bool objectBoundingBox = false;     // clip space is the clipped element's bounding box
    Bounds objectBounds;                // that box, in the element's user space
    double viewportWidth = 0.0, viewportHeight = 0.0;  // its pieces' lengths in per cent are of these
};

struct PlanStep
{
    enum class Kind : uint8_t { shape, beginLayer, endLayer };

    Kind kind = Kind::shape;
    int shape = -1;
    double opacity = 1.0;               // for beginLayer
};

struct DrawingPlan
{
    std::vector<PlanStep> steps;
    std::vector<PlannedShape> shapes;
    std::vector<PlannedClip> clips;
    std::vector<GradientDefinition> gradients;
    double documentWidth = 0.0, documentHeight = 0.0;   // the document's viewport, in document units
};

struct PlanLimits
{
    int maxVisits = 1 << 16;    // elements walked, each copy of a use again
    int maxShapes = 4096;
    int maxLayers = 256;
    int maxDepth = 96;          // of the walk, through uses too
};

/** Walks the document into a plan; false, with the reason, for a logo refused. */
bool planDrawing (Document& document, const PlanLimits& limits, DrawingPlan& plan, std::string& refusal);

} // namespace sivorn::svg
