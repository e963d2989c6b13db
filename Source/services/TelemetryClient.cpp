/*
 * Turns a crash into a JSON exception event, posts it, and judges the answer. sendCrashAsync
 * queues a SendJob holding copies of the crash and config; its runJob calls sendCrashReport, which
 * retries with growing pauses, then hands the result to the message thread. A shared alive flag,
 * cleared by the destructor before it interrupts the pool, keeps a finished send from calling back
 * into a destroyed client.
 */
#include "TelemetryClient.h"

#include <juce_events/juce_events.h>

namespace sivorn
{

namespace
{
    // Only the first 20 source frames are looked at, and those without a function are skipped, so
    // 25 frames with 3 nameless among the first 20 send 17.
    constexpr int maxFramesSent = 20;

    juce::String getOsName()
    {
        const auto name = juce::SystemStats::getOperatingSystemName();
        return name.isEmpty() ? juce::String ("Unknown") : truncateText (name, 60);
    }

    // Falls back from the model to the vendor, then to a fixed name, so the field is never empty.
    juce::String getCpuName()
    {
        auto name = juce::SystemStats::getCpuModel();

        if (name.isEmpty())
            name = juce::SystemStats::getCpuVendor();

        if (name.isEmpty())
            name = "Unknown CPU";

        return truncateText (name, 60);
    }

    // The returned var holds the reference-counted DynamicObject, so callers can add properties
    // through getDynamicObject.
    juce::var makeFrame (const juce::String& function)
    {
        auto* frame = new juce::DynamicObject();
        frame->setProperty ("platform", "custom");
        frame->setProperty ("lang", "cpp");
        frame->setProperty ("function", truncateText (function, 80));
        return frame;
    }

    juce::var buildFramesJson (const CrashInfo& crash)
    {
        juce::Array<juce::var> frames;
        const int count = juce::jmin (maxFramesSent, crash.frames.size());

        for (int i = 0; i < count; ++i)
        {
            const auto& source = crash.frames.getReference (i);

            if (source.function.isEmpty())
                continue;

            auto frame = makeFrame (source.function);
            auto* object = frame.getDynamicObject();

            if (source.file.isNotEmpty())
                object->setProperty ("filename", truncateText (source.file, 80));

            if (source.line > 0)
                object->setProperty ("lineno", source.line);

            object->setProperty ("in_app", source.inApp);
            frames.add (frame);
        }

        // The event always carries at least one frame: with none kept, a single in-app frame named
        // after the crash type stands in.
        if (frames.isEmpty())
        {
            auto frame = makeFrame (crash.type.isNotEmpty() ? crash.type : juce::String ("Unknown"));
            frame.getDynamicObject()->setProperty ("in_app", true);
            frames.add (frame);
        }

        return frames;
    }

    CrashSendResult cancelledResult() { return { false, "Send cancelled" }; }
}

// Builds the nested objects inside out and writes them across several lines, numbers with up to 15
// decimal places.
juce::String buildCrashEventJson (const CrashInfo& crash, const TelemetryConfig& config)
{
    auto* mechanism = new juce::DynamicObject();
    mechanism->setProperty ("handled", false);
    mechanism->setProperty ("synthetic", false);

    auto* stacktrace = new juce::DynamicObject();
    stacktrace->setProperty ("type", "raw");
    stacktrace->setProperty ("frames", buildFramesJson (crash));

    auto* exception = new juce::DynamicObject();
    exception->setProperty ("type", truncateText (crash.type, 80));
    exception->setProperty ("value", truncateText (crash.message, 80));
    exception->setProperty ("mechanism", mechanism);
    exception->setProperty ("stacktrace", stacktrace);

    auto* properties = new juce::DynamicObject();
    // An empty distinct id is sent as "test", never as an empty field.
    properties->setProperty ("distinct_id", config.distinctId.isNotEmpty() ? config.distinctId : juce::String ("test"));
    properties->setProperty ("plugin", config.plugin);
    properties->setProperty ("plugin_version", config.pluginVersion);
    properties->setProperty ("os", getOsName());
    properties->setProperty ("daw", "Unknown");
    properties->setProperty ("gpu", "unsupported");
    properties->setProperty ("cpu", getCpuName());
    properties->setProperty ("session_id", config.sessionId);
    properties->setProperty ("$exception_fingerprint", crash.fingerprint);
    properties->setProperty ("$exception_list", juce::Array<juce::var> { juce::var (exception) });

    auto* event = new juce::DynamicObject();
    event->setProperty ("api_key", config.apiKey);
    event->setProperty ("event", "$exception");
    event->setProperty ("properties", properties);

    return juce::JSON::toString (juce::var (event), false, 15);
}

// An unanswered post fails first; then a body containing any of the words, in any case, fails even
// with status 200; only then is the status checked, so a 404 whose body says "Not Found" reports
// its body cut to 120 characters.
CrashSendResult classifyCrashResponse (const HttpPostResponse& response)
{
    if (! response.answered)
        return { false, "Unable to reach telemetry endpoint" };

    const auto lower = response.body.toLowerCase();

    for (auto* word : { "error", "not found", "unauthorized", "forbidden" })
        if (lower.contains (word))
            return { false, truncateText (response.body, 120) };

    // A proxy's 502 or the like is a failure too, or the report would be marked sent and lost.
    if (response.statusCode < 200 || response.statusCode > 299)
    {
        if (response.body.trim().isNotEmpty())
            return { false, truncateText (response.body, 120) };

        return { false, "Telemetry endpoint answered with status " + juce::String (response.statusCode) };
    }

    return { true, {} };
}

//==============================================================================
class TelemetryClient::SendJob final : public CancellablePostJob
{
public:
    // The shared alive flag outlives the client, so a callback queued late can still check it
    // safely.
    SendJob (std::shared_ptr<std::atomic<bool>> clientAlive, const CrashInfo& crashToSend,
             const TelemetryConfig& configToUse, CompletionCallback callback)
        : CancellablePostJob ("TelemetrySendJob"),
          alive (std::move (clientAlive)), crash (crashToSend), config (configToUse), onComplete (std::move (callback))
    {
    }

