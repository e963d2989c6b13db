#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/types.h>

#include <optional>

namespace quavrel::test
{

/**
    The built stand-alone application, started as a user starts it, but with HOME and the
    XDG folders in a folder of the test's own, on the test's X display. Its window is the
    top-level window carrying its process id (_NET_WM_PID), so that runs side by side on one
    display never take each other's. Killed, if still running, when the object goes.
*/
class StandaloneRun
{
public:
    /** Starts it; a limit other than zero caps its address space, in bytes. */
    explicit StandaloneRun (const juce::File& home, size_t addressSpaceLimit = 0);
    ~StandaloneRun();

    /** Its window once shown at the editor's minimum size or more; none when it never was (the generous limit). */
    std::optional<juce::Rectangle<int>> waitForWindow();

    /** Asks the window to close, as its close button does; false when there is none. */
    bool closeWindow();

    /** Its exit status once it has ended; none when a signal ended it or it did not end in time (it is then killed). */
    std::optional<int> waitForExit();

    /** What it wrote on its standard output and error. */
    juce::String getOutput() const;

private:
    unsigned long findWindow() const;

    const juce::File outputFile;
    pid_t pid = -1;
    void* display = nullptr;

    JUCE_DECLARE_NON_COPYABLE (StandaloneRun)
};

} // namespace quavrel::test
