#include "OutsideSvg.h"

#include <cmath>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <vector>

namespace sivorn
{

namespace
{
    constexpr int maxTransformFunctions = 64;

    juce::Result refuse (const juce::String& why) { return juce::Result::fail ("SVG refused: " + why); }

    bool isIdChar (juce::juce_wchar c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == '-' || c == '.' || c == ':';
    }

    // JUCE looks an id up by the exact text after a '#' (trimmed, up to a closing bracket),
    // so with ids of plain characters the run of them after each '#' covers every element
    // it can reach, and perhaps a few more.
    bool isPlainId (const juce::String& id)
    {
        if (id.isEmpty() || id.length() > 256)
            return false;

        for (const auto c : id)
            if (! isIdChar (c))
                return false;

        return true;
    }

    void collectIdsAfterHashes (const juce::String& text, std::vector<juce::String>& ids)
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            if (p.getAndAdvance() != '#')
                continue;

            p = p.findEndOfWhitespace();
            auto end = p;

            while (! end.isEmpty() && isIdChar (*end))
                ++end;

            if (end != p)
                ids.emplace_back (p, end);

            p = end;
        }
    }

    // JUCE reads an exponent into an int, and the integers of a colour with an int that
    // it negates, without overflow checks: no run of more than nine digits (leading
    // zeros aside) unless it is a fraction's.
    bool hasOverlongNumber (const juce::String& text)
    {
        juce::juce_wchar previous = 0;

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            if (! p.isDigit())
            {
                previous = p.getAndAdvance();
                continue;
            }

            const bool fraction = previous == '.';

            while (*p == '0')
                ++p;

            int digits = 0;

            for (; p.isDigit(); ++p)
                ++digits;

            if (! fraction && digits > 9)
                return true;

            previous = '0';
        }

        return false;
    }

    // JUCE's own walk through path data, as far as where it leaves its pointer: a
    // horizontal or vertical line steps over what is not its number by one character, past
    // the end of the data when nothing but blanks and commas are left. Every other step
    // checks for the end.
    bool pathDataStepsPastItsEnd (const juce::String& pathData)
    {
        using Pointer = juce::String::CharPointerType;

        const auto skipBlanks = [] (Pointer& p)
        {
            while (p.isWhitespace() || *p == ',')
                ++p;
        };

        const auto isStartOfNumber = [] (juce::juce_wchar c) { return juce::CharacterFunctions::isDigit (c) || c == '-' || c == '+'; };

        // False, with p past the blanks, when no number starts there.
        const auto number = [&] (Pointer& p)
        {
            skipBlanks (p);
            auto s = p;

            if (isStartOfNumber (*s))
                ++s;

            while (s.isDigit())
                ++s;

            if (*s == '.')
                for (++s; s.isDigit(); ++s) {}

            if ((*s == 'e' || *s == 'E') && isStartOfNumber (s[1]))
                for (s += 2; s.isDigit(); ++s) {}

            if (s == p)
                return false;

            p = s;
            skipBlanks (p);
            return true;
        };

        const auto pointOrSkip = [&] (Pointer& p)
        {
            if (number (p) && number (p))
                return true;

            if (! p.isEmpty())
                ++p;

            return false;
        };

        const auto flag = [&] (Pointer& p)
        {
            skipBlanks (p);

            if (*p != '0' && *p != '1')
                return false;

            ++p;
            skipBlanks (p);
            return true;
        };

        auto d = pathData.getCharPointer().findEndOfWhitespace();
        auto command = (juce::juce_wchar) 0;

        while (! d.isEmpty())
        {
            if (juce::CharPointer_ASCII ("MmLlHhVvCcSsQqTtAaZz").indexOf (*d) >= 0)
                command = d.getAndAdvance();

            switch (command)
            {
                case 'M': case 'm':  if (pointOrSkip (d)) command = 'l'; break;
                case 'L': case 'l':
                case 'T': case 't':  pointOrSkip (d); break;
                case 'C': case 'c':  pointOrSkip (d) && pointOrSkip (d) && pointOrSkip (d); break;
                case 'S': case 's':
                case 'Q': case 'q':  pointOrSkip (d) && pointOrSkip (d); break;
                case 'A': case 'a':  pointOrSkip (d) && number (d) && flag (d) && flag (d) && pointOrSkip (d); break;
                case 'Z': case 'z':  d.incrementToEndOfWhitespace(); command = 'M'; break;

                case 'H': case 'h':
                case 'V': case 'v':
                    if (! number (d))
                    {
                        if (d.isEmpty())
                            return true;

                        ++d;
                    }
                    break;

                default:
                    return false;
            }
        }

        return false;
    }

    // Every "url(" must lead to a '#': the document names nothing outside itself.
    bool urlsAreInternal (const juce::String& text)
    {
        const juce::CharPointer_ASCII url ("url(");

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            if (juce::CharacterFunctions::compareIgnoreCaseUpTo (p, url, 4) != 0)
                continue;

            auto target = (p + 4).findEndOfWhitespace();

            if (*target == '"' || *target == '\'')
                target = (target + 1).findEndOfWhitespace();

            if (*target != '#')
                return false;
        }

        return true;
    }

    //==============================================================================
    // How far from the origin something is drawn, bounded from above: a point at
    // distance x in its own coordinates lands within scale * (x + offset). Scales are
    // taken at least 1, so the bound holds whatever order transforms come in.
    struct Reach
    {
        double scale = 1.0, offset = 0.0;

        Reach then (const Reach& inner) const noexcept { return { scale * inner.scale, offset + inner.offset }; }
        double of (double distance) const noexcept     { return scale * (distance + offset); }
    };

    struct Number
    {
        double magnitude;
        double unit; // after it: an inch is 96 units, a per cent at most a hundred
    };

    // The number that starts at p, if one does: p is left after it.
    std::optional<Number> readNumber (juce::String::CharPointerType& p)
    {
        auto q = p;

        if (*q == '-' || *q == '+')
            ++q;

        const auto mantissa = q;

        while (q.isDigit())
            ++q;

        if (*q == '.')
            for (++q; q.isDigit(); ++q) {}

        if (q == mantissa || (q == mantissa + 1 && *mantissa == '.'))
            return std::nullopt;

        if ((*q == 'e' || *q == 'E') && (q[1] == '-' || q[1] == '+' || juce::CharacterFunctions::isDigit (q[1])))
            for (q += 2; q.isDigit(); ++q) {}

        auto start = p;
        const auto magnitude = std::abs (juce::CharacterFunctions::readDoubleValue (start));
        p = q;
        return Number { magnitude, *q == '%' ? 100.0 : q.isLetter() ? 96.0 : 1.0 };
    }

    template <typename Callback>
    void forEachNumber (const juce::String& text, Callback&& callback)
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            if (const auto number = readNumber (p))
                callback (*number);
            else
                ++p;
        }
    }

    double sumOfNumbers (const juce::String& text)
    {
        double sum = 0.0;
        forEachNumber (text, [&sum] (const Number& n) { sum += n.magnitude * n.unit; });
        return sum;
    }

    std::vector<double> numbersOf (const juce::String& text)
    {
        std::vector<double> numbers;
        forEachNumber (text, [&numbers] (const Number& n) { numbers.push_back (n.magnitude); });
        return numbers;
    }

    // What JUCE makes of a shape, for what it costs: the characters of its path data (those
    // of arcs apart, as each arc becomes up to 126 lines), and its curves, which a stroke
    // flattens into about as many steps as the square root of their size.
    struct Geometry
    {
        int64_t characters = 0, arcCharacters = 0;
        int64_t curves = 0;
        double curveRoots = 0.0; // the square roots of their sizes, in units, added up

        void addCurves (int64_t count, double size)
        {
            curves += count;
            curveRoots += (double) count * std::sqrt (size);
        }
    };

    struct PathData
    {
        double reach = 0.0;
        Geometry geometry;
    };

    // Path data, which takes no units. Its reach is the largest absolute coordinate, plus
    // every relative step and every number of an arc; a curve is as large as its numbers,
    // and for an absolute one the reach so far besides, which bounds where it starts.
    PathData readPath (const juce::String& data)
    {
        PathData path;
        double largest = 0.0, steps = 0.0, curveSize = 0.0;
        int curveNumbers = 0, curveArity = 0;
        auto command = (juce::juce_wchar) 'M';

        const auto endCurve = [&]
        {
            if (curveNumbers > 0)
                path.geometry.addCurves (1, curveSize);

            curveNumbers = 0;
            curveSize = 0.0;
        };

        for (auto p = data.getCharPointer(); ! p.isEmpty();)
        {
            const auto start = p.getAddress();

            if (const auto number = readNumber (p))
            {
                const bool relative = juce::CharacterFunctions::isLowerCase (command);

                if (curveArity > 0)
                {
                    curveSize = juce::jmax (curveSize, number->magnitude + (relative ? 0.0 : largest + steps));

                    if (++curveNumbers == curveArity)
                        endCurve();
                }

                if (relative || command == 'A')
                    steps += number->magnitude;
                else
                    largest = juce::jmax (largest, number->magnitude);
            }
            else
            {
                if (p.isLetter())
                {
                    endCurve();
                    command = *p;

                    switch (juce::CharacterFunctions::toUpperCase (command))
                    {
                        case 'C':  curveArity = 6; break;
                        case 'S':
                        case 'Q':  curveArity = 4; break;
                        case 'T':  curveArity = 2; break;
                        default:   curveArity = 0; break;
                    }
                }

                ++p;
            }

            if (command == 'A' || command == 'a')
                path.geometry.arcCharacters += p.getAddress() - start;
        }

        endCurve();
        path.reach = largest + steps;
        path.geometry.characters = (int64_t) data.getNumBytesAsUTF8() - path.geometry.arcCharacters;
        return path;
    }

    // A transform list, function by function, as JUCE reads it; none when it holds more
    // than maxFunctions (JUCE copies what is left of the list after each one).
    std::optional<Reach> reachOfTransform (const juce::String& list, int maxFunctions)
    {
        Reach reach;
        int functions = 0;

        for (auto p = list.getCharPointer(); ! p.isEmpty();)
        {
            const auto nameStart = p;

            while (! p.isEmpty() && *p != '(')
                ++p;

            if (p.isEmpty())
                break;

            if (++functions > maxFunctions)
                return std::nullopt;

            const auto name = juce::String (nameStart, p).trim().toLowerCase();
            const auto argumentsStart = ++p;

            while (! p.isEmpty() && *p != ')')
                ++p;

            auto n = numbersOf (juce::String (argumentsStart, p));
            n.resize (juce::jmax ((size_t) 6, n.size()), 0.0);

            if (! p.isEmpty())
                ++p;

            Reach step;

            if (name.endsWith ("translate"))    step = { 1.0, n[0] + n[1] };
            else if (name.endsWith ("scale"))   step = { juce::jmax (1.0, n[0], n[1]), 0.0 };
            else if (name.endsWith ("rotate"))  step = { 1.5, 2.0 * (n[1] + n[2]) };
            else if (name.endsWith ("skewx") || name.endsWith ("skewy"))
                step = { 1.0 + std::abs (std::tan (juce::degreesToRadians (n[0]))), 0.0 };
            else if (name.endsWith ("matrix"))  step = { juce::jmax (1.0, n[0] + n[2], n[1] + n[3]), n[4] + n[5] };
            else
            {
                const auto sum = std::accumulate (n.begin(), n.end(), 0.0);
                step = { 1.0 + sum, sum };
            }

            reach = reach.then (step);
        }

        return reach;
    }

    // An svg element scales its view box to its width and height (512 each when not given).
    Reach reachOfViewBox (const juce::XmlElement& svg)
    {
        const auto box = numbersOf (svg.getStringAttribute ("viewBox"));

        if (box.size() < 4 || box[2] <= 0.0 || box[3] <= 0.0)
            return {};

        const auto side = [&svg] (const char* name)
        {
            const auto value = svg.hasAttribute (name) ? sumOfNumbers (svg.getStringAttribute (name)) : 512.0;
            return value > 0.0 ? value : 100.0;
        };

        return { juce::jmax (1.0, side ("width") / box[2], side ("height") / box[3]), box[0] + box[1] };
    }

    //==============================================================================
    struct Node
    {
        const juce::XmlElement* xml = nullptr;
        size_t parent = 0;
        std::vector<size_t> children;
        std::vector<juce::String> referencedIds; // after a '#' in its attributes
        std::vector<size_t> references;          // its own, a style sheet's and its ancestors'
        Reach reach;                             // how far from its origin it draws
        Geometry geometry;                       // its own shape
        bool stroked = false;                    // by its own stroke or an ancestor's
        int64_t textRuns = 0, textCharacters = 0; // of a text element
        int64_t lookupWork = 0;                  // of one style lookup, through it and every ancestor
        int64_t work = 0;                        // each time it is drawn, its geometry apart
    };

    juce::Result checkText (const juce::String& text)
    {
        if (text.containsIgnoreCase ("dasharray"))
            return refuse ("a dashed stroke");

        if (hasOverlongNumber (text))
            return refuse ("a number of more digits than JUCE reads safely");

        if (! urlsAreInternal (text))
            return refuse ("a reference outside the document");

        return juce::Result::ok();
    }

    juce::Result readNode (Node& node, std::vector<juce::String>& styleSheetIds)
    {
        const auto& xml = *node.xml;

        // Whatever its namespace or case: a <use> brings in an <IMAGE> as one.
        if (xml.getTagNameWithoutNamespace().equalsIgnoreCase ("image"))
            return refuse ("an image");

        for (int i = 0; i < xml.getNumAttributes(); ++i)
        {
            const auto& name = xml.getAttributeName (i);
            const auto& value = xml.getAttributeValue (i);

            if (name.containsIgnoreCase ("dasharray"))
                return refuse ("a dashed stroke");

            if (name == "id" && ! isPlainId (value))
                return refuse ("an id of other than letters, digits and _ - . :");

            if (name == "d" && pathDataStepsPastItsEnd (value))
                return refuse ("path data that JUCE reads past its end");

            if (name == "class" && value.containsChar ('.'))
                return refuse ("a class with a '.'");

            if ((name.equalsIgnoreCase ("href") || name.endsWithIgnoreCase (":href")) && ! value.startsWithChar ('#'))
                return refuse ("a reference outside the document");

            if (const auto checked = checkText (value); checked.failed())
                return checked;

            collectIdsAfterHashes (value, node.referencedIds);
        }

        // Where it draws: its own numbers count as distance, its transforms as reach.
        double distance = 0.0;

        for (int i = 0; i < xml.getNumAttributes(); ++i)
        {
            const auto& name = xml.getAttributeName (i);
            const auto& value = xml.getAttributeValue (i);

            if (name == "d")
            {
                const auto path = readPath (value);
                distance += path.reach;
                node.geometry = path.geometry;
            }
            else if (name.containsIgnoreCase ("transform"))
            {
                const auto transform = reachOfTransform (value, maxTransformFunctions);

                if (! transform.has_value())
                    return refuse ("a transform of too many steps");

                node.reach = node.reach.then (*transform);
            }
            else if (name != "id" && name != "class" && ! name.endsWith ("href") && name != "viewBox")
                distance += sumOfNumbers (value);
        }

        // Straight lines in points, and the curves of round shapes: each a quarter turn.
        const auto tag = xml.getTagNameWithoutNamespace();
        const auto size = [&xml] (const char* name) { return sumOfNumbers (xml.getStringAttribute (name)); };

        if (tag == "polyline" || tag == "polygon")
            node.geometry.characters = xml.getStringAttribute ("points").getNumBytesAsUTF8();
        else if (tag == "circle")
            node.geometry.addCurves (4, size ("r"));
        else if (tag == "ellipse" || (tag == "rect" && (xml.hasAttribute ("rx") || xml.hasAttribute ("ry"))))
            node.geometry.addCurves (4, juce::jmax (size ("rx"), size ("ry")));

        if (xml.hasTagNameIgnoringNamespace ("svg"))
            node.reach = node.reach.then (reachOfViewBox (xml));

        node.reach.offset += distance;

        const bool isStyleSheet = tag == "style";
        const bool isText = xml.hasTagName ("text") || tag == "tspan";

        for (const auto* child : xml.getChildIterator())
        {
            if (! child->isTextElement())
                continue;

            if (const auto checked = checkText (child->getText()); checked.failed())
                return checked;

            if (isStyleSheet)
                collectIdsAfterHashes (child->getText(), styleSheetIds);

            if (isText)
            {
                ++node.textRuns;
                node.textCharacters += child->getText().length();
            }
        }

        return juce::Result::ok();
    }

    // JUCE reads a style property from the element, from the style sheet when it has a
    // class, and otherwise from its ancestors: each of them may reach what those name.
    juce::Result linkReferences (std::vector<Node>& nodes, const std::vector<juce::String>& styleSheetIds, int maxEdges)
    {
        // Of elements that share an id JUCE takes the first it meets, in its own order: each counts.
        std::unordered_map<juce::String, std::vector<size_t>> byId;

        for (size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i].xml->hasAttribute ("id"))
                byId[nodes[i].xml->getStringAttribute ("id")].push_back (i);

        const auto resolve = [&byId] (const std::vector<juce::String>& ids, std::vector<size_t>& into)
        {
            for (const auto& id : ids)
                if (const auto found = byId.find (id); found != byId.end())
                    into.insert (into.end(), found->second.begin(), found->second.end());
        };

        size_t edges = 0;

        for (size_t i = 0; i < nodes.size(); ++i)
        {
            auto& node = nodes[i];

            if (i > 0)
                node.references = nodes[node.parent].references;

            resolve (node.referencedIds, node.references);

            if (node.xml->hasAttribute ("class"))
                resolve (styleSheetIds, node.references);

            // Each reference brings in at least one element.
            if ((edges += node.references.size()) > (size_t) maxEdges)
                return refuse ("references bring in too many elements");
        }

        return juce::Result::ok();
    }

    //==============================================================================
    // What JUCE 7.0.5 does for an element, in steps of about 5 ns, each weight measured at
    // its worst (attribute names that share the longest start with the names looked up,
    // arcs that turn nearly all the way round, strokes with round joins).
    namespace work
    {
        constexpr int64_t lookups = 16;            // style properties looked up for a stroked shape, the most of any element
        constexpr int64_t lookupsPerTextRun = 2;   // and for each run of text of a text element
        constexpr int64_t perLevel = 12;           // each lookup's step from an element to its parent
        constexpr int64_t perAttribute = 3;        // each lookup scans the attributes for the name, "style" and "class"
        constexpr int64_t perStyleCharacter = 2;   // and reads the style attribute and, with a class, the style sheet
        constexpr int64_t perElementSearched = 3;  // a reference walks the document for its id, reading every element's attributes
        constexpr int64_t perSiblingPair = 1;      // a group fits its bounds to all its children as each one is added
        constexpr int64_t perTextRun = 16000;      // a run of text finds its typeface and measures itself
        constexpr int64_t perTextCharacter = 600;  // and each glyph is laid out, and drawn from a typeface of its own
        constexpr int64_t perPathCharacter = 20, perStrokedPathCharacter = 80;
        constexpr int64_t perArcCharacter = 150, perStrokedArcCharacter = 700;
        constexpr int64_t perStrokedCurveStep = 70; // a stroke flattens curves in steps of 0.6 units (after transforms)

        enum Reference { fill = 1, stroke = 2, clipPath = 4 };

        // Searches of the document for an element that names or inherits references: two
        // for a fill or stroke (the gradient it finds may link to another), one for a clip
        // path, and three for a <use> (as a path, a text and an image).
        int64_t searches (int references, bool links)
        {
            return ((references & fill) != 0 ? 2 : 0) + ((references & stroke) != 0 ? 2 : 0)
                 + ((references & clipPath) != 0 ? 1 : 0) + (links ? 3 : 0);
        }

        int64_t ofGeometry (const Geometry& geometry, bool stroked, double scale)
        {
            if (! stroked)
                return geometry.characters * perPathCharacter + geometry.arcCharacters * perArcCharacter;

            const auto steps = ((double) geometry.curves + geometry.curveRoots * std::sqrt (juce::jmax (1.0, scale) / 0.6))
                             * (double) perStrokedCurveStep;
            return geometry.characters * perStrokedPathCharacter + geometry.arcCharacters * perStrokedArcCharacter
                 + (int64_t) (steps < 1.0e15 ? steps : 1.0e15);
        }
    }

    // Each element's own work, and what decides its geometry's: whether it is stroked. An
    // element inherits its parent's stroke and references unless it has its own; a style
    // attribute, or a style sheet with a class, is taken to hold any of them.
    void weighWork (std::vector<Node>& nodes)
    {
        juce::String styleSheet;

        for (const auto& node : nodes)
            if (node.xml->getTagNameWithoutNamespace() == "style")
                styleSheet << node.xml->getAllSubText();

        const auto sheetStrokes = styleSheet.containsIgnoreCase ("stroke");
        const auto sheetReferences = styleSheet.containsIgnoreCase ("url");
        const auto allReferences = work::fill | work::stroke | work::clipPath;

        int64_t documentWork = 0;

        for (const auto& node : nodes)
            documentWork += node.xml->getNumAttributes() + work::perElementSearched;

        std::vector<int> references (nodes.size(), 0);

        for (size_t i = 0; i < nodes.size(); ++i)
        {
            auto& node = nodes[i];
            const auto& xml = *node.xml;
            const auto* parent = i > 0 ? &nodes[node.parent] : nullptr;
            const auto& style = xml.getStringAttribute ("style");
            const bool classed = xml.hasAttribute ("class");

            node.lookupWork = (parent != nullptr ? parent->lookupWork : 0) + work::perLevel
                            + work::perAttribute * xml.getNumAttributes()
                            + work::perStyleCharacter * (style.length() + (classed ? styleSheet.length() : 0));

            if (xml.hasAttribute ("stroke"))
                node.stroked = ! xml.getStringAttribute ("stroke").trim().equalsIgnoreCase ("none");
            else
                node.stroked = parent != nullptr && parent->stroked;

            node.stroked = node.stroked || style.containsIgnoreCase ("stroke") || (classed && sheetStrokes);

            references[i] = (i > 0 ? references[node.parent] : 0)
                          | (xml.getStringAttribute ("fill").containsIgnoreCase ("url") ? work::fill : 0)
                          | (xml.getStringAttribute ("stroke").containsIgnoreCase ("url") ? work::stroke : 0)
                          | (xml.getStringAttribute ("clip-path").containsIgnoreCase ("url") ? work::clipPath : 0)
                          | (style.containsIgnoreCase ("url") || (classed && sheetReferences) ? allReferences : 0);

            bool links = false;

            for (int a = 0; a < xml.getNumAttributes(); ++a)
                links = links || xml.getAttributeName (a).endsWithIgnoreCase ("href");

            const auto drawnChildren = (int64_t) node.children.size() + node.textRuns;

            node.work = (work::lookups + work::lookupsPerTextRun * node.textRuns) * node.lookupWork
                      + work::searches (references[i], links) * documentWork
                      + work::perSiblingPair * drawnChildren * (drawnChildren - 1) / 2
                      + work::perTextRun * node.textRuns + work::perTextCharacter * node.textCharacters;
        }
    }

    // The document as JUCE draws it: every element, and again what each reference brings
    // in, walked depth first without end only through a cycle (met as an element already
    // on the walk's path). It stops past maxExpandedElements, so it never walks long.
    juce::Result checkDrawing (const std::vector<Node>& nodes, const OutsideSvgLimits& limits)
    {
        struct Step
        {
            size_t node;
            size_t nextEdge;
            Reach reach;  // up to and with this node
            bool stroked; // this node, or what brought it in
        };

        std::vector<int> onPath (nodes.size(), 0), entered (nodes.size(), 0);
        std::vector<Step> path;
        int elements = 0;
        int64_t work = 0;

        const auto enter = [&] (size_t index, const Reach& outer, bool outerStroked)
        {
            const auto& node = nodes[index];
            const auto reach = outer.then (node.reach);
            const bool stroked = node.stroked || outerStroked;

            if (! std::isfinite (reach.of (0.0)) || reach.of (0.0) > limits.maxCoordinate)
                return refuse ("drawing too far from the origin");

            if (++elements > limits.maxExpandedElements)
                return refuse ("references bring in too many elements");

            // JUCE adds a style sheet to the one it has each time it meets it.
            if (++entered[index] > 1 && node.xml->getTagNameWithoutNamespace() == "style")
                return refuse ("a style sheet that references bring in again");

            if ((work += node.work + work::ofGeometry (node.geometry, stroked, reach.scale)) > limits.maxDrawingWork)
                return refuse ("more than JUCE draws in a short time");

            ++onPath[index];
            path.push_back ({ index, 0, reach, stroked });
            return juce::Result::ok();
        };

        if (const auto root = enter (0, {}, false); root.failed())
            return root;

        while (! path.empty())
        {
            auto& step = path.back();
            const auto& node = nodes[step.node];

            if (step.nextEdge == node.children.size() + node.references.size())
            {
                --onPath[step.node];
                path.pop_back();
                continue;
            }

            const auto index = step.nextEdge++;
            const auto target = index < node.children.size() ? node.children[index] : node.references[index - node.children.size()];

            if (onPath[target] > 0)
                return refuse ("references that lead back into themselves");

            if (const auto result = enter (target, step.reach, step.stroked); result.failed())
                return result;
        }

        return juce::Result::ok();
    }
}

