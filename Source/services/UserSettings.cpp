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

bool UserSettings::setEmailForUpdates (const juce::String& email)
{
    return store (email);
}

bool UserSettings::clearEmailForUpdates()
{
    return store ({});
}

bool UserSettings::store (const juce::String& email)
{
    auto* file = properties.getUserSettings();

    if (file == nullptr)
        return false;

    const auto previous = file->getValue (emailKey);
    file->setValue (emailKey, email);

    // Written now, even when the value is unchanged: saveIfNeeded would report success for an
    // unchanged value without writing, and the file may have gone or become unwritable since.
    if (file->save())
        return true;

    // What the program reads back stays what the file holds.
    file->setValue (emailKey, previous);
    file->setNeedsToBeSaved (false);
    return false;
}

juce::File UserSettings::getSettingsFile()
{
    if (auto* file = properties.getUserSettings())
        return file->getFile();

    return {};
}

} // namespace sivorn
