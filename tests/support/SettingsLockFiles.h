#pragma once

#include <juce_core/juce_core.h>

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

} // namespace quavrel::test
