#pragma once

#include "OutsideText.h"

namespace sivorn
{

/**
    Checks that bytes (already valid UTF-8) are a document in the XML subset that
    juce::XmlElement writes:

        document  := S? ('<?xml' (S name S? '=' S? quoted [A-Za-z0-9_:.-]*)* S? '?>')? S? element S?
        element   := '<' name (S attribute)* S? ('/>' | '>' content '</' name S? '>')
        attribute := name S? '=' S? ('"' [^<&"]* '"' | "'" [^<&']* "'"), with references
        content   := (text | reference | element)*, text without '<' or '&'
        reference := &amp; &lt; &gt; &quot; &apos; | &#[0-9]{1,7}; | &#x[0-9a-fA-F]{1,6};
        name      := [A-Za-z_:][A-Za-z0-9_:.-]*

    A closing tag names its element; a numeric reference names a character from U+0001 to
    U+10FFFF that is no surrogate; raw control characters other than tab, line feed and
    carriage return are refused. Written for this grammar, not after juce::XmlDocument:
    every text that passes is one that parser reads without recursing deeper than maxDepth
    making more than maxValues elements and attributes, or more than maxNames different
    names, none longer than maxNameBytes.
*/
juce::Result checkXmlSubset (const char* bytes, size_t size, const OutsideTextLimits& limits);

} // namespace sivorn
