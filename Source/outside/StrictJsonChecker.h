#pragma once

#include "OutsideText.h"

namespace sivorn
{

/**
    Checks that bytes (already valid UTF-8) are one standard JSON text, without building
    anything. Written for the grammar of RFC 8259, not after juce::JSON's reader: what it
    accepts is a subset of what that reader takes in the same way, so a text that passes
    parses with no deeper recursion than maxDepth, no more than maxValues values and
    keys and no more than maxNames different keys, none longer than maxNameBytes as
    written. See checkOutsideJson for the extra rules.
*/
juce::Result checkStrictJson (const char* bytes, size_t size, const OutsideTextLimits& limits);

} // namespace sivorn
