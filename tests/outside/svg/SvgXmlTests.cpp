/*
 * Checks readXml, which parses a document into an XmlTree, or returns a null tree and a one-line
 * refusal naming the problem and the byte where it starts. The tree holds elements in document
 * order in one array, linked by parent, firstChild and nextSibling indices. Each element's
 * attributes form a run in a second array, and names, values and text are views into the kept
 * source or a decoded buffer. Most tests are driven by two tables: accepted documents, compared
 * through dump, and refused ones, matched by a word of the refusal. Others test the limits at and
 * one past their value, findAttribute, and two documents made by drawing editors.
 */
#include "outside/svg/SvgXml.h"

#include <gtest/gtest.h>

#include <functional>

using sivorn::svg::readXml;
using sivorn::svg::XmlElement;
using sivorn::svg::XmlLimits;
using sivorn::svg::XmlNamespace;
using sivorn::svg::XmlTree;

namespace
{
    // n copies of piece end to end, used to build nested or repeated tags.
    std::string repeated (const std::string& piece, int times)
    {
        std::string text;

        for (int i = 0; i < times; ++i)
            text += piece;

        return text;
    }

    // The prefix dump writes for a namespace: nothing for svg, and "?" for a value outside the
    // four cases.
    std::string labelOf (XmlNamespace ns)
    {
        switch (ns)
        {
            case XmlNamespace::svg:   return "";
            case XmlNamespace::xlink: return "xlink:";
            case XmlNamespace::xml:   return "xml:";
            case XmlNamespace::other: return "other:";
        }

        return "?";
    }

    // An element and what is under it, through the tree's links:
    // ns:name[ns:attribute=value;...]{style text}(children ...). Namespace svg is written as nothing.
    std::string dump (const XmlTree& tree, int index = 0, bool withAttributes = true)
    {
        // Text appears only where the element kept some. In the reads table, only style elements
        // in the SVG namespace keep any.
        const auto& element = tree.elements[(size_t) index];
        auto text = labelOf (element.ns) + std::string (element.name);

        if (withAttributes && element.numAttributes > 0)
        {
            text += "[";

            for (int i = 0; i < element.numAttributes; ++i)
            {
                const auto& attribute = tree.attributes[(size_t) (element.firstAttribute + i)];
                text += (i > 0 ? ";" : "") + labelOf (attribute.ns) + std::string (attribute.name) + "=" + std::string (attribute.value);
            }

            text += "]";
        }

        if (! element.text.empty())
            text += "{" + std::string (element.text) + "}";

        if (element.firstChild >= 0)
        {
            text += "(";

            // Follows nextSibling from firstChild until it goes negative, writing the children
            // space-separated in the order they are linked.
            for (auto child = element.firstChild; child >= 0; child = tree.elements[(size_t) child].nextSibling)
                text += (child != element.firstChild ? " " : "") + dump (tree, child, withAttributes);

            text += ")";
        }

        return text;
    }

    bool within (std::string_view view, const char* buffer, size_t size)
    {
        // An empty view passes whatever its pointer. Any other view must lie wholly within
        // [buffer, buffer + size).
        return view.empty() || (view.data() >= buffer && view.data() + view.size() <= buffer + size);
    }

