#include "OutsideSvg.h"

#include "OutsideSvgValues.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

namespace sivorn
{

namespace
{
    using namespace svg;

    //==============================================================================
    // What a logo may hold. JUCE 7.0.5's SVG parser makes a component of every group and
    // shape, looks each property of a shape up in the shape and then in every ancestor,
    // refits a group to all its children as each one is added, and searches the document
    // from its start for each reference it follows. It draws an arc as up to 127 lines and
    // a round join as up to 32, flattens a stroked curve in steps of 0.15 of its own units,
    // and fills each outline in a table as wide as the most edges it puts in one row of
    // pixels. These caps keep each to a constant times the document's bytes, or to a constant.
    constexpr int maxDepth = 12;                 // of the elements below, nested
    constexpr int maxAttributes = 32;            // of any element
    constexpr int maxLineAttributes = 64;        // of an element and its ancestors, which every look-up scans
    constexpr int maxStyleBytes = 512;           // of a style
    constexpr int maxAncestorStyleBytes = 512;   // of the styles of an element's ancestors
    constexpr int maxValueBytes = 128;           // of any other value but path data and points
    constexpr int maxChildren = 512;             // groups and shapes in one svg or g
    constexpr int maxDrawn = 1024;               // groups and shapes in all
    constexpr int maxSearched = 65536;           // elements JUCE's searches for the gradients that shapes are painted with pass, in all
    constexpr int maxStops = 16;                 // of a gradient
    constexpr double maxPoints = 196608.0;       // JUCE makes of all paths and their strokes (a curve filled counts 16, an arc 128)
    constexpr double maxShapeEdges = 32768.0;    // one shape's points and the pixels its outlines span, at a size of 256 pixels
    constexpr double maxEdges = 1048576.0;      // the same of all shapes

    // JUCE makes a linear gradient's end in floats, dividing by the square of the normal the
    // gradient's transform gives it: a vector or a transform that squeezes the normal into a
    // float's last bits makes that square nothing, and the gradient is drawn from infinities.
    // Within these, the normal keeps four of its bits through the rounding, and its square
    // stays above 2^-103, where floats still hold 24 bits (down to 2^-126).
    constexpr double minGradientSpan = 0x1p-30;  // of a linear gradient's vector, along each direction JUCE may keep
    constexpr double maxGradientSquash = 0x1p20; // its transform's stretch in one direction over that in another, and over one
    // JUCE's linear gradient filler finds each pixel's place along the gradient in ints:
    // x * scale - start, where scale is at most 3 * 4096 per pixel of the gradient's length
    // (a shorter gradient gets fewer colours in its table) and start is the gradient's start
    // times scale. In images up to 16384 pixels a side, a start within this many pixels of
    // the drawing keeps each term under 12288 * (3 * 16384 + 2 * (256 + 32768)) < 1.5e9,
    // below 2^31 even where JUCE fits the drawing into the button somewhat larger.
    constexpr double maxGradientReach = 32768.0; // pixels beyond the drawing fitted into 256 pixels
    // Its radial fillers work in doubles, but JUCE sizes every gradient's table from three
    // times its length in pixels, in an int.
    constexpr double maxGradientPixels = 0x1p28; // of a radial gradient's radius, with the drawing fitted into 256 pixels

    enum Tag : uint32_t
    {
        svgTag = 1 << 0, gTag = 1 << 1, defsTag = 1 << 2, pathTag = 1 << 3, rectTag = 1 << 4, circleTag = 1 << 5,
        ellipseTag = 1 << 6, lineTag = 1 << 7, polylineTag = 1 << 8, polygonTag = 1 << 9, linearTag = 1 << 10,
        radialTag = 1 << 11, stopTag = 1 << 12, inertTag = 1 << 13
    };

    constexpr uint32_t shapes = pathTag | rectTag | circleTag | ellipseTag | lineTag | polylineTag | polygonTag;
    constexpr uint32_t drawn = svgTag | gTag | shapes;
    constexpr uint32_t gradients = linearTag | radialTag;
    constexpr uint32_t checked = drawn | defsTag | gradients | stopTag;

