#include "UserSettings.h"

#include "EmailSignupCallout.h"
#include "platform/PlatformFolders.h"

namespace sivorn
{

namespace
{
    constexpr const char* emailKey = "user.emailForUpdates";

    // One address, as long as the sign-up field takes, and whatever a user's edits add.
    constexpr size_t maxUserSettingsBytes = 64 * 1024;
}

JUCE_IMPLEMENT_SINGLETON (UserSettings)

UserSettings::UserSettings()
    : settingsFile (platform::getFolder (platform::Folder::makerSettings)
                        .getChildFile (juce::String (platform::productName) + ".settings"),
                    maxUserSettingsBytes, { { emailKey, EmailSignupCallout::maxEmailChars } })
{
}

UserSettings::~UserSettings()
{
    clearSingletonInstance();
}

UserSettings& UserSettings::instance()
{
    return *getInstance();
}

juce::String UserSettings::getEmailForUpdates()
{
    // Read anew each time: another process may have saved since.
    juce::PropertySet stored;
    settingsFile.read (stored);
    return stored.getValue (emailKey).trim();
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
    // The file's other keys, whoever wrote them, are kept.
    return settingsFile.update ([&email] (juce::PropertySet& values, SettingsFileState)
    {
        values.setValue (emailKey, email);
    });
}

juce::File UserSettings::getSettingsFile()
{
    return settingsFile.getFile();
}

} // namespace sivorn
