#include "SvgDocument.h"

#include <algorithm>

namespace sivorn::svg
{

namespace
{
    struct KindName
    {
        std::string_view name;
        ElementKind kind;
    };

    constexpr KindName kindNames[] {
        { "svg", ElementKind::svg }, { "g", ElementKind::g }, { "a", ElementKind::a }, { "defs", ElementKind::defs },
        { "symbol", ElementKind::symbol }, { "use", ElementKind::use }, { "path", ElementKind::path },
        { "rect", ElementKind::rect }, { "circle", ElementKind::circle }, { "ellipse", ElementKind::ellipse },
        { "line", ElementKind::line }, { "polyline", ElementKind::polyline }, { "polygon", ElementKind::polygon },
        { "linearGradient", ElementKind::linearGradient }, { "radialGradient", ElementKind::radialGradient },
        { "stop", ElementKind::stop }, { "clipPath", ElementKind::clipPath }, { "style", ElementKind::style },
        { "text", ElementKind::refusedWhenDrawn }, { "image", ElementKind::refusedWhenDrawn },
        { "foreignObject", ElementKind::refusedWhenDrawn }, { "switch", ElementKind::refusedWhenDrawn },
        { "script", ElementKind::refusedAnywhere }, { "animate", ElementKind::refusedAnywhere },
        { "animateMotion", ElementKind::refusedAnywhere }, { "animateTransform", ElementKind::refusedAnywhere },
        { "animateColor", ElementKind::refusedAnywhere }, { "set", ElementKind::refusedAnywhere },
        { "discard", ElementKind::refusedAnywhere },
        { "filter", ElementKind::definition }, { "mask", ElementKind::definition }, { "pattern", ElementKind::definition },
        { "marker", ElementKind::definition }, { "font", ElementKind::definition }, { "font-face", ElementKind::definition },
        { "cursor", ElementKind::definition }, { "view", ElementKind::definition }, { "color-profile", ElementKind::definition },
    };

