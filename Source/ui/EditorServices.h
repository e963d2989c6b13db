#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace sivorn
{

/** The version the crash reports, crash summaries, usage events and About card carry. */
inline constexpr const char* productVersion = "2.2.0";

/** The plug-in's name in crash summaries. */
inline constexpr const char* crashSummaryPluginName = "Quavrel";

/** No toast shows for less than this. */
inline constexpr int minimumToastMs = 1500;

/**
    The analytics key for crash summaries: "QUAVREL_POSTHOG_API_KEY", or "POSTHOG_API_KEY"
    when that is blank, trimmed; empty when both are. The lookup gives a variable's value.
*/
juce::String readPosthogApiKey (const std::function<juce::String (const char* name)>& lookup);

/**
    The first existing folder of "Resources/templates" beside the executable, the same one
    folder up, and "templates" in the working folder; the empty file when none exists.
    An empty folder is one whose path could not be read: nothing below it is tried.
*/
juce::File findTemplatesDirectoryIn (const juce::File& executableFolder, const juce::File& workingFolder);

/** A path as anonymous usage data may carry it: inside the home folder it starts with "~". */
juce::String pathForUsageData (const juce::File& file, const juce::File& home);

/**
    The properties of "plugin_opened", in their order. The running executable stands in
    for a host file that does not exist.
*/
juce::NamedValueSet makePluginOpenedProperties (const juce::File& hostFile, const juce::File& executableFile,
                                                const juce::File& home);

/** Milliseconds on a clock that a change of the wall clock never moves. */
juce::int64 monotonicMilliseconds() noexcept;

} // namespace sivorn
