#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace sivorn
{

/**
    The one guard for text that comes from outside the program (plug-in state from a
    host, project, template and crash-report files, the logo).

    JUCE's JSON and XML parsers trust their input: they recurse without limit, read past
    the end of a truncated UTF-8 sequence, and the XML parser loops for ever or reads out
    of bounds on constructs it half supports. So a text is checked before any parser sees
    it: valid UTF-8, its size, then a grammar small enough that the parser behind it
    handles every text of it safely, with the nesting depth and the number of values
    counted on that grammar.

    JUCE keeps every key and name in one process-wide sorted array, which each new one is
    inserted into by moving every later one, after comparing it character by character
    with a dozen others: so each reader caps the different names a text may hold, and
    their length, to what its format uses.
*/
struct OutsideTextLimits
{
    size_t maxBytes = 1u << 20;
    int maxDepth = 64;
    int maxValues = 1 << 16;    // JSON values and object keys; XML elements and attributes
    int maxNames = 4096;        // different JSON keys; different XML tag and attribute names
    size_t maxNameBytes = 256;  // the longest of those names, in bytes as written
};

/**
    Strict UTF-8: no truncated sequence, overlong form, surrogate or code point past
    U+10FFFF, and no zero byte. JUCE's own CharPointer_UTF8::isValidString is looser: it
    takes the overlong C0 A2 for a quote, which its decoder then reads as one.
*/
bool isValidOutsideUtf8 (const char* bytes, size_t size) noexcept;

/**
    The only way outside bytes become a juce::String: none when there are more than
    maxBytes or they are not valid UTF-8. A leading byte-order mark is dropped.
*/
std::optional<juce::String> textFromOutsideBytes (const void* bytes, size_t size, size_t maxBytes);

/**
    Ok for standard JSON (RFC 8259, double-quoted strings with their escapes, plus the
    \a that juce::JSON writes) within the limits. A number whose integer part or exponent
    would overflow JUCE's reader is refused. A text of nothing but blanks passes: it
    parses to nothing.
*/
juce::Result checkOutsideJson (const juce::String& text, OutsideTextLimits limits = {});

/**
    Ok for the XML that juce::XmlElement writes, within the limits: an optional XML
    declaration, then one element of elements, attributes, text, the five standard
    entities and numeric character references. Comments, processing instructions, CDATA,
    DOCTYPE, other entities and a stray & or < are refused.
*/
juce::Result checkOutsideXml (const juce::String& text, OutsideTextLimits limits = {});

/**
    The guard, then juce::JSON::parse. A refused or malformed text gives a failed result
    and a void value. A surrogate pair that JUCE reads as two characters becomes the one
    it stands for again, so what juce::JSON writes reads back whole.
*/
juce::Result parseOutsideJson (const juce::String& text, juce::var& result, OutsideTextLimits limits = {});

/** The guard, then juce::XmlDocument; null when refused or malformed. */
std::unique_ptr<juce::XmlElement> parseOutsideXml (const juce::String& text, OutsideTextLimits limits = {});

/**
    parseOutsideXml for XML that becomes a juce::ValueTree, refusing too what no tree of
    the program holds: an attribute named "base64:" and more, which ValueTree::fromXml
    reads as binary, allocating the size its value declares before decoding any of it.
*/
std::unique_ptr<juce::XmlElement> parseOutsideValueTreeXml (const juce::String& text, OutsideTextLimits limits = {});

/** platform::readRegularFile, then textFromOutsideBytes: none for a file that is not valid UTF-8. */
std::optional<juce::String> readOutsideTextFile (const juce::File& file, size_t maxBytes = OutsideTextLimits {}.maxBytes);

} // namespace sivorn
