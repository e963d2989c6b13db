#include "OutsideNames.h"

#include "OutsideText.h"
#include "platform/FolderListing.h"

#include <atomic>
#include <optional>

namespace sivorn
{

namespace
{
    std::atomic<SkippedNameLog> skippedNameLog { nullptr };

    void tellSkipped (const std::string& message)
    {
        if (auto* log = skippedNameLog.load (std::memory_order_acquire))
            log ("Files", message.c_str());
    }

    bool isStrictUtf8 (const std::string& bytes)
    {
        return ! bytes.empty() && isValidOutsideUtf8 (bytes.data(), bytes.size());
    }

    std::optional<juce::String> textOfPath (const std::optional<std::string>& path, const char* what)
    {
        if (! path.has_value())
            return std::nullopt;

        if (! isStrictUtf8 (*path))
        {
            tellSkipped (std::string ("Skipped ") + what + ", not UTF-8: " + escapeNameBytes (*path));
            return std::nullopt;
        }

        return juce::String::fromUTF8 (path->data(), (int) path->size());
    }

    bool isRooted (const juce::String& path)
    {
       #if JUCE_WINDOWS
        return juce::File::isAbsolutePath (path);
       #else
        // JUCE also takes a leading "~" for a home folder; to the system it is a name.
        return path.startsWithChar ('/');
       #endif
    }

    // A path as the system reads it from the folder: JUCE's getChildFile would take a name
    // starting with "~" for a home folder.
    juce::File inFolder (const juce::File& folder, const juce::String& relativePath)
    {
        return juce::File::createFileWithoutCheckingPath (juce::File::addTrailingSeparator (folder.getFullPathName()) + relativePath);
    }

    // Where a link's target names, read from the link's own folder.
    juce::File besideFile (const juce::File& file, const juce::String& target)
    {
        return isRooted (target) ? juce::File (target) : inFolder (file.getParentDirectory(), target);
    }

    // The file a link points to: none when it is no link, the empty file when its target is not UTF-8.
    std::optional<juce::File> linkedTargetOf (const juce::File& file)
    {
        const auto link = platform::readLinkTarget (file);

        if (! link.has_value())
            return std::nullopt;

        if (! isStrictUtf8 (*link))
        {
            tellSkipped ("Skipped a link whose target is not UTF-8: " + escapeNameBytes (*link) + " at "
                         + escapeNameBytes (file.getFullPathName().toStdString()));
            return juce::File();
        }

        return besideFile (file, juce::String::fromUTF8 (link->data(), (int) link->size()));
    }

    // JUCE makes a relative path absolute against the working folder; here that folder is checked first.
    juce::File fileOfPath (const juce::String& path)
    {
        if (isRooted (path))
            return juce::File (path);

        const auto workingFolder = getOutsideWorkingFolder();
        return workingFolder == juce::File() ? juce::File() : workingFolder.getChildFile (path);
    }
}

void setSkippedNameLog (SkippedNameLog log) noexcept
{
    skippedNameLog.store (log, std::memory_order_release);
}

std::string escapeNameBytes (const std::string& bytes)
{
    static const char* const hexDigits = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve (bytes.size());

    for (const auto c : bytes)
    {
        const auto byte = (unsigned char) c;

        if (byte >= 0x20 && byte < 0x7f && byte != '\\')
        {
            escaped += c;
        }
        else
        {
            escaped += "\\x";
            escaped += hexDigits[byte >> 4];
            escaped += hexDigits[byte & 15];
        }
    }

    return escaped;
}

std::vector<juce::File> listOutsideFolder (const juce::File& folder)
{
    std::vector<juce::File> entries;
    const auto names = platform::listFolderNames (folder);

    if (! names.has_value())
        return entries;

    entries.reserve (names->size());

    for (const auto& name : *names)
    {
        if (isStrictUtf8 (name))
            entries.push_back (inFolder (folder, juce::String::fromUTF8 (name.data(), (int) name.size())));
        else
            tellSkipped ("Skipped a name that is not UTF-8: " + escapeNameBytes (name) + " in "
                         + escapeNameBytes (folder.getFullPathName().toStdString()));
    }

    return entries;
}

juce::File getOutsideWorkingFolder()
{
    const auto path = textOfPath (platform::readWorkingFolderPath(), "the working folder");
    return path.has_value() && isRooted (*path) ? juce::File (*path) : juce::File();
}

juce::File getRunningExecutableFile()
{
    const auto path = textOfPath (platform::readExecutablePath(), "the executable's path");

    if (! path.has_value())
        return {};

    // As JUCE does: a link to the binary counts as the file it points to, one link deep.
    const auto file = fileOfPath (*path);
    const auto target = linkedTargetOf (file);
    return target.has_value() && *target != juce::File() ? *target : file;
}

juce::File getHostApplicationFile()
{
    const auto path = platform::readHostApplicationPath();

    if (! path.has_value())
        return getRunningExecutableFile();

    const auto text = textOfPath (path, "the host's path");
    return text.has_value() ? fileOfPath (*text) : juce::File();
}

juce::File childOfFolder (const juce::File& folder, const juce::String& relativePath)
{
    return folder == juce::File() ? juce::File() : folder.getChildFile (relativePath);
}

juce::File followOutsideLinks (const juce::File& file, int maxHops)
{
    auto target = file;

    for (int hops = 0;; ++hops)
    {
        const auto next = linkedTargetOf (target);

        if (! next.has_value())
            return target;

        if (hops == maxHops || *next == juce::File())
            return {};

        target = *next;
    }
}

} // namespace sivorn
