#pragma once

#include "SvgGeometry.h"
#include "SvgNumbers.h"

#include <cstdint>
#include <string_view>
#include <vector>

/** SVG's attribute and property values: lengths, colours, paints, transforms, view boxes. */
namespace sivorn::svg
{

/** ASCII case-insensitive equality, as CSS compares keywords. */
bool equalsIgnoringCase (std::string_view a, std::string_view b) noexcept;

/** The text without blanks at either end. */
std::string_view trimmed (std::string_view text) noexcept;

struct Length
{
    enum class Unit : unsigned char { none, px, pt, pc, mm, cm, in, em, ex, percent };

    double value = 0.0;
    Unit unit = Unit::none;

    /** In user units; a percentage of the base (the viewport's width, height or normalised diagonal). */
    double resolve (double percentBase) const noexcept;
};

/** One length and nothing else. */
bool parseLength (std::string_view text, Length& length) noexcept;

/** A length, as far as it goes, from a list. */
bool readLength (Cursor& c, Length& length) noexcept;

/** Numbers apart by blanks or commas (a point list, a view box, a dash array of plain numbers). */
bool parseNumberList (std::string_view text, std::vector<double>& numbers);

/** A colour, without its use's opacity; alpha in [0, 1]. */
struct Colour
{
    uint8_t red = 0, green = 0, blue = 0;
    double alpha = 1.0;

    bool operator== (const Colour& o) const noexcept { return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha; }
};

/**
    CSS's colours as drawing programs write them: #rgb, #rgba, #rrggbb, #rrggbbaa, rgb() and
    rgba() of numbers or per cents, hsl() and hsla(), a named colour in any case, transparent.
    Not currentColor, which the caller resolves.
*/
bool parseColour (std::string_view text, Colour& colour) noexcept;

/** A fill or a stroke as written: none, a colour, currentColor, or a reference with its fallback. */
struct Paint
{
    enum class Kind : unsigned char { none, colour, currentColour, reference };

    Kind kind = Kind::none;
    Colour colour;                      // for colour, and for a reference's fallback colour
    std::string_view id;                // for reference: the id after '#'
    Kind fallback = Kind::none;         // for reference: none, colour or currentColour
};

enum class ReferenceForm { none, local, outside };

/**
    A url(...) value: local names an element of this document ("url(#id)", quoted or not),
    outside anything else (another file, a web address), which a logo may not reach.
*/
ReferenceForm readUrl (Cursor& c, std::string_view& id) noexcept;

/** An href's value: "#id" local, anything else outside. */
ReferenceForm parseHref (std::string_view text, std::string_view& id) noexcept;

/** False for a value that is no paint; outside references are reported by the form. */
bool parsePaint (std::string_view text, Paint& paint, ReferenceForm& form) noexcept;

/** A transform list; the identity for an empty one. False for anything not one. */
bool parseTransform (std::string_view text, Affine& transform) noexcept;

struct ViewBox
{
    double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
};

/** Four numbers, the width and height above zero. */
bool parseViewBox (std::string_view text, ViewBox& box) noexcept;

struct AspectRatio
{
    enum class Align : unsigned char { none, min, mid, max };

    Align x = Align::mid, y = Align::mid;
    bool slice = false;
};

bool parseAspectRatio (std::string_view text, AspectRatio& ratio) noexcept;

/** The map from a view box into a viewport of that place and size, as preserveAspectRatio asks. */
Affine viewBoxTransform (const ViewBox& box, const AspectRatio& ratio, double x, double y, double width, double height) noexcept;

} // namespace sivorn::svg
