#pragma once

#include <juce_core/juce_core.h>

namespace sivorn::platform
{

/**
    The user's folders the program writes into. On Windows these are %APPDATA% and
    Documents; on Linux JUCE's special locations give ~/.config (or XDG_CONFIG_HOME)
    and ~/Documents (or XDG_DOCUMENTS_DIR). Tests can point any of them elsewhere.
*/
enum class Folder
{
    applicationData,
    documents,
    home
};

juce::File getFolder (Folder which);

/** Tests only: a folder returned in place of the real one; an empty file restores it. */
void overrideFolderForTesting (Folder which, const juce::File& replacement);

} // namespace sivorn::platform
