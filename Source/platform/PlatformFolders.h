#pragma once

#include <juce_core/juce_core.h>

namespace sivorn::platform
{

/**
    The user's folders the program writes into. On Windows these are %APPDATA% and
    Documents; on Linux ~/.config and ~/Documents, or the folders ~/.config/user-dirs.dirs
    names for XDG_CONFIG_HOME and XDG_DOCUMENTS_DIR, as JUCE's special locations find
    them; that file is read here as a regular file only, never blocking, and within a size
    limit. Tests can point any of them elsewhere.

    The two settings folders follow the others unless overridden themselves:
    makerSettings is "Pelmora Works/Quavrel" under the application data (the preferences
    and the user settings live there); productSettings holds the stand-alone window's
    "Quavrel.settings", where JUCE's stand-alone wrapper keeps it (on Windows
    %APPDATA%/Quavrel, on Linux ~/.config, on macOS ~/Library/Application Support).
*/
enum class Folder
{
    applicationData,
    documents,
    home,
    makerSettings,
    productSettings
};

inline constexpr const char* makerName = "Pelmora Works";
inline constexpr const char* productName = "Quavrel";

juce::File getFolder (Folder which);

/** Tests only: a folder returned in place of the real one; an empty file restores it. */
void overrideFolderForTesting (Folder which, const juce::File& replacement);

} // namespace sivorn::platform
