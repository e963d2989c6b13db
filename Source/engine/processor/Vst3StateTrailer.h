#pragma once

// No JUCE here: the VST3 wrapper's source includes this before its own headers.
#include <cstddef>

namespace sivorn
{

/** A VST3 component state split into the plug-in's own state and JUCE's private data. */
struct Vst3StateParts
{
    size_t pluginStateBytes = 0;       // the state's first bytes that are the plug-in's own
    const void* privateData = nullptr; // JUCE's private data inside the state, or null
    size_t privateDataBytes = 0;
};

/**
    Splits a state that JUCE's VST3 wrapper hands its plug-in. JUCE appends to each state
    it writes a zero int64, its private data (a ValueTree holding the bypass flag, or
    nothing when the plug-in has a bypass parameter of its own), the private data's size
    as an int64 and "JUCEPrivateData". That trailer is taken only when its size fits in
    the bytes before it and its private data is exactly what JUCE writes; otherwise the
    whole state is the plug-in's, as for a state with no trailer at all. The bytes are
    never parsed, so what JUCE later reads from the private data is what it wrote.

    A null state or a size of zero or below gives nothing at all.
*/
Vst3StateParts splitVst3State (const void* data, int sizeInBytes);

} // namespace sivorn
