#pragma once

#include "SettingsFile.h"

#include <juce_events/juce_events.h>

namespace sivorn
{

/**
    The process's one store of user settings ("Quavrel.settings" in the maker's settings
    folder), holding the address for product updates. The file is read for each get and
    saved at once for each change, under its lock (see SettingsFile); an address that could
    not be saved is still the one read for the rest of the process. It is deleted with
    JUCE's other singletons, before JUCE shuts down.
*/
class UserSettings final : private juce::DeletedAtShutdown
{
public:
    static UserSettings& instance();

    juce::String getEmailForUpdates();

    /** Both write the file at once (when it does not hold the address yet); false when it could not be written. */
    bool setEmailForUpdates (const juce::String& email);
    bool clearEmailForUpdates();

    /** The file behind the settings. */
    juce::File getSettingsFile();

    JUCE_DECLARE_SINGLETON (UserSettings, false)

private:
    UserSettings();
    ~UserSettings() override;

    bool store (const juce::String& email);

    SettingsFile settingsFile;

    JUCE_DECLARE_NON_COPYABLE (UserSettings)
};

} // namespace sivorn
