#pragma once

#include "SvgStyle.h"

#include <string_view>
#include <unordered_map>
#include <vector>

/** A logo's <style> sheets: rules of simple selectors, found through tables of their keys. */
namespace sivorn::svg
{

/**
    The rules of CSS that a drawing program writes into a logo: selectors of a type (or *),
    classes and an id, in comma lists, with their declarations. A selector of anything else
    (a combinator, an attribute, a pseudo-class) matches nothing; at-rules (@media, @font-face)
    are passed over, except @import, which reaches outside the file.

    Each selector is filed under its most telling key (its id, else its first class, else its
    type, else among the universal ones), so an element's candidates are found by look-ups
    of its own id, classes and type, never by going through every rule.
*/
class StyleSheet
{
public:
    /**
        Reads one sheet's text; its declarations are parsed into the pool. False when it
        reaches outside the file.
    */
    bool add (std::string_view css, std::vector<Declaration>& pool);

    struct Match
    {
        int specificity;
        int order;
        int firstDeclaration, numDeclarations;  // in the pool
        int firstImportant, numImportant;
    };

    /**
        Appends the rules that match an element of that type, id and class attribute, in the
        order CSS applies them. Each candidate looked at is charged to the budget; false when
        it runs out.
    */
    bool findMatches (std::string_view type, std::string_view id, std::string_view classAttribute,
                      std::vector<Match>& matches, size_t& budget) const;

    bool isEmpty() const noexcept { return selectors.empty(); }

private:
    static constexpr int maxClassesInSelector = 8;

    struct Selector
    {
        std::string_view type;      // empty for any
        std::string_view id;        // empty for none
        std::string_view classes[maxClassesInSelector];
        int numClasses = 0;
        int specificity = 0;
        int order = 0;
        int firstDeclaration = 0, numDeclarations = 0;
        int firstImportant = 0, numImportant = 0;
    };

    bool matches (const Selector& selector, std::string_view type, std::string_view id,
                  const std::vector<std::string_view>& classes) const noexcept;
    void addRule (std::string_view selectorList, std::string_view block, std::vector<Declaration>& pool);

    std::vector<Selector> selectors;
    std::unordered_map<std::string_view, std::vector<int>> byId, byClass, byType;
    std::vector<int> universal;
};

/** Calls back each class of a class attribute, as blanks part them. */
template <typename Callback>
void forEachClass (std::string_view classes, Callback&& callback)
{
    size_t i = 0;

    while (i < classes.size())
    {
        while (i < classes.size() && isBlank (classes[i]))
            ++i;

        const auto start = i;

        while (i < classes.size() && ! isBlank (classes[i]))
            ++i;

        if (i > start)
            callback (classes.substr (start, i - start));
    }
}

/**
    Appends the declarations of a block (a rule's or a style attribute's) that parse, for
    the properties a logo reads: those that are !important to the second list. The
    shorthand "marker" stands for its three properties.
*/
void parseDeclarations (std::string_view block, std::vector<Declaration>& pool,
                        std::vector<Declaration>& important);

} // namespace sivorn::svg
