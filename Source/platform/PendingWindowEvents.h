#pragma once

namespace sivorn::platform
{

/**
    Hands JUCE the window-system events it has already read from the X server but not yet
    handled; elsewhere than on X11 it does nothing.

    JUCE's X11 event loop handles events when the server's connection has data to read. A
    round trip that JUCE makes outside that handling (Component::takeKeyboardFocus asks the
    server which window has the focus right after giving it) reads the events that arrived
    meanwhile into Xlib's own queue, where the loop does not see them: the FocusIn of a
    window that takes the focus back from a menu then waits until the server sends more,
    often the user's next key, and JUCE hands the focus to the control that had it before
    the menu just before that key arrives. Called on every tick of a timer, it handles such
    events within a tick.
*/
void deliverPendingWindowEvents();

} // namespace sivorn::platform
