#pragma once

#include "SettingsFile.h"

#include <juce_events/juce_events.h>

namespace sivorn
{

/**
    "Quavrel.settings" is read within this size: the stand-alone window keeps the plug-in's
    whole state there in base64, at most a third more than the 2 MB a restore takes.
*/
inline constexpr size_t maxProductSettingsBytes = 4u << 20;

/** The usage id kept in the same file: 32 hexadecimal digits. */
inline constexpr SettingsKey usageIdKey { "posthogDistinctId", 32 };

/**
    The stand-alone application's settings file, as the juce::PropertySet its window reads
    and changes: the window's position, the audio device set-up, the plug-in's state and
    the usage id, under JUCE's own keys and in JUCE's own forms, so that a file JUCE's
    stand-alone application wrote reads the same, and the other way round.

    The file is read and saved through SettingsFile. Of what was read, a value the window
    would act on in a form JUCE never writes is left out, as if it were missing, and the
    debug log says so (see removeValuesJuceWouldNotWrite).

    A change is saved three seconds later, as juce::PropertiesFile does, or by
    saveIfNeeded. A save writes only the keys changed since the file was read or last
    saved, so what another process saved meanwhile under other keys is kept. Message thread.
*/
class StandaloneSettingsFile final : public juce::PropertySet,
                                     private juce::Timer
{
public:
    /** Reads the file; a plug-in state of more than maxStateBytes is left out. */
    StandaloneSettingsFile (const juce::File& file, size_t maxStateBytes);

    /** Saves what is left to save. */
    ~StandaloneSettingsFile() override;

    /** True when nothing was left to save or it was saved; what was not is written with the next save. */
    bool saveIfNeeded();

    const juce::File& getFile() const noexcept { return settingsFile.getFile(); }

private:
    void propertyChanged() override;
    void timerCallback() override;

    SettingsFile settingsFile;
    juce::StringPairArray saved { false };  // what the file holds of ours, as far as we know
    bool needsWriting = false;

    JUCE_DECLARE_NON_COPYABLE (StandaloneSettingsFile)
};

/**
    Removes each value JUCE's stand-alone window would act on in a form JUCE does not write,
    and returns their keys: "filterState" other than MemoryBlock::toBase64Encoding writes a
    block of at most maxStateBytes (fromBase64Encoding allocates the size written before
    the dot before it decodes a character); "audioSetup" other than a device set-up written
    on one line (the window parses it as XML); "windowX" and "windowY" other than whole
    numbers; "shouldMuteInput" other than 0 or 1; "lastStateFile" other than a full path.
    Every other key is left as it is.
*/
juce::StringArray removeValuesJuceWouldNotWrite (juce::StringPairArray& values, size_t maxStateBytes);

} // namespace sivorn
