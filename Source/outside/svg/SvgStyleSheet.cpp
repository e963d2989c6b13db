/*
 * Reads a style sheet into rules of simple selectors, and finds the rules that apply to one
 * element in the order their declarations should be applied. add walks the text rule by rule,
 * skipping comments, CDO/CDC and at-rules, and refuses the sheet on @import. addRule parses each
 * block once into the shared pool, normal declarations and then important ones, and files each
 * kept selector under a single key. findMatches looks up only the buckets an element can hit,
 * rechecks each candidate, charges the work to a caller's budget and sorts what it found.
 */
#include "SvgStyleSheet.h"

#include <algorithm>

namespace sivorn::svg
{

namespace
{
    bool isIdentChar (char c) noexcept
    {
        // Bytes from 0x80 up count as part of a name, so a UTF-8 encoded name is read whole.
        return isAsciiLetter (c) || isDigit (c) || c == '-' || c == '_' || (unsigned char) c >= 0x80;
    }

    std::string_view readIdent (Cursor& c) noexcept
    {
        const auto start = c.p;

        while (! c.atEnd() && isIdentChar (c.peek()))
            ++c.p;

        // Empty when the next character cannot be part of a name; the cursor then has not moved.
        return { start, (size_t) (c.p - start) };
    }

    // Where a block opened at 'from' (just past its '{') closes: past its '}', or the end.
    size_t skipBlock (std::string_view css, size_t from) noexcept
    {
        int depth = 1;
        char quote = '\0';

        for (auto i = from; i < css.size(); ++i)
        {
            const auto c = css[i];

            if (quote != '\0')
            {
                // Quoted text and comments are passed over so that a brace inside them does not
                // change the depth; a backslash inside quotes skips the next character.
                if (c == '\\') ++i;
                else if (c == quote) quote = '\0';
            }
            else if (c == '"' || c == '\'') quote = c;
            else if (c == '/' && i + 1 < css.size() && css[i + 1] == '*')
            {
                const auto close = css.find ("*/", i + 2);
                i = close == std::string_view::npos ? css.size() : close + 1;
            }
            else if (c == '{') ++depth;
            else if (c == '}' && --depth == 0) return i + 1;
        }

        // An unclosed block runs to the end of the text.
        return css.size();
    }

