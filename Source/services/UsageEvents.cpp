/*
 * Builds usage-event JSON bodies and posts them through one background worker for the whole
 * process. It also finds or makes the anonymous person id kept in settings, and formats local time
 * as ISO 8601 with its UTC offset. captureEvent checks the event name, key and consent, stamps the
 * current time, and queues a URL that carries the body.
 */
#include "UsageEvents.h"

#include "AnalyticsEndpoints.h"
#include "HttpPost.h"
#include "PreferencesStore.h"
#include "StandaloneSettingsFile.h"
#include "platform/PlatformFolders.h"
#include "platform/StandaloneSettings.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <ctime>

namespace sivorn
{

namespace
{
    class UsageEventJob final : public CancellablePostJob
    {
    public:
        explicit UsageEventJob (juce::URL urlWithBody)
            : CancellablePostJob ("UsageEventJob"), url (std::move (urlWithBody))
        {
        }

        JobStatus runJob() override
        {
            // One post per job: its outcome is not examined and the job finishes either way, so a
            // failed event is never retried.
            post.post ({ url, "Content-Type: application/json", 5000, 5 });
            return jobHasFinished;
        }

    private:
        const juce::URL url;
    };

    // One worker for the whole process, gone (its post cancelled) before JUCE shuts down, so
    // no post outlives the plug-in's code.
    class UsageEventPoster final : private juce::DeletedAtShutdown
    {
    public:
        ~UsageEventPoster() override
        {
            // Drops queued events, asks the running job to stop, and waits at most 2000 ms for it
            // before the singleton is cleared.
            pool.removeAllJobs (true, 2000);
            clearSingletonInstance();
        }

        // Passing true hands the job to the pool, which deletes it once it has run.
        void queue (juce::URL urlWithBody) { pool.addJob (new UsageEventJob (std::move (urlWithBody)), true); }

        // With false, a getInstance call after the shutdown deletion makes a new poster.
        JUCE_DECLARE_SINGLETON (UsageEventPoster, false)

    private:
        juce::ThreadPool pool { 1 };
    };

    JUCE_IMPLEMENT_SINGLETON (UsageEventPoster)

    juce::String twoDigits (int value) { return juce::String (value).paddedLeft ('0', 2); }

