// Saves one choice many times, as a second program sharing a settings file does: the
// stand-alone application beside a plug-in in a host, or two hosts. It waits for a start
// file so that two of them run at once, and ends on a choice the parent knows.
// Usage: quavrel_settings_child <settings folder> <choice> <saves> <start file>
//   choices: usage, palette (preferences); email, other (the e-mail file: the address, or
//   a key of another writer's)

#include "platform/PlatformFolders.h"
#include "services/PreferencesStore.h"
#include "services/SettingsFile.h"
#include "services/UserSettings.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace
{
    bool waitForStart (const juce::File& startFile)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);

        while (! startFile.exists())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        return true;
    }

    // Save i of n: the last one (i = n - 1) is always the "last" form.
    bool isLast (int i, int n) { return (n - 1 - i) % 2 == 0; }
}

int main (int argc, char** argv)
{
    if (argc != 5)
        return 2;

    const juce::File folder { juce::String::fromUTF8 (argv[1]) };
    const auto* choice = argv[2];
    const int saves = std::atoi (argv[3]);

    sivorn::platform::overrideFolderForTesting (sivorn::platform::Folder::makerSettings, folder);

    if (! waitForStart (juce::File (juce::String::fromUTF8 (argv[4]))))
        return 3;

    int failures = 0;

    if (std::strcmp (choice, "usage") == 0 || std::strcmp (choice, "palette") == 0)
    {
        sivorn::PreferencesStore store;
        const bool usage = std::strcmp (choice, "usage") == 0;

        for (int i = 0; i < saves; ++i)
        {
            // The last usage choice is the opt-out; the last palette heat.
            if (usage)
                store.setTelemetryEnabled (! isLast (i, saves), true);
            else
                store.setSpectrogramColourMode (isLast (i, saves) ? sivorn::SpectrogramColourMode::heat
                                                                  : sivorn::SpectrogramColourMode::midnight, true);
        }
    }
    else if (std::strcmp (choice, "email") == 0)
    {
        for (int i = 0; i < saves; ++i)
            failures += sivorn::UserSettings::instance().setEmailForUpdates (isLast (i, saves) ? "last@example.org"
                                                                                               : "earlier@example.org") ? 0 : 1;
    }
    else if (std::strcmp (choice, "other") == 0)
    {
        sivorn::SettingsFile file (sivorn::UserSettings::instance().getSettingsFile(), 64 * 1024, { { "other.choice", 8 } });

        for (int i = 0; i < saves; ++i)
            failures += file.update ([&] (juce::PropertySet& values, sivorn::SettingsFileState)
                                     {
                                         values.setValue ("other.choice", isLast (i, saves) ? "last" : "earlier");
                                     }) ? 0 : 1;
    }
    else
    {
        return 2;
    }

    juce::DeletedAtShutdown::deleteAll();
    return failures == 0 ? 0 : 1;
}