    // What every tree holds: document order, links that agree with it, attributes in runs, views in the tree's buffers.
    void expectWellLinked (const XmlTree& tree, size_t sourceSize)
    {
        ASSERT_FALSE (tree.elements.empty());
        // The decoded buffer may never be larger than the source.
        EXPECT_LE (tree.decodedSize, sourceSize);

        // A depth-first walk from the root with an explicit stack. Children are pushed last first,
        // so the first child is visited next. The resulting order must be 0, 1, 2 and so on, which
        // shows that the array is in document order.
        std::vector<int> order, stack { 0 };
        int nextAttribute = 0;

        while (! stack.empty())
        {
            const auto index = stack.back();
            stack.pop_back();
            order.push_back (index);
            const auto& element = tree.elements[(size_t) index];

            std::vector<int> children;

            for (auto child = element.firstChild; child >= 0; child = tree.elements[(size_t) child].nextSibling)
            {
                // Each child must point back to the element that links it, and sit one level
                // deeper.
                EXPECT_EQ (tree.elements[(size_t) child].parent, index);
                EXPECT_EQ (tree.elements[(size_t) child].depth, element.depth + 1);
                children.push_back (child);
            }

            stack.insert (stack.end(), children.rbegin(), children.rend());
        }

        ASSERT_EQ (order.size(), tree.elements.size());

        for (size_t i = 0; i < order.size(); ++i)
        {
            const auto& element = tree.elements[i];
            EXPECT_EQ (order[i], (int) i);
            // Attributes must form back-to-back runs: each element's run starts where the previous
            // one ended, and together the runs use the whole array.
            EXPECT_EQ (element.firstAttribute, nextAttribute);
            nextAttribute += element.numAttributes;
            EXPECT_TRUE (within (element.name, tree.source.get(), sourceSize));
            EXPECT_TRUE (within (element.text, tree.decoded.get(), tree.decodedSize));
        }

        EXPECT_EQ (tree.elements[0].parent, -1);
        EXPECT_EQ (tree.elements[0].depth, 0);
        EXPECT_EQ ((size_t) nextAttribute, tree.attributes.size());

        for (const auto& attribute : tree.attributes)
        {
            EXPECT_TRUE (within (attribute.name, tree.source.get(), sourceSize));
            // A value lies in the source when it needed no decoding, and in the decoded buffer
            // when it did.
            EXPECT_TRUE (within (attribute.value, tree.source.get(), sourceSize)
                         || within (attribute.value, tree.decoded.get(), tree.decodedSize));
        }
    }

    struct Read
    {
        std::string document;
        std::string tree;
    };

