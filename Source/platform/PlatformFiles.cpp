#include "PlatformFiles.h"

#include "OwnFile.h"

#include <system_error>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <cerrno>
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

namespace
{
    juce::Result failedWith (const juce::String& what, int error)
    {
        return juce::Result::fail (what + ": " + juce::String (std::generic_category().message (error)));
    }

    // Only a temporary this user left there is taken away: a link, folder or another
    // user's file at the name is nothing a save of ours made.
    juce::Result removeLeftOver (const juce::File& temporary)
    {
        struct stat info {};

        if (::lstat (temporary.getFullPathName().toRawUTF8(), &info) != 0)
            return errno == ENOENT ? juce::Result::ok() : failedWith (temporary.getFileName() + " could not be looked at", errno);

        if (! S_ISREG (info.st_mode) || info.st_uid != ::geteuid())
            return juce::Result::fail (temporary.getFileName() + " is in the way and is not a file this user left there");

        return ::unlink (temporary.getFullPathName().toRawUTF8()) == 0
                 ? juce::Result::ok()
                 : failedWith (temporary.getFileName() + " could not be removed", errno);
    }

    bool makeFolder (const juce::File& folder)
    {
        return ::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0 || errno == EEXIST;
    }
}

juce::Result createPrivateFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return juce::Result::ok();

    const auto parent = folder.getParentDirectory();

    if (parent != folder)
        if (auto made = createPrivateFolder (parent); made.failed())
            return made;

    if (! makeFolder (folder))
        return failedWith (folder.getFullPathName() + " could not be made", errno);

    return folder.isDirectory() ? juce::Result::ok() : juce::Result::fail (folder.getFullPathName() + " is not a folder");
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

namespace
{
    juce::Result removeLeftOver (const juce::File& temporary)
    {
        const auto entry = inspectEntry (temporary);

        if (entry.kind == EntryKind::missing)
            return juce::Result::ok();

        if (entry.kind != EntryKind::regularFile)
            return juce::Result::fail (temporary.getFileName() + " is in the way and is not a file a save left there");

        return temporary.deleteFile() ? juce::Result::ok() : juce::Result::fail (temporary.getFileName() + " could not be removed");
    }
}

juce::Result createPrivateFolder (const juce::File& folder)
{
    // The application-data folder's access list already keeps others out.
    return folder.createDirectory();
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

juce::Result replaceThroughTemporary (const juce::File& file, const juce::File& temporary, const void* data, size_t size)
{
    if (auto removed = removeLeftOver (temporary); removed.failed())
        return removed;

    juce::String failure;
    auto out = OwnFile::createNew (temporary, &failure);

    if (out == nullptr)
        return juce::Result::fail (temporary.getFileName() + " could not be made: " + failure);

    const bool written = out->write (data, size, &failure);
    out.reset();

    if (! written)
    {
        temporary.deleteFile();
        return juce::Result::fail (temporary.getFileName() + " could not be written: " + failure);
    }

    if (! moveEntry (temporary, file))
    {
        temporary.deleteFile();
        return juce::Result::fail (temporary.getFileName() + " could not be moved over " + file.getFileName());
    }

    return juce::Result::ok();
}

} // namespace sivorn::platform