    struct ElementRule { const char* name; Tag tag; uint32_t children; };

    constexpr ElementRule elementRules[] = {
        { "svg", svgTag, gTag | shapes | defsTag | gradients | inertTag }, // the root, only
        { "g", gTag, gTag | shapes | defsTag | gradients | inertTag },     { "defs", defsTag, gradients | inertTag },
        { "path", pathTag, inertTag },     { "rect", rectTag, inertTag },         { "circle", circleTag, inertTag },
        { "ellipse", ellipseTag, inertTag }, { "line", lineTag, inertTag },       { "polyline", polylineTag, inertTag },
        { "polygon", polygonTag, inertTag }, { "stop", stopTag, inertTag },
        { "linearGradient", linearTag, stopTag | inertTag },   { "radialGradient", radialTag, stopTag | inertTag },
        // JUCE reads nothing of these, whatever they hold; nor of an element of another namespace.
        { "title", inertTag, 0 }, { "desc", inertTag, 0 },     { "metadata", inertTag, 0 },
    };

    enum class Form { id, names, text, length, number, fraction, paint, colour, keyword, transform, viewBox, reference, pathData, points, style };

    struct AttributeRule
    {
        const char* name;
        uint32_t on;
        Form form;
        const char* keywords = nullptr; // a keyword's, apart by spaces
        bool inStyle = false;           // also a property of a style, and then inherited as one
    };

    constexpr AttributeRule attributeRules[] = {
        { "id", checked, Form::id }, { "class", checked, Form::names }, // no style sheet is let in: a class selects nothing
        { "style", drawn | gradients | stopTag, Form::style },
        { "xmlns", svgTag, Form::text },  { "version", svgTag, Form::text }, { "viewBox", svgTag, Form::viewBox },
        { "width", svgTag | rectTag, Form::length }, { "height", svgTag | rectTag, Form::length }, { "transform", drawn, Form::transform },
        { "d", pathTag, Form::pathData }, { "points", polylineTag | polygonTag, Form::points },
        { "x", rectTag, Form::length },   { "y", rectTag, Form::length },
        { "rx", rectTag | ellipseTag, Form::length }, { "ry", rectTag | ellipseTag, Form::length },
        { "cx", circleTag | ellipseTag, Form::length }, { "cy", circleTag | ellipseTag, Form::length }, { "r", circleTag, Form::length },
        { "x1", lineTag, Form::length },  { "y1", lineTag, Form::length },   { "x2", lineTag, Form::length }, { "y2", lineTag, Form::length },
        // A gradient's geometry and stops may be in per cent: it changes nothing of what drawing them costs.
        { "x1", linearTag, Form::fraction }, { "y1", linearTag, Form::fraction }, { "x2", linearTag, Form::fraction }, { "y2", linearTag, Form::fraction },
        { "cx", radialTag, Form::fraction }, { "cy", radialTag, Form::fraction }, { "r", radialTag, Form::fraction },
        { "fx", radialTag, Form::fraction }, { "fy", radialTag, Form::fraction },
        { "gradientUnits", gradients, Form::keyword, "userSpaceOnUse objectBoundingBox" }, { "spreadMethod", gradients, Form::keyword, "pad reflect repeat" },
        { "gradientTransform", gradients, Form::transform }, { "xlink:href", gradients, Form::reference },
        { "offset", stopTag, Form::fraction }, // a stop's colour JUCE looks up in it, then in its gradient and on
        { "stop-color", stopTag | gradients, Form::colour, nullptr, true }, { "stop-opacity", stopTag | gradients, Form::number, nullptr, true },
        // How shapes are painted.
        { "fill", drawn, Form::paint, nullptr, true }, { "stroke", drawn, Form::paint, nullptr, true },
        { "opacity", drawn, Form::number, nullptr, true }, { "fill-opacity", drawn, Form::number, nullptr, true },
        { "stroke-opacity", drawn, Form::number, nullptr, true }, { "stroke-width", drawn, Form::length, nullptr, true },
        { "stroke-linejoin", drawn, Form::keyword, "miter round bevel", true }, { "stroke-linecap", drawn, Form::keyword, "butt round square", true },
        { "fill-rule", drawn, Form::keyword, "nonzero evenodd", true }, { "display", drawn, Form::keyword, "inline block", true },
        { "stroke-dasharray", drawn, Form::keyword, "none", true },
    };

