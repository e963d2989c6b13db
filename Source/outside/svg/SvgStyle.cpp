/*
 * Turns the style properties a logo's drawing reads from their written names and values into
 * parsed declarations. It also folds a list of declarations onto a parent's computed style to give
 * a child's. A name is looked up in propertyNames, and parseDeclaration parses its value into a
 * Declaration whose fields depend on the property. ComputedStyle::child then copies the parent's
 * inherited fields and applies declarations, taken by index from a shared pool, in the order
 * given, so a later one for the same property wins. Keyword values are stored as their index in a
 * keyword list, then remapped onto the keywords enums or cast to LineCap and LineJoin.
 */
#include "SvgStyle.h"

#include <algorithm>
#include <iterator>

namespace sivorn::svg
{

namespace
{
    struct PropertyName
    {
        std::string_view name;
        Property property;
    };

    // One entry per property, with the name used both for attributes and in CSS. findProperty
    // scans it and returns entry.property, so the table's order need not follow the enum's.
    constexpr PropertyName propertyNames[] {
        { "fill", Property::fill }, { "fill-opacity", Property::fillOpacity }, { "fill-rule", Property::fillRule },
        { "stroke", Property::stroke }, { "stroke-width", Property::strokeWidth }, { "stroke-opacity", Property::strokeOpacity },
        { "stroke-linecap", Property::strokeLinecap }, { "stroke-linejoin", Property::strokeLinejoin },
        { "stroke-miterlimit", Property::strokeMiterlimit }, { "stroke-dasharray", Property::strokeDasharray },
        { "stroke-dashoffset", Property::strokeDashoffset }, { "opacity", Property::opacity }, { "display", Property::display },
        { "visibility", Property::visibility }, { "color", Property::color }, { "overflow", Property::overflow },
        { "clip-path", Property::clipPath }, { "clip-rule", Property::clipRule }, { "stop-color", Property::stopColor },
        { "stop-opacity", Property::stopOpacity }, { "filter", Property::filter }, { "mask", Property::mask },
        { "marker-start", Property::markerStart }, { "marker-mid", Property::markerMid }, { "marker-end", Property::markerEnd },
    };

    // Keeps the table in step with the enum: a property added without a name here stops the build.
    static_assert (std::size (propertyNames) == (size_t) propertyCount);

    // The keywords of an enumerated property, in the order of their values.
    template <size_t N>
    bool findKeyword (std::string_view value, const std::string_view (&names)[N], uint8_t& keyword) noexcept
    {
        // The index found is the value stored, so each keyword list must follow the order of the
        // enum it is later cast to or compared with. The first match wins.
        for (size_t i = 0; i < N; ++i)
        {
            if (equalsIgnoringCase (value, names[i]))
            {
                keyword = (uint8_t) i;
                return true;
            }
        }

        return false;
    }

    // An opacity: a number or a per cent, clamped to [0, 1].
    bool parseOpacity (std::string_view text, double& value) noexcept
    {
        Cursor c (text);

        if (! readNumber (c, value))
            return false;

        // The per cent sign may only follow the number, so "50%" gives 0.5.
        if (c.skip ('%'))
            value /= 100.0;

        // Clamping comes before the end check, so "150" gives 1, but "0.5px" fails because text
        // remains.
        value = std::clamp (value, 0.0, 1.0);
        return c.atEnd();
    }

    // A dash array: none, or lengths and per cents, none negative, apart by blanks or commas.
    bool isDashArray (std::string_view text) noexcept
    {
        if (equalsIgnoringCase (text, "none"))
            return true;

        Cursor c (text);

        // Every item must parse as a length of zero or more, and one bad item rejects the whole
        // list. Text with no items, such as an empty value, passes.
        while (! c.atEnd())
        {
            Length length;

            if (! readLength (c, length) || length.value < 0.0)
                return false;

            c.skipListSeparator();
        }

        return true;
    }

    // none, or a reference within the file.
    bool parseReferenceOrNone (std::string_view text, std::string_view& id) noexcept
    {
        if (equalsIgnoringCase (text, "none"))
        {
            id = {};
            return true;
        }

        Cursor c (text);
        // A url is accepted only when it refers within the file; blanks may follow it, but nothing
        // else.
        const auto form = readUrl (c, id);
        c.skipBlanks();
        return form == ReferenceForm::local && c.atEnd();
    }

