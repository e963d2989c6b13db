#include "PlatformFiles.h"

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <cstdio>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#elif JUCE_WINDOWS
 #include <windows.h>
#endif

namespace sivorn::platform
{

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
EntryInfo inspectEntry (const juce::File& file)
{
    struct stat info {};

    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return {};

    EntryInfo entry;
    entry.kind = S_ISREG (info.st_mode) ? EntryKind::regularFile
               : S_ISDIR (info.st_mode) ? EntryKind::directory
                                        : EntryKind::other;
   #if JUCE_MAC
    entry.modificationMs = (juce::int64) info.st_mtimespec.tv_sec * 1000 + info.st_mtimespec.tv_nsec / 1000000;
   #else
    entry.modificationMs = (juce::int64) info.st_mtim.tv_sec * 1000 + info.st_mtim.tv_nsec / 1000000;
   #endif
    return entry;
}

bool writeEmptyFile (const juce::File& file)
{
    // O_NOFOLLOW refuses a link and O_NONBLOCK keeps a FIFO from blocking; only a regular file is emptied.
    const int fd = ::open (file.getFullPathName().toRawUTF8(),
                           O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);

    if (fd < 0)
        return false;

    struct stat info {};
    const bool ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && ::ftruncate (fd, 0) == 0;
    ::close (fd);
    return ok;
}

bool moveEntry (const juce::File& from, const juce::File& to)
{
    return ::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}

int currentProcessId()
{
    return (int) ::getpid();
}
#else
EntryInfo inspectEntry (const juce::File& file)
{
    if (! file.exists())
        return {};

    EntryInfo entry;
    entry.kind = file.isSymbolicLink() ? EntryKind::other
               : file.isDirectory()    ? EntryKind::directory
               : file.existsAsFile()   ? EntryKind::regularFile
                                       : EntryKind::other;
    entry.modificationMs = file.getLastModificationTime().toMilliseconds();
    return entry;
}

bool writeEmptyFile (const juce::File& file)
{
    if (file.isSymbolicLink() || file.isDirectory())
        return false;

    return file.replaceWithText ({});
}

bool moveEntry (const juce::File& from, const juce::File& to)
{
    return from.moveFileTo (to);
}

 #if JUCE_WINDOWS
int currentProcessId()
{
    return (int) ::GetCurrentProcessId();
}
 #endif
#endif

//==============================================================================
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, size_t maxBytes, Links links)
{
    // O_NOFOLLOW refuses a link, O_NONBLOCK keeps a FIFO from blocking the open; the
    // type is checked on the opened descriptor, so it cannot change between check and read.
    const int fd = ::open (file.getFullPathName().toRawUTF8(),
                           O_RDONLY | (links == Links::refuse ? O_NOFOLLOW : 0) | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return std::nullopt;

    std::optional<juce::MemoryBlock> contents;
    struct stat info {};

    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && (uint64_t) info.st_size <= maxBytes)
    {
        juce::MemoryBlock block;
        char chunk[65536];
        bool ok = true;

        for (;;)
        {
            const auto n = ::read (fd, chunk, sizeof (chunk));

            if (n == 0)
                break;

            if (n < 0 || block.getSize() + (size_t) n > maxBytes)
            {
                ok = false;
                break;
            }

            block.append (chunk, (size_t) n);
        }

        if (ok)
            contents = std::move (block);
    }

    ::close (fd);
    return contents;
}
#else
std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, size_t maxBytes, Links links)
{
    if ((links == Links::refuse && file.isSymbolicLink()) || ! file.existsAsFile() || (uint64_t) file.getSize() > maxBytes)
        return std::nullopt;

    juce::FileInputStream in (file);
    juce::MemoryBlock block;

    if (! in.openedOk() || in.readIntoMemoryBlock (block, (ssize_t) maxBytes + 1) > maxBytes)
        return std::nullopt;

    return block;
}
#endif

} // namespace sivorn::platform
