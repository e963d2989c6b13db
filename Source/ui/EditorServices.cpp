/*
 * Small helpers behind the editor's services. They choose an analytics key from looked-up
 * variables, find the templates folder, shorten paths under the home folder for usage data, build
 * the properties of the plug-in-opened event, and read a monotonic clock.
 */
#include "EditorServices.h"

#include "outside/OutsideNames.h"

#include <chrono>

namespace sivorn
{

juce::String readPosthogApiKey (const std::function<juce::String (const char* name)>& lookup)
{
    // The second name is looked up only when the first gives an empty value after trimming.
    for (auto* name : { "QUAVREL_POSTHOG_API_KEY", "POSTHOG_API_KEY" })
        if (auto key = lookup (name).trim(); key.isNotEmpty())
            return key;

    return {};
}

juce::File findTemplatesDirectoryIn (const juce::File& executableFolder, const juce::File& workingFolder)
{
    for (const auto& candidate : { childOfFolder (executableFolder, "Resources/templates"),
                                   childOfFolder (executableFolder.getParentDirectory(), "Resources/templates"),
                                   childOfFolder (workingFolder, "templates") })
    {
        if (candidate.isDirectory())
            return candidate;
    }

    return {};
}

juce::String pathForUsageData (const juce::File& file, const juce::File& home)
{
    // The full path would carry the user's account name.
    if (home == juce::File() || home.isRoot())
        return file.getFullPathName();

    // For home /home/user, the folder itself gives "~" and /home/user/Music/a.wav gives
    // "~/Music/a.wav" with the platform's separator; anything outside home keeps its full path.
    if (file == home)
        return "~";

    if (file.isAChildOf (home))
        return "~" + juce::File::getSeparatorString() + file.getRelativePathFrom (home);

    return file.getFullPathName();
}

juce::NamedValueSet makePluginOpenedProperties (const juce::File& hostFile, const juce::File& executableFile,
                                                const juce::File& home)
{
    // Whichever file is chosen supplies both host_binary and host_path.
    const auto& file = hostFile.exists() ? hostFile : executableFile;

    juce::NamedValueSet properties;
    properties.set ("os_name", juce::SystemStats::getOperatingSystemName());
    properties.set ("host_binary", file.getFileName());
    properties.set ("host_path", pathForUsageData (file, home));
    // Also in the stand-alone application.
    properties.set ("plugin_format", "VST3");
    properties.set ("version", productVersion);
    return properties;
}

juce::int64 monotonicMilliseconds() noexcept
{
    using namespace std::chrono;
    // steady_clock's epoch is unspecified, so only the difference between two readings means
    // anything.
    return (juce::int64) duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}

} // namespace sivorn
