#include "RealInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace quavrel::test
{

namespace
{
    int ignoreError (Display*, XErrorEvent*) { return 0; }

    Display* asDisplay (void* display) { return static_cast<Display*> (display); }

    void tapKey (Display* display, KeyCode code, bool down)
    {
        XTestFakeKeyEvent (display, code, down ? True : False, CurrentTime);
    }
}

void ignoreXErrors()
{
    XSetErrorHandler (ignoreError);
}

RealInput::RealInput()
{
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;

    if (auto* opened = XOpenDisplay (nullptr))
    {
        if (XTestQueryExtension (opened, &eventBase, &errorBase, &major, &minor))
            display = opened;
        else
            XCloseDisplay (opened);
    }
}

RealInput::~RealInput()
{
    if (display != nullptr)
        XCloseDisplay (asDisplay (display));
}

void RealInput::click (juce::Point<int> screenPoint, int button)
{
    if (display == nullptr)
        return;

    const auto physical = juce::Desktop::getInstance().getDisplays().logicalToPhysical (screenPoint);
    auto* d = asDisplay (display);

    XTestFakeMotionEvent (d, -1, physical.x, physical.y, CurrentTime);
    XTestFakeButtonEvent (d, (unsigned int) button, True, CurrentTime);
    XTestFakeButtonEvent (d, (unsigned int) button, False, CurrentTime);
    XFlush (d);
}

void RealInput::pressKey (const char* keyName, bool withShift)
{
    if (display == nullptr)
        return;

    auto* d = asDisplay (display);
    const auto key = XKeysymToKeycode (d, XStringToKeysym (keyName));
    const auto shift = XKeysymToKeycode (d, XStringToKeysym ("Shift_L"));

    if (withShift)
        tapKey (d, shift, true);

    tapKey (d, key, true);
    tapKey (d, key, false);

    if (withShift)
        tapKey (d, shift, false);

    XFlush (d);
}

} // namespace quavrel::test
