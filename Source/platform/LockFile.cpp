/*
 * Takes an exclusive lock on a whole file once, without waiting, through a per-platform Handle
 * that owns the open file; the LockFile returned owns that Handle, so destroying it closes the
 * file and lets the lock go. tryToTake opens or creates the file, checks what it opened on that
 * open handle, then tries the lock: held, busy when another process has it, or unusable with a
 * reason naming the file. Each early return destroys the Handle already made, closing the file.
 */
#include "LockFile.h"

#include <system_error>

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace sivorn::platform
{

namespace
{
    // Gives an unusable attempt with a message such as the file name followed by "is a link".
    LockFile::Attempt refused (const juce::File& file, const juce::String& why)
    {
        return { LockFile::Outcome::unusable, nullptr, file.getFileName() + " " + why };
    }
}

#if JUCE_WINDOWS
struct LockFile::Handle
{
    explicit Handle (HANDLE toOwn) noexcept : h (toOwn) {}
    ~Handle() { ::CloseHandle (h); }    // lets the lock go with the handle

    const HANDLE h;
};

LockFile::Attempt LockFile::tryToTake (const juce::File& file)
{
    // The application-data folder is the user's own: its access list keeps others out.
    const auto h = ::CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);

    if (h == INVALID_HANDLE_VALUE)
        return refused (file, "could not be opened: " + juce::String (std::system_category().message ((int) ::GetLastError())));

    // Owned from here, so every refusal below closes the handle.
    auto handle = std::make_unique<Handle> (h);
    BY_HANDLE_FILE_INFORMATION info {};

    // FILE_FLAG_OPEN_REPARSE_POINT opened a link itself rather than its target, so a link shows up
    // here in the attributes and is refused, as is a folder.
    if (! ::GetFileInformationByHandle (h, &info)
          || (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0)
        return refused (file, "is not a regular file");

    OVERLAPPED whole {};

    // The zeroed OVERLAPPED starts the range at offset 0 and MAXDWORD twice gives the greatest
    // length, covering the whole file; fail-immediately makes a held lock return an error instead
    // of waiting.
    if (::LockFileEx (h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole))
        return { Outcome::held, std::unique_ptr<LockFile> (new LockFile (std::move (handle))), {} };

    const auto error = ::GetLastError();

    // Only these errors mean another holder; any other error makes the file unusable.
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
        return { Outcome::busy, nullptr, {} };

    return refused (file, "could not be locked: " + juce::String (std::system_category().message ((int) error)));
}

#else
struct LockFile::Handle
{
    explicit Handle (int fdToOwn) noexcept : fd (fdToOwn) {}
    ~Handle() { ::close (fd); }     // lets the record lock go

    const int fd;
};

LockFile::Attempt LockFile::tryToTake (const juce::File& file)
{
    // O_NOFOLLOW refuses a link and O_NONBLOCK keeps a FIFO from blocking the open; what
    // was opened is checked on the descriptor, so it cannot change between check and lock.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);

    // ELOOP is what O_NOFOLLOW gives when the last component of the path is a symbolic link.
    if (fd < 0)
        return refused (file, errno == ELOOP ? juce::String ("is a link")
                                             : "could not be opened: " + juce::String (std::generic_category().message (errno)));

    auto handle = std::make_unique<Handle> (fd);
    struct stat info {};

    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
        return refused (file, "is not a regular file");

    // Compared with the effective user, so a file made earlier by someone else at this name is not
    // used.
    if (info.st_uid != ::geteuid())
        return refused (file, "belongs to another user");

    // Zeroed start and length lock from offset 0 to any end, bytes past the current size included.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;

    // F_SETLK never waits; a lock held elsewhere fails with EACCES or EAGAIN.
    if (::fcntl (fd, F_SETLK, &whole) == 0)
        return { Outcome::held, std::unique_ptr<LockFile> (new LockFile (std::move (handle))), {} };

    const int error = errno;

    // EINTR is counted as busy so that the caller may simply try again.
    if (error == EACCES || error == EAGAIN || error == EINTR)
        return { Outcome::busy, nullptr, {} };

    return refused (file, "could not be locked: " + juce::String (std::generic_category().message (error)));
}
#endif

// Private: tryToTake is the only maker, and only once a lock is held.
LockFile::LockFile (std::unique_ptr<Handle> handleToOwn) : handle (std::move (handleToOwn)) {}

// Defined here, where Handle is complete, so that unique_ptr can delete it.
LockFile::~LockFile() = default;

} // namespace sivorn::platform
