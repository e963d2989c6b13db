#include "PlatformFolders.h"

#include <array>
#include <mutex>

namespace sivorn::platform
{

namespace
{
    std::mutex overridesLock;
    std::array<juce::File, 5> overrides;

    juce::File::SpecialLocationType locationOf (Folder which)
    {
        switch (which)
        {
            case Folder::applicationData: return juce::File::userApplicationDataDirectory;
            case Folder::documents:       return juce::File::userDocumentsDirectory;
            case Folder::home:
            case Folder::makerSettings:
            case Folder::productSettings: break;
        }

        return juce::File::userHomeDirectory;
    }

    juce::File productSettingsFolder()
    {
       #if JUCE_WINDOWS
        return getFolder (Folder::applicationData).getChildFile (productName);
       #elif JUCE_MAC
        return getFolder (Folder::home).getChildFile ("Library/Application Support");
       #else
        return getFolder (Folder::home).getChildFile (".config");
       #endif
    }
}

juce::File getFolder (Folder which)
{
    {
        const std::lock_guard<std::mutex> lock (overridesLock);

        if (const auto& replacement = overrides[(size_t) which]; replacement != juce::File())
            return replacement;
    }

    if (which == Folder::makerSettings)
        return getFolder (Folder::applicationData).getChildFile (makerName).getChildFile (productName);

    if (which == Folder::productSettings)
        return productSettingsFolder();

    return juce::File::getSpecialLocation (locationOf (which));
}

void overrideFolderForTesting (Folder which, const juce::File& replacement)
{
    const std::lock_guard<std::mutex> lock (overridesLock);
    overrides[(size_t) which] = replacement;
}

} // namespace sivorn::platform