    // Read by JUCE for none of these elements: drawing programs write them, as attributes of
    // svg, g and shapes or in their styles, with short values.
    constexpr const char* propertiesJuceIgnores =
        " stroke-miterlimit stroke-dashoffset clip-rule color overflow visibility marker marker-start marker-mid marker-end"
        " enable-background isolation mix-blend-mode solid-color solid-opacity shape-padding white-space line-height"
        " font-family font-size font-style font-weight font-variant font-stretch font-feature-settings font-variant-ligatures"
        " font-variant-position font-variant-caps font-variant-numeric font-variant-alternates"
        " text-anchor text-align text-indent text-transform text-orientation text-decoration text-decoration-line"
        " text-decoration-style text-decoration-color writing-mode direction dominant-baseline baseline-shift"
        " letter-spacing word-spacing ";

    constexpr AttributeRule ignoredProperty { "", drawn, Form::text, nullptr, true };

    // Every property JUCE looks up in a style: it takes the first run of letters and '-' in it
    // that spells the name, so no value may hold one.
    constexpr const char* propertiesJuceLooksUp[] = { "fill", "fill-opacity", "fill-rule", "opacity", "stroke", "stroke-opacity",
                                                      "stroke-width", "stroke-linejoin", "stroke-linecap", "stroke-dasharray", "display",
                                                      "clip-path", "stop-color", "stop-opacity", "font-family", "font-style", "font-weight",
                                                      "font-size", "text-anchor" };

    // Element names JUCE reads (some ignoring case, some their namespace): no other namespace's element is inert by one.
    constexpr const char* elementsJuceReads[] = { "svg", "g", "defs", "path", "rect", "circle", "ellipse", "line", "polyline", "polygon",
                                                  "use", "text", "tspan", "image", "switch", "a", "style", "clipPath", "linearGradient",
                                                  "radialGradient", "stop" };

    //==============================================================================
    juce::Result refuse (const juce::String& why) { return juce::Result::fail ("SVG refused: " + why); }

    //==============================================================================
    const std::unordered_map<juce::String, std::vector<const AttributeRule*>>& rulesByName()
    {
        static const auto rules = []
        {
            std::unordered_map<juce::String, std::vector<const AttributeRule*>> byName;

            for (const auto& rule : attributeRules)
                byName[rule.name].push_back (&rule);

            for (const auto& name : juce::StringArray::fromTokens (propertiesJuceIgnores, false))
                byName[name].push_back (&ignoredProperty);

            return byName;
        }();

        return rules;
    }

    const AttributeRule* findRule (const juce::String& name, Tag tag, bool inStyle)
    {
        // A drawing program's own property: JUCE looks up no name that follows a '-'.
        if (inStyle && name.startsWith ("-inkscape-") && (tag & ignoredProperty.on) != 0)
            return &ignoredProperty;

        const auto& rules = rulesByName();
        const auto found = rules.find (name);

        if (found != rules.end())
            for (const auto* rule : found->second)
                if ((rule->on & tag) != 0 && (rule->inStyle || ! inStyle))
                    return rule;

        return nullptr;
    }

    // A run of letters and '-' that JUCE would take for a property's name.
    bool holdsPropertyName (const char* p, const char* end)
    {
        while (p < end)
        {
            if (! isRunChar (*p))
            {
                ++p;
                continue;
            }

            const auto start = p;

            while (p < end && isRunChar (*p))
                ++p;

            for (const auto* name : propertiesJuceLooksUp)
                if ((size_t) (p - start) == std::strlen (name) && std::memcmp (start, name, (size_t) (p - start)) == 0)
                    return true;
        }

        return false;
    }

