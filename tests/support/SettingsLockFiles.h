#pragma once

#include "outside/OutsideText.h"
#include "services/SettingsFile.h"

#include <juce_core/juce_core.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace quavrel::test
{

/**
    JUCE's InterProcessLock leaves a file in /var/tmp (or /tmp) for every lock it takes, and
    a settings file's lock is named for its path: a folder of a test's own takes the lock
    files of the settings files below it along when it goes, so runs do not pile them up.
    The folder is walked as bytes: tests leave names there that are not UTF-8.
*/
inline void removeSettingsLockFilesBelow (const juce::File& folder)
{
    namespace fs = std::filesystem;
    const juce::File locks (juce::File ("/var/tmp").isDirectory() ? "/var/tmp" : "/tmp");
    std::error_code error;

    for (fs::recursive_directory_iterator it (folder.getFullPathName().toStdString(), error), end; ! error && it != end; it.increment (error))
    {
        const auto name = it->path().filename().string();
        const auto path = it->path().string();

        if ((name == "preferences.properties" || name == "Quavrel.settings")
             && sivorn::isValidOutsideUtf8 (path.data(), path.size()))
            locks.getChildFile (sivorn::SettingsFile::lockNameFor (juce::File (juce::String::fromUTF8 (path.data(), (int) path.size())))).deleteFile();
    }
}

} // namespace quavrel::test
