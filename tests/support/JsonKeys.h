#pragma once

#include <juce_core/juce_core.h>

namespace quavrel::test
{

/** The property names of a JSON object in the order they were written; empty for anything else. */
inline juce::StringArray keysOf (const juce::var& object)
{
    juce::StringArray keys;

    if (auto* o = object.getDynamicObject())
        for (const auto& property : o->getProperties())
            keys.add (property.name.toString());

    return keys;
}

} // namespace quavrel::test
