#pragma once

#include "TemplateTypes.h"

namespace sivorn
{

/**
    A "time_sig" text such as "6/8": split at the first slash, each side read as a base-10
    integer the way strtol reads one (leading blanks, an optional sign, digits, anything
    after them ignored). No slash, or a side that does not read as a 32-bit integer,
    gives 4/4.
*/
std::pair<int32_t, int32_t> parseTimeSignature (const juce::String& text);

/** A template object that passed validation, read key by key into a TemplateDef. */
TemplateDef readTemplateDef (const juce::DynamicObject& object);

} // namespace sivorn
