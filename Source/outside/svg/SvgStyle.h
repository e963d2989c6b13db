#pragma once

#include "SvgStroker.h"
#include "SvgValues.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

/** The properties a logo's drawing reads, as declared and as computed for one element. */
namespace sivorn::svg
{

enum class Property : uint8_t
{
    fill, fillOpacity, fillRule,
    stroke, strokeWidth, strokeOpacity, strokeLinecap, strokeLinejoin, strokeMiterlimit,
    strokeDasharray, strokeDashoffset,
    opacity, display, visibility, color, overflow,
    clipPath, clipRule, stopColor, stopOpacity,
    filter, mask, markerStart, markerMid, markerEnd,
    count
};

constexpr int propertyCount = (int) Property::count;

/** A property by its name as an attribute or in CSS ("stroke-width"); CSS's names in any case. */
std::optional<Property> findProperty (std::string_view name, bool anyCase) noexcept;

/** One declared value, parsed; a value that does not parse is never declared (CSS drops it). */
struct Declaration
{
    Property property = Property::fill;
    bool inherit = false;       // "inherit": the parent's computed value
    Paint paint;                // fill, stroke, color, stop-color (colour or currentColour)
    Length length;              // stroke-width, stroke-dashoffset
    double number = 0.0;        // opacities (clamped to [0, 1]), stroke-miterlimit
    uint8_t keyword = 0;        // the enumerations: fill-rule, caps, joins, display, visibility, overflow
    std::string_view text;      // stroke-dasharray, clip-path, filter, mask, markers: as written
    bool refusesDrawing = false;// a filter, mask or marker that is not none, or anything from another file
};

/** Parses a value for the property; false when it is not one (or is outside the file, for a url). */
bool parseDeclaration (Property property, std::string_view value, Declaration& declaration);

/**
    Calls back each declaration of a block ("fill: red; stroke: #000 !important") with its
    name, value and importance, as CSS splits them: at ';' outside quotes and brackets,
    comments between declarations passed over.
*/
template <typename Callback>
void forEachDeclaration (std::string_view block, Callback&& callback);

namespace keywords
{
    enum FillRule : uint8_t { nonZero, evenOdd };
    enum Visibility : uint8_t { visible, hidden };
    enum Display : uint8_t { shown, none };
    enum Overflow : uint8_t { clipped, overflowVisible };
}

/** What one element's drawing reads of its style: the inherited properties, then its own. */
struct ComputedStyle
{
    // Inherited.
    Paint fill { Paint::Kind::colour, {} };
    double fillOpacity = 1.0;
    bool fillEvenOdd = false;
    Paint stroke;
    Length strokeWidth { 1.0, Length::Unit::none };
    double strokeOpacity = 1.0;
    LineCap lineCap = LineCap::butt;
    LineJoin lineJoin = LineJoin::miter;
    double miterLimit = 4.0;
    std::string_view dashArray;
    Length dashOffset;
    bool visible = true;
    Colour color;
    bool clipEvenOdd = false;
    uint8_t markers = 0;            // a bit for each of marker-start, -mid and -end that names one

    // Not inherited: each element starts from these.
    double opacity = 1.0;
    bool displayed = true;
    bool overflowVisible = false;
    std::string_view clipPath;      // the id of the clip path, or empty
    bool refusesDrawing = false;    // a filter or mask, or a paint or clip from another file
    Paint stopColour { Paint::Kind::colour, {} };
    double stopOpacity = 1.0;

    /** The style of a child of an element of this style, with the child's declarations (from the pool) applied. */
    ComputedStyle child (const std::vector<Declaration>& pool, const int* declarations, size_t count) const noexcept;
};

//==============================================================================
template <typename Callback>
void forEachDeclaration (std::string_view block, Callback&& callback)
{
    size_t i = 0;

    while (i < block.size())
    {
        // Blanks and comments before a declaration are nothing.
        while (i < block.size() && (isBlank (block[i]) || block.compare (i, 2, "/*") == 0))
        {
            if (isBlank (block[i]))
            {
                ++i;
                continue;
            }

            const auto close = block.find ("*/", i + 2);
            i = close == std::string_view::npos ? block.size() : close + 2;
        }

        // One declaration runs to a ';' outside quotes and brackets.
        size_t colon = std::string_view::npos, end = i;
        int depth = 0;
        char quote = '\0';

        for (; end < block.size(); ++end)
        {
            const auto c = block[end];

            if (quote != '\0')
            {
                if (c == quote) quote = '\0';
                else if (c == '\\') ++end;
                continue;
            }

            if (c == '"' || c == '\'') quote = c;
            else if (c == '(' || c == '[') ++depth;
            else if ((c == ')' || c == ']') && depth > 0) --depth;
            else if (c == ';' && depth == 0) break;
            else if (c == ':' && colon == std::string_view::npos) colon = end;
        }

        if (colon != std::string_view::npos)
        {
            const auto name = trimmed (block.substr (i, colon - i));
            auto value = trimmed (block.substr (colon + 1, std::min (end, block.size()) - colon - 1));
            bool important = false;

            if (const auto bang = value.rfind ('!'); bang != std::string_view::npos
                 && equalsIgnoringCase (trimmed (value.substr (bang + 1)), "important"))
            {
                important = true;
                value = trimmed (value.substr (0, bang));
            }

            if (! name.empty())
                callback (name, value, important);
        }

        i = end + 1;
    }
}

} // namespace sivorn::svg