    // The painting JUCE finds for an element: its own attribute, else its style's property,
    // else its parent's. Empty where nothing gives one.
    struct Painting
    {
        juce::String fill, stroke, strokeWidth, join, cap;

        bool stroked() const { return stroke.isNotEmpty() && stroke != "none"; }

        void set (const juce::String& name, const juce::String& value)
        {
            if (name == "fill")                 fill = value;
            else if (name == "stroke")          stroke = value;
            else if (name == "stroke-width")    strokeWidth = value;
            else if (name == "stroke-linejoin") join = value;
            else if (name == "stroke-linecap")  cap = value;
        }

        Painting over (const Painting& inherited) const
        {
            const auto either = [] (const juce::String& own, const juce::String& other) { return own.isNotEmpty() ? own : other; };
            return { either (fill, inherited.fill), either (stroke, inherited.stroke), either (strokeWidth, inherited.strokeWidth),
                     either (join, inherited.join), either (cap, inherited.cap) };
        }
    };

    struct Element
    {
        const juce::XmlElement* xml = nullptr;
        Tag tag = svgTag;
        int depth = 0, lineAttributes = 0, lineStyleBytes = 0;
        Affine transform;
        Painting painting;
    };

    class Checker
    {
    public:
        juce::Result check (const juce::XmlElement& root)
        {
            if (root.getTagName() != "svg")
                return refuse ("not an svg document");

            index (root);
            readDocumentSize (root);

            if (auto result = checkElement (root, nullptr, svgTag); result.failed())
                return result;

            // JUCE takes the first element of an id in the order it searches, and searches on
            // past a gradient it links to that has no stops.
            for (const auto& [id, needsStops] : references)
            {
                const auto found = firstById.find (id);

                if (found == firstById.end())
                    return refuse ("a reference to nothing: " + id);

                const auto* target = inOrder[(size_t) found->second];

                if (gradientStops.count (target) == 0 || (needsStops && gradientStops[target] == 0))
                    return refuse ("a reference to what is not a gradient of stops: " + id);
            }

            // Each fill or stroke with a gradient searches the document from its start for it,
            // and again for the gradient that one links to.
            double searched = 0.0;

            for (const auto& [id, uses] : paintedWith)
            {
                const auto position = firstById[id];
                const auto link = links.find (inOrder[(size_t) position]);
                const auto linked = link != links.end() ? firstById[link->second] + 1 : 0;
                searched += (double) uses * (double) (position + 1 + linked);
            }

            if (searched > maxSearched)
                return refuse ("more searches for gradients than JUCE makes in a short time");

            if (auto result = checkGradients(); result.failed())
                return result;

            if (totalPoints > maxPoints)
                return refuse ("more points than JUCE draws in a short time");

            // JUCE fits the drawing into the button: its longer side spans at most the button,
            // taken here as 256 pixels, and every outline is filled across the pixels it spans.
            const auto longer = juce::jmax (right - left, bottom - top);
            double edges = 0.0;

            for (const auto& [points, length] : drawnShapes)
            {
                const auto shapeEdges = points + (length > 0.0 ? (longer > 0.0 ? 256.0 * length / longer : maxEdges) : 0.0);

                if (shapeEdges > maxShapeEdges)
                    return refuse ("a shape of more edges than JUCE fills in little memory");

                edges += shapeEdges;
            }

            if (edges > maxEdges)
                return refuse ("more edges than JUCE fills in a short time");

            return juce::Result::ok();
        }

    private:
        // What JUCE takes a gradient's per cent of in user space: the view box's size, else the document's.
        void readDocumentSize (const juce::XmlElement& root)
        {
            if (root.hasAttribute ("viewBox"))
            {
                readViewBox (root.getStringAttribute ("viewBox"), &viewBoxWidth, &viewBoxHeight);
                return;
            }

            const auto size = [&root] (const char* name)
            {
                double value = 512.0;

                if (root.hasAttribute (name))
                    isNumberWith (root.getStringAttribute (name), "px", &value);

                return (float) value > 0.0f ? (double) (float) value : 100.0;
            };

            viewBoxWidth = size ("width");
            viewBoxHeight = size ("height");
        }

