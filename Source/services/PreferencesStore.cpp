#include "PreferencesStore.h"

#include "UnsavedSettings.h"
#include "platform/PlatformFiles.h"
#include "platform/PlatformFolders.h"

namespace sivorn
{

namespace
{
    constexpr const char* telemetryEnabledKey = "telemetry.enabled";
    constexpr const char* crashAutoSendKey = "crash.autoSend";
    constexpr const char* lastLaunchTimeKey = "lastLaunchTimeMs";
    constexpr const char* distinctIdKey = "identity.distinctId";
    constexpr const char* colourModeKey = "spectrogram.colourMode";

    // The program writes a few hundred bytes; a user's edits may add some.
    constexpr size_t maxPreferencesBytes = 64 * 1024;

    /** One preference: its key, how its stored text is read, and what is written for it. */
    struct PreferenceField
    {
        const char* key;
        void (*read) (const juce::PropertySet& file, PreferencesSnapshot& into);
        juce::var (*write) (const PreferencesSnapshot& from);
    };

    // In the order the keys are written.
    const PreferenceField preferenceFields[]
    {
        { telemetryEnabledKey,
          [] (const juce::PropertySet& file, PreferencesSnapshot& into) { into.telemetryEnabled = file.getBoolValue (telemetryEnabledKey); },
          [] (const PreferencesSnapshot& from) { return juce::var (from.telemetryEnabled); } },
        { crashAutoSendKey,
          [] (const juce::PropertySet& file, PreferencesSnapshot& into) { into.crashAutoSend = file.getBoolValue (crashAutoSendKey); },
          [] (const PreferencesSnapshot& from) { return juce::var (from.crashAutoSend); } },
        { lastLaunchTimeKey,
          [] (const juce::PropertySet& file, PreferencesSnapshot& into) { into.lastLaunchTimeMs = file.getValue (lastLaunchTimeKey).getLargeIntValue(); },
          [] (const PreferencesSnapshot& from) { return juce::var (from.lastLaunchTimeMs); } },
        { distinctIdKey,
          [] (const juce::PropertySet& file, PreferencesSnapshot& into) { into.distinctId = file.getValue (distinctIdKey); },
          [] (const PreferencesSnapshot& from) { return juce::var (from.distinctId); } },
        { colourModeKey,
          [] (const juce::PropertySet& file, PreferencesSnapshot& into) { into.spectrogramColourMode = colourModeFromText (file.getValue (colourModeKey)); },
          [] (const PreferencesSnapshot& from) { return juce::var (colourModeToText (from.spectrogramColourMode)); } },
    };
}

PreferencesStore::PreferencesStore()
    : settingsFile (getPreferencesFile(), maxPreferencesBytes,
                    { { telemetryEnabledKey, 1 }, { crashAutoSendKey, 1 }, { lastLaunchTimeKey, 20 },
                      { distinctIdKey, 36 }, { colourModeKey, 8 } })
{
    loadPreferences();
}

PreferencesStore::~PreferencesStore()
{
    const juce::ScopedLock sl (lock);

    if (! dirtyKeys.isEmpty())
        savePreferences();
}

PreferencesSnapshot PreferencesStore::getSnapshot() const
{
    const juce::ScopedLock sl (lock);
    return snapshot;
}

bool PreferencesStore::getTelemetryEnabled() const
{
    const juce::ScopedLock sl (lock);
    return snapshot.telemetryEnabled;
}

bool PreferencesStore::getCrashAutoSend() const
{
    const juce::ScopedLock sl (lock);
    return snapshot.crashAutoSend;
}

juce::int64 PreferencesStore::getLastLaunchTimeMs() const
{
    const juce::ScopedLock sl (lock);
    return snapshot.lastLaunchTimeMs;
}

juce::String PreferencesStore::getDistinctId() const
{
    const juce::ScopedLock sl (lock);
    return snapshot.distinctId;
}

SpectrogramColourMode PreferencesStore::getSpectrogramColourMode() const
{
    const juce::ScopedLock sl (lock);
    return snapshot.spectrogramColourMode;
}

void PreferencesStore::setTelemetryEnabled (bool value, bool saveNow)
{
    setValue (&PreferencesSnapshot::telemetryEnabled, telemetryEnabledKey, value, saveNow);
}

void PreferencesStore::setCrashAutoSend (bool value, bool saveNow)
{
    setValue (&PreferencesSnapshot::crashAutoSend, crashAutoSendKey, value, saveNow);
}

void PreferencesStore::setLastLaunchTimeMs (juce::int64 value, bool saveNow)
{
    setValue (&PreferencesSnapshot::lastLaunchTimeMs, lastLaunchTimeKey, value, saveNow);
}

void PreferencesStore::setSpectrogramColourMode (SpectrogramColourMode value, bool saveNow)
{
    setValue (&PreferencesSnapshot::spectrogramColourMode, colourModeKey, value, saveNow);
}

template <typename Value>
void PreferencesStore::setValue (Value PreferencesSnapshot::* field, const char* key, Value value, bool saveNow)
{
    {
        const juce::ScopedLock sl (lock);

        if (snapshot.*field == value)
            return;

        // A value set back to what was loaded stays marked: it is this store's latest
        // choice, and another store may have written something else meanwhile.
        snapshot.*field = value;
        dirtyKeys.addIfNotAlreadyThere (key);
    }

    // The save takes the lock again, outside the setter's own locked region.
    if (saveNow)
        saveIfDirty();
}

void PreferencesStore::ensureDistinctId (bool saveNow)
{
    bool made = false;

    {
        const juce::ScopedLock sl (lock);

        if (snapshot.distinctId.isEmpty())
        {
            snapshot.distinctId = juce::Uuid().toDashedString();
            dirtyKeys.addIfNotAlreadyThere (distinctIdKey);
            made = true;
        }
    }

    if (made && saveNow)
        saveIfDirty();
}

bool PreferencesStore::saveIfDirty()
{
    const juce::ScopedLock sl (lock);

    if (dirtyKeys.isEmpty())
        return true;

    // What did not reach the file is kept by the settings file for the process, not here.
    const bool saved = savePreferences();
    dirtyKeys.clear();
    return saved;
}

bool PreferencesStore::isSaved() const
{
    return ! unsaved::anyFor (settingsFile.getFile());
}

juce::File PreferencesStore::getPreferencesFile()
{
    const auto folder = platform::getFolder (platform::Folder::makerSettings);
    platform::createPrivateFolder (folder);
    return folder.getChildFile ("preferences.properties");
}

void PreferencesStore::loadPreferences()
{
    const juce::ScopedLock sl (lock);

    juce::PropertySet file;
    const auto found = settingsFile.read (file);
    snapshot = {};

    for (const auto& field : preferenceFields)
        if (file.containsKey (field.key))
            field.read (file, snapshot);

    if (found == SettingsFileState::damaged)
    {
        turnPrivacyChoicesOff (file);
        tellSettingsFileLog (settingsFile.getFile().getFileName() + " could not be read whole: usage data and automatic"
                             " crash summaries are off until chosen again");
    }

    dirtyKeys.clear();
}

void PreferencesStore::turnPrivacyChoicesOff (const juce::PropertySet& chosen)
{
    // Whatever the user chose is unknown, unless made here or not yet saved in this
    // process: off sends nothing they may have refused.
    for (auto [key, field] : { std::pair (telemetryEnabledKey, &PreferencesSnapshot::telemetryEnabled),
                               std::pair (crashAutoSendKey, &PreferencesSnapshot::crashAutoSend) })
        if (! dirtyKeys.contains (key) && ! chosen.containsKey (key))
            snapshot.*field = false;
}

bool PreferencesStore::savePreferences()
{
    // What the file holds now, not what it held when this store loaded it.
    return settingsFile.update ([this] (juce::PropertySet& file, SettingsFileState found)
    {
        if (found == SettingsFileState::damaged)
            turnPrivacyChoicesOff (file);

        // An identifier another store saved first is kept: one is never replaced.
        if (file.getValue (distinctIdKey).isNotEmpty())
            dirtyKeys.removeString (distinctIdKey);

        for (const auto& field : preferenceFields)
        {
            if (dirtyKeys.contains (field.key) || ! file.containsKey (field.key))
                file.setValue (field.key, field.write (snapshot));
            else
                field.read (file, snapshot);
        }
    });
}

} // namespace sivorn
