/*
 * Checks a parsed SVG tree before JUCE draws it, refusing text JUCE reads unsafely and documents
 * that would expand past the limits. The elements are first laid out as Nodes, parents before
 * children, with the root at index 0; readNode then scans every attribute and text child for
 * dashed strokes, overlong numbers, references outside the document and oversized embedded images,
 * collecting the ids named after each '#'. linkReferences turns those ids into edges to nodes,
 * each node inheriting its parent's, and checkExpansion walks children and references depth-first,
 * refusing cycles and summing the elements and pixels drawing could bring in. parseOutsideSvg runs
 * these checks on what parseOutsideXml reads.
 */
#include "OutsideSvg.h"

#include <unordered_map>
#include <vector>

namespace sivorn
{

namespace
{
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
        // An id that is empty or longer than 256 characters is refused like one with other
        // characters.
        if (id.isEmpty() || id.length() > 256)
            return false;

        for (const auto c : id)
            if (! isIdChar (c))
                return false;

        return true;
    }

    // Adds the run of id characters after each '#', so "url( #a1)" gives "a1" and "fill:#fff"
    // gives "fff"; a run naming no element is dropped later when ids are resolved.
    void collectIdsAfterHashes (const juce::String& text, std::vector<juce::String>& ids)
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            if (p.getAndAdvance() != '#')
                continue;

            // Whitespace after the '#' is skipped because JUCE trims the id it looks up.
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
        // The character just before a run of digits; only '.' makes the run a fraction's.
        juce::juce_wchar previous = 0;

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            if (! p.isDigit())
            {
                previous = p.getAndAdvance();
                continue;
            }

            const bool fraction = previous == '.';

            // Leading zeros are skipped before counting: "00000000001" counts one digit and
            // passes, while "1e1234567890" has a ten-digit exponent and is refused; after a '.'
            // any length passes, as in "3.14159265358979".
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

    // Every "url(" must lead to a '#': the document names nothing outside itself.
    bool urlsAreInternal (const juce::String& text)
    {
        for (int from = 0;;)
        {
            const auto at = text.indexOfIgnoreCase (from, "url(");

            if (at < 0)
                return true;

            // Spaces and one kind of quote after "url(" are skipped, so url( "#a") passes and
            // url('x.png') is refused.
            const auto rest = text.substring (at + 4).trimStart().trimCharactersAtStart ("\"'").trimStart();

            if (! rest.startsWithChar ('#'))
                return false;

            // Searches again just past this "url(", so each one in the text is checked.
            from = at + 4;
        }
    }

    //==============================================================================
    std::optional<std::pair<int64_t, int64_t>> pngSize (const uint8_t* d, size_t n)
    {
        static const uint8_t signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };

        // The first chunk must be IHDR, whose width and height sit at bytes 16 and 20.
        if (n < 24 || memcmp (d, signature, sizeof (signature)) != 0 || memcmp (d + 12, "IHDR", 4) != 0)
            return std::nullopt;

