#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/types.h>

#include <functional>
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

    /** True once it shows a top-level window of that title, false when it did not within the limit. */
    bool waitForWindowTitled (const juce::String& title, int limitMs);

    /** True while a top-level window of its with that title is shown. */
    bool showsWindowTitled (const juce::String& title) const;

    /** Where it shows a pop-up menu (a window the window manager is not to place); none while it shows none. */
    std::optional<juce::Rectangle<int>> findMenu() const;

    /**
        A user's left click at a point of the screen, or a key pressed by its X name ("Down",
        "Return", "Escape"), made by the X server's test extension: run such tests on a
        display of their own (tools/with-xvfb.sh), where nothing else moves the pointer.
    */
    void click (juce::Point<int> screenPoint);
    void moveTo (juce::Point<int> screenPoint);
    void pressKey (const char* keyName);

    /** Its exit status once it has ended; none when a signal ended it or it did not end in time (it is then killed). */
    std::optional<int> waitForExit();

    /** What it wrote on its standard output and error. */
    juce::String getOutput() const;

    /** The size of the screen it shows on. */
    juce::Rectangle<int> getScreenArea() const;

private:
    unsigned long findWindow (const std::function<bool (unsigned long window)>& matches) const;
    unsigned long findMainWindow() const;
    juce::Rectangle<int> boundsOf (unsigned long window) const;

    const juce::File outputFile;
    pid_t pid = -1;
    void* display = nullptr;

    JUCE_DECLARE_NON_COPYABLE (StandaloneRun)
};

} // namespace quavrel::test
