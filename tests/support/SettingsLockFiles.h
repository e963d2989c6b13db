#pragma once

#include "SettingsChildRun.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace quavrel::test
{

/**
    Where the program used to take a settings file's lock between processes: JUCE's
    InterProcessLock, a file in /var/tmp (or /tmp) under a name anyone could work out from
    the settings file's path. Tests put what another user might there, to show that the
    program's saves no longer look at it.
*/
inline juce::File oldSettingsLockFile (const juce::File& settingsFile)
{
    const juce::File folder (juce::File ("/var/tmp").isDirectory() ? "/var/tmp" : "/tmp");

    return folder.getChildFile ("Quavrel-" + juce::File::createLegalFileName (settingsFile.getFileName()) + "-"
                                + juce::String::toHexString ((juce::int64) settingsFile.getFullPathName().hashCode64()) + ".lock");
}

/** What another user may have made at those names, held by a process of theirs. */
enum class OldLocks
{
    none,
    heldFiles,      // made first with no access for others, and locked
    folders
};

/**
    The settings child, run as the other user, holding the old lock paths of the given
    settings files for the life of the object; the paths are removed afterwards.
*/
class OldLocksOfAnotherUser
{
public:
    OldLocksOfAnotherUser (const juce::String& settingsChild, OldLocks kind, const juce::StringArray& settingsFiles)
    {
        if (kind == OldLocks::none)
            return;

        juce::StringArray arguments { "hold-old-locks", kind == OldLocks::folders ? "folder" : "locked" };

        for (const auto& file : settingsFiles)
        {
            paths.add (oldSettingsLockFile (juce::File (file)));
            arguments.add (paths.getLast().getFullPathName());
        }

        holder = std::make_unique<SettingsChildRun> (settingsChild, arguments, true);
        held = holder->waitForLine ("held");
    }

    ~OldLocksOfAnotherUser()
    {
        holder = nullptr;

        for (const auto& path : paths)
            path.isDirectory() ? path.deleteRecursively() : path.deleteFile();
    }

    bool isInPlace() const { return holder == nullptr || held; }

    OldLocksOfAnotherUser (const OldLocksOfAnotherUser&) = delete;
    OldLocksOfAnotherUser& operator= (const OldLocksOfAnotherUser&) = delete;

private:
    juce::Array<juce::File> paths;
    std::unique_ptr<SettingsChildRun> holder;
    bool held = false;
};

} // namespace quavrel::test