        // Read as unsigned 32-bit values and widened, so a side above 2^31 stays positive and is
        // refused by the size check instead of wrapping.
        const auto bigEndian32 = [d] (size_t at) { return (int64_t) juce::ByteOrder::bigEndianInt (d + at); };
        return std::pair<int64_t, int64_t> { bigEndian32 (16), bigEndian32 (20) };
    }

    std::optional<std::pair<int64_t, int64_t>> jpegSize (const uint8_t* d, size_t n)
    {
        if (n < 4 || d[0] != 0xff || d[1] != 0xd8)
            return std::nullopt;

        // Walks the segments, each starting with a 0xff marker; four bytes are needed for a marker
        // and its length.
        for (size_t at = 2; at + 4 <= n;)
        {
            if (d[at] != 0xff)
                return std::nullopt;

            const auto marker = d[at + 1];

            if (marker == 0xff)             { ++at; continue; }   // fill byte
            // Markers that carry no length field are stepped over by their two bytes.
            if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) { at += 2; continue; }

            const auto length = (size_t) juce::ByteOrder::bigEndianShort (d + at + 2);
            // The start-of-frame markers, leaving out the three codes in that range that are not
            // frames.
            const bool startOfFrame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;

            // The frame header holds the height at offset 5 and the width at 7; the pair is
            // returned as width, height.
            if (startOfFrame && at + 9 <= n)
                return std::pair<int64_t, int64_t> { (int64_t) juce::ByteOrder::bigEndianShort (d + at + 7),
                                                     (int64_t) juce::ByteOrder::bigEndianShort (d + at + 5) };

            // The length counts its own two bytes, so less than 2 could not advance the walk.
            if (length < 2)
                return std::nullopt;

            at += 2 + length;
        }

        return std::nullopt;
    }

    // Adds the pixels a base64 PNG or JPEG data URL costs into pixels: the decoded image plus the
    // rescaled one drawn at the element's size. Other data URLs pass untouched because JUCE draws
    // nothing for them.
    juce::Result sizeOfDrawnImage (const juce::String& dataUrl, const juce::XmlElement& image, int64_t maxPixels, int64_t& pixels)
    {
        // As JUCE reads it: "data:<mime>;base64,<data>", PNG or JPEG; anything else draws nothing.
        const auto comma = dataUrl.indexOfChar (',');
        const auto format = dataUrl.substring (5, comma).trim();
        const auto semicolon = format.indexOfChar (';');
        // For "data:image/png;base64,..." format is "image/png;base64" and mime "image/png"; a
        // missing comma is refused below before any of these matter.
        const auto mime = format.substring (0, semicolon).trim();

        if (comma < 0 || ! format.substring (semicolon + 1).trim().equalsIgnoreCase ("base64")
             || ! (mime.equalsIgnoreCase ("image/png") || mime.equalsIgnoreCase ("image/jpeg")))
            return juce::Result::ok();

        juce::MemoryOutputStream decoded;

        // Base64 wrapped over lines is accepted by removing blanks first; text that does not
        // decode passes, since nothing would be drawn.
        if (! juce::Base64::convertFromBase64 (decoded, dataUrl.substring (comma + 1).removeCharacters ("\t\n\r ")))
            return juce::Result::ok();

        // JUCE picks the decoder by the content, whatever the mime type says.
        const auto* bytes = static_cast<const uint8_t*> (decoded.getData());
        auto stored = pngSize (bytes, decoded.getDataSize());

        if (! stored.has_value())
            stored = jpegSize (bytes, decoded.getDataSize());

        if (! stored.has_value())
            return refuse ("an embedded image is neither PNG nor JPEG");

        // Each side is checked alone before the product, keeping the product small; with maxPixels
        // 4,000,000 a 3000 by 2000 image passes the side checks but its 6,000,000 pixels are
        // refused.
        if (stored->first <= 0 || stored->second <= 0 || stored->first > maxPixels || stored->second > maxPixels
             || stored->first * stored->second > maxPixels)
            return refuse ("an embedded image is too large");

        const auto storedPixels = stored->first * stored->second;

        // Drawn at the width and height the element gives, rescaled to them first.
        const auto drawnSide = [&image] (const char* name, int64_t storedSide) -> std::optional<int64_t>
        {
            if (! image.hasAttribute (name))
                return storedSide;

            const auto value = image.getStringAttribute (name).getDoubleValue();

            if (! std::isfinite (value) || value < 0.0 || value > 65536.0)
                return std::nullopt;

            return (int64_t) value;
        };

        const auto width = drawnSide ("width", stored->first), height = drawnSide ("height", stored->second);

        if (! width.has_value() || ! height.has_value() || *width * *height > maxPixels)
            return refuse ("an embedded image is drawn too large");

        // Both images count: a 100 by 100 image drawn at 200 by 50 costs 10,000 + 10,000 = 20,000.
        pixels = storedPixels + *width * *height;
        return juce::Result::ok();
    }

    //==============================================================================
    struct Node
    {
        const juce::XmlElement* xml = nullptr;
        // Index of the parent in the node list; unused for the root at 0.
        size_t parent = 0;
        std::vector<size_t> children;
        std::vector<juce::String> referencedIds; // after a '#' in its attributes
        std::vector<size_t> references;          // its own, a style sheet's and its ancestors'
        // The pixels of this element's own embedded image, from sizeOfDrawnImage.
        int64_t pixels = 0;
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

    // Checks each attribute name and value and each direct text child of one node, filling its
    // referenced ids and, for a style element, the ids shared by the whole document.
    juce::Result readNode (Node& node, std::vector<juce::String>& styleSheetIds, int64_t maxPixels)
    {
        const auto& xml = *node.xml;
        const bool isImage = xml.getTagNameWithoutNamespace() == "image";

        for (int i = 0; i < xml.getNumAttributes(); ++i)
        {
            const auto& name = xml.getAttributeName (i);
            const auto& value = xml.getAttributeValue (i);

            if (name.containsIgnoreCase ("dasharray"))
                return refuse ("a dashed stroke");

            if (name == "id" && ! isPlainId (value))
                return refuse ("an id of other than letters, digits and _ - . :");

            // Any prefixed href counts, not only xlink's.
            if (name == "href" || name.endsWith (":href"))
            {
                if (isImage && value.startsWith ("data:"))
                {
                    if (const auto image = sizeOfDrawnImage (value, xml, maxPixels, node.pixels); image.failed())
                        return image;

                    // An image's data URL is sized instead of scanned as text, and names no ids.
                    continue;
                }

                // Every other href must start with '#', then goes through the same text checks and
                // id collection as any value.
                if (! value.startsWithChar ('#'))
                    return refuse ("a reference outside the document");
            }

            if (const auto checked = checkText (value); checked.failed())
                return checked;

            collectIdsAfterHashes (value, node.referencedIds);
        }

        const bool isStyleSheet = xml.getTagNameWithoutNamespace() == "style";

        for (const auto* child : xml.getChildIterator())
        {
            if (! child->isTextElement())
                continue;

            if (const auto checked = checkText (child->getText()); checked.failed())
                return checked;

            // Only a style element's text feeds styleSheetIds, which every element with a class
            // later draws on.
            if (isStyleSheet)
                collectIdsAfterHashes (child->getText(), styleSheetIds);
        }

        return juce::Result::ok();
    }

    // JUCE reads a style property from the element, from the style sheet when it has a
    // class, and otherwise from its ancestors: each of them may reach what those name.
    juce::Result linkReferences (std::vector<Node>& nodes, const std::vector<juce::String>& styleSheetIds, int maxEdges)
    {
        // Of elements that share an id JUCE takes the first it meets, in its own order: each counts.
        std::unordered_map<juce::String, std::vector<size_t>> byId;

        // Every node with an id is kept under it, duplicates included, so each element that could
        // be chosen is counted.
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

            // Starts from a copy of the parent's list, which is already complete because parents
            // come before children; the root starts empty.
            if (i > 0)
                node.references = nodes[node.parent].references;

            resolve (node.referencedIds, node.references);

            // An element with any class is given every id the style sheets name, since which rule
            // applies is not worked out.
            if (node.xml->hasAttribute ("class"))
                resolve (styleSheetIds, node.references);

            // Each reference brings in at least one element.
            if ((edges += node.references.size()) > (size_t) maxEdges)
                return refuse ("references bring in too many elements");
        }

        return juce::Result::ok();
    }

    // Elements and pixels drawn from each node, with everything its children and
    // references bring in, by a depth-first walk that meets a node on its own path
    // only through a cycle. Sums stop just past the limits.
    juce::Result checkExpansion (const std::vector<Node>& nodes, const OutsideSvgLimits& limits)
    {
        enum class Mark : uint8_t { unseen, onPath, done };
        std::vector<Mark> marks (nodes.size(), Mark::unseen);
        std::vector<int64_t> elements (nodes.size(), 0), pixels (nodes.size(), 0);
        // An explicit stack of node and next edge to try, so deep trees do not recurse.
        std::vector<std::pair<size_t, size_t>> path { { 0, 0 } }; // node, next edge
        marks[0] = Mark::onPath;

        // Edges are numbered children first, then references.
        const auto edge = [&nodes] (size_t node, size_t index)
        {
            const auto& n = nodes[node];
            return index < n.children.size() ? n.children[index] : n.references[index - n.children.size()];
        };

        while (! path.empty())
        {
            const auto node = path.back().first;
            const auto numEdges = nodes[node].children.size() + nodes[node].references.size();

            if (path.back().second < numEdges)
            {
                const auto target = edge (node, path.back().second++);

                // A target still on the path is an ancestor in this walk, so reaching it again
                // would never end.
                if (marks[target] == Mark::onPath)
                    return refuse ("references that lead back into themselves");

                // A finished node is not walked again; its totals are added once more for each
                // edge that reaches it.
                if (marks[target] == Mark::unseen)
                {
                    marks[target] = Mark::onPath;
                    path.emplace_back (target, 0);
                }

                continue;
            }

            // Once every edge is done: one for the node itself plus each target's total, and its
            // own pixels plus theirs, each capped at one past the limit so repeated sharing cannot
            // overflow.
            auto count = (int64_t) 1, drawn = nodes[node].pixels;

            for (size_t i = 0; i < numEdges; ++i)
            {
                count = juce::jmin ((int64_t) limits.maxExpandedElements + 1, count + elements[edge (node, i)]);
                drawn = juce::jmin (limits.maxImagePixels + 1, drawn + pixels[edge (node, i)]);
            }

            elements[node] = count;
            pixels[node] = drawn;
            marks[node] = Mark::done;
            path.pop_back();
        }

        // The root's totals cover everything reachable, since every element descends from it.
        if (elements[0] > limits.maxExpandedElements)
            return refuse ("references bring in too many elements");

        if (pixels[0] > limits.maxImagePixels)
            return refuse ("embedded images are too large");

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

    // Indexes rather than references, because push_back may move the nodes while the list grows.
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        for (const auto* child : nodes[i].xml->getChildIterator())
        {
            if (child->isTextElement())
                continue;

            // Text children are skipped and only elements count against the text limit on values.
            if (nodes.size() > (size_t) limits.text.maxValues)
                return refuse ("too many elements");

            nodes[i].children.push_back (nodes.size());
            nodes.push_back ({});
            nodes.back().xml = child;
            nodes.back().parent = i;
        }
    }

    std::vector<juce::String> styleSheetIds;

    // All style sheet ids are gathered before linking, so a style element placed after an element
    // still applies to it.
    for (auto& node : nodes)
        if (const auto result = readNode (node, styleSheetIds, limits.maxImagePixels); result.failed())
            return result;

    if (const auto linked = linkReferences (nodes, styleSheetIds, limits.maxExpandedElements); linked.failed())
        return linked;

    return checkExpansion (nodes, limits);
}

std::unique_ptr<juce::XmlElement> parseOutsideSvg (const juce::String& text, const OutsideSvgLimits& limits)
{
    auto xml = parseOutsideXml (text, limits.text);

    // Text that cannot be read and a tree that is refused both give null, with no reason passed
    // on.
    if (xml == nullptr || checkOutsideSvg (*xml, limits).failed())
        return nullptr;

    return xml;
}

} // namespace sivorn
