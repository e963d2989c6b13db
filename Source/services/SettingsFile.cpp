#include "SettingsFile.h"

#include "SettingsFileLock.h"
#include "SettingsSaveRetry.h"
#include "UnsavedSettings.h"
#include "outside/OutsideNames.h"
#include "platform/PlatformFiles.h"

#include <atomic>
#include <optional>

namespace sivorn
{

namespace
{
    constexpr const char* fileTag = "PROPERTIES";
    constexpr const char* valueTag = "VALUE";
    constexpr const char* nameAttribute = "name";
    constexpr const char* valueAttribute = "val";

    constexpr int maxLinkHops = 8;

    std::atomic<SettingsFileLog> settingsFileLog { nullptr };

    const auto valueFormat = juce::XmlElement::TextFormat().singleLine().withoutHeader();

    // JUCE's single-line writer indents an element that follows text as if lines were on,
    // and then writes its null line end: strlen (nullptr) for any such element holding an
    // element, or attributes long enough to wrap. Only XML without text before an element
    // is written so.
    bool writesOnOneLine (const juce::XmlElement& element)
    {
        bool afterText = false;

        for (const auto* child : element.getChildIterator())
        {
            if (child->isTextElement())
            {
                afterText = true;
                continue;
            }

            if (afterText || ! writesOnOneLine (*child))
                return false;
        }

        return true;
    }

    // JUCE stores a value that is XML as an element, and reads the element back as its
    // single-line text: here only a value that reads back exactly so is stored that way.
    std::unique_ptr<juce::XmlElement> asElement (const juce::String& value, const OutsideTextLimits& limits)
    {
        if (! value.startsWithChar ('<'))
            return nullptr;

        auto element = parseOutsideXml (value, limits);

        if (element == nullptr || ! writesOnOneLine (*element) || element->toString (valueFormat) != value)
            return nullptr;

        return element;
    }

    // What one character of an attribute's value takes once JUCE has written it.
    size_t bytesWrittenFor (juce::juce_wchar character)
    {
        juce::XmlElement element (valueTag);
        element.setAttribute (valueAttribute, juce::String());
        const auto empty = element.toString (valueFormat).getNumBytesAsUTF8();
        element.setAttribute (valueAttribute, juce::String::charToString (character));
        return element.toString (valueFormat).getNumBytesAsUTF8() - empty;
    }

