#pragma once

#include <juce_core/juce_core.h>

namespace sivorn
{

class PreferencesStore;

struct CaptureConfig
{
    juce::String apiKey;
    juce::String captureUrl;
    juce::String distinctId;
};

/** The build's usage-event key and capture endpoint, with the person id of loadOrCreateDistinctId. */
CaptureConfig makeCaptureConfig();

/**
    The usage-event person id, "posthogDistinctId" in the stand-alone application's settings
    file: returned as stored, or made (32 lower-case hexadecimal digits) and saved when absent.
    In the stand-alone application it goes through the window's settings, which hold that
    file (StandaloneSettingsFile) and save a new id at once: call it from the editor.
*/
juce::String loadOrCreateDistinctId();

/** The same through the settings given (the window's), or through the file when there are none. */
juce::String loadOrCreateDistinctId (juce::PropertySet* standaloneSettings);

/** The settings file the stand-alone application keeps its window and audio-device state in. */
juce::File getProductSettingsFile();

/**
    Queues one usage event for posting on a background thread (a single attempt; the
    answer is ignored) and returns at once. Nothing is queued, and false comes back, for
    an empty event name, an empty project key, or while "telemetry.enabled" is off.
*/
bool captureEvent (const CaptureConfig& config, const juce::String& eventName,
                   const juce::NamedValueSet& properties, const PreferencesStore& preferences);

/** The event body: "api_key", "event", "properties" (the person id first), "timestamp". */
juce::String buildUsageEventJson (const CaptureConfig& config, const juce::String& eventName,
                                  const juce::NamedValueSet& properties, const juce::String& timestamp);

/** A local wall-clock time broken down, with its offset from UTC. */
struct LocalClockTime
{
    int year = 1970, month = 1, day = 1;
    int hours = 0, minutes = 0, seconds = 0, milliseconds = 0;
    int utcOffsetSeconds = 0;
};

LocalClockTime toLocalClockTime (juce::Time time);

/** 2025-03-14T09:26:53.589+01:00, or ...Z at no offset; written without the C library's locale. */
juce::String formatIso8601 (const LocalClockTime& time);

juce::String currentTimeIso8601();

} // namespace sivorn
