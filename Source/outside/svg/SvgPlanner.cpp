/*
 * Walks the SVG element tree from the root and writes a DrawingPlan: a flat list of steps that
 * open and close opacity layers and draw shapes, along with the shapes, gradients and clips those
 * steps index. A Context carries the user-to-document map, the viewport, the clip index and the
 * depth down the walk by value. withOpacityAndClip wraps each group, viewport, use and shape, so
 * its clip is planned first and its layer steps bracket what it draws. Each path-like element is
 * parsed once, each gradient read once, and clips made alike are reused. Limits on visits, depth,
 * layers and shapes, and anything a logo may not hold, refuse the whole plan, keeping the first
 * reason.
 */
#include "SvgDrawingPlan.h"

#include "SvgPathData.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace sivorn::svg
{

namespace
{
    struct Viewport
    {
        // Only a default; planRoot replaces it with the document's size or its view box.
        double width = 100.0, height = 100.0;

        // The base that SVG resolves per-cent lengths against when they are neither across nor
        // down: √((w² + h²) / 2). For example, 300 by 400 gives about 353.6.
        double diagonal() const noexcept { return std::sqrt ((width * width + height * height) / 2.0); }
    };

    // Passed by value, so what a child changes never reaches its siblings.
    struct Context
    {
        Affine toDocument;
        Viewport viewport;
        // -1 for no clip, otherwise an index into plan.clips.
        int clip = -1;
        int depth = 0;
    };

    class Planner
    {
    public:
        // One cache slot per element, indexed by the element number.
        Planner (Document& d, const PlanLimits& l, DrawingPlan& p)
            : document (d), limits (l), plan (p), paths ((size_t) d.getTree().elements.size())
        {
        }

        bool run (std::string& why)
        {
            const bool planned = planRoot();
            why = refusal;
            // Any recorded refusal fails the plan, even when planRoot itself returned true.
            return planned && refusal.empty();
        }

    private:
        Document& document;
        const PlanLimits& limits;
        DrawingPlan& plan;
        std::vector<std::shared_ptr<const Path>> paths;     // parsed once for each path, polyline and polygon
        std::unordered_map<int, int> gradientOf;            // element to DrawingPlan::gradients
        std::unordered_map<int, std::vector<int>> clipsOf;  // a clipPath element to the clips made of it
        std::vector<int> useChain;                          // the targets of the uses being drawn
        int visits = 0, layers = 0;
        std::string refusal;

        bool refuse (std::string why)
        {
            if (refusal.empty())
                refusal = std::move (why);

            return false;
        }

        // A style that applies what a logo may not hold refuses the whole drawing.
        bool refuseWhatItApplies() { return refuse ("it applies a filter or a mask, or paints with what is outside the file"); }

        std::string_view attribute (int e, std::string_view name) const noexcept { return document.attribute (e, name); }

        double length (int e, std::string_view name, double percentBase, double fallback) const noexcept
        {
            Length l;
            // A missing or unreadable attribute gives the fallback. A per-cent length resolves
            // against percentBase.
            return document.hasAttribute (e, name) && parseLength (attribute (e, name), l) ? l.resolve (percentBase) : fallback;
        }

        Affine transformOf (int e) const noexcept
        {
            Affine t;
            // An unreadable transform counts as none, and the element is still drawn.
            return parseTransform (attribute (e, "transform"), t) ? t : Affine();
        }

        ComputedStyle styleOf (int e, const ComputedStyle& parent) const noexcept
        {
            size_t count = 0;
            const auto* indices = document.declarationsOf (e, count);
            // The element's declarations are laid over the style it inherits from its parent.
            return parent.child (document.getPool(), indices, count);
        }

        //==============================================================================
        bool planRoot()
        {
            // Element 0 is the root svg.
            const int root = 0;
            ViewBox box;
            const bool hasBox = parseViewBox (attribute (root, "viewBox"), box);

            // The document's own size; what it does not give (or gives in per cent) the view box does.
            const auto side = [&] (std::string_view name, double fromBox)
            {
                Length l;

                // A per-cent or non-positive size is ignored in favour of the view box.
                if (parseLength (attribute (root, name), l) && l.unit != Length::Unit::percent && l.value > 0.0)
                    return l.resolve (0.0);

                return fromBox;
            };

            // With no width attribute and a view box of 0 0 24 24, the width comes out as 24.
            plan.documentWidth = side ("width", hasBox ? box.width : 100.0);
            plan.documentHeight = side ("height", hasBox ? box.height : 100.0);

            // The negations catch NaN as well as zero or negative sizes.
            if (! (plan.documentWidth > 0.0) || ! (plan.documentHeight > 0.0)
                 || ! std::isfinite (plan.documentWidth) || ! std::isfinite (plan.documentHeight))
                return refuse ("its size is not a drawing's");

            Context context;
            context.viewport = { plan.documentWidth, plan.documentHeight };

            if (hasBox)
            {
                AspectRatio ratio;
                parseAspectRatio (attribute (root, "preserveAspectRatio"), ratio);
                // The view box is fitted into the document's rectangle. Children then resolve per
                // cents against the view box's size, not the document's.
                context.toDocument = viewBoxTransform (box, ratio, 0.0, 0.0, plan.documentWidth, plan.documentHeight);
                context.viewport = { box.width, box.height };
            }

            const auto style = styleOf (root, ComputedStyle());

            // A root that is not displayed gives an empty plan, and that is not a refusal.
            if (! style.displayed)
                return true;

            return withOpacityAndClip (style, context, [&] (const Context& inner)
            {
                return walkChildren (root, style, inner);
            });
        }

        bool walkChildren (int parent, const ComputedStyle& style, const Context& context)
        {
            // Stops at the first child that fails.
            for (auto child = document.element (parent).firstChild; child >= 0; child = document.element (child).nextSibling)
                if (! walk (child, style, context))
                    return false;

            return true;
        }

        bool visit (const Context& context)
        {
            // Visits count over the whole walk, clip path children included. Depth counts only
            // nesting along the current chain.
            if (++visits > limits.maxVisits)
                return refuse ("it draws too many elements");

            if (context.depth > limits.maxDepth)
                return refuse ("its elements nest too deeply");

            return true;
        }

        // A layer for the element's opacity and a clip for its clip-path, around what it draws.
        template <typename Draw>
        bool withOpacityAndClip (const ComputedStyle& style, const Context& context, Draw&& draw)
        {
            auto inner = context;
            int clip = -1;

            if (! style.clipPath.empty())
            {
                const auto target = document.findId (style.clipPath);

                // A clip path that is not there clips nothing, as browsers draw it.
                if (target >= 0 && document.kind (target) == ElementKind::clipPath)
                {
                    // The clip is planned in the element's user space, since context already holds
                    // the element's own transform.
                    clip = makeClip (target, context);

                    // makeClip returns -1 only after it has refused.
                    if (clip < 0)
                        return false;

                    inner.clip = clip;
                }
            }

            // Opacity 1 needs no layer.
            const bool layered = style.opacity < 1.0;

            if (layered)
            {
                if (++layers > limits.maxLayers)
                    return refuse ("it has too many layers of opacity");

                plan.steps.push_back ({ PlanStep::Kind::beginLayer, -1, style.opacity });
            }

            // Marks where this element's shapes begin, so a bounding-box clip can measure just
            // those.
            const auto firstShape = plan.shapes.size();

            if (! draw (inner))
                return false;

            if (layered)
                plan.steps.push_back ({ PlanStep::Kind::endLayer, -1, 1.0 });

            // A bounding-box clip is never shared, so its box is filled in here, after its shapes
            // are planned and before the outliner resolves it.
            if (clip >= 0 && plan.clips[(size_t) clip].objectBoundingBox)
                plan.clips[(size_t) clip].objectBounds = boundsOfShapesSince (firstShape, context.toDocument);

            return true;
        }

        // The bounding box of what was planned since then, in the user space of that map.
        Bounds boundsOfShapesSince (size_t first, const Affine& userToDocument) const noexcept
        {
            Bounds bounds;
            // A map that cannot be inverted gives an empty box, which the outliner treats as
            // clipping everything away.
            const auto documentToUser = userToDocument.inverted();

            if (! documentToUser.has_value())
                return bounds;

            for (auto i = first; i < plan.shapes.size(); ++i)
                bounds.add (plan.shapes[i].path->boundsAfter (plan.shapes[i].toDocument.followedBy (*documentToUser)));

            return bounds;
        }

        //==============================================================================
        bool walk (int e, const ComputedStyle& parentStyle, const Context& parentContext)
        {
            const auto kind = document.kind (e);

            switch (kind)
            {
                // Definitions and containers of definitions draw nothing where they stand. A
                // symbol draws only through a use.
                case ElementKind::inert:
                case ElementKind::defs:
                case ElementKind::style:
                case ElementKind::symbol:
                case ElementKind::linearGradient:
                case ElementKind::radialGradient:
                case ElementKind::stop:
                case ElementKind::clipPath:
                case ElementKind::definition:
                    return true;

                // A refused element refuses only when it is displayed. A hidden one is passed
                // over.
                case ElementKind::refusedAnywhere:
                case ElementKind::refusedWhenDrawn:
                {
                    const auto style = styleOf (e, parentStyle);

                    if (! style.displayed)
                        return true;

                    return refuse ("it draws <" + std::string (document.element (e).name) + ">, which a logo may not hold");
                }

                default:
                    break;
            }

            auto context = parentContext;
            // Depth and visits count only elements that may draw.
            context.depth++;

            if (! visit (context))
                return false;

            const auto style = styleOf (e, parentStyle);

            if (! style.displayed)
                return true;

            if (style.refusesDrawing)
                return refuseWhatItApplies();

            // An svg element takes no transform here; its x, y and view box place it in
            // walkViewport.
            if (kind != ElementKind::svg)
                context.toDocument = transformOf (e).followedBy (context.toDocument);

            switch (kind)
            {
                case ElementKind::g:
                case ElementKind::a:
                    return withOpacityAndClip (style, context, [&] (const Context& inner) { return walkChildren (e, style, inner); });

                case ElementKind::svg:
                    // A nested svg sizes itself from its own attributes, with no overrides.
                    return walkViewport (e, e, style, context, {}, {});

                case ElementKind::use:
                    return walkUse (e, style, context);

                default:
                    return planShape (e, kind, style, context);
            }
        }

        // A nested svg, or a symbol a use draws: its own viewport, view box and clip.
        bool walkViewport (int e, int sizeFrom, const ComputedStyle& style, const Context& context,
                           std::string_view widthOverride, std::string_view heightOverride)
        {
            const auto& outer = context.viewport;
            // x and y come from sizeFrom, with per cents resolved against the outer viewport.
            const auto x = length (sizeFrom, "x", outer.width, 0.0);
            const auto y = length (sizeFrom, "y", outer.height, 0.0);

            Length l;
            const auto side = [&] (std::string_view over, std::string_view name, double base)
            {
                // An override that parses wins. Otherwise the element's own width or height is
                // used, falling back to the whole outer side.
                if (! over.empty() && parseLength (over, l))
                    return l.resolve (base);

                return length (e, name, base, base);
            };

            const auto width = side (widthOverride, "width", outer.width);
            const auto height = side (heightOverride, "height", outer.height);

            // A viewport of no size draws nothing.
            if (! (width > 0.0) || ! (height > 0.0))
                return true;

            auto inner = context;
            inner.viewport = { width, height };
            // Without a view box, the contents are only shifted to x and y.
            Affine toViewport = Affine::translation (x, y);
            ViewBox box;

            if (parseViewBox (attribute (e, "viewBox"), box))
            {
                AspectRatio ratio;
                parseAspectRatio (attribute (e, "preserveAspectRatio"), ratio);
                toViewport = viewBoxTransform (box, ratio, x, y, width, height);
                inner.viewport = { box.width, box.height };
            }

            // Unless overflow is visible, the viewport's rectangle, in the outer user space, clips
            // its contents inside whatever clip is already active.
            if (! style.overflowVisible)
            {
                PlannedClip clip;
                clip.parent = context.clip;
                clip.toDocument = context.toDocument;
                auto rectangle = std::make_shared<Path>();
                rectangle->addRectangle (x, y, width, height, 0.0, 0.0);
                // The rectangle's piece has the identity map and non-zero winding.
                clip.pieces.push_back ({ std::move (rectangle), Affine(), false });
                inner.clip = (int) plan.clips.size();
                plan.clips.push_back (std::move (clip));
            }

            // Contents map through the viewport's placement first, then the outer map.
            inner.toDocument = toViewport.followedBy (context.toDocument);

            // The element's own clip-path and opacity apply inside the viewport clip, in the
            // viewport's user space.
            return withOpacityAndClip (style, inner, [&] (const Context& drawn) { return walkChildren (e, style, drawn); });
        }

        bool walkUse (int e, const ComputedStyle& style, const Context& context)
        {
            std::string_view id;
            const auto form = parseHref (document.href (e), id);

            // A use with no reference draws nothing.
            if (document.href (e).empty())
                return true;

            if (form == ReferenceForm::outside)
                return refuse ("it uses what is outside the file");

            const auto target = document.findId (id);

            // A reference to a missing id draws nothing, and that is not a refusal.
            if (target < 0)
                return true;

            // A target that contains the use, or one already being drawn through another use,
            // would recur without end.
            if (document.isAncestorOrSelf (target, e) || std::find (useChain.begin(), useChain.end(), target) != useChain.end())
                return refuse ("it uses itself");

            auto inner = context;
            // x and y shift the target within the use's own transformed space, because context
            // already holds the use's transform.
            inner.toDocument = Affine::translation (length (e, "x", context.viewport.width, 0.0),
                                                    length (e, "y", context.viewport.height, 0.0))
                                   .followedBy (context.toDocument);

            // The target stays on the chain while it is drawn and is popped afterward, whether or
            // not drawing succeeded.
            useChain.push_back (target);

            const bool drawn = withOpacityAndClip (style, inner, [&] (const Context& clipped)
            {
                const auto targetKind = document.kind (target);

                if (targetKind == ElementKind::symbol || targetKind == ElementKind::svg)
                {
                    auto symbolContext = clipped;
                    // The symbol counts as one more level and one more visit.
                    symbolContext.depth++;

                    if (! visit (symbolContext))
                        return false;

                    // The target inherits from the use's style, not from its own parents in the
                    // tree.
                    const auto symbolStyle = styleOf (target, style);

                    if (! symbolStyle.displayed)
                        return true;

                    if (symbolStyle.refusesDrawing)
                        return refuseWhatItApplies();

                    // The use's own x and y are already applied; its width and height size the viewport,
                    // a symbol's 100% of it where the use gives none, an svg's its own.
                    const auto side = [&] (std::string_view name)
                    {
                        // A use with no width on a symbol gives "100%", the whole outer viewport.
                        // On an svg it gives nothing, so the svg's own width applies.
                        return document.hasAttribute (e, name) ? attribute (e, name)
                             : targetKind == ElementKind::symbol ? std::string_view ("100%") : std::string_view();
                    };

                    return walkViewport (target, target, symbolStyle, symbolContext, side ("width"), side ("height"));
                }

                // Any other target is walked as if it were a child of the use, its own transform
                // included.
                return walk (target, style, clipped);
            });

            useChain.pop_back();
            return drawn;
        }

        //==============================================================================
        std::shared_ptr<const Path> geometryOf (int e, ElementKind kind, const Viewport& viewport)
        {
            if (kind == ElementKind::path || kind == ElementKind::polyline || kind == ElementKind::polygon)
            {
                // Parsed paths are cached by element and shared by every use and clip that draws
                // them.
                auto& cached = paths[(size_t) e];

                if (cached == nullptr)
                {
                    auto path = std::make_shared<Path>();

                    if (kind == ElementKind::path)
                    {
                        // Keeps the path up to the first error in the data. The result is not
                        // needed, because a partial path is still drawn.
                        readPathData (attribute (e, "d"), *path);
                    }
                    else
                    {
                        std::vector<double> numbers;
                        parseNumberList (attribute (e, "points"), numbers);

                        // A trailing odd number is dropped.
                        for (size_t i = 0; i + 1 < numbers.size(); i += 2)
                        {
                            const Point p { numbers[i], numbers[i + 1] };

                            if (i == 0) path->moveTo (p);
                            else path->lineTo (p);
                        }

                        if (kind == ElementKind::polygon && ! path->isEmpty())
                            path->close();
                    }

                    cached = std::move (path);
                }

                return cached;
            }

            // Basic shapes are rebuilt on each call, since per-cent sizes depend on the viewport.
            auto path = std::make_shared<Path>();
            const auto w = viewport.width, h = viewport.height, diagonal = viewport.diagonal();

            switch (kind)
            {
                case ElementKind::rect:
                {
                    const auto width = length (e, "width", w, 0.0), height = length (e, "height", h, 0.0);

                    // A rectangle of no width or height draws nothing.
                    if (! (width > 0.0) || ! (height > 0.0))
                        break;

                    // -1 marks a radius that was not given.
                    auto rx = length (e, "rx", w, -1.0), ry = length (e, "ry", h, -1.0);

                    // One corner radius given stands for both; a negative one for none given.
                    if (rx < 0.0) rx = ry;
                    if (ry < 0.0) ry = rx;

                    path->addRectangle (length (e, "x", w, 0.0), length (e, "y", h, 0.0), width, height,
                                        std::max (rx, 0.0), std::max (ry, 0.0));
                    break;
                }

                case ElementKind::circle:
                {
                    // A per-cent radius resolves against the viewport's diagonal.
                    const auto r = length (e, "r", diagonal, 0.0);

                    if (r > 0.0)
                        path->addEllipse (length (e, "cx", w, 0.0), length (e, "cy", h, 0.0), r, r);

                    break;
                }

                case ElementKind::ellipse:
                {
                    auto rx = length (e, "rx", w, -1.0), ry = length (e, "ry", h, -1.0);

                    if (rx < 0.0) rx = ry;
                    if (ry < 0.0) ry = rx;

                    if (rx > 0.0 && ry > 0.0)
                        path->addEllipse (length (e, "cx", w, 0.0), length (e, "cy", h, 0.0), rx, ry);

                    break;
                }

                case ElementKind::line:
                    // A line encloses no area, so only a stroke can show it.
                    path->moveTo ({ length (e, "x1", w, 0.0), length (e, "y1", h, 0.0) });
                    path->lineTo ({ length (e, "x2", w, 0.0), length (e, "y2", h, 0.0) });
                    break;

                default:
                    break;
            }

            return path;
        }

        PlannedPaint planPaint (const Paint& paint, double opacity, const ComputedStyle& style, bool& refused)
        {
            PlannedPaint planned;
            auto kind = paint.kind;
            auto colour = paint.colour;

            if (kind == Paint::Kind::reference)
            {
                const auto target = document.findId (paint.id);
                const auto targetKind = target >= 0 ? document.kind (target) : ElementKind::inert;

                if (targetKind == ElementKind::linearGradient || targetKind == ElementKind::radialGradient)
                {
                    // Each gradient element is read once, and later references reuse its index in
                    // plan.gradients.
                    auto [found, added] = gradientOf.try_emplace (target, (int) plan.gradients.size());

                    if (added)
                        plan.gradients.push_back (readGradient (document, target));

                    const auto& gradient = plan.gradients[(size_t) found->second];

                    // A gradient with no stops paints nothing.
                    if (gradient.stops.empty())
                        return planned;

                    planned.kind = PlannedPaint::Kind::gradient;
                    planned.gradient = found->second;
                    // A gradient keeps its opacity apart, while a colour takes its opacity into
                    // its alpha below.
                    planned.opacity = opacity;
                    return planned;
                }

                if (targetKind == ElementKind::definition)
                {
                    // refused makes planShape fail, even though a plain paint is returned.
                    refused = true;
                    refuse ("it paints with a pattern or another definition a logo does not draw");
                    return planned;
                }

                // Nothing there to paint with: the fallback.
                kind = paint.fallback;
            }

            if (kind == Paint::Kind::currentColour)
            {
                kind = Paint::Kind::colour;
                // currentColor takes the style's color.
                colour = style.color;
            }

            // none, and any other kind left over, plan no paint.
            if (kind != Paint::Kind::colour)
                return planned;

            planned.kind = PlannedPaint::Kind::colour;
            planned.colour = colour;
            // For example, alpha 0.8 with a fill-opacity of 0.5 gives 0.4.
            planned.colour.alpha *= opacity;
            return planned;
        }

        StrokeStyle planStroke (const ComputedStyle& style, const Viewport& viewport) const
        {
            StrokeStyle stroke;
            const auto diagonal = viewport.diagonal();
            // Per-cent widths and dash lengths resolve against the viewport's diagonal.
            stroke.width = style.strokeWidth.resolve (diagonal);
            stroke.cap = style.lineCap;
            stroke.join = style.lineJoin;
            stroke.miterLimit = style.miterLimit;

            if (! style.dashArray.empty() && ! equalsIgnoringCase (trimmed (style.dashArray), "none"))
            {
                Cursor c (style.dashArray);
                double total = 0.0;

                while (! c.atEnd())
                {
                    Length l;

                    // Stops at the first unreadable length and keeps those read before it.
                    if (! readLength (c, l))
                        break;

                    stroke.dashes.push_back (l.resolve (diagonal));
                    total += stroke.dashes.back();
                    c.skipListSeparator();
                }

                // Dashes of no length at all draw the line whole.
                if (! (total > 0.0) || ! std::isfinite (total))
                    stroke.dashes.clear();

                // The offset is read only when a dash array is given.
                stroke.dashOffset = style.dashOffset.resolve (diagonal);
            }

            return stroke;
        }

        bool planShape (int e, ElementKind kind, const ComputedStyle& style, const Context& context)
        {
            // Markers are refused on every shape except rect, circle and ellipse, to which SVG
            // gives no markers.
            if (style.markers != 0 && kind != ElementKind::rect && kind != ElementKind::circle && kind != ElementKind::ellipse)
                return refuse ("it draws markers");

            if (! style.visible)
                return true;

            auto geometry = geometryOf (e, kind, context.viewport);

            if (geometry->isEmpty())
                return true;

            bool refused = false;
            const bool layered = style.opacity < 1.0;
            // Both paints are planned before the check, and refuse keeps only the first reason.
            auto fill = planPaint (style.fill, style.fillOpacity, style, refused);
            auto stroke = planPaint (style.stroke, style.strokeOpacity, style, refused);

            if (refused)
                return false;

            auto strokeStyle = planStroke (style, context.viewport);

            // A stroke of no width, or one that is not finite, is dropped.
            if (! (strokeStyle.width > 0.0) || ! std::isfinite (strokeStyle.width))
                stroke = {};

            const auto painted = (fill.kind != PlannedPaint::Kind::none ? 1 : 0) + (stroke.kind != PlannedPaint::Kind::none ? 1 : 0);

            if (painted == 0)
                return true;

            // One paint takes the element's opacity itself; a fill and a stroke are drawn as one layer.
            if (layered && painted == 1)
            {
                // A single paint folds the element's opacity into its own, so a fill of alpha 1
                // under opacity 0.5 draws at alpha 0.5 with no layer. The unpainted one is never
                // drawn.
                for (auto* p : { &fill, &stroke })
                {
                    p->colour.alpha *= style.opacity;
                    p->opacity *= style.opacity;
                }
            }

            // Checked before the shape is added, so the count never passes maxShapes.
            if ((int) plan.shapes.size() >= limits.maxShapes)
                return refuse ("it draws too many shapes");

            auto shapeStyle = style;
            // The opacity is cleared when already folded in, so withOpacityAndClip adds no second
            // layer.
            shapeStyle.opacity = layered && painted == 1 ? 1.0 : style.opacity;

            // The shape's own clip-path applies here, and its step falls inside any layer opened
            // for it.
            return withOpacityAndClip (shapeStyle, context, [&] (const Context& inner)
            {
                PlannedShape shape;
                shape.path = std::move (geometry);
                shape.toDocument = inner.toDocument;
                shape.evenOdd = style.fillEvenOdd;
                shape.fill = fill;
                shape.stroke = stroke;
                shape.strokeStyle = std::move (strokeStyle);
                shape.clip = inner.clip;
                shape.viewportWidth = inner.viewport.width;
                shape.viewportHeight = inner.viewport.height;
                // The step's index equals the shape's place, because the step is pushed just
                // before the shape.
                plan.steps.push_back ({ PlanStep::Kind::shape, (int) plan.shapes.size(), 1.0 });
                plan.shapes.push_back (std::move (shape));
                return true;
            });
        }

        //==============================================================================
        static bool sameMap (const Affine& x, const Affine& y) noexcept
        {
            // Maps match only when all six entries are exactly equal.
            return x.a == y.a && x.b == y.b && x.c == y.c && x.d == y.d && x.e == y.e && x.f == y.f;
        }

        // Shapes clipped alike share one clip, so it is flattened once; one in the box of
        // what it clips is that shape's own. Only the last few made are looked at: shapes
        // clipped alike come together, and a search of all could cost the square of them.
        int makeClip (int clipPath, const Context& context)
        {
            PlannedClip clip;
            clip.parent = context.clip;
            clip.toDocument = context.toDocument;
            // Bounding-box clips are never shared, since each takes the box of what it clips.
            clip.objectBoundingBox = trimmed (attribute (clipPath, "clipPathUnits")) == "objectBoundingBox";
            clip.viewportWidth = context.viewport.width;
            clip.viewportHeight = context.viewport.height;

            auto& made = clipsOf[clipPath];

            // Looks only at the last four clips made of this clipPath, and matches one with the
            // same parent, map and viewport.
            if (! clip.objectBoundingBox)
                for (size_t i = made.size() > 4 ? made.size() - 4 : 0; i < made.size(); ++i)
                {
                    const auto index = made[i];
                    const auto& other = plan.clips[(size_t) index];

                    if (other.parent == clip.parent && sameMap (other.toDocument, clip.toDocument)
                        && other.viewportWidth == clip.viewportWidth && other.viewportHeight == clip.viewportHeight)
                        return index;
                }

            const auto clipTransform = transformOf (clipPath);
            // The clip path's style inherits from the defaults, not from the element it clips.
            const auto clipStyle = styleOf (clipPath, ComputedStyle());

            for (auto child = document.element (clipPath).firstChild; child >= 0; child = document.element (child).nextSibling)
            {
                auto kind = document.kind (child);
                auto shapeElement = child;
                // A child's transform applies first, then the clip path's own; together they form
                // the piece's map into clip space.
                auto toClip = transformOf (child).followedBy (clipTransform);

                // Clip path children count as visits too.
                if (++visits > limits.maxVisits)
                {
                    refuse ("it draws too many elements");
                    return -1;
                }

                if (kind == ElementKind::refusedWhenDrawn || kind == ElementKind::refusedAnywhere)
                {
                    refuse ("it clips with <" + std::string (document.element (child).name) + ">, which a logo may not hold");
                    return -1;
                }

                auto style = styleOf (child, clipStyle);

                // A use within a clip path names one shape.
                if (kind == ElementKind::use)
                {
                    std::string_view id;

                    // An outside or unreadable reference adds nothing to the clip and is not
                    // refused.
                    if (parseHref (document.href (child), id) != ReferenceForm::local)
                        continue;

                    shapeElement = document.findId (id);

                    if (shapeElement < 0)
                        continue;

                    kind = document.kind (shapeElement);
                    // The target's transform, then the use's x and y, then the use's and clip
                    // path's transforms.
                    toClip = transformOf (shapeElement)
                                 .followedBy (Affine::translation (length (child, "x", context.viewport.width, 0.0),
                                                                   length (child, "y", context.viewport.height, 0.0)))
                                 .followedBy (toClip);
                    style = styleOf (shapeElement, style);
                }

                // Only kinds from path to polygon, in ElementKind's order, are shapes. Anything
                // else inside a clip path adds nothing.
                if (kind < ElementKind::path || kind > ElementKind::polygon)
                    continue;

                if (! style.displayed || ! style.visible)
                    continue;

                auto geometry = geometryOf (shapeElement, kind, context.viewport);

                // Each piece keeps its own clip-rule.
                if (! geometry->isEmpty())
                    clip.pieces.push_back ({ std::move (geometry), toClip, style.clipEvenOdd });
            }

            // Only user-space clips are recorded for later sharing.
            if (! clip.objectBoundingBox)
                made.push_back ((int) plan.clips.size());

            plan.clips.push_back (std::move (clip));
            return (int) plan.clips.size() - 1;
        }
    };
}

bool planDrawing (Document& document, const PlanLimits& limits, DrawingPlan& plan, std::string& refusal)
{
    Planner planner (document, limits, plan);
    return planner.run (refusal);
}

} // namespace sivorn::svg