        // Each gradient as JUCE makes it for each shape it paints: finite in its floats, near
        // the origin as paths are, and near enough to the drawing for its filler's ints.
        juce::Result checkGradients() const
        {
            for (const auto& [id, bounds, sure] : painted)
            {
                const auto* gradient = inOrder[(size_t) firstById.at (id)];
                const auto points = readGradient (*gradient, bounds, sure, viewBoxWidth, viewBoxHeight);

                if (points.solid)
                    continue;

                if (points.linear && ! (points.span >= minGradientSpan && points.squash <= maxGradientSquash))
                    return refuse ("a gradient JUCE's floats flatten to nothing: " + id);

                if (! points.bounded)
                    return refuse ("a gradient too far from the origin: " + id);

                // What JUCE fits into the button holds the shape too, wherever it fills a pixel.
                Box drawing { left, right, top, bottom };
                drawing.include (sure.minX, sure.minY);
                drawing.include (sure.maxX, sure.maxY);
                const auto longer = juce::jmax (drawing.maxX - drawing.minX, drawing.maxY - drawing.minY);

                if (! (longer > 0.0))
                    continue;

                const auto pixels = 256.0 / longer;

                if (points.linear)
                {
                    for (const auto& box : { points.start, points.end })
                        if (juce::jmax (drawing.minX - box.minX, box.maxX - drawing.maxX, drawing.minY - box.minY, box.maxY - drawing.maxY) * pixels > maxGradientReach)
                            return refuse ("a gradient too far from the drawing: " + id);
                }
                else
                {
                    const auto& start = points.start;
                    const auto& end = points.end;
                    const auto farthest = std::hypot (juce::jmax (end.maxX - start.minX, start.maxX - end.minX), juce::jmax (end.maxY - start.minY, start.maxY - end.minY));

                    if (farthest * pixels > maxGradientPixels)
                        return refuse ("a gradient too large for the drawing: " + id);
                }
            }

            return juce::Result::ok();
        }

        // Every element in the order JUCE searches for an id: parents before their children.
        void index (const juce::XmlElement& parent)
        {
            for (const auto* child : parent.getChildIterator())
            {
                if (child->isTextElement())
                    continue;

                // JUCE's search passes over an element named defs, and takes the first of the others.
                if (child->hasAttribute ("id") && ! child->hasTagName ("defs"))
                    firstById.emplace (child->getStringAttribute ("id"), (int) inOrder.size());

                inOrder.push_back (child);
                index (*child);
            }
        }

        static Tag tagOf (const juce::XmlElement& xml)
        {
            const auto& name = xml.getTagName();

            for (const auto& rule : elementRules)
                if (name == rule.name)
                    return rule.tag;

            if (! name.containsChar (':'))
                return Tag {};

            const auto local = xml.getTagNameWithoutNamespace();

            for (const auto* read : elementsJuceReads)
                if (local.equalsIgnoreCase (read))
                    return Tag {};

            return inertTag;
        }

        static uint32_t childrenOf (Tag tag)
        {
            for (const auto& rule : elementRules)
                if (rule.tag == tag)
                    return rule.children;

            return 0;
        }