    // Rules the expected dumps show: tabs and line breaks in attribute values become single
    // spaces, but the same characters given as references are kept. Text is checked but kept only
    // in SVG's style, where CDATA is joined in, CR LF and lone CR become LF, and comments,
    // instructions and child elements drop out. An unprefixed element with no default namespace,
    // or one reset by xmlns="", counts as svg, and an unknown prefix gives other, not a refusal.
    // Unprefixed attributes count as svg even under another default namespace, and namespace
    // declarations are not kept.
    const Read reads[] = {
        { "<svg/>", "svg" },
        { " \r\n\t<svg></svg> \n", "svg" },

        // The XML declaration.
        { "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\"/>", "svg[width=10]" },
        { "<?xml version='1.1' encoding='utf8'?><svg/>", "svg" },
        { "<?xml version=\"1.0\" encoding=\"US-ASCII\" ?><svg/>", "svg" },
        { "<?xml version = \"1.0\"  encoding = \"ascii\"?><svg/>", "svg" },
        { "<?xml version=\"1.0\" standalone='yes'?><svg/>", "svg" },

        // Processing instructions, comments and DOCTYPEs.
        { "<?xml-stylesheet href=\"a.css\" type=\"text/css\"?><svg><?illustrator begin?><?x?></svg><?after all?>", "svg" },
        { "<!-- a -- b --><svg><!-- <g/> --><g/><!----></svg><!-- after -->", "svg(g)" },
        { "<?xml version=\"1.0\"?><!-- x --><!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n<svg/>", "svg" },
        { "<!DOCTYPE svg SYSTEM 'svg11.dtd' ><svg/>", "svg" },
        { "<!DOCTYPE svg><svg/>", "svg" },

        // Attributes: quotes, blanks in tags, normalisation and references.
        { "<svg a='x \"y\"' b=\"it's\" c=\"\"/>", "svg[a=x \"y\";b=it's;c=]" },
        { "<svg\n\tx = \"1\"\r\n   y='2' ></svg  >", "svg[x=1;y=2]" },
        { "<svg a=\"x\ty\nz\r\nw\rv\"/>", "svg[a=x y z w v]" },
        { "<svg a=\"a&#10;b&#9;c&#13;d\"/>", "svg[a=a\nb\tc\rd]" },
        { "<svg a=\"&amp;&lt;&gt;&quot;&apos;&#65;&#x41;&#x20AC;&#x1F600;&#128512;&#x000041;\"/>",
          "svg[a=&<>\"'AA\xe2\x82\xac\xf0\x9f\x98\x80\xf0\x9f\x98\x80" "A]" },
        { "<svg a=\"caf\xc3\xa9 \xef\xbc\x81 > ]]>\"/>", "svg[a=caf\xc3\xa9 \xef\xbc\x81 > ]]>]" },

        // Names.
        { "<svg><_a.b-c1 x.y-z_=\"1\"/><\xc3\xa9t\xc3\xa9/></svg>", "svg(_a.b-c1[x.y-z_=1] \xc3\xa9t\xc3\xa9)" },

        // Links.
        { "<svg><a><b/><c><d/></c></a><e/>text<f></f></svg>", "svg(a(b c(d)) e f)" },

        // Text: checked and dropped, but for SVG's <style>.
        { "<svg><text>a &amp; b &#x41; ] > ]] \xef\xbc\x81</text></svg>", "svg(text)" },
        { "<svg><style>a &gt; b{}<![CDATA[c > d & e\r\n]]>\r\nx\ry&#13;</style></svg>", "svg(style{a > b{}c > d & e\n\nx\ny\r})" },
        { "<svg><style>a<!-- c -->b<?pi?><x>not this</x>c</style></svg>", "svg(style{abc}(x))" },
        { "<svg><style/><style></style><style><style>in</style>out</style></svg>", "svg(style style style{out}(style{in}))" },
        { "<svg xmlns=\"http://www.w3.org/2000/svg\"><style>.a{}</style></svg>", "svg(style{.a{}})" },
        { "<svg xmlns:i=\"urn:x\"><i:style>a</i:style><g xmlns=\"urn:y\"><style>b</style></g></svg>", "svg(other:style other:g(other:style))" },

        // Namespaces of elements.
        { "<svg xmlns=\"http://www.w3.org/2000/svg\"><g xmlns=\"urn:other\"><a/><b xmlns=\"\"/></g><c/></svg>", "svg(other:g(other:a b) c)" },
        { "<s:svg xmlns:s=\"http://www.w3.org/2000/svg\"><s:g/><g/></s:svg>", "svg(g g)" },
        { "<svg><u:x/><xml:y/><l:z xmlns:l=\"http://www.w3.org/1999/xlink\"/></svg>", "svg(other:x xml:y xlink:z)" },
        { "<svg xmlns:a=\"urn:a\"><g xmlns:a=\"http://www.w3.org/2000/svg\"><a:b/></g><a:c/></svg>", "svg(g(b) other:c)" },

        // Namespaces of attributes; the declarations are not kept.
        { "<svg xmlns:xlink=\"http://www.w3.org/1999/xlink\" xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\">"
          "<use xlink:href=\"#a\" xml:space=\"preserve\" inkscape:label=\"L\" u:z=\"1\" x=\"2\"/></svg>",
          "svg(use[xlink:href=#a;xml:space=preserve;other:label=L;other:z=1;x=2])" },
        { "<g xmlns=\"urn:x\" a=\"1\"/>", "other:g[a=1]" },
        { "<svg a:x=\"1\" xmlns:a=\"http://www.w3.org/1999/xlink\"/>", "svg[xlink:x=1]" },
        { "<svg xmlns:a=\"urn:a\" xmlns:b=\"urn:b\" a:x=\"1\" b:x=\"2\" x=\"3\" u:x=\"4\" v:x=\"5\"/>", "svg[other:x=1;other:x=2;x=3;other:x=4;other:x=5]" },
        { "<svg xmlns:xml=\"http://www.w3.org/XML/1998/namespace\" xml:lang=\"en\"/>", "svg[xml:lang=en]" },
        { "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:svg=\"http://www.w3.org/2000/svg\" svg:x=\"1\" x=\"2\"/>", "svg[x=1;x=2]" },
    };

    struct Refused
    {
        // A fragment that the refusal must contain.
        std::string document;
        std::string word;
    };

