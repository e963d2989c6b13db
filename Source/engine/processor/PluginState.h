#pragma once

#include "project/ProjectModel.h"

namespace sivorn
{

/**
    The plug-in state text: a JSON object with the project document under "sivorn_state"
    and the settings tree as XML text under "apvts".
*/
juce::String makePluginStateText (const ProjectModel& project, const juce::ValueTree& settings);

/** What a restore found in a state text. */
struct RestoredPluginState
{
    bool parsed = false;     // the text was a JSON object
    juce::var project;       // its "sivorn_state" (void when missing)
    juce::ValueTree settings; // valid only for acceptable "apvts" XML with the root "PARAMETERS"
};

/** Reads a state text from a host. Nothing in it is trusted: see OutsideText.h. */
RestoredPluginState readPluginState (const void* data, size_t sizeInBytes);

/** Removes the "spectrogramEnabled" property and every child whose "id" is "spectrogramEnabled", at any depth. */
void stripLegacySpectrogramEnabled (juce::ValueTree node);

} // namespace sivorn
