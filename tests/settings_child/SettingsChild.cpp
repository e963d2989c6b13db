// A second program sharing the settings files, as the stand-alone application beside a
// plug-in in a host is, or two hosts; the services tests run it, also as another user.
// Lines the settings log is told go to its standard output as "[Settings] ...".
//
//   quavrel_settings_child <settings folder> <choice> <saves> <start file>
//       Saves one choice many times, once the start file is there (so that two run at
//       once), ending on a choice the parent knows. Choices: usage, palette (preferences);
//       email, other (the e-mail file: the address, or a key of another writer's).
//   quavrel_settings_child save-until-killed <settings folder>
//       Turns usage data on and off, saving each time, until killed; "saving" once started.
//   quavrel_settings_child usage-off <settings folder> [largest file in bytes]
//       Turns usage data off in a store of its own and says "saved" or "not saved"; with a
//       size, no file it writes may grow past it, as on a full disk.
//   quavrel_settings_child hold-lock <settings file>
//       Holds the file's lock and says "held" until killed.
//   quavrel_settings_child hold-old-locks <locked|folder> <path>...
//       As JUCE's InterProcessLock did for the program, at each path (in /var/tmp): takes
//       the lock on a file made with no access for others, or makes a folder; says "held"
//       and keeps them until killed.

#include "platform/PlatformFolders.h"
#include "services/PreferencesStore.h"
#include "services/SettingsFile.h"
#include "services/SettingsFileLock.h"
#include "services/UserSettings.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace
{
    void printLine (const char* category, const char* message) noexcept
    {
        std::printf ("[%s] %s\n", category, message);
        std::fflush (stdout);
    }

    void say (const char* word)
    {
        std::printf ("%s\n", word);
        std::fflush (stdout);
    }

    // The parent kills it; should the parent end first, so does this, and never later than
    // in ten minutes.
    void waitToBeKilled()
    {
        ::prctl (PR_SET_PDEATHSIG, SIGKILL);

        for (int i = 0; i < 600 && ::getppid() != 1; ++i)
            std::this_thread::sleep_for (std::chrono::seconds (1));
    }

    juce::File argument (const char* text) { return juce::File (juce::String::fromUTF8 (text)); }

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

    int saveManyTimes (const juce::File& folder, const char* choice, int saves, const juce::File& startFile)
    {
        sivorn::platform::overrideFolderForTesting (sivorn::platform::Folder::makerSettings, folder);

        if (! waitForStart (startFile))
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

        return failures == 0 ? 0 : 1;
    }

    int saveUntilKilled (const juce::File& folder)
    {
        sivorn::platform::overrideFolderForTesting (sivorn::platform::Folder::makerSettings, folder);
        sivorn::PreferencesStore store;

        for (int i = 0;; ++i)
        {
            store.setTelemetryEnabled (i % 2 == 0, true);

            if (i == 0)
                say ("saving");
        }
    }

    int turnUsageOff (const juce::File& folder, const char* largestFile)
    {
        if (largestFile != nullptr)
        {
            // A write past the limit then fails, as on a full disk, rather than ending the process.
            ::signal (SIGXFSZ, SIG_IGN);
            const auto bytes = (rlim_t) std::strtoull (largestFile, nullptr, 10);
            const rlimit limit { bytes, bytes };

            if (::setrlimit (RLIMIT_FSIZE, &limit) != 0)
                return 4;
        }

        sivorn::platform::overrideFolderForTesting (sivorn::platform::Folder::makerSettings, folder);
        sivorn::PreferencesStore store;
        store.setTelemetryEnabled (false, true);
        say (store.isSaved() && ! store.getTelemetryEnabled() ? "saved" : "not saved");
        return 0;
    }

    int holdLock (const juce::File& settingsFile)
    {
        const sivorn::SettingsFileLock lock (settingsFile, 10000);

        if (! lock.isHeld())
            return 5;

        say ("held");
        waitToBeKilled();
        return 0;
    }

    int holdOldLocks (const char* kind, const std::vector<juce::File>& paths)
    {
        std::vector<std::unique_ptr<juce::InterProcessLock>> locks;
        ::umask (077);

        for (const auto& path : paths)
        {
            if (std::strcmp (kind, "folder") == 0)
            {
                if (::mkdir (path.getFullPathName().toRawUTF8(), 0700) != 0)
                    return 6;
            }
            else
            {
                // JUCE names the lock's file in /var/tmp (or /tmp) itself.
                locks.push_back (std::make_unique<juce::InterProcessLock> (path.getFileName()));

                if (! locks.back()->enter (0))
                    return 6;
            }
        }

        say ("held");
        waitToBeKilled();
        return 0;
    }

    int run (int argc, char** argv)
    {
        const std::string mode = argc > 1 ? argv[1] : "";

        if (mode == "save-until-killed" && argc == 3)
            return saveUntilKilled (argument (argv[2]));

        if (mode == "usage-off" && (argc == 3 || argc == 4))
            return turnUsageOff (argument (argv[2]), argc == 4 ? argv[3] : nullptr);

        if (mode == "hold-lock" && argc == 3)
            return holdLock (argument (argv[2]));

        if (mode == "hold-old-locks" && argc >= 4)
        {
            std::vector<juce::File> paths;

            for (int i = 3; i < argc; ++i)
                paths.push_back (argument (argv[i]));

            return holdOldLocks (argv[2], paths);
        }

        if (argc == 5)
            return saveManyTimes (argument (argv[1]), argv[2], std::atoi (argv[3]), argument (argv[4]));

        return 2;
    }
}

int main (int argc, char** argv)
{
    sivorn::setSettingsFileLog (&printLine);
    const auto status = run (argc, argv);
    juce::DeletedAtShutdown::deleteAll();
    return status;
}
