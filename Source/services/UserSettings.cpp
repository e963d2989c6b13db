#include "UserSettings.h"

#include "SettingsFileOptions.h"
#include "platform/PlatformFolders.h"

namespace sivorn
{

namespace
{
    constexpr const char* emailKey = "user.emailForUpdates";
}

JUCE_IMPLEMENT_SINGLETON (UserSettings)

UserSettings::UserSettings()
{
    properties.setStorageParameters (makeUserSettingsOptions());
}

UserSettings::~UserSettings()
{
    properties.closeFiles();
    clearSingletonInstance();
}

UserSettings& UserSettings::instance()
{
    return *getInstance();
}

juce::PropertiesFile::Options UserSettings::makeUserSettingsOptions()
{
    auto options = makeSettingsFileOptions();
    // A full path: JUCE alone would put a relative folder name straight under the home folder on Linux.
    options.folderName = platform::getFolder (platform::Folder::makerSettings).getFullPathName();
    return options;
}

juce::String UserSettings::getEmailForUpdates()
{
    if (auto* file = properties.getUserSettings())
        return file->getValue (emailKey).trim();

    return {};
}

void UserSettings::setEmailForUpdates (const juce::String& email)
{
    store (email);
}

void UserSettings::clearEmailForUpdates()
{
    store ({});
}

void UserSettings::store (const juce::String& email)
{
    if (auto* file = properties.getUserSettings())
    {
        file->setValue (emailKey, email);
        properties.saveIfNeeded();
    }
}

juce::File UserSettings::getSettingsFile()
{
    if (auto* file = properties.getUserSettings())
        return file->getFile();

    return {};
}

} // namespace sivorn
