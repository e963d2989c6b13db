#include "OwnFile.h"

#include <optional>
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

#if JUCE_WINDOWS
struct OwnFile::Handle
{
    explicit Handle (HANDLE toOwn) noexcept : h (toOwn) {}
    ~Handle() { ::CloseHandle (h); }

    const HANDLE h;
};

namespace
{
    void tell (juce::String* failure, int error)
    {
        if (failure != nullptr)
            *failure = std::system_category().message (error);
    }

    // Appending only; others may read the file, and rename or remove it once it is closed.
    HANDLE openHandle (const juce::File& file, DWORD disposition)
    {
        return ::CreateFileW (file.getFullPathName().toWideCharPointer(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    }

    // A plain file's identity; none for a link or a folder.
    std::optional<OwnFile::Identity> identityOf (HANDLE h)
    {
        BY_HANDLE_FILE_INFORMATION info {};

        if (! ::GetFileInformationByHandle (h, &info)
              || (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0)
            return std::nullopt;

        return OwnFile::Identity { info.dwVolumeSerialNumber,
                                   ((juce::uint64) info.nFileIndexHigh << 32) | info.nFileIndexLow };
    }
}

std::unique_ptr<OwnFile> OwnFile::createNew (const juce::File& file, juce::String* failure)
{
    // CREATE_NEW fails on any entry of that name, a link included.
    const auto h = openHandle (file, CREATE_NEW);

    if (h == INVALID_HANDLE_VALUE)
    {
        tell (failure, (int) ::GetLastError());
        return nullptr;
    }

    auto handle = std::make_unique<Handle> (h);
    const auto identity = identityOf (h);

    if (! identity.has_value())
        return nullptr;

    return std::unique_ptr<OwnFile> (new OwnFile (std::move (handle), *identity));
}

std::unique_ptr<OwnFile> OwnFile::reopen (const juce::File& file, const Identity& expected)
{
    const auto h = openHandle (file, OPEN_EXISTING);

    if (h == INVALID_HANDLE_VALUE)
        return nullptr;

    auto handle = std::make_unique<Handle> (h);

    if (! (identityOf (h) == expected))
        return nullptr;

    return std::unique_ptr<OwnFile> (new OwnFile (std::move (handle), expected));
}

juce::int64 OwnFile::getSize() const
{
    LARGE_INTEGER size {};
    return ::GetFileSizeEx (handle->h, &size) ? (juce::int64) size.QuadPart : 0;
}

bool OwnFile::write (const void* data, size_t size, juce::String* failure)
{
    auto* bytes = static_cast<const char*> (data);

    while (size > 0)
    {
        DWORD written = 0;

        if (! ::WriteFile (handle->h, bytes, (DWORD) juce::jmin (size, (size_t) (1u << 30)), &written, nullptr) || written == 0)
        {
            tell (failure, (int) ::GetLastError());
            return false;
        }

        bytes += written;
        size -= written;
    }

    return true;
}

#else
struct OwnFile::Handle
{
    explicit Handle (int fdToOwn) noexcept : fd (fdToOwn) {}
    ~Handle() { ::close (fd); }

    const int fd;
};

namespace
{
    void tell (juce::String* failure, int error)
    {
        if (failure != nullptr)
            *failure = std::generic_category().message (error);
    }

    OwnFile::Identity identityOf (const struct stat& info) noexcept
    {
        return { (juce::uint64) info.st_dev, (juce::uint64) info.st_ino };
    }
}

std::unique_ptr<OwnFile> OwnFile::createNew (const juce::File& file, juce::String* failure)
{
    // O_EXCL fails on any entry of that name, a link included.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

    if (fd < 0)
    {
        tell (failure, errno);
        return nullptr;
    }

    auto handle = std::make_unique<Handle> (fd);
    struct stat info {};

    if (::fstat (fd, &info) != 0)
        return nullptr;

    return std::unique_ptr<OwnFile> (new OwnFile (std::move (handle), identityOf (info)));
}

std::unique_ptr<OwnFile> OwnFile::reopen (const juce::File& file, const Identity& expected)
{
    // O_NOFOLLOW refuses a link and O_NONBLOCK keeps a FIFO from blocking the open; the file
    // is checked on the descriptor, so it cannot change between the check and the writes.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return nullptr;

    auto handle = std::make_unique<Handle> (fd);
    struct stat info {};

    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || ! (identityOf (info) == expected))
        return nullptr;

    return std::unique_ptr<OwnFile> (new OwnFile (std::move (handle), expected));
}

juce::int64 OwnFile::getSize() const
{
    struct stat info {};
    return ::fstat (handle->fd, &info) == 0 ? (juce::int64) info.st_size : 0;
}

bool OwnFile::write (const void* data, size_t size, juce::String* failure)
{
    auto* bytes = static_cast<const char*> (data);

    while (size > 0)
    {
        const auto written = ::write (handle->fd, bytes, size);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
        {
            tell (failure, written < 0 ? errno : ENOSPC);
            return false;
        }

        bytes += written;
        size -= (size_t) written;
    }

    return true;
}
#endif

OwnFile::OwnFile (std::unique_ptr<Handle> handleToUse, Identity identityToUse)
    : handle (std::move (handleToUse)), identity (identityToUse)
{
}

OwnFile::~OwnFile() = default;

} // namespace sivorn::platform
