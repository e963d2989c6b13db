/*
 * Fills a fresh juce::PropertiesFile::Options with the program's fixed choices and returns it by
 * value, so each caller gets its own copy to adjust.
 */
#include "SettingsFileOptions.h"

#include "platform/PlatformFolders.h"

namespace sivorn
{

juce::PropertiesFile::Options makeSettingsFileOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = platform::productName;
    options.filenameSuffix = "settings";
    options.osxLibrarySubFolder = "Application Support";
    options.millisecondsBeforeSaving = 50;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

} // namespace sivorn
