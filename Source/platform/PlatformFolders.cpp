#include "PlatformFolders.h"

#include <array>
#include <mutex>

namespace sivorn::platform
{

namespace
{
    std::mutex overridesLock;
    std::array<juce::File, 3> overrides;

    juce::File::SpecialLocationType locationOf (Folder which)
    {
        switch (which)
        {
            case Folder::applicationData: return juce::File::userApplicationDataDirectory;
            case Folder::documents:       return juce::File::userDocumentsDirectory;
            case Folder::home:            break;
        }

        return juce::File::userHomeDirectory;
    }
}

juce::File getFolder (Folder which)
{
    {
        const std::lock_guard<std::mutex> lock (overridesLock);

        if (const auto& replacement = overrides[(size_t) which]; replacement != juce::File())
            return replacement;
    }

    return juce::File::getSpecialLocation (locationOf (which));
}

void overrideFolderForTesting (Folder which, const juce::File& replacement)
{
    const std::lock_guard<std::mutex> lock (overridesLock);
    overrides[(size_t) which] = replacement;
}

} // namespace sivorn::platform
