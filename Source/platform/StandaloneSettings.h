#pragma once

#include <juce_core/juce_core.h>

namespace sivorn::platform
{

/**
    The stand-alone application's settings: those its window holds, "Quavrel.settings" read
    into memory. Null in a plug-in host, in tests, and in the stand-alone application
    before its window holds the plug-in (the processor's own construction comes before;
    the editor's after). Message thread.
*/
juce::PropertySet* findStandaloneSettings();

} // namespace sivorn::platform
