#pragma once

#include <juce_core/juce_core.h>

namespace sivorn::platform
{

/**
    Opens a folder in the desktop's file browser. The path reaches the opener as one
    argument (on Linux xdg-open, started without a shell), so no name can become a command.
*/
bool revealFolder (const juce::File& folder);

/** Opens a web address in the default browser, handed over the same way. */
bool openUrl (const juce::URL& url);

/** Tests only: a program started in place of the desktop's opener, with the same one argument; empty restores it. */
void overrideOpenerForTesting (const juce::String& program);

} // namespace sivorn::platform
