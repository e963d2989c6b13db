#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace sivorn::platform
{

/**
    A file this process made and writes to, appending. It is made only where nothing of its
    name was (a link there is not followed, and a name taken by anything fails), and opened
    again only while its name still leads to that very file: nothing is ever written
    through a link, or into a file someone else put in its place.
*/
class OwnFile
{
public:
    /** Which file it is, whatever its name: the same as long as the file lives. */
    struct Identity
    {
        juce::uint64 volume = 0, index = 0;

        bool operator== (const Identity& other) const noexcept { return volume == other.volume && index == other.index; }
    };

    /**
        Makes the file, empty; none when anything of that name is there or it cannot be made,
        and then why in the failure given.
    */
    static std::unique_ptr<OwnFile> createNew (const juce::File& file, juce::String* failure = nullptr);

    /** Opens a file made by createNew again, at its end; none when its name leads to anything else now. */
    static std::unique_ptr<OwnFile> reopen (const juce::File& file, const Identity& identity);

    ~OwnFile();

    Identity getIdentity() const noexcept { return identity; }

    /** Its size now, where the next write lands. */
    juce::int64 getSize() const;

    /** Hands the bytes to the system whole; false when it took fewer, and then why in the failure given. */
    bool write (const void* data, size_t size, juce::String* failure = nullptr);

private:
    struct Handle;

    OwnFile (std::unique_ptr<Handle>, Identity);

    std::unique_ptr<Handle> handle;
    const Identity identity;

    JUCE_DECLARE_NON_COPYABLE (OwnFile)
};

} // namespace sivorn::platform