        juce::Result checkElement (const juce::XmlElement& xml, const Element* parent, Tag tag)
        {
            if (xml.getNumAttributes() > maxAttributes)
                return refuse ("too many attributes");

            // Below an inert element everything is, as JUCE reads none of it; its search for an id
            // scans the attributes of each all the same.
            if (tag == inertTag)
            {
                for (const auto* child : xml.getChildIterator())
                    if (! child->isTextElement())
                        if (auto result = checkElement (*child, parent, inertTag); result.failed())
                            return result;

                return juce::Result::ok();
            }

            Element e;
            e.xml = &xml;
            e.tag = tag;
            e.depth = (parent != nullptr ? parent->depth : 0) + 1;
            e.lineAttributes = (parent != nullptr ? parent->lineAttributes : 0) + xml.getNumAttributes();
            e.lineStyleBytes = (parent != nullptr ? parent->lineStyleBytes : 0) + (int) xml.getStringAttribute ("style").getNumBytesAsUTF8();
            e.transform = parent != nullptr ? parent->transform : Affine {};

            if (e.depth > maxDepth)
                return refuse ("nested too deep");

            if (e.lineAttributes > maxLineAttributes || (parent != nullptr && parent->lineStyleBytes > maxAncestorStyleBytes))
                return refuse ("too many attributes or too much style on one line of ancestors");

            if ((tag & (gTag | shapes)) != 0 && ++drawnCount > maxDrawn)
                return refuse ("too many groups and shapes");

            Painting own;

            if (auto result = checkAttributes (e, own); result.failed())
                return result;

            e.painting = own.over (parent != nullptr ? parent->painting : Painting {});

            if ((tag & shapes) != 0)
                if (auto result = checkShape (e); result.failed())
                    return result;

            const auto allowed = childrenOf (tag);
            int drawnChildren = 0, stops = 0;

            for (const auto* child : xml.getChildIterator())
            {
                if (child->isTextElement())
                    continue;

                const auto childTag = tagOf (*child);

                if ((childTag & allowed) == 0)
                    return refuse ("an element " + child->getTagName() + " in " + xml.getTagName());

                if ((childTag & (gTag | shapes)) != 0 && ++drawnChildren > maxChildren)
                    return refuse ("too many children of a group");

                if (childTag == stopTag && ++stops > maxStops)
                    return refuse ("too many stops");

                if (auto result = checkElement (*child, &e, childTag); result.failed())
                    return result;
            }

            if ((tag & gradients) != 0)
                gradientStops[&xml] = stops;

            return juce::Result::ok();
        }

        juce::Result checkAttributes (Element& e, Painting& own)
        {
            const auto& xml = *e.xml;

            for (int i = 0; i < xml.getNumAttributes(); ++i)
            {
                const auto& name = xml.getAttributeName (i);
                const auto& value = xml.getAttributeValue (i);

                // JUCE reads no attribute of another namespace but this one, and no data- attribute.
                if ((name.containsChar (':') && name != "xlink:href") || name.startsWith ("data-"))
                    continue;

                const auto* rule = findRule (name, e.tag, false);

                if (rule == nullptr)
                    return refuse ("an attribute " + name + " of " + xml.getTagName());

                if (rule->form == Form::style)
                {
                    if (auto result = checkStyle (e, value, own); result.failed())
                        return result;

                    continue;
                }

                if (auto result = checkValue (e, *rule, value); result.failed())
                    return result;

                own.set (name, value);
            }

            return juce::Result::ok();
        }

        // name: value; ... of properties from the table, each at most once.
        juce::Result checkStyle (Element& e, const juce::String& style, Painting& own)
        {
            if ((int) style.getNumBytesAsUTF8() > maxStyleBytes)
                return refuse ("a style too long");

            Text t (style);
            juce::StringArray seen;

            while (! t.atEnd())
            {
                auto end = t.p;

                while (end < t.end && *end != ';')
                    ++end;

                Text item (t.p, end);
                t.p = end < t.end ? end + 1 : end;
                item.skipBlanks();

                if (item.atEnd())
                    continue;

                auto colon = item.p;

                while (colon < item.end && *colon != ':')
                    ++colon;

                if (colon == item.end)
                    return refuse ("a style property without a value");

                const auto name = juce::String (juce::CharPointer_UTF8 (item.p), juce::CharPointer_UTF8 (colon)).trimEnd();
                const auto value = juce::String (juce::CharPointer_UTF8 (colon + 1), juce::CharPointer_UTF8 (item.end)).trim();
                const auto* rule = findRule (name, e.tag, true);

                if (rule == nullptr || seen.contains (name))
                    return refuse ("a style property " + name);

                seen.add (name);

                if (holdsPropertyName (colon + 1, item.end))
                    return refuse ("a style value that names a property");

                if (auto result = checkValue (e, *rule, value); result.failed())
                    return result;

                // An attribute of the element comes before its style.
                if (! e.xml->hasAttribute (name))
                    own.set (name, value);
            }

            return juce::Result::ok();
        }

