#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quavrel::test
{

/**
    Keeps an X error from ending the test process. JUCE installs a handler that ignores
    them in its own applications only; without one, a window put on a display with no
    window manager dies on the first property the manager would have made.
*/
void ignoreXErrors();

/**
    Real pointer and key events, made by the X server's test extension on the display the
    program draws on: they reach the windows as a user's would, through the server, the
    window's peer, hit testing and keyboard focus. Run tests using it on a display of their
    own (tools/with-xvfb.sh), where nothing else moves the pointer or takes the focus.
*/
class RealInput
{
public:
    RealInput();
    ~RealInput();

    bool isAvailable() const noexcept { return display != nullptr; }

    /** Moves the pointer to a point on the screen (logical pixels) and clicks a button there: 1 left, 2 middle, 3 right. */
    void click (juce::Point<int> screenPoint, int button = 1);

    /** Presses and releases a key by its X name ("Escape", "Down", "Return"), with Shift held when asked. */
    void pressKey (const char* keyName, bool withShift = false);

private:
    void* display = nullptr;

    JUCE_DECLARE_NON_COPYABLE (RealInput)
};

} // namespace quavrel::test