    // Rules shown here: the XML declaration must open the document with nothing before it, give
    // version 1.0 or 1.1 first, then optionally a UTF-8 or ASCII encoding, then standalone yes or
    // no. A DOCTYPE may appear once, before the root, with a complete external ID and no internal
    // subset. Duplicates are judged after prefixes resolve, so two prefixes bound to one namespace
    // clash. Only the five predefined entities and references to characters XML allows are
    // accepted, and ']]>' may not appear in text.
    const Refused refusals[] = {
        { "", "no root" },
        { " <!-- only a comment --> <?pi?> ", "no root" },

        { " <?xml version=\"1.0\"?><svg/>", "declaration" },
        { "<svg/><?xml version=\"1.0\"?>", "declaration" },
        { "<svg><?XML version=\"1.0\"?></svg>", "declaration" },
        { "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><svg/>", "encoding" },
        { "<?xml version=\"1.0\" encoding=\"UTF-16\"?><svg/>", "encoding" },
        { "<?xml encoding=\"UTF-8\"?><svg/>", "declaration" },
        { "<?xml version=\"2.0\"?><svg/>", "declaration" },
        { "<?xml version=\"1.0\" standalone=\"maybe\"?><svg/>", "declaration" },
        { "<?xml version=\"1.0\" standalone=\"no\" encoding=\"UTF-8\"?><svg/>", "declaration" },
        { "<?xml version=\"1.0\" foo=\"bar\"?><svg/>", "declaration" },
        { "<?xml version=\"1.0\"", "declaration" },

        { "<!DOCTYPE svg [<!ENTITY a \"b\">]><svg>&a;</svg>", "internal subset" },
        { "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"svg11.dtd\" [ ]><svg/>", "internal subset" },
        { "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\"><svg/>", "DOCTYPE" },
        { "<!DOCTYPE svg SYSTEM><svg/>", "DOCTYPE" },
        { "<!DOCTYPE><svg/>", "DOCTYPE" },
        { "<!DOCTYPE svg SYSTEM \"svg11.dtd", "DOCTYPE" },
        { "<!DOCTYPE svg PUBLIC \"a[b\" \"svg11.dtd\"><svg/>", "DOCTYPE" },
        { "<!DOCTYPE svg SYSTEM \"svg\x01.dtd\"><svg/>", "DOCTYPE" },
        { "<!DOCTYPE svg><!DOCTYPE svg><svg/>", "second DOCTYPE" },
        { "<svg><!DOCTYPE svg></svg>", "DOCTYPE" },
        { "<svg/><!DOCTYPE svg>", "DOCTYPE" },

        { "<svg a=\"<\"/>", "'<'" },
        { "<svg a=\"1\" a=\"2\"/>", "duplicate" },
        { "<svg xmlns:p=\"urn:a\" xmlns:q=\"urn:a\" p:x=\"1\" q:x=\"2\"/>", "duplicate" },
        { "<svg xlink:href=\"a\" xlink:href=\"b\"/>", "duplicate" },
        { "<svg xmlns=\"urn:a\" xmlns=\"urn:b\"/>", "duplicate" },
        { "<svg xmlns:p=\"urn:a\" xmlns:p=\"urn:a\"/>", "duplicate" },
        { "<svg a=1/>", "quotes" },
        { "<svg a/>", "'='" },
        { "<svg a=\"1\"b=\"2\"/>", "malformed tag" },
        { "<svg/ >", "malformed tag" },
        { "<svg a=\"1/>", "unterminated attribute value" },
        { "<svg a=\"&amp;1", "unterminated attribute value" },
        { "<svg", "unterminated tag" },
        { "<svg>", "unclosed" },
        { "<svg><g>text", "unclosed" },
        { "<svg><g></svg>", "does not match" },
        { "<svg></svgx>", "does not match" },
        { "<svg></sv>", "does not match" },
        { "<a:svg></b:svg>", "does not match" },
        { "<svg></svg", "unterminated end tag" },
        { "<svg></svg x>", "malformed end tag" },

        { "<svg/>x", "text after" },
        { "<svg/>&amp;", "text after" },
        { "<svg/><svg/>", "second root" },
        { "x<svg/>", "text outside" },
        { "&#32;<svg/>", "text outside" },
        { "<svg/></svg>", "end tag with no start tag" },
        { "</svg>", "end tag with no start tag" },
        { "<![CDATA[x]]><svg/>", "CDATA" },
        { "<svg/><![CDATA[x]]>", "CDATA" },
        { "<!ELEMENT svg ANY><svg/>", "'<!'" },
        { "<svg><!ELEMENT x></svg>", "'<!'" },
        { "<svg>a < b</svg>", "name" },

        { "<svg>a & b</svg>", "'&'" },
        { "<svg a=\"&amp\"/>", "'&'" },
        { "<svg>a &nbsp; b</svg>", "entity" },
        { "<svg a=\"&copy;\"/>", "entity" },
        { "<svg><style>&x;</style></svg>", "entity" },
        { "<svg>&#0;</svg>", "character reference" },
        { "<svg>&#x1F;</svg>", "character reference" },
        { "<svg>&#xD800;</svg>", "character reference" },
        { "<svg>&#xFFFE;</svg>", "character reference" },
        { "<svg a=\"&#x110000;\"/>", "character reference" },
        { "<svg>&#99999999999999999999;</svg>", "character reference" },
        { "<svg>&#;</svg>", "character reference" },
        { "<svg>&#x;</svg>", "character reference" },
        { "<svg>&#65</svg>", "character reference" },
        { "<svg>&#X41;</svg>", "character reference" },
        { "<svg>&#x4G;</svg>", "character reference" },

        { "<svg>a]]>b</svg>", "']]>'" },
        { "<svg><style>a]]>b</style></svg>", "']]>'" },
        { std::string ("<svg>\0</svg>", 12), "character XML does not allow" },
        { "<svg>\x01</svg>", "character XML does not allow" },
        { "<svg><style>\x1b</style></svg>", "character XML does not allow" },
        { "<svg a=\"\x7f\x08\"/>", "character XML does not allow" },
        { "<svg a=\"&amp;\x0b\"/>", "character XML does not allow" },
        { "<svg>\xef\xbf\xbe</svg>", "character XML does not allow" },
        { "<svg a=\"\xef\xbf\xbf\"/>", "character XML does not allow" },
        { "<svg><!-- \x02 --></svg>", "character XML does not allow" },
        { "<svg><![CDATA[\x02]]></svg>", "character XML does not allow" },

        { "<svg><!-- a </svg>", "unterminated comment" },
        { "<svg><!--></svg>", "unterminated comment" },
        { "<svg><![CDATA[ a </svg>", "unterminated CDATA" },
        { "<svg><? x?></svg>", "processing instruction" },
        { "<svg><?pi x</svg>", "unterminated processing instruction" },
        { "<svg><?pi\x01?></svg>", "processing instruction" },

        { "<1a/>", "name" },
        { "<-a/>", "name" },
        { "<.a/>", "name" },
        { "<a:b:c/>", "':'" },
        { "<:a/>", "name" },
        { "<a:/>", "name" },
        { "<a:1/>", "name" },
        { "<svg 1a=\"x\"/>", "name" },
        { "<svg a:b:c=\"x\"/>", "':'" },
        { "< svg/>", "name" },

        { "<svg xmlns:p=\"\"/>", "no namespace" },
        { "<svg xmlns:xml=\"urn:x\"/>", "xml prefix" },
        { "<svg xmlns:xmlns=\"urn:x\"/>", "reserves" },
        { "<svg xmlns:p=\"http://www.w3.org/2000/xmlns/\"/>", "reserves" },
        { "<svg xmlns=\"http://www.w3.org/XML/1998/namespace\"/>", "reserves" },
        { "<xmlns:a/>", "xmlns prefix" },
    };