    // Runs on a pool thread; post carries the cancel signal that the pool's interrupt sets.
    JobStatus runJob() override
    {
        auto result = sendCrashReport (crash, config, post);

        // A send cancelled by the client's destruction reports nothing. One that finished just
        // before the cancel is posted, and the alive flag drops it on the message thread.
        if (onComplete && ! post.isCancelled())
            juce::MessageManager::callAsync ([clientAlive = alive, callback = std::move (onComplete), result = std::move (result)]
                                             {
                                                 // Checked on the message thread, where the
                                                 // destructor cleared it, so a client already gone
                                                 // never sees the result.
                                                 if (clientAlive->load())
                                                     callback (result);
                                             });

        return jobHasFinished;
    }

private:
    const std::shared_ptr<std::atomic<bool>> alive;
    const CrashInfo crash;
    const TelemetryConfig config;
    CompletionCallback onComplete;
};

TelemetryClient::TelemetryClient() = default;

TelemetryClient::~TelemetryClient()
{
    // Clearing the flag before removing jobs drops any result already queued with callAsync.
    JUCE_ASSERT_MESSAGE_THREAD
    alive->store (false);

    // Queued sends are dropped; the running one is cancelled through its exit signal.
    pool.removeAllJobs (true, 2000);
}

void TelemetryClient::sendCrashAsync (const CrashInfo& crash, const TelemetryConfig& config, CompletionCallback onComplete)
{
    // The pool deletes the job once runJob returns.
    pool.addJob (new SendJob (alive, crash, config, std::move (onComplete)), true);
}

// With no key nothing is posted; otherwise each attempt posts the same request with a 2000 ms
// timeout.
CrashSendResult TelemetryClient::sendCrashReport (const CrashInfo& crash, const TelemetryConfig& config, CancellablePost& post)
{
    if (config.apiKey.isEmpty())
        return { false, "Missing PostHog API key" };

    const HttpPostRequest request { juce::URL (config.captureUrl).withPOSTData (buildCrashEventJson (crash, config)),
                                    "Content-Type: application/json\r\n",
                                    2000,
                                    1 };
    CrashSendResult result;

    for (int attempt = 0; attempt < maxAttempts; ++attempt)
    {
        const auto response = post.post (request);

        // Cancellation is checked before the answer is judged, so an interrupted post reports a
        // cancel rather than a network failure.
        if (post.isCancelled())
            return cancelledResult();

        result = classifyCrashResponse (response);

        if (result.success)
            return result;

        // Pauses grow by 200 ms: 200 after the first failure, 400 after the second; none follows
        // the last attempt.
        if (attempt < maxAttempts - 1 && ! post.waitUnlessCancelled ((attempt + 1) * 200))
            return cancelledResult();
    }

    // Every attempt failed: the last attempt's classification is returned.
    return result;
}

} // namespace sivorn