    // A non-empty stored id comes back unchanged; otherwise a fresh Uuid string is stored and
    // returned.
    juce::String readOrMakeDistinctId (juce::PropertySet& settings)
    {
        if (auto id = settings.getValue (usageIdKey.name); id.isNotEmpty())
            return id;

        const auto newId = juce::Uuid().toString();
        settings.setValue (usageIdKey.name, newId);

        // Only a StandaloneSettingsFile is saved at once here; any other property set is left to
        // its owner.
        if (auto* file = dynamic_cast<StandaloneSettingsFile*> (&settings))
            file->saveIfNeeded();

        return newId;
    }
}

juce::File getProductSettingsFile()
{
    return platform::getFolder (platform::Folder::productSettings).getChildFile (juce::String (platform::productName) + ".settings");
}

juce::String loadOrCreateDistinctId()
{
    return loadOrCreateDistinctId (platform::findStandaloneSettings());
}

juce::String loadOrCreateDistinctId (juce::PropertySet* standaloneSettings)
{
    if (standaloneSettings != nullptr)
        return readOrMakeDistinctId (*standaloneSettings);

    // Read, and made and saved when absent, under the file's lock: another process may be making one too.
    SettingsFile settings (getProductSettingsFile(), maxProductSettingsBytes, { usageIdKey });
    juce::String id;
    // The id leaves the lambda by reference, so it stays empty if update never calls the lambda.
    settings.update ([&id] (juce::PropertySet& current, SettingsFileState) { id = readOrMakeDistinctId (current); });
    return id;
}

CaptureConfig makeCaptureConfig()
{
    const auto endpoints = getAnalyticsEndpoints();
    return { endpoints.usageEventKey, endpoints.usageCaptureUrl, loadOrCreateDistinctId() };
}

juce::String buildUsageEventJson (const CaptureConfig& config, const juce::String& eventName,
                                  const juce::NamedValueSet& properties, const juce::String& timestamp)
{
    auto* props = new juce::DynamicObject();
    props->setProperty ("distinct_id", config.distinctId);

    // Caller properties are set after distinct_id, so one with that name replaces it.
    for (const auto& property : properties)
        props->setProperty (property.name, property.value);

    auto* body = new juce::DynamicObject();
    body->setProperty ("api_key", config.apiKey);
    body->setProperty ("event", eventName);
    body->setProperty ("properties", props);
    body->setProperty ("timestamp", timestamp);

    // The var takes ownership of both reference-counted objects, so neither is deleted by hand;
    // false asks for the multi-line form, with up to 15 decimal places.
    return juce::JSON::toString (juce::var (body), false, 15);
}

bool captureEvent (const CaptureConfig& config, const juce::String& eventName,
                   const juce::NamedValueSet& properties, const PreferencesStore& preferences)
{
    if (eventName.isEmpty() || config.apiKey.isEmpty() || ! preferences.getTelemetryEnabled())
        return false;

    const auto body = buildUsageEventJson (config, eventName, properties, currentTimeIso8601());
    // The body rides on the URL as POST data, so the job needs nothing but the URL.
    UsageEventPoster::getInstance()->queue (juce::URL (config.captureUrl).withPOSTData (body));
    return true;
}

LocalClockTime toLocalClockTime (juce::Time time)
{
    const auto ms = time.toMilliseconds();
    auto seconds = ms / 1000;
    auto millis = (int) (ms % 1000);

    // Division truncates toward zero, so times before 1970 need borrowing: -1500 ms gives -1 s and
    // -500 ms, corrected to -2 s and 500 ms.
    if (millis < 0)
    {
        millis += 1000;
        --seconds;
    }

    LocalClockTime local;
    local.milliseconds = millis;

   #if JUCE_WINDOWS
    local.year = time.getYear();
    local.month = time.getMonth() + 1;
    local.day = time.getDayOfMonth();
    local.hours = time.getHours();
    local.minutes = time.getMinutes();
    local.seconds = time.getSeconds();
    local.utcOffsetSeconds = time.getUTCOffsetSeconds();
   #else
    // One localtime_r gives the clock time and the offset that belongs to it, daylight saving included.
    const auto t = (time_t) seconds;
    std::tm parts {};

    // If localtime_r fails, the fields keep 1970-01-01 00:00:00 with offset 0, beside the computed
    // milliseconds.
    if (localtime_r (&t, &parts) != nullptr)
    {
        local.year = parts.tm_year + 1900;
        local.month = parts.tm_mon + 1;
        local.day = parts.tm_mday;
        local.hours = parts.tm_hour;
        local.minutes = parts.tm_min;
        local.seconds = parts.tm_sec;
        local.utcOffsetSeconds = (int) parts.tm_gmtoff;
    }
   #endif

    return local;
}

juce::String formatIso8601 (const LocalClockTime& time)
{
    juce::String text;
    // The year is padded to four digits, everything else to two, and milliseconds to three.
    text << juce::String (time.year).paddedLeft ('0', 4) << "-" << twoDigits (time.month) << "-" << twoDigits (time.day)
         << "T" << twoDigits (time.hours) << ":" << twoDigits (time.minutes) << ":" << twoDigits (time.seconds)
         << "." << juce::String (time.milliseconds).paddedLeft ('0', 3);

    // Seconds are dropped from the offset: -19800 s gives -330 minutes, written "-05:30"; a zero
    // offset is written "Z".
    const auto offsetMinutes = time.utcOffsetSeconds / 60;

    if (offsetMinutes == 0)
        return text + "Z";

    const auto magnitude = std::abs (offsetMinutes);
    return text << (offsetMinutes < 0 ? "-" : "+") << twoDigits (magnitude / 60) << ":" << twoDigits (magnitude % 60);
}

juce::String currentTimeIso8601()
{
    return formatIso8601 (toLocalClockTime (juce::Time::getCurrentTime()));
}

} // namespace sivorn