    // Comments, blanks and the <!-- --> CSS lets stand between rules.
    size_t skipBetweenRules (std::string_view css, size_t i) noexcept
    {
        for (;;)
        {
            while (i < css.size() && isBlank (css[i]))
                ++i;

            if (css.compare (i, 2, "/*") == 0)
            {
                const auto close = css.find ("*/", i + 2);
                // An unclosed comment swallows the rest of the text.
                i = close == std::string_view::npos ? css.size() : close + 2;
            }
            else if (css.compare (i, 4, "<!--") == 0) i += 4;
            else if (css.compare (i, 3, "-->") == 0)  i += 3;
            else return i;
        }
    }
}

void parseDeclarations (std::string_view block, std::vector<Declaration>& pool, std::vector<Declaration>& important)
{
    forEachDeclaration (block, [&] (std::string_view name, std::string_view value, bool isImportant)
    {
        auto& into = isImportant ? important : pool;
        Declaration d;

        if (equalsIgnoringCase (name, "marker"))
        {
            // The marker shorthand becomes the three marker properties, each parsed from the same
            // value.
            for (auto p : { Property::markerStart, Property::markerMid, Property::markerEnd })
                if (parseDeclaration (p, value, d))
                    into.push_back (d);

            return;
        }

        // Names match in any case; unknown names and values that do not parse are dropped.
        if (const auto property = findProperty (name, true))
            if (parseDeclaration (*property, value, d))
                into.push_back (d);
    });
}

bool StyleSheet::add (std::string_view css, std::vector<Declaration>& pool)
{
    size_t i = 0;

    while ((i = skipBetweenRules (css, i)) < css.size())
    {
        if (css[i] == '@')
        {
            Cursor c (css.substr (i + 1));
            const auto name = readIdent (c);

            // @import refuses the whole sheet: add returns false at once, though rules before it
            // are already added.
            if (equalsIgnoringCase (name, "import"))
                return false;

            // Another at-rule ends at its ';' or with its block.
            const auto semicolon = css.find_first_of (";{", i);

            // Text after an unfinished at-rule is ignored.
            if (semicolon == std::string_view::npos)
                return true;

            // Braces are matched, so "@media print { rect { fill: red } }" is skipped whole,
            // nested rule included.
            i = css[semicolon] == ';' ? semicolon + 1 : skipBlock (css, semicolon + 1);
            continue;
        }

        const auto open = css.find ('{', i);

        if (open == std::string_view::npos)
            return true;

        const auto close = skipBlock (css, open + 1);
        // Drops the closing '}' when there is one; an unclosed block is passed on to its end.
        const auto blockEnd = close > open + 1 && close <= css.size() && css[close - 1] == '}' ? close - 1 : close;
        addRule (css.substr (i, open - i), css.substr (open + 1, blockEnd - open - 1), pool);
        i = close;
    }

    return true;
}

void StyleSheet::addRule (std::string_view selectorList, std::string_view block, std::vector<Declaration>& pool)
{
    std::vector<Declaration> important;
    // The rule's declarations fill one stretch of pool, the normal ones from first and the
    // important ones right after; every selector of the list shares it.
    const auto first = (int) pool.size();
    parseDeclarations (block, pool, important);
    const auto numNormal = (int) pool.size() - first;
    pool.insert (pool.end(), important.begin(), important.end());

    // A rule with no usable declaration adds no selectors.
    if (pool.size() == (size_t) first)
        return;

    size_t start = 0;

    // Uses <= so the text after the last comma is read too; after it, start passes the size and
    // the loop ends.
    while (start <= selectorList.size())
    {
        auto comma = selectorList.find (',', start);

        if (comma == std::string_view::npos)
            comma = selectorList.size();

        Cursor c (trimmed (selectorList.substr (start, comma - start)));
        start = comma + 1;

        Selector s;
        // order counts only the selectors kept, across every rule added to this sheet, and breaks
        // ties in specificity.
        s.order = (int) selectors.size();
        s.firstDeclaration = first;
        s.numDeclarations = numNormal;
        s.firstImportant = first + numNormal;
        s.numImportant = (int) important.size();

        const bool any = c.skip ('*');

        if (! any)
            s.type = readIdent (c);

        // An empty selector (a comma too many) matches nothing.
        bool simple = any || ! s.type.empty() || c.peek() == '.' || c.peek() == '#';

        // Only an optional type or *, followed by classes and at most one id, is kept. Anything
        // else drops this selector, but not the others in its list.
        while (! c.atEnd() && simple)
        {
            if (c.skip ('.'))
            {
                const auto name = readIdent (c);

                if (name.empty() || s.numClasses == maxClassesInSelector)
                    simple = false;
                else
                    s.classes[s.numClasses++] = name;
            }
            else if (c.skip ('#') && s.id.empty())
            {
                s.id = readIdent (c);
                simple = ! s.id.empty();
            }
            else
            {
                simple = false; // a combinator, an attribute selector, a pseudo-class: never matched
            }
        }

        if (! simple)
            continue;

        // For example, "rect.a.b" gives (2 << 8) + 1 = 513, and "#logo" gives 65536.
        s.specificity = (s.id.empty() ? 0 : 1 << 16) + (s.numClasses << 8) + (s.type.empty() ? 0 : 1);
        const auto index = (int) selectors.size();
        selectors.push_back (s);

        // Each selector is filed under one key only, the most selective it has, so findMatches
        // reaches it at most once.
        if (! s.id.empty())             byId[s.id].push_back (index);
        else if (s.numClasses > 0)      byClass[s.classes[0]].push_back (index);
        else if (! s.type.empty())      byType[s.type].push_back (index);
        else                            universal.push_back (index);
    }
}

bool StyleSheet::matches (const Selector& s, std::string_view type, std::string_view id,
                          const std::vector<std::string_view>& classes) const noexcept
{
    if (! s.type.empty() && s.type != type)
        return false;

    if (! s.id.empty() && s.id != id)
        return false;

    // classes must be sorted for binary_search, as findMatches leaves them.
    for (int i = 0; i < s.numClasses; ++i)
        if (! std::binary_search (classes.begin(), classes.end(), s.classes[i]))
            return false;

    return true;
}

bool StyleSheet::findMatches (std::string_view type, std::string_view id, std::string_view classAttribute,
                              std::vector<Match>& found, size_t& budget) const
{
    if (selectors.empty())
        return true;

    // The element's classes, once each, sorted for the look-ups.
    std::vector<std::string_view> classes;
    forEachClass (classAttribute, [&classes] (std::string_view name) { classes.push_back (name); });

    // Each class of the element costs one unit, and each candidate selector costs one plus its
    // class count. Running out sets budget to zero and returns false.
    if (classes.size() > budget)
    {
        budget = 0;
        return false;
    }

    budget -= classes.size();
    std::sort (classes.begin(), classes.end());
    // Duplicates are removed so that a class written twice does not look up the same bucket twice
    // and record its matches twice.
    classes.erase (std::unique (classes.begin(), classes.end()), classes.end());

    const auto start = found.size();

    const auto consider = [&] (const std::vector<int>& candidates)
    {
        for (const auto index : candidates)
        {
            const auto& s = selectors[(size_t) index];
            const auto cost = (size_t) 1 + (size_t) s.numClasses;

            if (cost > budget)
            {
                budget = 0;
                return false;
            }

            budget -= cost;

            if (matches (s, type, id, classes))
                found.push_back ({ s.specificity, s.order, s.firstDeclaration, s.numDeclarations, s.firstImportant, s.numImportant });
        }

        return true;
    };

    const auto lookUp = [&] (const std::unordered_map<std::string_view, std::vector<int>>& table, std::string_view key)
    {
        const auto it = table.find (key);
        return it == table.end() || consider (it->second);
    };

    // The chain stops at the first look-up that runs out of budget; matches found until then stay
    // in found.
    bool withinBudget = consider (universal) && lookUp (byType, type) && (id.empty() || lookUp (byId, id));

    for (const auto& name : classes)
        withinBudget = withinBudget && lookUp (byClass, name);

    // Only the entries added by this call are sorted, in ascending order, so applying them in turn
    // lets the most specific, and then the latest, win.
    std::sort (found.begin() + (std::ptrdiff_t) start, found.end(), [] (const Match& a, const Match& b)
    {
        return a.specificity != b.specificity ? a.specificity < b.specificity : a.order < b.order;
    });

    return withinBudget;
}

} // namespace sivorn::svg
