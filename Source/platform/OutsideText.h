#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace sivorn
{

/**
    The one guard for text that comes from outside the program (plug-in state from a
    host, project, template and crash-report files, the logo). JUCE's JSON and XML
    parsers recurse without limit, so a text is measured before any parser sees it.
*/
struct OutsideTextLimits
{
    size_t maxBytes = 1u << 20;
    int maxDepth = 64;
};

/** Ok when the text is small enough and its brackets nest no deeper than the limit. */
juce::Result checkOutsideJson (const juce::String& text, OutsideTextLimits limits = {});

/** Ok when the text is small enough, nests no deeper than the limit and declares no DOCTYPE or entity. */
juce::Result checkOutsideXml (const juce::String& text, OutsideTextLimits limits = {});

/** The guard, then juce::JSON::parse. A refused or malformed text gives a failed result. */
juce::Result parseOutsideJson (const juce::String& text, juce::var& result, OutsideTextLimits limits = {});

/** The guard, then juce::parseXML; null when refused or malformed. */
std::unique_ptr<juce::XmlElement> parseOutsideXml (const juce::String& text, OutsideTextLimits limits = {});

/**
    Reads a file that the program does not control: only a regular file that is not a
    symbolic link, and no more than maxBytes of it (a larger file is refused whole).
    Never blocks on a FIFO or a device.
*/
std::optional<juce::MemoryBlock> readOutsideFile (const juce::File& file, size_t maxBytes);

/** readOutsideFile, as UTF-8 text (a leading byte-order mark is dropped). */
std::optional<juce::String> readOutsideTextFile (const juce::File& file, size_t maxBytes = OutsideTextLimits {}.maxBytes);

} // namespace sivorn
