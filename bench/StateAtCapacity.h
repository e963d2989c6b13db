#pragma once

#include "engine/processor/PluginProcessor.h"
#include "engine/processor/PluginState.h"
#include "support/ProjectAtCapacity.h"

namespace quavrel::bench
{

/**
    The largest state the plug-in writes: the project at its capacity, in the escapes that
    write longest, and the settings tree as large as a restore takes it, in backslashes.
*/
inline juce::MemoryBlock stateAtCapacity()
{
    SivornAudioProcessor source;
    source.getProjectModel().fromJson (test::projectAtCapacity());
    auto& tree = source.getValueTreeState().state;
    tree.getOrCreateChildWithName ("ui", nullptr).setProperty ("panelSelection", "Wave", nullptr);
    auto big = tree.getOrCreateChildWithName ("big", nullptr);
    big.setProperty ("v", juce::String(), nullptr);
    const auto room = sivorn::maxSettingsXmlBytes - tree.createXml()->toString().getNumBytesAsUTF8();
    big.setProperty ("v", juce::String::repeatedString ("\\", (int) room), nullptr);

    juce::MemoryBlock saved;
    source.getStateInformation (saved);
    return saved;
}

} // namespace quavrel::bench
