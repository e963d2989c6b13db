#pragma once

#include "AnalyticsEndpoints.h"
#include "CrashInfo.h"
#include "HttpPost.h"

#include <atomic>
#include <functional>
#include <memory>

namespace sivorn
{

struct CrashSendResult
{
    bool success = false;
    juce::String message;   // empty on success
};

struct TelemetryConfig
{
    juce::String apiKey;
    juce::String distinctId { "test" };
    juce::String sessionId;
    juce::String plugin { "Quavrel" };
    juce::String pluginVersion;
    juce::String captureUrl { getAnalyticsEndpoints().crashEventUrl };
};

/**
    Posts crash summaries as "$exception" events, one at a time on a worker thread of its
    own, with up to three attempts, and hands each result to the message thread.

    Made and destroyed on the message thread. Destroying the client drops the sends still
    queued and cancels the one in flight; no callback runs after the destruction, not even
    one whose send had finished just before it.
*/
class TelemetryClient
{
public:
    using CompletionCallback = std::function<void (CrashSendResult)>;

    TelemetryClient();
    ~TelemetryClient();

    /** Never blocks on the network; onComplete (may be empty) later runs on the message thread. */
    void sendCrashAsync (const CrashInfo& crash, const TelemetryConfig& config, CompletionCallback onComplete);

    /** The blocking send, stopped early when the post is cancelled. */
    static CrashSendResult sendCrashReport (const CrashInfo& crash, const TelemetryConfig& config, CancellablePost& post);

    static constexpr int maxAttempts = 3;

private:
    class SendJob;

    // Cleared first by the destructor, on the message thread, and read there by every posted
    // result: a result posted just before the destruction never reaches its callback.
    std::shared_ptr<std::atomic<bool>> alive { std::make_shared<std::atomic<bool>> (true) };

    juce::ThreadPool pool { 1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TelemetryClient)
};

/** The "$exception" event body, in the framework's multi-line JSON form. */
juce::String buildCrashEventJson (const CrashInfo& crash, const TelemetryConfig& config);

/**
    Sent only when an answer came with a 2xx status and a body naming none of "error",
    "not found", "unauthorized" or "forbidden"; otherwise a failure with its text.
*/
CrashSendResult classifyCrashResponse (const HttpPostResponse& response);

} // namespace sivorn
