/*
 * Recognises the trailer JUCE's VST3 wrapper appends by working back from the end of the state:
 * the identifier, then the declared private-data size, then the zero word before the data, then a
 * byte-for-byte match of the data against the two forms JUCE writes. Any check that fails returns
 * the whole state as the plug-in's own. Nothing is parsed, only compared.
 */
#include "Vst3StateTrailer.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstring>

namespace sivorn
{

namespace
{
    constexpr char privateDataIdentifier[] = "JUCEPrivateData";
    constexpr size_t identifierBytes = sizeof (privateDataIdentifier) - 1;
    constexpr size_t int64Bytes = sizeof (juce::int64);

    // The private data as the wrapper's writeJucePrivateStateInformation writes it.
    juce::MemoryBlock privateDataJuceWrites (bool bypassed)
    {
        juce::MemoryOutputStream out;
        juce::ValueTree privateData (privateDataIdentifier);
        privateData.setProperty ("Bypass", juce::var (bypassed), nullptr);
        privateData.writeToStream (out);
        return out.getMemoryBlock();
    }

    bool isPrivateDataJuceWrites (const char* bytes, size_t size)
    {
        // Built once, on the first call: the private data with bypass off and with bypass on.
        static const juce::MemoryBlock forms[] { privateDataJuceWrites (false), privateDataJuceWrites (true) };

        for (const auto& form : forms)
            if (form.getSize() == size && std::memcmp (form.getData(), bytes, size) == 0)
                return true;

        return false;
    }
}

Vst3StateParts splitVst3State (const void* data, int sizeInBytes)
{
    Vst3StateParts parts;

    if (data == nullptr || sizeInBytes <= 0)
        return parts;

    const auto* bytes = static_cast<const char*> (data);
    const auto size = (size_t) sizeInBytes;
    parts.pluginStateBytes = size;

    // The shortest trailer, with no private data: two 8-byte words and the 15 identifier bytes, 31
    // in all.
    constexpr auto fixedBytes = int64Bytes + int64Bytes + identifierBytes;

    if (size < fixedBytes || std::memcmp (bytes + size - identifierBytes, privateDataIdentifier, identifierBytes) != 0)
        return parts;

    // For a 100-byte state with an empty trailer, the size sits at 77, declared is 0, so the zero
    // word is at 69 and the plug-in keeps 69 bytes.
    const auto sizeAt = size - identifierBytes - int64Bytes;
    const auto declared = juce::ByteOrder::littleEndianInt64 (bytes + sizeAt);

    // Checked before it is subtracted: the private data and the zero before it lie in the state.
    if (declared > (juce::uint64) (size - fixedBytes))
        return parts;

    const auto privateAt = sizeAt - (size_t) declared;
    const auto zeroAt = privateAt - int64Bytes;

    if (juce::ByteOrder::littleEndianInt64 (bytes + zeroAt) != 0)
        return parts;

    // An empty private data is taken without any comparison.
    if (declared > 0 && ! isPrivateDataJuceWrites (bytes + privateAt, (size_t) declared))
        return parts;

    parts.pluginStateBytes = zeroAt;

    if (declared > 0)
    {
        parts.privateData = bytes + privateAt;
        parts.privateDataBytes = (size_t) declared;
    }

    return parts;
}

} // namespace sivorn
