#pragma once

#include "SettingsFile.h"
#include "SpectrogramColourMode.h"

#include <juce_data_structures/juce_data_structures.h>

namespace sivorn
{

struct PreferencesSnapshot
{
    bool telemetryEnabled = true;
    bool crashAutoSend = false;
    juce::int64 lastLaunchTimeMs = 0;
    juce::String distinctId;
    SpectrogramColourMode spectrogramColourMode = SpectrogramColourMode::classic;
};

/**
    The preferences that outlive one editor, kept in "preferences.properties" in the
    maker's settings folder. Every accessor takes one re-entrant lock. A setter given the
    value already held does nothing, even when asked to save now.

    Several stores may share the file (one per open editor, in one process or several). A
    save reads the file again and writes only the keys this store changed since its last
    save, under a lock between processes, so what another store wrote meanwhile survives;
    the other keys take the file's values, and the getters show them from then on.

    A file that is there but cannot be read whole (cut off, not one, a FIFO) leaves the
    usage-data and automatic crash-summary choices off until the user makes them again;
    the next save keeps it beside the new file (see SettingsFile).

    A save that fails is told to the log, and what it would have written holds for the rest
    of the process: the getters keep it, every store the process opens on the file reads
    it, and the next save writes it (isSaved tells the editor meanwhile).
*/
class PreferencesStore
{
public:
    PreferencesStore();
    ~PreferencesStore();

    PreferencesSnapshot getSnapshot() const;

    bool getTelemetryEnabled() const;
    void setTelemetryEnabled (bool value, bool saveNow);

    bool getCrashAutoSend() const;
    void setCrashAutoSend (bool value, bool saveNow);

    juce::int64 getLastLaunchTimeMs() const;
    void setLastLaunchTimeMs (juce::int64 value, bool saveNow);

    juce::String getDistinctId() const;
    /**
        Makes a random dashed identifier when there is none; an existing one is kept,
        whatever its form, also one that another store saved before this one's save.
    */
    void ensureDistinctId (bool saveNow);

    SpectrogramColourMode getSpectrogramColourMode() const;
    void setSpectrogramColourMode (SpectrogramColourMode value, bool saveNow);

    /** True when the file holds every value now, or nothing was left to save. */
    bool saveIfDirty();

    /** False while a value chosen in this process, here or in another store, has not reached the file. */
    bool isSaved() const;

    static juce::File getPreferencesFile();

private:
    template <typename Value>
    void setValue (Value PreferencesSnapshot::* field, const char* key, Value value, bool saveNow);

    void loadPreferences();
    bool savePreferences();
    void turnPrivacyChoicesOff (const juce::PropertySet& chosen);

    juce::CriticalSection lock;
    SettingsFile settingsFile;
    PreferencesSnapshot snapshot;
    juce::StringArray dirtyKeys;    // changed here and not written since

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreferencesStore)
};

} // namespace sivorn
