#include "PreferencesStore.h"

#include "SettingsFileOptions.h"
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
}

PreferencesStore::PreferencesStore()
{
    loadPreferences();
}

PreferencesStore::~PreferencesStore()
{
    const juce::ScopedLock sl (lock);

    if (dirty)
        savePreferences();

    propertiesFile.reset();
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

void PreferencesStore::setTelemetryEnabled (bool value, bool saveNow)    { setValue (&PreferencesSnapshot::telemetryEnabled, value, saveNow); }
void PreferencesStore::setCrashAutoSend (bool value, bool saveNow)       { setValue (&PreferencesSnapshot::crashAutoSend, value, saveNow); }
void PreferencesStore::setLastLaunchTimeMs (juce::int64 value, bool saveNow) { setValue (&PreferencesSnapshot::lastLaunchTimeMs, value, saveNow); }

void PreferencesStore::setSpectrogramColourMode (SpectrogramColourMode value, bool saveNow)
{
    setValue (&PreferencesSnapshot::spectrogramColourMode, value, saveNow);
}

template <typename Value>
void PreferencesStore::setValue (Value PreferencesSnapshot::* field, Value value, bool saveNow)
{
    {
        const juce::ScopedLock sl (lock);

        if (snapshot.*field == value)
            return;

        snapshot.*field = value;
        dirty = true;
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
            dirty = true;
            made = true;
        }
    }

    if (made && saveNow)
        saveIfDirty();
}

void PreferencesStore::saveIfDirty()
{
    const juce::ScopedLock sl (lock);

    if (dirty)
    {
        savePreferences();
        dirty = false;
    }
}

juce::File PreferencesStore::getPreferencesFile()
{
    const auto folder = platform::getFolder (platform::Folder::makerSettings);
    folder.createDirectory();
    return folder.getChildFile ("preferences.properties");
}

void PreferencesStore::loadPreferences()
{
    const juce::ScopedLock sl (lock);

    propertiesFile = std::make_unique<juce::PropertiesFile> (getPreferencesFile(), makeSettingsFileOptions());

    const PreferencesSnapshot defaults;
    auto& file = *propertiesFile;

    snapshot.telemetryEnabled = file.getBoolValue (telemetryEnabledKey, defaults.telemetryEnabled);
    snapshot.crashAutoSend = file.getBoolValue (crashAutoSendKey, defaults.crashAutoSend);
    snapshot.lastLaunchTimeMs = file.getValue (lastLaunchTimeKey).getLargeIntValue();
    snapshot.distinctId = file.getValue (distinctIdKey);
    snapshot.spectrogramColourMode = colourModeFromText (file.getValue (colourModeKey, "classic"));
    dirty = false;
}

void PreferencesStore::savePreferences()
{
    if (propertiesFile == nullptr)
        return;

    propertiesFile->setValue (telemetryEnabledKey, snapshot.telemetryEnabled);
    propertiesFile->setValue (crashAutoSendKey, snapshot.crashAutoSend);
    propertiesFile->setValue (lastLaunchTimeKey, snapshot.lastLaunchTimeMs);
    propertiesFile->setValue (distinctIdKey, snapshot.distinctId);
    propertiesFile->setValue (colourModeKey, colourModeToText (snapshot.spectrogramColourMode));
    propertiesFile->saveIfNeeded();
}

} // namespace sivorn
