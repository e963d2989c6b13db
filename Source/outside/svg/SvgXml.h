#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

/**
    A small XML reader of our own for logos: JUCE's XML parser never sees an outside SVG.
    One pass over the bytes makes a flat tree of elements and attributes; it reads what
    drawing programs write (the XML declaration, comments, processing instructions, CDATA,
    a DOCTYPE without an internal subset, the five predefined entities and numeric
    character references, namespaces) and refuses anything else, whole.
*/
namespace sivorn::svg
{

/** The namespace of an element or attribute, as far as a logo cares. */
enum class XmlNamespace : unsigned char
{
    svg,    // SVG's own (an element of no namespace at all counts as SVG's, an unprefixed attribute too)
    xlink,  // http://www.w3.org/1999/xlink
    xml,    // the xml: prefix
    other   // anything else, such as Inkscape's, Sodipodi's or RDF's
};

struct XmlAttribute
{
    std::string_view name;      // the local name, without its prefix
    XmlNamespace ns;
    std::string_view value;     // references decoded, blanks normalised as XML does
};

struct XmlElement
{
    std::string_view name;      // the local name, without its prefix
    XmlNamespace ns;
    int parent = -1;            // index in XmlTree::elements; -1 for the root
    int firstChild = -1;        // elements only; -1 for none
    int nextSibling = -1;
    int firstAttribute = 0;     // index in XmlTree::attributes
    int numAttributes = 0;
    int depth = 0;              // 0 for the root
    std::string_view text;      // its character data and CDATA joined, kept only for SVG's <style>
};

/** Views into buffers the tree owns: it neither moves nor copies. */
struct XmlTree
{
    std::vector<XmlElement> elements;       // in document order; [0] is the root
    std::vector<XmlAttribute> attributes;

    /** The value of the element's attribute of that name and namespace, or none. */
    const XmlAttribute* findAttribute (const XmlElement& element, std::string_view name,
                                       XmlNamespace ns = XmlNamespace::svg) const noexcept;

    XmlTree() = default;
    XmlTree (const XmlTree&) = delete;
    XmlTree& operator= (const XmlTree&) = delete;

    std::unique_ptr<char[]> source;         // a copy of the text read
    std::unique_ptr<char[]> decoded;        // values and texts as decoded, never longer than the source
    size_t decodedSize = 0;
};

struct XmlLimits
{
    size_t maxBytes = 256 * 1024;
    int maxDepth = 64;
    int maxElements = 32768;
    int maxAttributesPerElement = 128;
    int maxNamespaceBindings = 64;      // in force at once
};

struct XmlReadResult
{
    std::unique_ptr<XmlTree> tree;      // null when refused
    std::string refusal;                // what was refused, and at which byte; empty when read
};

/** Reads UTF-8 text (the outside-text guard has checked it is UTF-8) into a tree, or says why not. */
XmlReadResult readXml (std::string_view text, const XmlLimits& limits = {});

} // namespace sivorn::svg