    struct Limit
    {
        const char* name;
        std::function<std::string (int)> document;      // the document with n of what is limited
        // The value at which the document must still be read; one more must be refused with word.
        int limit;
        std::string word;
    };
}

TEST (SvgXml, ReadsEachConstructIntoTheTree)
{
    for (const auto& read : reads)
    {
        SCOPED_TRACE (read.document);
        const auto result = readXml (read.document);

        // Each read must succeed with an empty refusal, dump to the expected string and pass
        // expectWellLinked.
        ASSERT_NE (result.tree, nullptr) << result.refusal;
        EXPECT_TRUE (result.refusal.empty());
        EXPECT_EQ (dump (*result.tree), read.tree);
        expectWellLinked (*result.tree, read.document.size());
    }
}

TEST (SvgXml, RefusesEachMalformedOrUnsupportedConstruct)
{
    for (const auto& refused : refusals)
    {
        SCOPED_TRACE (refused.document);
        const auto result = readXml (refused.document);

        EXPECT_EQ (result.tree, nullptr);
        EXPECT_NE (result.refusal.find (refused.word), std::string::npos) << result.refusal;
        // Every refusal ends in a byte position, fits on one line and stays under 80 characters.
        EXPECT_NE (result.refusal.find (", at byte "), std::string::npos) << result.refusal;
        EXPECT_EQ (result.refusal.find ('\n'), std::string::npos);
        EXPECT_LT (result.refusal.size(), 80u);
    }
}

