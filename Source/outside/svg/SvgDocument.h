#pragma once

#include "SvgStyleSheet.h"
#include "SvgXml.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

/** A logo's XML tree made ready to draw: its elements known, its ids found, its styles cascaded. */
namespace sivorn::svg
{

enum class ElementKind : uint8_t
{
    svg, g, a, defs, symbol, use,
    path, rect, circle, ellipse, line, polyline, polygon,
    linearGradient, radialGradient, stop, clipPath, style,
    refusedWhenDrawn,   // text, image, foreignObject, switch: a logo does not draw them
    refusedAnywhere,    // scripts and animation
    definition,         // filter, mask, pattern, marker and the like: drawn only where referenced
    inert               // title, desc, metadata, unknown elements and those of other namespaces
};

/** How far the cascade of styles may go for one document. */
struct CascadeLimits
{
    size_t work = (size_t) 1 << 21;     // style-sheet candidates looked at and declarations applied
};

class Document
{
public:
    /** Null, with the reason, for a document that is not an SVG one or refuses a logo. */
    static std::unique_ptr<Document> prepare (std::unique_ptr<XmlTree> tree, const CascadeLimits& limits, std::string& refusal);

    const XmlTree& getTree() const noexcept { return *tree; }
    const XmlElement& element (int index) const noexcept { return tree->elements[(size_t) index]; }
    ElementKind kind (int index) const noexcept { return kinds[(size_t) index]; }

    /** The value of an SVG attribute of the element; empty when it has none. */
    std::string_view attribute (int index, std::string_view name) const noexcept;
    bool hasAttribute (int index, std::string_view name) const noexcept;

    /** The href of a use or a gradient: xlink:href, or SVG 2's plain href. */
    std::string_view href (int index) const noexcept;

    /** The first element with that id, or -1. */
    int findId (std::string_view id) const noexcept;

    /** Whether the one element holds the other among its descendants, or is it. */
    bool isAncestorOrSelf (int ancestor, int element) const noexcept;

    /** The element's declared properties, cascaded, one for each property at most. */
    const std::vector<Declaration>& getPool() const noexcept { return pool; }
    const int* declarationsOf (int index, size_t& count) const noexcept;

    /** The computed 'color' of an element, for the currentColor of gradient stops. */
    Colour colourOf (int index);

private:
    Document() = default;

    bool cascade (const CascadeLimits& limits, std::string& refusal);

    std::unique_ptr<XmlTree> tree;
    std::vector<ElementKind> kinds;
    std::unordered_map<std::string_view, int> ids;
    std::vector<Declaration> pool;
    std::vector<int> declared;              // indices into the pool
    std::vector<std::pair<int, int>> ranges;// each element's run in declared
    std::vector<signed char> colourKnown;   // memo of colourOf
    std::vector<Colour> colours;
};

} // namespace sivorn::svg
