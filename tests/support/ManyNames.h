#pragma once

#include <juce_core/juce_core.h>

namespace quavrel::test
{

/**
    Different names, each exactly the given number of bytes long (or as long as the salt
    and number need): one filler, then the salt and a number in hexadecimal, so that they
    differ only at their ends, where JUCE's pool of names compares longest. A salt of its own keeps a set
    apart from every name met before. It starts with a letter, so each is an XML name too.
*/
inline juce::StringArray differentNames (int count, size_t bytes, const juce::String& salt = "n")
{
    juce::StringArray names;
    names.ensureStorageAllocated (count);

    for (int i = 0; i < count; ++i)
    {
        const auto end = salt + juce::String::toHexString (i);
        names.add (juce::String::repeatedString ("x", juce::jmax (0, (int) bytes - end.length())) + end);
    }

    return names;
}

/** The names as JSON object members, each with the value 0, after a comma each. */
inline juce::String jsonMembers (const juce::StringArray& names)
{
    juce::MemoryOutputStream out;

    for (const auto& name : names)
        out << ", \"" << name << "\": 0";

    return out.toString();
}

/** The names as XML attributes with empty values, after a blank each. */
inline juce::String xmlAttributes (const juce::StringArray& names)
{
    juce::MemoryOutputStream out;

    for (const auto& name : names)
        out << " " << name << "=\"\"";

    return out.toString();
}

} // namespace quavrel::test