TEST (SvgXml, RefusalSaysWhatAndAtWhichByte)
{
    // Byte positions count from 0 and point at the start of the offending construct. The '&' of
    // &copy; is byte 8, the "</svg>" that fails to close <g> starts at 8, the '[' of the internal
    // subset is at 14, and the second a is at 11.
    EXPECT_EQ (readXml ("<svg a=\"&copy;\"/>").refusal, "an entity other than the five XML defines, at byte 8");
    EXPECT_EQ (readXml ("<svg><g></svg>").refusal, "an end tag that does not match its start tag, at byte 8");
    EXPECT_EQ (readXml ("<!DOCTYPE svg [ ]><svg/>").refusal, "a DOCTYPE with an internal subset (entities), at byte 14");
    EXPECT_EQ (readXml ("<svg a=\"1\" a=\"2\"/>").refusal, "a duplicate attribute, at byte 11");
    // A successful read leaves the refusal empty.
    EXPECT_EQ (readXml ("<svg/>").refusal, "");
}

TEST (SvgXml, LimitsAreReadAtExactlyTheirValueAndRefusedOnePast)
{
    const XmlLimits defaults;

    const Limit limits[] = {
        { "depth", [] (int n) { return "<svg>" + repeated ("<g>", n) + repeated ("</g>", n) + "</svg>"; },
          defaults.maxDepth, "deeper" },
        { "elements", [] (int n) { return "<svg>" + repeated ("<g/>", n - 1) + "</svg>"; },
          defaults.maxElements, "elements" },
        { "attributes", [] (int n)
          {
              std::string text = "<svg";

              for (int i = 0; i < n; ++i)
                  text += " a" + std::to_string (i) + "=\"\"";

              return text + "/>";
          },
          defaults.maxAttributesPerElement, "attributes" },
        { "bindings", [] (int n)
          {
              // Half on the root, half on its child, and the child's sibling binds as many again once they are out of force.
              std::string root = "<svg", child = "<g", sibling = "<g";

              // Even i go on the root and odd i on its child, so all n are in force inside the
              // child. Once the child closes, the sibling declares its own on top of the root's.
              // The limit counts the bindings in force at once, not all those declared in the
              // document.
              for (int i = 0; i < n; ++i)
                  (i % 2 == 0 ? root : child) += " xmlns:p" + std::to_string (i) + "=\"urn:" + std::to_string (i) + "\"";

              for (int i = n / 2; i < n; ++i)
                  sibling += " xmlns:q" + std::to_string (i) + "=\"urn:q\"";

              return root + ">" + child + "/>" + sibling + "/></svg>";
          },
          defaults.maxNamespaceBindings, "bindings" },
        { "bytes", [] (int n) { return "<svg>" + std::string ((size_t) n - 11, ' ') + "</svg>"; },
          (int) defaults.maxBytes, "longer" },
    };

    for (const auto& limit : limits)
    {
        SCOPED_TRACE (limit.name);
        // Each document is built at exactly the default and at one more. The first must be read
        // and be well linked; the second must be refused with the limit's word.
        const auto atLimit = limit.document (limit.limit);
        const auto pastLimit = limit.document (limit.limit + 1);

        const auto read = readXml (atLimit);
        ASSERT_NE (read.tree, nullptr) << read.refusal;
        expectWellLinked (*read.tree, atLimit.size());

        const auto refused = readXml (pastLimit);
        EXPECT_EQ (refused.tree, nullptr);
        EXPECT_NE (refused.refusal.find (limit.word), std::string::npos) << refused.refusal;
    }

    // maxElements counts the root, so the root and two g pass and a third g is refused. maxDepth 1
    // allows a g under the root but not a g inside a g.
    XmlLimits tight;
    tight.maxDepth = 1;
    tight.maxElements = 3;
    EXPECT_NE (readXml ("<svg><g/><g/></svg>", tight).tree, nullptr);
    EXPECT_NE (readXml ("<svg><g/><g/><g/></svg>", tight).refusal.find ("elements"), std::string::npos);
    EXPECT_NE (readXml ("<svg><g><g/></g></svg>", tight).refusal.find ("deeper"), std::string::npos);
}

