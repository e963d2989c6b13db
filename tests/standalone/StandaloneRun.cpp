/*
 * Runs the built stand-alone application as a child process with a home folder of its own, and
 * drives and observes it through an X display. The constructor opens a display connection, then
 * forks and execs the application with HOME and the XDG folders redirected and its output sent to
 * a file in that home. The window lookups walk the root's top-level windows, keeping those whose
 * _NET_WM_PID is the child's pid and which are viewable. Input goes through the XTest extension
 * with short pauses so the application sees separate press and release. The destructor kills and
 * reaps a child that waitForExit has not collected, then closes the display.
 */
#include "StandaloneRun.h"

#include "support/Waiting.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace quavrel::test
{

namespace
{
    Display* asDisplay (void* display) { return static_cast<Display*> (display); }

    // Copies the current environment without the four variables it replaces, then adds them
    // pointing into home, so the application keeps its settings there. rfind (name, 0) == 0 is a
    // prefix test; each name ends in = so a variable whose name merely starts with HOME is kept.
    std::vector<std::string> environmentFor (const juce::File& home)
    {
        const char* const own[] { "HOME=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_CACHE_HOME=" };
        std::vector<std::string> variables;

        for (auto** variable = environ; *variable != nullptr; ++variable)
        {
            const std::string text (*variable);

            if (std::none_of (std::begin (own), std::end (own), [&] (const char* name) { return text.rfind (name, 0) == 0; }))
                variables.push_back (text);
        }

        const auto path = home.getFullPathName().toStdString();
        variables.push_back ("HOME=" + path);
        variables.push_back ("XDG_CONFIG_HOME=" + path + "/.config");
        variables.push_back ("XDG_DATA_HOME=" + path + "/.local/share");
        variables.push_back ("XDG_CACHE_HOME=" + path + "/.cache");
        return variables;
    }

    // Without reaping it, so that its exit status is still there to read.
    bool hasEnded (pid_t pid)
    {
        // WNOWAIT leaves the child waitable so waitForExit can still collect its status; si_pid
        // stays zero when WNOHANG finds nothing, hence the pid check.
        siginfo_t info {};
        return ::waitid (P_PID, (id_t) pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
    }

    // The pointers point into texts, which must outlive the returned array; the final null ends
    // the list as execve requires.
    std::vector<char*> pointersTo (std::vector<std::string>& texts)
    {
        std::vector<char*> pointers;

        for (auto& text : texts)
            pointers.push_back (text.data());

        pointers.push_back (nullptr);
        return pointers;
    }
}

StandaloneRun::StandaloneRun (const juce::File& home, size_t addressSpaceLimit)
    : outputFile (home.getChildFile ("standalone-output.txt"))
{
    home.getChildFile (".config").createDirectory();

    // JUCE takes the close request's atoms only when the server has them already, as it
    // does once a window manager runs; on a bare display they are made here first.
    display = XOpenDisplay (nullptr);

    if (display != nullptr)
    {
        // False asks the server to create each atom if it is missing; XSync waits until both exist
        // before the application starts.
        XInternAtom (asDisplay (display), "WM_PROTOCOLS", False);
        XInternAtom (asDisplay (display), "WM_DELETE_WINDOW", False);
        XSync (asDisplay (display), False);
    }

    std::string app (QUAVREL_STANDALONE_APP);
    auto environment = environmentFor (home);
    auto environmentPointers = pointersTo (environment);
    char* const arguments[] { app.data(), nullptr };

    // O_CLOEXEC keeps this descriptor out of the application; dup2 in the child makes stdout and
    // stderr copies without that flag.
    const int output = ::open (outputFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

    // Without the output file no child is forked.
    if (output < 0)
        return;

    // Only calls safe between fork and exec from here to the exec.
    pid = ::fork();

    if (pid == 0)
    {
        // A limit of 0 skips setrlimit; otherwise RLIMIT_AS caps the application's address space,
        // so allocations past it fail.
        const rlimit limit { addressSpaceLimit, addressSpaceLimit };

        if ((addressSpaceLimit == 0 || ::setrlimit (RLIMIT_AS, &limit) == 0)
            && ::dup2 (output, STDOUT_FILENO) >= 0 && ::dup2 (output, STDERR_FILENO) >= 0)
            ::execve (arguments[0], arguments, environmentPointers.data());

        ::_exit (127);
    }

    ::close (output);
}

// SIGKILL then waitpid, so no zombie is left; after waitForExit pid is -1 and nothing is killed.
StandaloneRun::~StandaloneRun()
{
    if (pid > 0)
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
    }

    if (display != nullptr)
        XCloseDisplay (asDisplay (display));
}

// Only direct children of the root are looked at. Each must carry a one-item _NET_WM_PID equal to
// the child's pid and be viewable before matches is asked; the first that passes is returned, or
// 0.
unsigned long StandaloneRun::findWindow (const std::function<bool (unsigned long window)>& matches) const
{
    auto* d = asDisplay (display);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int numChildren = 0;
    Window found = 0;

    if (d == nullptr || XQueryTree (d, DefaultRootWindow (d), &root, &parent, &children, &numChildren) == 0)
        return 0;

    const auto pidAtom = XInternAtom (d, "_NET_WM_PID", False);

    for (unsigned int i = 0; i < numChildren && found == 0; ++i)
    {
        Atom type = 0;
        int format = 0;
        unsigned long numItems = 0, bytesAfter = 0;
        unsigned char* data = nullptr;

        if (XGetWindowProperty (d, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                                &numItems, &bytesAfter, &data) == Success && data != nullptr)
        {
            XWindowAttributes attributes {};

            // Xlib hands back 32-bit CARDINAL data in unsigned long items, so the pid is read at
            // that width.
            if (numItems == 1 && (pid_t) *reinterpret_cast<unsigned long*> (data) == pid
                && XGetWindowAttributes (d, children[i], &attributes) != 0
                && attributes.map_state == IsViewable && matches (children[i]))
                found = children[i];

            XFree (data);
        }
    }

    if (children != nullptr)
        XFree (children);

    return found;
}

// The main window is told apart from menus and dialogs by size: at least 700 by 450.
unsigned long StandaloneRun::findMainWindow() const
{
    return findWindow ([this] (unsigned long window)
    {
        XWindowAttributes attributes {};
        return XGetWindowAttributes (asDisplay (display), window, &attributes) != 0
            && attributes.width >= 700 && attributes.height >= 450;
    });
}

bool StandaloneRun::showsWindowTitled (const juce::String& title) const
{
    return findWindow ([this, &title] (unsigned long window)
    {
        // JUCE writes the title as UTF8_STRING, which XFetchName does not hand back.
        XTextProperty name {};
        // The length comes from nitems rather than from a terminator, and the value is freed
        // whether or not it matched.
        const bool same = XGetWMName (asDisplay (display), window, &name) != 0 && name.value != nullptr
                       && juce::String::fromUTF8 (reinterpret_cast<const char*> (name.value), (int) name.nitems) == title;

        if (name.value != nullptr)
            XFree (name.value);

        return same;
    }) != 0;
}

juce::Rectangle<int> StandaloneRun::boundsOf (unsigned long window) const
{
    XWindowAttributes attributes {};
    XGetWindowAttributes (asDisplay (display), window, &attributes);
    return { attributes.x, attributes.y, attributes.width, attributes.height };
}

// A popup menu is recognised as an override-redirect window of the process; its bounds give the
// point the test moves to.
std::optional<juce::Rectangle<int>> StandaloneRun::findMenu() const
{
    const auto menu = findWindow ([this] (unsigned long window)
    {
        XWindowAttributes attributes {};
        return XGetWindowAttributes (asDisplay (display), window, &attributes) != 0 && attributes.override_redirect;
    });

    return menu != 0 ? std::optional<juce::Rectangle<int>> (boundsOf (menu)) : std::nullopt;
}

// Stops waiting early if the application has ended, and then reports false.
bool StandaloneRun::waitForWindowTitled (const juce::String& title, int limitMs)
{
    return pid > 0 && waitFor ([&] { return showsWindowTitled (title) || hasEnded (pid); }, limitMs) && ! hasEnded (pid);
}

void StandaloneRun::click (juce::Point<int> screenPoint)
{
    auto* d = asDisplay (display);

    if (d == nullptr)
        return;

    // Held for a moment, as a hand holds it: a press and a release in one turn of the
    // application's loop look like no press at all to a menu.
    moveTo (screenPoint);
    // Button 1 is the left button.
    XTestFakeButtonEvent (d, 1, True, CurrentTime);
    XFlush (d);
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    XTestFakeButtonEvent (d, 1, False, CurrentTime);
    XFlush (d);
}

void StandaloneRun::moveTo (juce::Point<int> screenPoint)
{
    if (auto* d = asDisplay (display))
    {
        XTestFakeMotionEvent (d, DefaultScreen (d), screenPoint.x, screenPoint.y, CurrentTime);
        XFlush (d);
    }
}

void StandaloneRun::pressKey (const char* keyName)
{
    auto* d = asDisplay (display);

    if (d == nullptr)
        return;

    // Key names are X keysym names such as Down, Return or Escape; each press is held 60 ms and
    // followed by 60 ms so successive keys stay apart.
    const auto code = XKeysymToKeycode (d, XStringToKeysym (keyName));
    XTestFakeKeyEvent (d, code, True, CurrentTime);
    XFlush (d);
    std::this_thread::sleep_for (std::chrono::milliseconds (60));
    XTestFakeKeyEvent (d, code, False, CurrentTime);
    XFlush (d);
    std::this_thread::sleep_for (std::chrono::milliseconds (60));
}

std::optional<juce::Rectangle<int>> StandaloneRun::waitForWindow()
{
    unsigned long window = 0;

    // Returns nothing if no child was started, the wait ran out, or the application ended before
    // its main window appeared.
    if (pid <= 0 || ! waitFor ([&] { return (window = findMainWindow()) != 0 || hasEnded (pid); }) || window == 0)
        return std::nullopt;

    return boundsOf (window);
}

// Sends the WM_DELETE_WINDOW request a window manager would send, so the application closes as on
// a user's close; it relies on the atoms made in the constructor.
bool StandaloneRun::closeWindow()
{
    const auto window = findMainWindow();

    if (window == 0)
        return false;

    auto* d = asDisplay (display);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (d, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;

    const bool sent = XSendEvent (d, window, False, NoEventMask, &event) != 0;
    XFlush (d);
    return sent;
}

std::optional<int> StandaloneRun::waitForExit()
{
    if (pid <= 0)
        return std::nullopt;

    int status = 0;
    // waitpid here reaps the child, so pid is then set to -1 and the destructor neither kills nor
    // waits for a reused id.
    const bool ended = waitFor ([&] { return ::waitpid (pid, &status, WNOHANG) == pid; });

    if (! ended)
        return std::nullopt;

    pid = -1;
    // A child ended by a signal yields no value, so a crash never compares equal to exit status 0.
    return WIFEXITED (status) ? std::optional<int> (WEXITSTATUS (status)) : std::nullopt;
}

juce::String StandaloneRun::getOutput() const
{
    return outputFile.loadFileAsString();
}

juce::Rectangle<int> StandaloneRun::getScreenArea() const
{
    auto* d = asDisplay (display);
    // Origin 0,0 with the default screen's size; an empty rectangle when there is no display.
    return d == nullptr ? juce::Rectangle<int>() : juce::Rectangle<int> (DisplayWidth (d, DefaultScreen (d)), DisplayHeight (d, DefaultScreen (d)));
}

} // namespace quavrel::test
