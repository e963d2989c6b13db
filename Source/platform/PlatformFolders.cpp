#include "PlatformFolders.h"

#include "PlatformFiles.h"

#include <array>
#include <mutex>

namespace sivorn::platform
{

namespace
{
    std::mutex overridesLock;
    std::array<juce::File, 5> overrides;

    juce::File productSettingsFolder()
    {
       #if JUCE_WINDOWS
        return getFolder (Folder::applicationData).getChildFile (productName);
       #elif JUCE_MAC
        return getFolder (Folder::home).getChildFile ("Library/Application Support");
       #else
        return getFolder (Folder::home).getChildFile (".config");
       #endif
    }

   #if JUCE_LINUX || JUCE_BSD
    // xdg-user-dirs writes a few lines; anything much larger is not its file.
    constexpr size_t maxUserDirsBytes = 64 * 1024;

    // A path the file names, as JUCE's reading of it gives it: "$HOME" stands for the home
    // folder, the value may be quoted. Only a rooted path is taken: JUCE would read any
    // other against the working folder.
    juce::File userDirsPath (const juce::String& line, const juce::File& home)
    {
        if (! line.containsChar ('='))
            return {};

        const auto path = line.replace ("$HOME", home.getFullPathName())
                              .fromFirstOccurrenceOf ("=", false, false)
                              .trim()
                              .unquoted();

        return path.startsWithChar ('/') ? juce::File (path) : juce::File();
    }

    // JUCE's File::getSpecialLocation reads ~/.config/user-dirs.dirs with a blocking open
    // and no size limit, and makes a juce::String of whatever bytes it holds. The same
    // lookup here reads only a regular file, never blocks, and takes only lines JUCE can
    // hold as text: the first line naming the key whose folder exists wins.
    juce::File xdgFolder (const char* key, const char* fallbackBelowHome)
    {
        const auto home = getFolder (Folder::home);
        const auto fallback = home.getChildFile (fallbackBelowHome);

        if (home == juce::File())
            return fallback;

        const auto bytes = readRegularFile (home.getChildFile (".config/user-dirs.dirs"), maxUserDirsBytes, Links::follow);

        if (! bytes.has_value())
            return fallback;

        const auto* text = static_cast<const char*> (bytes->getData());
        const auto size = bytes->getSize();

        for (size_t start = 0; start < size;)
        {
            const auto* lineStart = text + start;
            const auto* newline = static_cast<const char*> (std::memchr (lineStart, '\n', size - start));
            const auto length = (size_t) ((newline != nullptr ? newline : text + size) - lineStart);
            start += length + 1;

            if (std::memchr (lineStart, 0, length) != nullptr
                 || ! juce::CharPointer_UTF8::isValidString (lineStart, (int) length))
                continue;

            const auto line = juce::String::fromUTF8 (lineStart, (int) length).trimStart();

            if (! line.startsWith (key))
                continue;

            if (const auto folder = userDirsPath (line, home); folder != juce::File() && folder.isDirectory())
                return folder;
        }

        return fallback;
    }
   #endif

    juce::File systemFolder (Folder which)
    {
       #if JUCE_LINUX || JUCE_BSD
        if (which == Folder::applicationData)
            return xdgFolder ("XDG_CONFIG_HOME", ".config");

        if (which == Folder::documents)
            return xdgFolder ("XDG_DOCUMENTS_DIR", "Documents");
       #else
        if (which == Folder::applicationData)
            return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);

        if (which == Folder::documents)
            return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
       #endif

        return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    }
}

juce::File getFolder (Folder which)
{
    {
        const std::lock_guard<std::mutex> lock (overridesLock);

        if (const auto& replacement = overrides[(size_t) which]; replacement != juce::File())
            return replacement;
    }

    if (which == Folder::makerSettings)
        return getFolder (Folder::applicationData).getChildFile (makerName).getChildFile (productName);

    if (which == Folder::productSettings)
        return productSettingsFolder();

    return systemFolder (which);
}

void overrideFolderForTesting (Folder which, const juce::File& replacement)
{
    const std::lock_guard<std::mutex> lock (overridesLock);
    overrides[(size_t) which] = replacement;
}

} // namespace sivorn::platform
