/*
 * Drives the X server's test extension through one Xlib connection, opened in the constructor and
 * closed in the destructor. The connection is kept only when XTest is present; without it, each
 * method does nothing or returns false or an empty image. Points and areas come in logical pixels
 * and are turned into the screen's physical ones through JUCE's displays before they reach the
 * server.
 */
#include "RealInput.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace quavrel::test
{

namespace
{
    // Returning 0 lets Xlib carry on after an error rather than ending the process.
    int ignoreError (Display*, XErrorEvent*) { return 0; }

    Display* asDisplay (void* display) { return static_cast<Display*> (display); }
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
        // Without XTest the display is closed again, which leaves isAvailable false.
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

bool RealInput::isViewable (juce::ComponentPeer& peer) const
{
    XWindowAttributes attributes {};

    return display != nullptr
        && XGetWindowAttributes (asDisplay (display), (Window) (juce::pointer_sized_uint) peer.getNativeHandle(), &attributes) != 0
        && attributes.map_state == IsViewable;
}

void RealInput::moveTo (juce::Point<int> screenPoint)
{
    if (display == nullptr)
        return;

    const auto physical = juce::Desktop::getInstance().getDisplays().logicalToPhysical (screenPoint);
    XTestFakeMotionEvent (asDisplay (display), -1, physical.x, physical.y, CurrentTime);
    // Flushing sends the request now rather than leaving it in Xlib's output buffer.
    XFlush (asDisplay (display));
}

void RealInput::setButton (int button, bool down)
{
    if (display == nullptr)
        return;

    XTestFakeButtonEvent (asDisplay (display), (unsigned int) button, down ? True : False, CurrentTime);
    XFlush (asDisplay (display));
}

void RealInput::setKey (const char* keyName, bool down)
{
    if (display == nullptr)
        return;

    auto* d = asDisplay (display);
    XTestFakeKeyEvent (d, XKeysymToKeycode (d, XStringToKeysym (keyName)), down ? True : False, CurrentTime);
    XFlush (d);
}

juce::Image RealInput::readScreen (juce::Rectangle<int> screenArea) const
{
    if (display == nullptr || screenArea.isEmpty())
        return {};

    auto* d = asDisplay (display);
    // Waits until the server has handled every earlier request, so the image shows the effect of
    // input already sent.
    XSync (d, False);

    const auto physical = juce::Desktop::getInstance().getDisplays().logicalToPhysical (screenArea);
    auto* shown = XGetImage (d, DefaultRootWindow (d), physical.getX(), physical.getY(),
                             (unsigned int) physical.getWidth(), (unsigned int) physical.getHeight(), AllPlanes, ZPixmap);

    if (shown == nullptr)
        return {};

    // The image is in physical pixels: at a scale of 2, a logical 10 by 10 area gives 20 by 20.
    juce::Image image (juce::Image::RGB, physical.getWidth(), physical.getHeight(), false);

    // Keeps the low 24 bits as RGB and makes alpha opaque.
    for (int y = 0; y < physical.getHeight(); ++y)
        for (int x = 0; x < physical.getWidth(); ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint32) (0xff000000 | (XGetPixel (shown, x, y) & 0xffffff))));

    XDestroyImage (shown);
    return image;
}

} // namespace quavrel::test
