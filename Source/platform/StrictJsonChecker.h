#pragma once

#include <juce_core/juce_core.h>

namespace sivorn
{

/**
    Checks that bytes (already valid UTF-8) are one standard JSON text, without building
    anything. Written for the grammar of RFC 8259, not after juce::JSON's reader: what it
    accepts is a subset of what that reader takes in the same way, so a text that passes
    parses with no deeper recursion than maxDepth and no more than maxValues values and
    keys. See checkOutsideJson for the extra rules.
*/
juce::Result checkStrictJson (const char* bytes, size_t size, int maxDepth, int maxValues);

} // namespace sivorn
