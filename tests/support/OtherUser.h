#pragma once

#include <juce_core/juce_core.h>

#include <unistd.h>

namespace quavrel::test
{

/**
    Another local user for the tests that need one, "nobody": reachable only when the tests
    run as root (CI does), through setpriv; elsewhere those tests skip, saying so.
*/
namespace otherUser
{
    constexpr uid_t id = 65534;

    inline const char* const unavailable = "needs another local user: runs only as root, which can act as uid 65534 through setpriv";

    inline bool isAvailable()
    {
        return ::geteuid() == 0 && juce::File ("/usr/bin/setpriv").existsAsFile();
    }

    /** The command, run as the other user. */
    inline juce::StringArray running (const juce::StringArray& command)
    {
        juce::StringArray asOther { "/usr/bin/setpriv", "--reuid=" + juce::String (id), "--regid=" + juce::String (id),
                                    "--clear-groups" };
        asOther.addArray (command);
        return asOther;
    }

    /** Hands the file or folder itself to the other user. */
    inline bool give (const juce::File& file)
    {
        return ::lchown (file.getFullPathName().toRawUTF8(), id, id) == 0;
    }
}

} // namespace quavrel::test
