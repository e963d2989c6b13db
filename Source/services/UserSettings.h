#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

namespace sivorn
{

/**
    The process's one store of user settings ("Quavrel.settings" in the maker's settings
    folder), holding the address for product updates. It is deleted with JUCE's other
    singletons, before JUCE shuts down.
*/
class UserSettings final : private juce::DeletedAtShutdown
{
public:
    static UserSettings& instance();

    juce::String getEmailForUpdates();

    /** Both write the file at once; false when it could not be written. */
    bool setEmailForUpdates (const juce::String& email);
    bool clearEmailForUpdates();

    /** The file behind the settings, or an empty file when they cannot be opened. */
    juce::File getSettingsFile();

    static juce::PropertiesFile::Options makeUserSettingsOptions();

    JUCE_DECLARE_SINGLETON (UserSettings, false)

private:
    UserSettings();
    ~UserSettings() override;

    bool store (const juce::String& email);

    juce::ApplicationProperties properties;

    JUCE_DECLARE_NON_COPYABLE (UserSettings)
};

} // namespace sivorn
