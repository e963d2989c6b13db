// JUCE declares its X11 window system for code that asks for the X headers, before it is included.
#if defined (__linux__) || defined (__FreeBSD__) || defined (__NetBSD__) || defined (__OpenBSD__)
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "PendingWindowEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace sivorn::platform
{

void deliverPendingWindowEvents()
{
   #if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr)
        return;

    auto* x11 = juce::X11Symbols::getInstance();
    auto waiting = false;
    auto connection = -1;

    {
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        waiting = x11->xEventsQueued (display, QueuedAlready) > 0;
        connection = x11->xConnectionNumber (display);
    }

    // What the loop would do had the connection been readable: JUCE's own callback drains
    // the queue in order and handles each event.
    if (waiting)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
   #endif
}

} // namespace sivorn::platform
