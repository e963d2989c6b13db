#pragma once

#include "project/ProjectFileIO.h"

namespace sivorn
{

/**
    The plug-in state text: a JSON object with the project document under "sivorn_state"
    and the settings tree as XML text under "apvts".
*/
juce::String makePluginStateText (const ProjectModel& project, const juce::ValueTree& settings);

/** A state text is read within the limits of a project text: the settings tree adds little. */
inline constexpr OutsideTextLimits pluginStateLimits = projectTextLimits;

/**
    The settings tree is taken from a state only when the plug-in, writing it again with
    the keys the processor and the editor add, stays within this size and within the
    counts the next restore applies; so a restored tree is saved within what that takes.
*/
inline constexpr size_t maxSettingsXmlBytes = 64 * 1024;

/**
    What a restore takes as the settings tree's XML text. Our own tree nests two deep and
    uses five names; a text more than twice the written size is refused before it is
    parsed, as what counts is the tree written again.
*/
inline constexpr OutsideTextLimits settingsXmlLimits { 2 * maxSettingsXmlBytes, 16, 4096, 64, 64 };

/** What a restore found in a state text. */
struct RestoredPluginState
{
    bool parsed = false;      // the text was a JSON object
    juce::var project;        // its "sivorn_state" (void when missing)
    juce::ValueTree settings; // valid only for acceptable "apvts" XML with the root "PARAMETERS"
    juce::String refusal;     // why the text or its settings were refused; empty when neither was
};

/** Reads a state text from a host. Nothing in it is trusted: see OutsideText.h. */
RestoredPluginState readPluginState (const void* data, size_t sizeInBytes);

/** Removes the "spectrogramEnabled" property and every child whose "id" is "spectrogramEnabled", at any depth. */
void stripLegacySpectrogramEnabled (juce::ValueTree node);

} // namespace sivorn
