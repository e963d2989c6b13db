#include "StandaloneSettingsFile.h"

#include <limits>

namespace sivorn
{

namespace
{
    constexpr int saveDelayMs = 3000;   // juce::PropertiesFile's own

    // What MemoryBlock::toBase64Encoding writes for a block of the given size: the size, a
    // dot, and six bits a character.
    int base64Length (size_t size)
    {
        return juce::String ((juce::uint64) size).length() + 1 + (int) ((size * 8 + 5) / 6);
    }

    // The keys the window, its holder and the editor write, at their longest. A device
    // set-up names a few devices; a path is at most PATH_MAX.
    std::vector<SettingsKey> keysWritten (size_t maxStateBytes)
    {
        return { { "filterState", base64Length (maxStateBytes), 'A' },
                 { "audioSetup", 16 * 1024 },
                 { "shouldMuteInput", 1 },
                 { "windowX", 11 },
                 { "windowY", 11 },
                 { "lastStateFile", 4096 },
                 usageIdKey };
    }

    bool isBase64Character (juce::juce_wchar c) noexcept
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '+';
    }

    bool isDecimal (const juce::String& digits)
    {
        return digits.isNotEmpty() && digits.containsOnly ("0123456789") && (digits == "0" || ! digits.startsWithChar ('0'));
    }

    // "<size>.<characters>": exactly as many characters as the size takes, so nothing is
    // allocated beyond what the text holds.
    bool isBlockAsJuceWrites (const juce::String& text, size_t maxBytes)
    {
        const auto dot = text.indexOfChar ('.');

        if (dot < 1 || dot > 10 || ! isDecimal (text.substring (0, dot)))
            return false;

        const auto size = (juce::uint64) text.substring (0, dot).getLargeIntValue();

        if (size > maxBytes)
            return false;

        juce::uint64 characters = 0;

        for (auto c = text.getCharPointer() + dot + 1; ! c.isEmpty(); ++c, ++characters)
            if (! isBase64Character (*c))
                return false;

        return characters == (size * 8 + 5) / 6;
    }

    // AudioDeviceManager::createStateXml, one level of MIDI inputs below the set-up, as
    // PropertySet::setValue writes it on one line.
    bool isDeviceSetupAsJuceWrites (const juce::String& text)
    {
        // No device: the window stores no set-up as an empty text.
        if (text.isEmpty())
            return true;

        const auto setup = parseOutsideXml (text, { 64 * 1024, 2, 4096, 16, 32 });

        if (setup == nullptr || ! setup->hasTagName ("DEVICESETUP")
            || setup->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) != text)
            return false;

        for (const auto* mask : { "audioDeviceInChans", "audioDeviceOutChans" })
            if (! setup->getStringAttribute (mask).containsOnly ("01"))
                return false;

        for (const auto* input : setup->getChildIterator())
            if (! input->hasTagName ("MIDIINPUT") || input->getFirstChildElement() != nullptr)
                return false;

        return true;
    }

    bool isWholeNumberAsJuceWrites (const juce::String& text)
    {
        const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;

        return digits.length() <= 10 && isDecimal (digits) && (digits != "0" || digits == text)
            && std::abs (text.getLargeIntValue()) <= std::numeric_limits<int>::max();
    }

    bool isFullPath (const juce::String& text)
    {
        return juce::File::isAbsolutePath (text) && juce::File (text).getFullPathName() == text;
    }
}

juce::StringArray removeValuesJuceWouldNotWrite (juce::StringPairArray& values, size_t maxStateBytes)
{
    const std::pair<const char*, std::function<bool (const juce::String&)>> forms[] {
        { "filterState", [maxStateBytes] (const auto& text) { return isBlockAsJuceWrites (text, maxStateBytes); } },
        { "audioSetup", isDeviceSetupAsJuceWrites },
        { "windowX", isWholeNumberAsJuceWrites },
        { "windowY", isWholeNumberAsJuceWrites },
        { "shouldMuteInput", [] (const auto& text) { return text == "0" || text == "1"; } },
        { "lastStateFile", isFullPath }
    };

    juce::StringArray removed;

    for (const auto& [key, isAsWritten] : forms)
    {
        if (values.containsKey (key) && ! isAsWritten (values[key]))
        {
            values.remove (key);
            removed.add (key);
        }
    }

    return removed;
}

StandaloneSettingsFile::StandaloneSettingsFile (const juce::File& file, size_t maxStateBytes)
    : settingsFile (file, maxProductSettingsBytes, keysWritten (maxStateBytes))
{
    // A damaged file reads as nothing, and is kept beside the new one at the first save.
    juce::PropertySet read;
    settingsFile.read (read);
    saved = read.getAllProperties();

    for (const auto& key : removeValuesJuceWouldNotWrite (saved, maxStateBytes))
        tellSettingsFileLog ("Left out \"" + key + "\" of " + file.getFileName() + ": it is not as JUCE writes it");

    getAllProperties() = saved;
}

StandaloneSettingsFile::~StandaloneSettingsFile()
{
    stopTimer();
    saveIfNeeded();
}

bool StandaloneSettingsFile::saveIfNeeded()
{
    stopTimer();

    if (! needsWriting)
        return true;

    const auto now = getAllProperties();

    const bool written = settingsFile.update ([&] (juce::PropertySet& values, SettingsFileState)
    {
        for (int i = 0; i < now.size(); ++i)
        {
            const auto& key = now.getAllKeys()[i];

            if (! saved.containsKey (key) || saved[key] != now.getAllValues()[i])
                values.setValue (key, now.getAllValues()[i]);
        }

        for (const auto& key : saved.getAllKeys())
            if (! now.containsKey (key))
                values.removeValue (key);
    });

    // What did not reach the file is kept by the settings file for the process, and written
    // with its next save.
    saved = now;
    needsWriting = false;
    return written;
}

void StandaloneSettingsFile::propertyChanged()
{
    needsWriting = true;
    startTimer (saveDelayMs);
}

void StandaloneSettingsFile::timerCallback()
{
    saveIfNeeded();
}

} // namespace sivorn
