#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace sivorn::platform
{

/**
    A lock between processes on a lock file of the program's own: a POSIX record lock (on
    Windows LockFileEx). The file is made with no access for others and opened without
    following a link, and only a regular file this user owns is locked: a link, a folder or
    another user's file at its name is never taken as a lock held.

    Record locks belong to the whole process, and closing any descriptor of the file lets
    them go: the caller lets one thread at a time try for or hold a lock, and nothing else in
    the process opens a lock file.
*/
class LockFile
{
public:
    enum class Outcome
    {
        held,
        busy,       // another process holds it
        unusable    // the file cannot be made, opened or trusted: waiting changes nothing
    };

    struct Attempt
    {
        Outcome outcome = Outcome::unusable;
        std::unique_ptr<LockFile> lock;     // while held
        juce::String failure;               // why not, for the log
    };

    /** Tries once, never waiting. */
    static Attempt tryToTake (const juce::File& file);

    /** Lets the lock go. */
    ~LockFile();

private:
    struct Handle;

    explicit LockFile (std::unique_ptr<Handle>);

    std::unique_ptr<Handle> handle;

    JUCE_DECLARE_NON_COPYABLE (LockFile)
};

} // namespace sivorn::platform
