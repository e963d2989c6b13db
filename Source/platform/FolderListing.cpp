/*
 * Reads folder entries, the working folder, the binary's and host's paths and link targets as raw
 * bytes in std::string. On Linux, BSD and macOS it calls opendir, readdir, getcwd, dladdr and
 * readlink directly, growing buffers where a result may not fit; elsewhere it asks JUCE and
 * converts the text to UTF-8. A failing system call gives none rather than a partial path.
 */
#include "FolderListing.h"

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <dirent.h>
 #include <dlfcn.h>
 #include <unistd.h>

 #include <cerrno>
 #include <cstring>
#endif

namespace sivorn::platform
{

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
namespace
{
    // readlink does not say whether it cut the target: a buffer it fills may hold only part.
    std::optional<std::string> readLinkAt (const char* path)
    {
        // Doubles from 256 up to 1 MiB: a result that fills the buffer may have been cut, so only
        // length < capacity counts as whole; a 300-byte target fills 256, is read again at 512 and
        // kept. A target that never fits gives none.
        for (size_t capacity = 256; capacity <= (1u << 20); capacity *= 2)
        {
            std::string target (capacity, '\0');
            const auto length = ::readlink (path, target.data(), capacity);

            // readlink fails on anything that is not a symbolic link, so a plain file gives none
            // here.
            if (length < 0)
                return std::nullopt;

            if ((size_t) length < capacity)
            {
                target.resize ((size_t) length);
                return target;
            }
        }

        return std::nullopt;
    }
}

std::optional<std::vector<std::string>> listFolderNames (const juce::File& folder)
{
    auto* dir = ::opendir (folder.getFullPathName().toRawUTF8());

    if (dir == nullptr)
        return std::nullopt;

    std::vector<std::string> names;

    // A null entry ends the loop; every other name is kept whatever its bytes.
    while (const auto* entry = ::readdir (dir))
        if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
            names.emplace_back (entry->d_name);

    ::closedir (dir);
    return names;
}

std::optional<std::string> readWorkingFolderPath()
{
    // getcwd fails with ERANGE only when the buffer is too small, so only that error retries with
    // a doubled buffer; any other error gives none.
    for (size_t capacity = 1024; capacity <= (1u << 20); capacity *= 2)
    {
        std::string path (capacity, '\0');

        if (::getcwd (path.data(), capacity) != nullptr)
        {
            // Cuts the unused zeros after the terminated path.
            path.resize (std::strlen (path.c_str()));
            return path;
        }

        if (errno != ERANGE)
            return std::nullopt;
    }

    return std::nullopt;
}

std::optional<std::string> readExecutablePath()
{
    Dl_info info {};

    // dladdr on this function's own address names the loaded object that contains it, so a plug-in
    // gets its own binary rather than the host's; zero or an empty name gives none.
    if (::dladdr (reinterpret_cast<void*> (&readExecutablePath), &info) == 0 || info.dli_fname == nullptr
         || *info.dli_fname == 0)
        return std::nullopt;

    return std::string (info.dli_fname);
}

std::optional<std::string> readHostApplicationPath()
{
   #if JUCE_LINUX
    // /proc/self/exe links to the running process's binary, which is the host application even
    // when this code sits in a plug-in.
    return readLinkAt ("/proc/self/exe");
   #elif JUCE_BSD
    return readExecutablePath();
   #else
    return juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFullPathName().toStdString();
   #endif
}

std::optional<std::string> readLinkTarget (const juce::File& link)
{
    return readLinkAt (link.getFullPathName().toRawUTF8());
}
#else
std::optional<std::vector<std::string>> listFolderNames (const juce::File& folder)
{
    if (! folder.isDirectory())
        return std::nullopt;

    std::vector<std::string> names;

    // Not recursive, with the "*" pattern, files and folders alike.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.push_back (entry.getFile().getFileName().toStdString());

    return names;
}

std::optional<std::string> readWorkingFolderPath()
{
    return juce::File::getCurrentWorkingDirectory().getFullPathName().toStdString();
}

std::optional<std::string> readExecutablePath()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
}

std::optional<std::string> readHostApplicationPath()
{
    return juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFullPathName().toStdString();
}

std::optional<std::string> readLinkTarget (const juce::File& link)
{
    // A file that is not a link gives none, as readlink's failure does on the other platforms.
    if (! link.isSymbolicLink())
        return std::nullopt;

    return link.getNativeLinkedTarget().toStdString();
}
#endif

} // namespace sivorn::platform