juce::Result checkOutsideSvg (const juce::XmlElement& svg, const OutsideSvgLimits& limits)
{
    if (! svg.hasTagNameIgnoringNamespace ("svg"))
        return refuse ("not an svg document");

    // Every element, parents before their children.
    std::vector<Node> nodes (1);
    nodes[0].xml = &svg;

    for (size_t i = 0; i < nodes.size(); ++i)
    {
        for (const auto* child : nodes[i].xml->getChildIterator())
        {
            if (child->isTextElement())
                continue;

            if (nodes.size() > (size_t) limits.text.maxValues)
                return refuse ("too many elements");

            nodes[i].children.push_back (nodes.size());
            nodes.push_back ({});
            nodes.back().xml = child;
            nodes.back().parent = i;
        }
    }

    std::vector<juce::String> styleSheetIds;

    for (auto& node : nodes)
        if (const auto result = readNode (node, styleSheetIds); result.failed())
            return result;

    if (const auto linked = linkReferences (nodes, styleSheetIds, limits.maxExpandedElements); linked.failed())
        return linked;

    weighWork (nodes);
    return checkDrawing (nodes, limits);
}

std::unique_ptr<juce::XmlElement> parseOutsideSvg (const juce::String& text, const OutsideSvgLimits& limits)
{
    auto xml = parseOutsideXml (text, limits.text);

    if (xml == nullptr || checkOutsideSvg (*xml, limits).failed())
        return nullptr;

    return xml;
}

} // namespace sivorn