        juce::Result checkValue (Element& e, const AttributeRule& rule, const juce::String& value)
        {
            const auto bad = [&value] { return refuse ("a value " + value.substring (0, 40)); };

            if (rule.form != Form::pathData && rule.form != Form::points && (int) value.getNumBytesAsUTF8() > maxValueBytes)
                return bad();

            switch (rule.form)
            {
                case Form::id:        return consistsOf (value, isIdChar) ? juce::Result::ok() : bad();
                case Form::names:     return consistsOf (value, isNameChar) ? juce::Result::ok() : bad();
                case Form::text:      return consistsOf (value, isTextChar) ? juce::Result::ok() : bad();
                case Form::length:    return isNumberWith (value, "px") ? juce::Result::ok() : bad();
                case Form::number:    return isNumberWith (value, "") ? juce::Result::ok() : bad();
                case Form::fraction:  return isNumberWith (value, "%") ? juce::Result::ok() : bad();
                case Form::colour:    return isColour (value) ? juce::Result::ok() : bad();
                case Form::keyword:   return isKeyword (value, rule.keywords) ? juce::Result::ok() : bad();
                case Form::viewBox:   return readViewBox (value) ? juce::Result::ok() : bad();

                case Form::paint:
                    if (value == "none" || isColour (value))
                        return juce::Result::ok();

                    if (const auto id = urlTarget (value))
                    {
                        references.push_back ({ *id, false });
                        return juce::Result::ok();
                    }

                    return bad();

                case Form::reference:
                    if (! value.startsWithChar ('#') || ! consistsOf (value.substring (1), isIdChar))
                        return bad();

                    references.push_back ({ value.substring (1), true });
                    links[e.xml] = value.substring (1);
                    return juce::Result::ok();

                case Form::transform:
                {
                    Affine transform;

                    if (! readTransform (value, transform))
                        return bad();

                    // A gradient's own transform moves nothing drawn.
                    if (std::strcmp (rule.name, "transform") == 0)
                        e.transform = transform.followedBy (e.transform);

                    return e.transform.isBounded() ? juce::Result::ok() : bad();
                }

                case Form::pathData:
                case Form::points:
                case Form::style:
                    return juce::Result::ok(); // read with the shape, and in checkStyle
            }

            return bad();
        }