    bool parseColourValue (std::string_view text, Paint& paint) noexcept
    {
        if (equalsIgnoringCase (text, "currentcolor"))
        {
            // Only the kind records currentColor; paint.colour is left as it was reset.
            paint.kind = Paint::Kind::currentColour;
            return true;
        }

        paint.kind = Paint::Kind::colour;
        return parseColour (text, paint.colour);
    }
}

std::optional<Property> findProperty (std::string_view name, bool anyCase) noexcept
{
    // A linear scan. With anyCase false the name must match exactly; parseDeclarations passes true
    // for CSS.
    for (const auto& entry : propertyNames)
        if (anyCase ? equalsIgnoringCase (name, entry.name) : name == entry.name)
            return entry.property;

    return std::nullopt;
}

bool parseDeclaration (Property property, std::string_view value, Declaration& d)
{
    value = trimmed (value);
    // d is reset so that no field of a declaration parsed earlier into the same object carries
    // over.
    d = {};
    d.property = property;

    // Checked before the switch, so every property accepts inherit. The other fields stay at their
    // defaults, and ComputedStyle::child reads only the flag.
    if (equalsIgnoringCase (value, "inherit"))
    {
        d.inherit = true;
        return true;
    }

    static constexpr std::string_view fillRules[] { "nonzero", "evenodd" };
    static constexpr std::string_view caps[] { "butt", "round", "square" };
    static constexpr std::string_view joins[] { "miter", "round", "bevel", "miter-clip", "arcs" };
    static constexpr std::string_view visibilities[] { "visible", "hidden", "collapse" };
    static constexpr std::string_view overflows[] { "hidden", "visible", "auto", "scroll" };

    switch (property)
    {
        case Property::fill:
        case Property::stroke:
        {
            ReferenceForm form = ReferenceForm::none;

            // When parsePaint fails, form tells why. A url to another file still makes a
            // declaration, kept only to refuse the drawing; any other failure drops it.
            if (parsePaint (value, d.paint, form))
                return true;

            // A paint from another file is never fetched: it refuses the drawing.
            d.refusesDrawing = form == ReferenceForm::outside;
            return d.refusesDrawing;
        }

        case Property::color:
        case Property::stopColor:
            return parseColourValue (value, d.paint);

        case Property::fillOpacity:
        case Property::strokeOpacity:
        case Property::opacity:
        case Property::stopOpacity:
            return parseOpacity (value, d.number);

        case Property::strokeWidth:
            // A negative width is dropped; zero is kept.
            return parseLength (value, d.length) && d.length.value >= 0.0;

        case Property::strokeDashoffset:
            return parseLength (value, d.length);

        case Property::strokeMiterlimit:
            // Ratios below 1 are dropped, as StrokeStyle's miterLimit requires.
            return parseNumber (value, d.number) && d.number >= 1.0;

        case Property::fillRule:
        case Property::clipRule:
            return findKeyword (value, fillRules, d.keyword);

        case Property::strokeLinecap:
            return findKeyword (value, caps, d.keyword);

        case Property::strokeLinejoin:
            // The first three names in joins follow LineJoin's order, so the index is the enum
            // value; "bevel" gives 2.
            if (! findKeyword (value, joins, d.keyword))
                return false;

            // A clipped miter and SVG 2's arcs are drawn as miters.
            if (d.keyword > (uint8_t) LineJoin::bevel)
                d.keyword = (uint8_t) LineJoin::miter;

            return true;

        case Property::display:
            // Any non-empty value other than none counts as shown, so a value such as "inline"
            // still draws; only an empty value is dropped.
            d.keyword = equalsIgnoringCase (value, "none") ? keywords::none : keywords::shown;
            return ! value.empty();

        case Property::visibility:
            if (! findKeyword (value, visibilities, d.keyword))
                return false;

            // collapse, index 2, is treated as hidden.
            d.keyword = d.keyword == 0 ? keywords::visible : keywords::hidden;
            return true;

        case Property::overflow:
            if (! findKeyword (value, overflows, d.keyword))
                return false;

            // Indices 1 and 2 are visible and auto, which let content show past the element;
            // hidden and scroll both clip.
            d.keyword = d.keyword == 1 || d.keyword == 2 ? keywords::overflowVisible : keywords::clipped;
            return true;

        case Property::strokeDasharray:
            // Kept as written for the computed style to carry; only its form is checked here.
            d.text = value;
            return isDashArray (value);

        case Property::clipPath:
        {
            // none or a local url sets d.text to the id, which is empty for none.
            if (parseReferenceOrNone (value, d.text))
                return true;

            // A fresh cursor reads the url again, only to tell a reference to another file, which
            // is kept to refuse the drawing, from malformed text, which is dropped.
            Cursor c (value);
            std::string_view id;
            d.refusesDrawing = readUrl (c, id) == ReferenceForm::outside;
            return d.refusesDrawing;
        }

        case Property::filter:
        case Property::mask:
        case Property::markerStart:
        case Property::markerMid:
        case Property::markerEnd:
            // Whatever it names, a logo does not draw it: anything but none refuses the drawing.
            d.text = value;
            d.refusesDrawing = ! equalsIgnoringCase (value, "none");
            // Only an empty value is dropped. none is kept with refusesDrawing false, which child
            // uses to clear the marker's bit.
            return ! value.empty();

        case Property::count:
            break;
    }

    return false;
}

ComputedStyle ComputedStyle::child (const std::vector<Declaration>& pool, const int* declarations, size_t count) const noexcept
{
    // s starts from the defaults, which the non-inherited fields keep unless a declaration below
    // sets them.
    ComputedStyle s;

    // What children inherit.
    s.fill = fill;                  s.fillOpacity = fillOpacity;        s.fillEvenOdd = fillEvenOdd;
    s.stroke = stroke;              s.strokeWidth = strokeWidth;        s.strokeOpacity = strokeOpacity;
    s.lineCap = lineCap;            s.lineJoin = lineJoin;              s.miterLimit = miterLimit;
    s.dashArray = dashArray;        s.dashOffset = dashOffset;          s.visible = visible;
    s.color = color;                s.clipEvenOdd = clipEvenOdd;        s.markers = markers;

    // Declarations are applied in list order, so for one property the last one given wins. Each
    // index must lie within pool.
    for (size_t i = 0; i < count; ++i)
    {
        const auto& d = pool[(size_t) declarations[i]];

        if (d.inherit)
        {
            // inherit copies the parent's value for the non-inherited properties; for the ones
            // already copied above, the default case leaves s as it is.
            switch (d.property)
            {
                case Property::opacity:     s.opacity = opacity; break;
                case Property::display:     s.displayed = displayed; break;
                case Property::overflow:    s.overflowVisible = overflowVisible; break;
                case Property::clipPath:    s.clipPath = clipPath; break;
                case Property::stopColor:   s.stopColour = stopColour; break;
                case Property::stopOpacity: s.stopOpacity = stopOpacity; break;
                case Property::filter:
                // A parent's refusal reaches the child here only through an inherited filter or
                // mask, since refusesDrawing is not copied above.
                case Property::mask:        s.refusesDrawing = s.refusesDrawing || refusesDrawing; break;
                default:                    break; // inherited anyway
            }

            continue;
        }

        switch (d.property)
        {
            // A refusal is ORed in, so a later declaration in the same list cannot undo an earlier
            // one that refused the drawing.
            case Property::fill:              s.fill = d.paint; s.refusesDrawing = s.refusesDrawing || d.refusesDrawing; break;
            case Property::fillOpacity:       s.fillOpacity = d.number; break;
            // The keyword is an index into fillRules, so 1 ("evenodd") equals keywords::evenOdd.
            case Property::fillRule:          s.fillEvenOdd = d.keyword == keywords::evenOdd; break;
            case Property::stroke:            s.stroke = d.paint; s.refusesDrawing = s.refusesDrawing || d.refusesDrawing; break;
            case Property::strokeWidth:       s.strokeWidth = d.length; break;
            case Property::strokeOpacity:     s.strokeOpacity = d.number; break;
            // The casts rely on caps and joins having been stored in enum order, with miter-clip
            // and arcs already turned into miter.
            case Property::strokeLinecap:     s.lineCap = (LineCap) d.keyword; break;
            case Property::strokeLinejoin:    s.lineJoin = (LineJoin) d.keyword; break;
            case Property::strokeMiterlimit:  s.miterLimit = d.number; break;
            case Property::strokeDasharray:   s.dashArray = d.text; break;
            case Property::strokeDashoffset:  s.dashOffset = d.length; break;
            case Property::opacity:           s.opacity = d.number; break;
            case Property::display:           s.displayed = d.keyword == keywords::shown; break;
            case Property::visibility:        s.visible = d.keyword == keywords::visible; break;
            case Property::overflow:          s.overflowVisible = d.keyword == keywords::overflowVisible; break;
            case Property::clipPath:          s.clipPath = d.text; s.refusesDrawing = s.refusesDrawing || d.refusesDrawing; break;
            case Property::clipRule:          s.clipEvenOdd = d.keyword == keywords::evenOdd; break;
            case Property::stopColor:         s.stopColour = d.paint; break;
            case Property::stopOpacity:       s.stopOpacity = d.number; break;

            case Property::color:
                // color: currentColor is the parent's colour.
                if (d.paint.kind == Paint::Kind::colour)
                    s.color = d.paint.colour;
                break;

            case Property::filter:
            case Property::mask:
                s.refusesDrawing = s.refusesDrawing || d.refusesDrawing;
                break;

            case Property::markerStart:
            case Property::markerMid:
            case Property::markerEnd:
            {
                // markerStart, markerMid and markerEnd are adjacent in the enum, giving bits 1, 2
                // and 4. marker-end: url(#m) sets bit 4, and marker-end: none clears it.
                const auto bit = (uint8_t) (1u << ((int) d.property - (int) Property::markerStart));
                s.markers = (uint8_t) (d.refusesDrawing ? (s.markers | bit) : (s.markers & ~bit));
                break;
            }

            case Property::count:
                break;
        }
    }

    return s;
}

} // namespace sivorn::svg
