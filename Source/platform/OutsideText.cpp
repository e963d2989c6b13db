#include "OutsideText.h"

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace sivorn
{

namespace
{
    juce::Result tooLarge() { return juce::Result::fail ("Text is too large"); }
    juce::Result tooDeep() { return juce::Result::fail ("Text is nested too deeply"); }

    bool startsWithIgnoringCase (juce::CharPointer_UTF8 p, const char* word)
    {
        for (; *word != 0; ++word, ++p)
            if (juce::CharacterFunctions::toLowerCase (*p) != (juce::juce_wchar) juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) *word))
                return false;

        return true;
    }

    // Moves p just past the end marker, or to the end of the text.
    void skipPast (juce::CharPointer_UTF8& p, const char* marker)
    {
        while (! p.isEmpty() && ! startsWithIgnoringCase (p, marker))
            ++p;

        for (auto m = marker; *m != 0 && ! p.isEmpty(); ++m)
            ++p;
    }
}

juce::Result checkOutsideJson (const juce::String& text, OutsideTextLimits limits)
{
    if (text.getNumBytesAsUTF8() > limits.maxBytes)
        return tooLarge();

    int depth = 0;
    bool inString = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (inString)
        {
            if (c == '\\')
            {
                ++p;

                if (p.isEmpty())
                    break;
            }
            else if (c == '"')
            {
                inString = false;
            }

            continue;
        }

        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > limits.maxDepth)
                return tooDeep();
        }
        else if (c == ']' || c == '}')
            depth = juce::jmax (0, depth - 1);
    }

    return juce::Result::ok();
}

juce::Result checkOutsideXml (const juce::String& text, OutsideTextLimits limits)
{
    if (text.getNumBytesAsUTF8() > limits.maxBytes)
        return tooLarge();

    int depth = 0;
    auto p = text.getCharPointer();

    while (! p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (startsWithIgnoringCase (p, "<!--"))       { skipPast (p, "-->"); continue; }
        if (startsWithIgnoringCase (p, "<![CDATA["))  { skipPast (p, "]]>"); continue; }
        if (startsWithIgnoringCase (p, "<?"))         { skipPast (p, "?>"); continue; }

        if (startsWithIgnoringCase (p, "<!DOCTYPE") || startsWithIgnoringCase (p, "<!ENTITY"))
            return juce::Result::fail ("XML declaring a document type or entities is refused");

        const bool closing = startsWithIgnoringCase (p, "</");

        // Walk to the end of the tag, stepping over quoted attribute values.
        juce::juce_wchar quote = 0, previous = 0;
        ++p;

        for (; ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
                break;

            previous = c;
        }

        const bool selfClosing = previous == '/';

        if (! p.isEmpty())
            ++p;

        if (closing)
            depth = juce::jmax (0, depth - 1);
        else if (! selfClosing && ++depth > limits.maxDepth)
            return tooDeep();
    }

    return juce::Result::ok();
}

juce::Result parseOutsideJson (const juce::String& text, juce::var& result, OutsideTextLimits limits)
{
    const auto guard = checkOutsideJson (text, limits);

    if (guard.failed())
    {
        result = juce::var();
        return guard;
    }

    return juce::JSON::parse (text, result);
}

std::unique_ptr<juce::XmlElement> parseOutsideXml (const juce::String& text, OutsideTextLimits limits)
{
    if (checkOutsideXml (text, limits).failed())
        return nullptr;

    return juce::parseXML (text);
}

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
std::optional<juce::MemoryBlock> readOutsideFile (const juce::File& file, size_t maxBytes)
{
    // O_NOFOLLOW refuses a link, O_NONBLOCK keeps a FIFO from blocking the open; the
    // type is checked on the opened descriptor, so it cannot change between check and read.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);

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
std::optional<juce::MemoryBlock> readOutsideFile (const juce::File& file, size_t maxBytes)
{
    if (file.isSymbolicLink() || ! file.existsAsFile() || (uint64_t) file.getSize() > maxBytes)
        return std::nullopt;

    juce::FileInputStream in (file);
    juce::MemoryBlock block;

    if (! in.openedOk() || in.readIntoMemoryBlock (block, (ssize_t) maxBytes + 1) > maxBytes)
        return std::nullopt;

    return block;
}
#endif

std::optional<juce::String> readOutsideTextFile (const juce::File& file, size_t maxBytes)
{
    auto bytes = readOutsideFile (file, maxBytes);

    if (! bytes.has_value())
        return std::nullopt;

    auto* data = static_cast<const char*> (bytes->getData());
    auto size = bytes->getSize();

    if (size >= 3 && (uint8_t) data[0] == 0xef && (uint8_t) data[1] == 0xbb && (uint8_t) data[2] == 0xbf)
    {
        data += 3;
        size -= 3;
    }

    return juce::String::fromUTF8 (data, (int) size);
}

} // namespace sivorn