TEST (SvgXml, FindsAnAttributeByItsNameAndNamespace)
{
    const auto result = readXml ("<svg xmlns:xlink=\"http://www.w3.org/1999/xlink\"><use href=\"#a\" xlink:href=\"#b\" fill=\"&amp;\"/></svg>");
    ASSERT_NE (result.tree, nullptr);
    const auto& tree = *result.tree;
    const auto& use = tree.elements[1];

    // An unprefixed name asked for without a namespace finds the unprefixed href, not the xlink
    // one. The fill value "&amp;" comes back decoded as "&".
    ASSERT_NE (tree.findAttribute (use, "href"), nullptr);
    EXPECT_EQ (tree.findAttribute (use, "href")->value, "#a");
    EXPECT_EQ (tree.findAttribute (use, "href", XmlNamespace::xlink)->value, "#b");
    EXPECT_EQ (tree.findAttribute (use, "fill")->value, "&");
    // fill carries no prefix, so asking for it in other finds nothing.
    EXPECT_EQ (tree.findAttribute (use, "fill", XmlNamespace::other), nullptr);
    EXPECT_EQ (tree.findAttribute (use, "stroke"), nullptr);
    EXPECT_EQ (tree.findAttribute (tree.elements[0], "href"), nullptr);

    // A value with nothing to decode is the source's own bytes; one with a reference is decoded.
    const auto* href = tree.findAttribute (use, "href");
    // 200 bytes exceeds this document's length, so this shows the view lies within the source.
    EXPECT_TRUE (href->value.data() >= tree.source.get() && href->value.data() < tree.source.get() + 200);
    // &amp; is the only reference in the document, so its decoded value starts at the decoded
    // buffer's first byte.
    EXPECT_EQ (tree.findAttribute (use, "fill")->value.data(), tree.decoded.get());
}