        juce::Result checkShape (const Element& e)
        {
            const auto& xml = *e.xml;
            Outline outline;
            outline.transform = e.transform;

            const auto length = [&xml] (const char* name)
            {
                double value = 0.0;
                isNumberWith (xml.getStringAttribute (name), "px", &value);
                return value;
            };

            switch (e.tag)
            {
                case pathTag:
                    if (! readPathData (xml.getStringAttribute ("d"), outline))
                        return refuse ("path data JUCE reads otherwise");
                    break;

                case polylineTag:
                case polygonTag:
                    if (! readPoints (xml.getStringAttribute ("points"), outline, e.tag == polygonTag))
                        return refuse ("points JUCE reads otherwise");
                    break;

                case rectTag:
                    // JUCE puts the points of a negative corner out past the rectangle's box.
                    if (length ("rx") < 0.0 || length ("ry") < 0.0)
                        return refuse ("a rectangle of a negative corner");

                    outline.box (length ("x"), length ("y"), length ("width"), length ("height"), xml.hasAttribute ("rx") || xml.hasAttribute ("ry"));
                    break;

                case circleTag:
                    outline.box (length ("cx") - length ("r"), length ("cy") - length ("r"), 2.0 * length ("r"), 2.0 * length ("r"), true);
                    break;

                case ellipseTag:
                    outline.box (length ("cx") - length ("rx"), length ("cy") - length ("ry"), 2.0 * length ("rx"), 2.0 * length ("ry"), true);
                    break;

                case lineTag:
                    outline.moveTo (length ("x1"), length ("y1"));
                    outline.lineTo (length ("x2"), length ("y2"));
                    break;

                default:
                    break;
            }

            const bool stroked = e.painting.stroked();
            double width = 1.0;

            if (e.painting.strokeWidth.isNotEmpty())
                isNumberWith (e.painting.strokeWidth, "px", &width);

            width = std::abs (width) * e.transform.strokeScale();

            const auto fill = urlTarget (e.painting.fill), stroke = stroked ? urlTarget (e.painting.stroke) : std::nullopt;

            for (const auto& gradient : { fill, stroke })
                if (gradient.has_value())
                    ++paintedWith[*gradient];

            if (! outline.started)
                return juce::Result::ok();

            for (const auto& gradient : { fill, stroke })
                if (gradient.has_value())
                    painted.push_back ({ *gradient, outline.bounds, outline.sure });

            // Miters reach out several widths.
            const auto reach = stroked ? 4.0 * width : 0.0;

            for (const auto coordinate : { outline.bounds.minX - reach, outline.bounds.maxX + reach, outline.bounds.minY - reach, outline.bounds.maxY + reach })
                if (! (std::abs (coordinate) <= maxCoordinate))
                    return refuse ("drawing too far from the origin");

            // A stroke is filled as its two sides, with a join at every corner (a round one of a
            // point for every tenth of a radian it turns) and a cap at every end (a round one of two
            // curves), each as wide as the stroke.
            auto points = outline.fillPoints, filled = outline.length;

            if (stroked)
            {
                const auto joins = e.painting.join == "round" ? outline.turns / 0.1 + outline.corners : 2.0 * outline.corners;
                const auto caps = (e.painting.cap == "round" ? 32.0 : 2.0) * outline.ends;
                points += 2.0 * outline.strokePoints + joins + caps;
                filled += 2.0 * outline.length + 2.0 * width * (outline.corners + outline.ends);
            }

            totalPoints += points;
            drawnShapes.push_back ({ points, filled });

            // What JUCE fits into the button holds at least the bounds of the points the shape
            // surely has (an arc may bulge out less than the check allows for); a stroke at
            // least widens a line to its width.
            auto minX = outline.sure.minX, maxX = outline.sure.maxX, minY = outline.sure.minY, maxY = outline.sure.maxY;

            if (stroked && minX == maxX) { minX -= width / 2.0; maxX += width / 2.0; }
            if (stroked && minY == maxY) { minY -= width / 2.0; maxY += width / 2.0; }

            if (maxX > minX && maxY > minY)
            {
                left = juce::jmin (left, minX);   right = juce::jmax (right, maxX);
                top = juce::jmin (top, minY);     bottom = juce::jmax (bottom, maxY);
            }

            return juce::Result::ok();
        }

        std::unordered_map<juce::String, int> firstById;
        std::vector<const juce::XmlElement*> inOrder;
        std::unordered_map<const juce::XmlElement*, int> gradientStops;
        std::vector<std::pair<juce::String, bool>> references; // and whether what it names must have stops
        std::unordered_map<juce::String, int> paintedWith;              // gradients, and how many fills and strokes take them
        std::unordered_map<const juce::XmlElement*, juce::String> links; // gradients, and the ids they link to
        struct Painted { juce::String gradient; Box bounds, sure; };
        std::vector<Painted> painted;                                   // shapes with a gradient, and the bounds JUCE takes for it
        double viewBoxWidth = 100.0, viewBoxHeight = 100.0;
        int drawnCount = 0;
        double totalPoints = 0.0;
        std::vector<std::pair<double, double>> drawnShapes; // points, and the length of the outlines filled
        double left = std::numeric_limits<double>::max(), right = -left, top = left, bottom = -left;
    };
}

juce::Result checkOutsideSvg (const juce::XmlElement& svg, const OutsideSvgLimits&)
{
    return Checker().check (svg);
}

std::unique_ptr<juce::XmlElement> parseOutsideSvg (const juce::String& text, const OutsideSvgLimits& limits)
{
    auto xml = parseOutsideXml (text, limits.text);

    if (xml == nullptr || checkOutsideSvg (*xml, limits).failed())
        return nullptr;

    return xml;
}

} // namespace sivorn