    juce::XmlElement makeDocument (const juce::StringPairArray& properties, const OutsideTextLimits* elementLimits)
    {
        juce::XmlElement document (fileTag);

        for (int i = 0; i < properties.size(); ++i)
        {
            auto* e = document.createNewChildElement (valueTag);
            const auto& value = properties.getAllValues()[i];
            e->setAttribute (nameAttribute, properties.getAllKeys()[i]);

            if (auto element = elementLimits != nullptr ? asElement (value, *elementLimits) : nullptr)
                e->addChildElement (element.release());
            else
                e->setAttribute (valueAttribute, value);
        }

        return document;
    }
}

SettingsFile::SettingsFile (const juce::File& fileToUse, size_t maxBytesToRead, std::vector<SettingsKey> keysWritten)
    : file (fileToUse), maxBytes (maxBytesToRead), programKeys (std::move (keysWritten))
{
}

OutsideTextLimits SettingsFile::limits() const noexcept
{
    // PROPERTIES, VALUE and what a value holds as XML (the stand-alone window's audio set-up
    // is two levels more); JUCE keeps every key in a list it searches one by one.
    return { maxBytes, 8, 4096, 128, 64 };
}

bool SettingsFile::fitsOnceWritten (const juce::StringPairArray& values) const
{
    // The values as the fallback form writes them, every one an attribute, with each of the
    // program's keys at the longest it may hold once saved: the value there now, which a
    // save may keep, and besides it, or in its place when the program writes longer, the
    // program's longest in the character of the key JUCE writes longest. JUCE writes a
    // character of a value the same wherever it stands, so that much is counted rather than
    // written. A save changes only those keys, so what it writes passes again.
    auto kept = values;
    size_t reserved = 0;

    for (const auto& key : programKeys)
    {
        if (kept[key.name].length() <= key.maxLength)
            kept.set (key.name, {});

        reserved += (size_t) key.maxLength * bytesWrittenFor (key.longestWritten);
    }

    const auto bound = limits();
    return 1 + 3 * kept.size() <= bound.maxValues
        && (size_t) makeDocument (kept, nullptr).toString().getNumBytesAsUTF8() + reserved <= bound.maxBytes;
}

bool SettingsFile::readText (const juce::String& text, juce::PropertySet& into) const
{
    into.clear();
    const auto document = parseOutsideXml (text, limits());

    if (document == nullptr || ! document->hasTagName (fileTag))
        return false;

    // As juce::PropertiesFile reads its XML form.
    for (auto* e : document->getChildWithTagNameIterator (valueTag))
    {
        const auto name = e->getStringAttribute (nameAttribute);
        const auto* element = e->getFirstChildElement();

        if (element != nullptr && ! writesOnOneLine (*element))
        {
            into.clear();
            return false;
        }

        if (name.isNotEmpty())
            into.getAllProperties().set (name, element != nullptr ? element->toString (valueFormat)
                                                                  : e->getStringAttribute (valueAttribute));
    }

    if (fitsOnceWritten (into.getAllProperties()))
        return true;

    into.clear();
    return false;
}

SettingsFileState SettingsFile::readFile (juce::PropertySet& into) const
{
    into.clear();

    if (platform::inspectEntry (file).kind == platform::EntryKind::missing)
        return SettingsFileState::missing;

    const auto target = followOutsideLinks (file, maxLinkHops);
    const auto text = target == juce::File() ? std::nullopt : readOutsideTextFile (target, maxBytes);

    return text.has_value() && readText (*text, into) ? SettingsFileState::read : SettingsFileState::damaged;
}

SettingsFileState SettingsFile::read (juce::PropertySet& into) const
{
    const auto found = readFile (into);
    unsaved::applyTo (file, into.getAllProperties());
    return found;
}

bool SettingsFile::update (const Change& change)
{
    return save (&change, SettingsFileLock::waitForCallingThreadMs()) == Outcome::saved;
}

SettingsFile::PendingSave SettingsFile::savePending (int maxWaitMs)
{
    switch (save (nullptr, maxWaitMs))
    {
        case Outcome::saved:    return PendingSave::saved;
        case Outcome::lockBusy: return PendingSave::lockBusy;
        case Outcome::failed:
        case Outcome::leftAsItIs: break;
    }

    return PendingSave::leftAsItIs;
}

SettingsFile::Outcome SettingsFile::save (const Change* change, int maxWaitMs)
{
    const auto folder = platform::createPrivateFolder (file.getParentDirectory());
    std::optional<SettingsFileLock> lock;

    if (folder.wasOk())
        lock.emplace (file, maxWaitMs);

    // Read and changed even without the lock: a change that alters nothing needs no save.
    juce::PropertySet values;
    const auto found = readFile (values);
    const auto inFile = values.getAllProperties();
    unsaved::applyTo (file, values.getAllProperties());

    if (change != nullptr)
        (*change) (values, found);
    else if (found == SettingsFileState::damaged)
        return Outcome::leftAsItIs;     // only its store knows what a fresh file must hold

    const auto& wanted = values.getAllProperties();

    if (wanted == inFile)
    {
        unsaved::forget (file);
        return Outcome::saved;
    }

    auto result = folder;

    if (result.wasOk() && ! lock->isHeld())
        result = juce::Result::fail (lock->getFailure());

    if (result.wasOk() && found == SettingsFileState::damaged)
        result = keepDamaged();

    if (result.wasOk())
        result = write (wanted);

    if (result.wasOk())
    {
        unsaved::forget (file);
        return Outcome::saved;
    }

    unsaved::keep (file, inFile, wanted);
    const bool busy = lock.has_value() && lock->getOutcome() == SettingsFileLock::Outcome::busy;

    // The retry's own attempts are told once, when they end.
    if (change == nullptr)
        return busy ? Outcome::lockBusy : Outcome::leftAsItIs;

    if (busy)
    {
        tellSettingsFileLog ("Could not save " + file.getFullPathName() + " yet: " + result.getErrorMessage()
                             + "; trying again shortly");
        SettingsSaveRetry::retrySoon (*this);
        return Outcome::lockBusy;
    }

    tellSettingsFileLog ("Could not save " + file.getFullPathName() + ": " + result.getErrorMessage());
    return Outcome::failed;
}

juce::Result SettingsFile::write (const juce::StringPairArray& values) const
{
    auto elementLimits = limits();
    elementLimits.maxDepth -= 2;

    // Values as XML elements where they read back so, else every value as an attribute;
    // a file that would not read back the same is not written at all.
    const OutsideTextLimits* const forms[] { &elementLimits, nullptr };

    for (const auto* withElements : forms)
    {
        const auto text = makeDocument (values, withElements).toString();
        juce::PropertySet readBack;

        if (readText (text, readBack) && readBack.getAllProperties() == values)
        {
            const auto bytes = text.toUTF8();
            return platform::replaceThroughTemporary (file, temporaryFileFor (file), bytes.getAddress(), bytes.sizeInBytes() - 1);
        }
    }

    return juce::Result::fail ("its values would not read back");
}

juce::Result SettingsFile::keepDamaged() const
{
    const auto entry = platform::inspectEntry (file);

    if (entry.kind == platform::EntryKind::missing)
        return juce::Result::ok();

    // A folder in the file's place is nothing this program wrote: it stays, and nothing is saved.
    if (entry.kind == platform::EntryKind::directory)
        return juce::Result::fail ("a folder is in its place");

    const auto kept = file.getSiblingFile (file.getFileName() + ".damaged").getNonexistentSibling();

    if (! platform::moveEntry (file, kept))
        return juce::Result::fail ("it is damaged and could not be kept aside");

    tellSettingsFileLog ("Kept the damaged " + file.getFileName() + " as " + kept.getFileName());
    return juce::Result::ok();
}

juce::File SettingsFile::temporaryFileFor (const juce::File& settingsFile)
{
    return settingsFile.getSiblingFile (settingsFile.getFileName() + ".saving");
}

void setSettingsFileLog (SettingsFileLog log) noexcept
{
    settingsFileLog.store (log, std::memory_order_release);
}

void tellSettingsFileLog (const juce::String& message)
{
    if (auto* log = settingsFileLog.load (std::memory_order_acquire))
        log ("Settings", message.toRawUTF8());
}

} // namespace sivorn
