/*
 * Opens a folder or a web address with the desktop's opener, handing the path or address over as
 * one argument of a started process rather than as shell text. A test override, read under its own
 * mutex, replaces the opener on every platform; otherwise Linux and BSD start xdg-open, and other
 * platforms use JUCE's reveal and browser calls. Processes started this way are owned by a
 * singleton deleted at shutdown, which drops finished ones each time another is started.
 */
#include "DesktopLauncher.h"

#include <juce_events/juce_events.h>

#include <mutex>

namespace sivorn::platform
{

namespace
{
    std::mutex openerLock;
    juce::String openerOverride;

    // Returns a copy taken under the lock, so a concurrent overrideOpenerForTesting cannot change
    // the string while it is read.
    juce::String openerProgram()
    {
        const std::lock_guard<std::mutex> lock (openerLock);
        return openerOverride;
    }

    // Keeps the opener processes it starts until they have exited, so none is left a zombie.
    class LaunchedOpeners final : private juce::DeletedAtShutdown
    {
    public:
        ~LaunchedOpeners() override { clearSingletonInstance(); }

        bool start (const juce::StringArray& arguments)
        {
            const std::lock_guard<std::mutex> lock (processesLock);

            // Counting down keeps the indices still to visit valid after remove (i); dropping
            // exited processes here is what lets them be reaped.
            for (int i = processes.size(); --i >= 0;)
                if (! processes.getUnchecked (i)->isRunning())
                    processes.remove (i);

            auto process = std::make_unique<juce::ChildProcess>();

            if (! process->start (arguments, 0))
                return false;

            // Ownership passes to the array only after a successful start; on failure the
            // unique_ptr destroys the process object.
            processes.add (process.release());
            return true;
        }

        JUCE_DECLARE_SINGLETON (LaunchedOpeners, false)

    private:
        std::mutex processesLock;
        juce::OwnedArray<juce::ChildProcess> processes;
    };

    JUCE_IMPLEMENT_SINGLETON (LaunchedOpeners)

    bool startOpener (const juce::String& program, const juce::String& target)
    {
        // An empty target starts nothing and reports failure.
        if (target.isEmpty())
            return false;

        return LaunchedOpeners::getInstance()->start (juce::StringArray { program, target });
    }
}

bool revealFolder (const juce::File& folder)
{
    if (! folder.isDirectory())
        return false;

    if (auto program = openerProgram(); program.isNotEmpty())
        return startOpener (program, folder.getFullPathName());

   #if JUCE_LINUX || JUCE_BSD
    return startOpener ("xdg-open", folder.getFullPathName());
   #else
    // revealToUser reports nothing back, so success is assumed.
    folder.revealToUser();
    return true;
   #endif
}

bool openUrl (const juce::URL& url)
{
    const auto address = url.toString (true);

    if (auto program = openerProgram(); program.isNotEmpty())
        return startOpener (program, address);

   #if JUCE_LINUX || JUCE_BSD
    return startOpener ("xdg-open", address);
   #else
    return url.launchInDefaultBrowser();
   #endif
}

void overrideOpenerForTesting (const juce::String& program)
{
    const std::lock_guard<std::mutex> lock (openerLock);
    openerOverride = program;
}

} // namespace sivorn::platform
