#pragma once

#include "TempFolder.h"

#include "platform/DesktopLauncher.h"

namespace quavrel::test
{

/**
    Stands in for the desktop's opener while it lives: a script that writes the number of
    arguments it was given, then each on a line of its own.
*/
class RecordingOpener
{
public:
    RecordingOpener()
    {
        const auto script = folder / "opener.sh";
        const auto log = logFile().getFullPathName();
        writeExactly (script, "#!/bin/sh\n{ echo \"$#\"; printf '%s\\n' \"$@\"; } > '" + log + ".tmp'\nmv '" + log + ".tmp' '" + log + "'\n");
        script.setExecutePermission (true);
        sivorn::platform::overrideOpenerForTesting (script.getFullPathName());
    }

    ~RecordingOpener() { sivorn::platform::overrideOpenerForTesting ({}); }

    /** What the last start was given ("1\npath\n"), waiting up to five seconds; empty when it never ran. */
    juce::String awaitArguments() const
    {
        for (int i = 0; i < 250 && ! logFile().existsAsFile(); ++i)
            juce::Thread::sleep (20);

        const auto text = logFile().loadFileAsString();
        logFile().deleteFile();
        return text;
    }

    const juce::File& scratch() const noexcept { return folder.get(); }

private:
    juce::File logFile() const { return folder / "arguments.txt"; }

    TempFolder folder;
};

} // namespace quavrel::test