TEST (SvgXml, ReadsAnInkscapeDocument)
{
    // A drawing editor's output, with a declaration, a comment, many namespace declarations, the
    // editor's own elements and attributes, metadata in other namespaces and a style element.
    const std::string document = R"svg(<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<!-- Created with Inkscape (http://www.inkscape.org/) -->

<svg
   width="210mm"
   height="297mm"
   viewBox="0 0 210 297"
   version="1.1"
   id="svg5"
   inkscape:version="1.2.2 (b0a8486541, 2022-12-01)"
   sodipodi:docname="logo.svg"
   xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape"
   xmlns:sodipodi="http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd"
   xmlns:xlink="http://www.w3.org/1999/xlink"
   xmlns="http://www.w3.org/2000/svg"
   xmlns:svg="http://www.w3.org/2000/svg"
   xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"
   xmlns:cc="http://creativecommons.org/ns#"
   xmlns:dc="http://purl.org/dc/elements/1.1/">
  <sodipodi:namedview
     id="namedview7"
     pagecolor="#ffffff"
     inkscape:zoom="0.7"
     inkscape:current-layer="layer1" />
  <defs
     id="defs2">
    <linearGradient
       inkscape:collect="always"
       id="linearGradient1">
      <stop
         style="stop-color:#000000;stop-opacity:1;"
         offset="0"
         id="stop1" />
    </linearGradient>
    <style
       id="style1">.cls-1 { fill: #f00; }</style>
  </defs>
  <metadata
     id="metadata1">
    <rdf:RDF>
      <cc:Work
         rdf:about="">
        <dc:format>image/svg+xml</dc:format>
        <dc:type
           rdf:resource="http://purl.org/dc/dcmitype/StillImage" />
        <dc:title>Logo &amp; mark</dc:title>
      </cc:Work>
    </rdf:RDF>
  </metadata>
  <!-- the drawing -->
  <g
     inkscape:label="Layer 1"
     inkscape:groupmode="layer"
     id="layer1">
    <path
       style="fill:url(#linearGradient1);stroke:none"
       d="m 10,10 h 80 v 80 h -80 z"
       id="path1"
       sodipodi:nodetypes="ccccc" />
    <use xlink:href="#path1" x="5" />
  </g>
</svg>
)svg";

    const auto result = readXml (document);
    ASSERT_NE (result.tree, nullptr) << result.refusal;
    const auto& tree = *result.tree;
    expectWellLinked (tree, document.size());

    // Only the style's text survives; the title's text is dropped, and elements in the editor's
    // and metadata namespaces show as other.
    EXPECT_EQ (dump (tree, 0, false), "svg(other:namedview defs(linearGradient(stop) style{.cls-1 { fill: #f00; }}) "
                                      "metadata(other:RDF(other:Work(other:format other:type other:title))) g(path use))");

    const auto& root = tree.elements[0];
    // The seven attributes are width, height, viewBox, version, id and two prefixed ones; the
    // eight namespace declarations are not counted.
    EXPECT_EQ (root.numAttributes, 7);
    EXPECT_EQ (tree.findAttribute (root, "viewBox")->value, "0 0 210 297");
    EXPECT_EQ (tree.findAttribute (root, "docname", XmlNamespace::other)->value, "logo.svg");
    EXPECT_EQ (tree.findAttribute (tree.elements[1], "zoom", XmlNamespace::other)->value, "0.7");

    // In document order: 0 svg, 1 namedview, 2 defs, 3 linearGradient, 4 stop, 5 style, 6
    // metadata, 7 RDF, 8 Work, 9 to 11 format, type and title, 12 g, 13 path and 14 use.
    const auto& layer = tree.elements[12];
    EXPECT_EQ (layer.name, "g");
    EXPECT_EQ (tree.findAttribute (layer, "label", XmlNamespace::other)->value, "Layer 1");
    EXPECT_EQ (tree.findAttribute (tree.elements[13], "d")->value, "m 10,10 h 80 v 80 h -80 z");
    EXPECT_EQ (tree.findAttribute (tree.elements[14], "href", XmlNamespace::xlink)->value, "#path1");
}

TEST (SvgXml, ReadsAnIllustratorDocument)
{
    // CR LF line ends, a comment, a DOCTYPE with public and system IDs, xml:space, and a text
    // element whose character reference is checked and then dropped.
    const std::string document =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
        "<!-- Generator: Adobe Illustrator 27.5.0, SVG Export Plug-In . SVG Version: 6.00 Build 0)  -->\r\n"
        "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\r\n"
        "<svg version=\"1.1\" id=\"Layer_1\" xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" x=\"0px\" y=\"0px\"\r\n"
        "\t viewBox=\"0 0 100 100\" style=\"enable-background:new 0 0 100 100;\" xml:space=\"preserve\">\r\n"
        "<style type=\"text/css\">\r\n"
        "\t.st0{fill:#FF0000;}\r\n"
        "\t.st1{font-family:'MyriadPro-Regular';}\r\n"
        "</style>\r\n"
        "<g>\r\n"
        "\t<path class=\"st0\" d=\"M10,10h80v80H10V10z\"/>\r\n"
        "\t<text transform=\"matrix(1 0 0 1 20 50)\" class=\"st1\">Caf&#233;</text>\r\n"
        "</g>\r\n"
        "</svg>\r\n";

    const auto result = readXml (document);
    ASSERT_NE (result.tree, nullptr) << result.refusal;
    const auto& tree = *result.tree;
    expectWellLinked (tree, document.size());

    // The style's CR LF pairs read as LF, and the text element keeps no text.
    EXPECT_EQ (dump (tree, 0, false), "svg(style{\n\t.st0{fill:#FF0000;}\n\t.st1{font-family:'MyriadPro-Regular';}\n} g(path text))");
    EXPECT_EQ (tree.findAttribute (tree.elements[0], "space", XmlNamespace::xml)->value, "preserve");
    EXPECT_EQ (tree.findAttribute (tree.elements[0], "viewBox")->value, "0 0 100 100");
    // Element 1 is the style element, the root's first child.
    EXPECT_EQ (tree.findAttribute (tree.elements[1], "type")->value, "text/css");
}
