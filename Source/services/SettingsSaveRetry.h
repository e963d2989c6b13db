#pragma once

#include "SettingsFile.h"

namespace sivorn
{

/**
    Saves of settings files that could not have their lock in time, tried again on a thread
    of the process's own: every 200 ms for up to ten seconds, each time writing what the
    process kept unsaved for the file (SettingsFile::savePending), so nothing the message
    thread gave up waiting for is lost. The log says when one is saved at last, or given up
    (its values then wait for the next save). When JUCE shuts down, each gets one last try.
*/
namespace SettingsSaveRetry
{
    void retrySoon (const SettingsFile& file);

    /** Tests only: true once nothing waits to be tried again. */
    bool isIdle();
}

} // namespace sivorn