    ElementKind kindOf (const XmlElement& e) noexcept
    {
        if (e.ns != XmlNamespace::svg)
            return ElementKind::inert;

        for (const auto& k : kindNames)
            if (k.name == e.name)
                return k.kind;

        return ElementKind::inert;
    }
}

std::unique_ptr<Document> Document::prepare (std::unique_ptr<XmlTree> xml, const CascadeLimits& limits, std::string& refusal)
{
    std::unique_ptr<Document> document (new Document());
    auto& d = *document;
    d.tree = std::move (xml);

    const auto& elements = d.tree->elements;

    if (elements.empty() || elements[0].ns != XmlNamespace::svg || elements[0].name != "svg")
    {
        refusal = "the document is not an SVG drawing";
        return nullptr;
    }

    d.kinds.reserve (elements.size());

    for (size_t i = 0; i < elements.size(); ++i)
    {
        const auto kind = kindOf (elements[i]);
        d.kinds.push_back (kind);

        if (kind == ElementKind::refusedAnywhere)
        {
            refusal = "it holds a script or an animation (<" + std::string (elements[i].name) + ">)";
            return nullptr;
        }

        if (elements[i].ns == XmlNamespace::svg)
            if (const auto* id = d.tree->findAttribute (elements[i], "id"); id != nullptr && ! id->value.empty())
                d.ids.emplace (id->value, (int) i);
    }

    if (! d.cascade (limits, refusal))
        return nullptr;

    d.colourKnown.assign (elements.size(), 0);
    d.colours.resize (elements.size());
    return document;
}

bool Document::cascade (const CascadeLimits& limits, std::string& refusal)
{
    const auto& elements = tree->elements;
    StyleSheet sheet;

    for (size_t i = 0; i < elements.size(); ++i)
    {
        if (kinds[i] != ElementKind::style)
            continue;

        const auto type = trimmed (attribute ((int) i, "type"));

        if (! type.empty() && ! equalsIgnoringCase (type, "text/css"))
            continue;

        if (! sheet.add (elements[i].text, pool))
        {
            refusal = "its style sheet imports another";
            return false;
        }
    }

    auto work = limits.work;
    std::vector<StyleSheet::Match> matches;
    std::vector<Declaration> important;
    int chosen[propertyCount];
    ranges.assign (elements.size(), { 0, 0 });

    const auto choose = [&chosen] (int poolIndex, const std::vector<Declaration>& from)
    {
        chosen[(int) from[(size_t) poolIndex].property] = poolIndex;
    };

    for (size_t i = 0; i < elements.size(); ++i)
    {
        const auto& e = elements[i];

        if (e.ns != XmlNamespace::svg || kinds[i] == ElementKind::inert)
            continue;

        std::fill (std::begin (chosen), std::end (chosen), -1);

        // Presentation attributes first, then the sheet's rules, then the style attribute;
        // then what is important, in the same order.
        for (int a = 0; a < e.numAttributes; ++a)
        {
            const auto& attribute = tree->attributes[(size_t) (e.firstAttribute + a)];

            if (attribute.ns != XmlNamespace::svg)
                continue;

            if (const auto property = findProperty (attribute.name, false))
            {
                Declaration declaration;

                if (parseDeclaration (*property, attribute.value, declaration))
                {
                    pool.push_back (declaration);
                    choose ((int) pool.size() - 1, pool);
                }
            }
        }

        matches.clear();

        if (! sheet.isEmpty()
             && ! sheet.findMatches (e.name, attribute ((int) i, "id"), attribute ((int) i, "class"), matches, work))
        {
            refusal = "its style sheet takes too long to match";
            return false;
        }

        const auto styleText = attribute ((int) i, "style");
        important.clear();
        const auto firstStyle = (int) pool.size();
        parseDeclarations (styleText, pool, important);
        const auto endStyle = (int) pool.size();
        pool.insert (pool.end(), important.begin(), important.end());

        size_t applied = (size_t) (pool.size() - (size_t) firstStyle);

        for (const auto& m : matches)
        {
            applied += (size_t) (m.numDeclarations + m.numImportant);

            for (int k = 0; k < m.numDeclarations; ++k)
                choose (m.firstDeclaration + k, pool);
        }

        if (applied > work)
        {
            refusal = "its style sheet takes too long to apply";
            return false;
        }

        work -= applied;

        for (int k = firstStyle; k < endStyle; ++k)
            choose (k, pool);

        for (const auto& m : matches)
            for (int k = 0; k < m.numImportant; ++k)
                choose (m.firstImportant + k, pool);

        for (int k = endStyle; k < (int) pool.size(); ++k)
            choose (k, pool);

        const auto first = (int) declared.size();

        for (const auto index : chosen)
            if (index >= 0)
                declared.push_back (index);

        ranges[i] = { first, (int) declared.size() - first };
    }

    return true;
}

std::string_view Document::attribute (int index, std::string_view name) const noexcept
{
    const auto* a = tree->findAttribute (element (index), name);
    return a != nullptr ? a->value : std::string_view();
}

bool Document::hasAttribute (int index, std::string_view name) const noexcept
{
    return tree->findAttribute (element (index), name) != nullptr;
}

std::string_view Document::href (int index) const noexcept
{
    if (const auto* a = tree->findAttribute (element (index), "href", XmlNamespace::xlink))
        return a->value;

    return attribute (index, "href");
}

int Document::findId (std::string_view id) const noexcept
{
    const auto found = ids.find (id);
    return found != ids.end() ? found->second : -1;
}

bool Document::isAncestorOrSelf (int ancestor, int index) const noexcept
{
    // Depth is capped by the XML reader: this climbs a bounded way.
    for (auto i = index; i >= 0; i = element (i).parent)
        if (i == ancestor)
            return true;

    return false;
}

const int* Document::declarationsOf (int index, size_t& count) const noexcept
{
    const auto& range = ranges[(size_t) index];
    count = (size_t) range.second;
    return declared.data() + range.first;
}

Colour Document::colourOf (int index)
{
    // Up to the nearest element whose colour is known, then down again: each element once.
    std::vector<int> path;
    auto i = index;

    while (i >= 0 && colourKnown[(size_t) i] == 0)
    {
        path.push_back (i);
        i = element (i).parent;
    }

    Colour inherited = i >= 0 ? colours[(size_t) i] : Colour {};

    for (auto it = path.rbegin(); it != path.rend(); ++it)
    {
        size_t count = 0;
        const auto* indices = declarationsOf (*it, count);

        for (size_t k = 0; k < count; ++k)
        {
            const auto& d = pool[(size_t) indices[k]];

            if (d.property == Property::color && ! d.inherit && d.paint.kind == Paint::Kind::colour)
                inherited = d.paint.colour;
        }

        colours[(size_t) *it] = inherited;
        colourKnown[(size_t) *it] = 1;
    }

    return inherited;
}

} // namespace sivorn::svg
