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
    Hold a button or key for a moment, running the message loop, as a hand would: a press
    and a release seen in one turn of the loop look like no press at all to a menu.
*/
class RealInput
{
public:
    RealInput();
    ~RealInput();

    bool isAvailable() const noexcept { return display != nullptr; }

    /** Whether the window is mapped and shown by the server, so that it can take input. */
    bool isViewable (juce::ComponentPeer& peer) const;

    /** Moves the pointer to a point on the screen, in logical pixels. */
    void moveTo (juce::Point<int> screenPoint);

    /** Presses or releases a button where the pointer is: 1 left, 2 middle, 3 right. */
    void setButton (int button, bool down);

    /** Presses or releases a key by its X name ("Escape", "Shift_L", "Return"). */
    void setKey (const char* keyName, bool down);

    /**
        What the server shows in an area of the screen (given in logical pixels, read in the
        screen's own, from a true-colour screen as with-xvfb.sh makes): what the user sees,
        stale paint included, unlike a snapshot, which paints the component afresh.
    */
    juce::Image readScreen (juce::Rectangle<int> screenArea) const;

private:
    void* display = nullptr;

    JUCE_DECLARE_NON_COPYABLE (RealInput)
};

} // namespace quavrel::test
