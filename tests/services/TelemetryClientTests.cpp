/*
 * Tests the crash-report path of TelemetryClient. buildCrashEventJson turns a CrashInfo and
 * TelemetryConfig into the JSON body, classifyCrashResponse decides from answer, status and body
 * whether a send counts as sent, and sendCrashReport and sendCrashAsync post to a
 * LoopbackHttpServer scripted with replies. The threaded tests time the retries and check that the
 * async result is delivered on the message thread. They also check that destroying the client
 * cancels a send in progress and drops results not yet delivered. Helpers build a sample crash and
 * a config pointing at the local server, and pump the message loop while waiting.
 */
#include "services/TelemetryClient.h"
#include "support/JsonKeys.h"
#include "support/LoopbackHttpServer.h"
#include "support/Waiting.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <optional>

using quavrel::test::HttpReply;
using quavrel::test::keysOf;
using quavrel::test::LoopbackHttpServer;
using sivorn::CancellablePost;
using sivorn::CrashFrame;
using sivorn::CrashInfo;
using sivorn::CrashSendResult;
using sivorn::TelemetryClient;
using sivorn::TelemetryConfig;

namespace
{
    // Three frames cover the cases the body builder treats differently: a full app frame, one
    // without a function that is dropped, and one with no file or line whose keys are left out;
    // the spaces around the type are expected to be trimmed.
    CrashInfo sampleCrash()
    {
        CrashInfo crash;
        crash.type = "  AccessViolation  ";
        crash.message = "Read of address 0x0";
        crash.fingerprint = "85944171f73967e8";
        crash.frames.add ({ "processBlock", "PluginProcessor.cpp", 120, true });
        crash.frames.add ({ "", "Skipped.cpp", 3, true });
        crash.frames.add ({ "hostCallback", "", 0, false });
        return crash;
    }

    // Fills every field the body carries so each one can be checked; captureUrl is what varies
    // between tests.
    TelemetryConfig configFor (const juce::String& url)
    {
        TelemetryConfig config;
        config.apiKey = "phc_test";
        config.distinctId = "person";
        config.sessionId = "session";
        config.pluginVersion = "2.2.0";
        config.captureUrl = url;
        return config;
    }

    // Uses the server's capture path, the path the POST test expects the request to go to.
    TelemetryConfig configFor (const LoopbackHttpServer& server) { return configFor (server.url ("/i/v0/e/")); }

    // Fails the current test and prints the text when the body is not valid JSON; the parsed value
    // is returned either way.
    juce::var parse (const juce::String& json)
    {
        juce::var parsed;
        EXPECT_TRUE (juce::JSON::parse (json, parsed).wasOk()) << json;
        return parsed;
    }

    // Sends synchronously on the calling thread, with a fresh CancellablePost that nothing
    // cancels.
    CrashSendResult sendNow (const CrashInfo& crash, const TelemetryConfig& config)
    {
        CancellablePost post;
        return TelemetryClient::sendCrashReport (crash, config, post);
    }

    // Elapsed time in fractional milliseconds, used for the printed measurements and the
    // minimum-pause check.
    double millisecondsSince (std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    }

    // Pumps the message loop until the callback has run or the time is up.
    std::optional<CrashSendResult> awaitCompletion (const std::shared_ptr<std::optional<CrashSendResult>>& slot, int timeoutMs)
    {
        // Runs the dispatch loop in 10 ms slices so posted callbacks can run on this thread; the
        // timeout counts slices, so it is approximate, and an empty optional means no result
        // arrived.
        for (int waited = 0; ! slot->has_value() && waited < timeoutMs; waited += 10)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        return *slot;
    }
}

TEST (CrashEventBody, KeysInOrderWithTheCrashSummary)
{
    // Port 9 appears only in the URL; building the body sends nothing.
    auto config = configFor ("http://127.0.0.1:9/i/v0/e/");
    // With no distinct id configured, the body is expected to carry "test" instead, as checked
    // below.
    config.distinctId = {};

    const auto body = parse (sivorn::buildCrashEventJson (sampleCrash(), config));

    // keysOf returns keys in order, so these checks fix the field order, not just which keys are
    // present.
    EXPECT_EQ (keysOf (body), juce::StringArray ({ "api_key", "event", "properties" }));
    EXPECT_EQ (body["api_key"].toString(), "phc_test");
    EXPECT_EQ (body["event"].toString(), "$exception");

    const auto& properties = body["properties"];
    EXPECT_EQ (keysOf (properties), juce::StringArray ({ "distinct_id", "plugin", "plugin_version", "os", "daw", "gpu", "cpu",
                                                         "session_id", "$exception_fingerprint", "$exception_list" }));
    EXPECT_EQ (properties["distinct_id"].toString(), "test");
    EXPECT_EQ (properties["plugin"].toString(), "Quavrel");
    // daw is expected to read "Unknown" and gpu "unsupported" in this test process.
    EXPECT_EQ (properties["daw"].toString(), "Unknown");
    EXPECT_EQ (properties["gpu"].toString(), "unsupported");
    EXPECT_EQ (properties["$exception_fingerprint"].toString(), "85944171f73967e8");
    EXPECT_TRUE (properties["os"].toString().isNotEmpty());
    // The cpu text is capped at 60 characters.
    EXPECT_LE (properties["cpu"].toString().length(), 60);

    ASSERT_EQ (properties["$exception_list"].size(), 1);
    const auto& exception = properties["$exception_list"][0];
    EXPECT_EQ (keysOf (exception), juce::StringArray ({ "type", "value", "mechanism", "stacktrace" }));
    // The type comes out without the spaces sampleCrash puts around it.
    EXPECT_EQ (exception["type"].toString(), "AccessViolation");
    // A crash is reported as neither handled nor synthetic.
    EXPECT_EQ (juce::JSON::toString (exception["mechanism"], true), R"({"handled": false, "synthetic": false})");
    EXPECT_EQ (exception["stacktrace"]["type"].toString(), "raw");

    // The frame without a function is left out; empty files and zero lines leave out their keys.
    const auto& frames = exception["stacktrace"]["frames"];
    ASSERT_EQ (frames.size(), 2);
    EXPECT_EQ (keysOf (frames[0]), juce::StringArray ({ "platform", "lang", "function", "filename", "lineno", "in_app" }));
    EXPECT_EQ ((int) frames[0]["lineno"], 120);
    // in_app must be a JSON boolean, not a number or a string.
    EXPECT_TRUE (frames[0]["in_app"].isBool());
    EXPECT_EQ (keysOf (frames[1]), juce::StringArray ({ "platform", "lang", "function", "in_app" }));
    EXPECT_EQ (frames[1]["function"].toString(), "hostCallback");
}

TEST (CrashEventBody, FramesAndTextsAreCapped)
{
    CrashInfo crash;
    // 81 characters is one over the 80-character cap, so the type is cut to 77 plus three dots, 80
    // in all; the 80-character message is kept whole.
    crash.type = juce::String::repeatedString ("t", 81);
    crash.message = juce::String::repeatedString ("m", 80);

    // Frame 3 gets an empty function; the others are named f0 to f24, so the last frame kept can
    // be identified.
    for (int i = 0; i < 25; ++i)
        crash.frames.add ({ i == 3 ? juce::String() : "f" + juce::String (i), {}, 0, false });

    // An empty config is enough to build a body.
    auto exception = parse (sivorn::buildCrashEventJson (crash, {}))["properties"]["$exception_list"][0];
    EXPECT_EQ (exception["type"].toString(), juce::String::repeatedString ("t", 77) + "...");
    EXPECT_EQ (exception["value"].toString(), crash.message);

    const auto& frames = exception["stacktrace"]["frames"];
    ASSERT_EQ (frames.size(), 19);   // twenty looked at, one without a function, none taken from later
    // f19, the twentieth frame, is the last one kept.
    EXPECT_EQ (frames[18]["function"].toString(), "f19");

    // Nothing usable: one frame named after the type, or "Unknown".
    crash.frames.clearQuick();
    // The only frame has no function and the type is empty, so the frame is reported as "Unknown",
    // with file and line dropped and in_app true, although this frame says false.
    crash.frames.add ({ {}, "file.cpp", 9, false });
    crash.type = {};
    exception = parse (sivorn::buildCrashEventJson (crash, {}))["properties"]["$exception_list"][0];
    EXPECT_EQ (juce::JSON::toString (exception["stacktrace"]["frames"], true),
               R"([{"platform": "custom", "lang": "cpp", "function": "Unknown", "in_app": true}])");
}

// One row: answered, status and body describe what came back; success and message are the expected
// classification.
struct ResponseCase
{
    const char* name;
    bool answered;
    int status;
    juce::String body;
    bool success;
    juce::String message;
};

class CrashResponse : public testing::TestWithParam<ResponseCase> {};

TEST_P (CrashResponse, IsClassifiedBeforeAReportCountsAsSent)
{
    const auto& c = GetParam();
    // The classification depends only on whether an answer came, its status and its body.
    const auto result = sivorn::classifyCrashResponse ({ c.answered, c.status, c.body });
    EXPECT_EQ (result.success, c.success);
    EXPECT_EQ (result.message, c.message);
}

// Read together, the rows say that 200 and 204 succeed unless the body mentions error,
// unauthorized or forbidden in any letter case. A failure's message is the trimmed body cut to 117
// characters plus three dots (the 200-character body gives 120). An empty failing body gives a
// status message, and no answer gives a fixed text.
INSTANTIATE_TEST_SUITE_P (Table, CrashResponse, testing::Values (
    ResponseCase { "EmptyOk", true, 200, "", true, "" },
    ResponseCase { "OkWithStatusText", true, 200, R"({"status": 1})", true, "" },
    ResponseCase { "NoContent", true, 204, "", true, "" },
    ResponseCase { "RefusalWithoutTheWords", true, 200, "refused, sorry", true, "" },
    ResponseCase { "ErrorInAnyCase", true, 200, "  {\"ERROR\": \"bad key\"}  ", false, "{\"ERROR\": \"bad key\"}" },
    ResponseCase { "NotFound", true, 404, "Not Found", false, "Not Found" },
    ResponseCase { "Unauthorized", true, 200, "unauthorized", false, "unauthorized" },
    ResponseCase { "Forbidden", true, 403, "Forbidden!", false, "Forbidden!" },
    ResponseCase { "LongErrorIsCut", true, 200, "error " + juce::String::repeatedString ("x", 194), false,
                   "error " + juce::String::repeatedString ("x", 111) + "..." },
    ResponseCase { "BadGatewayWithText", true, 502, "Bad gateway", false, "Bad gateway" },
    ResponseCase { "BadGatewayEmpty", true, 502, "", false, "Telemetry endpoint answered with status 502" },
    ResponseCase { "Unanswered", false, 0, "", false, "Unable to reach telemetry endpoint" }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

//==============================================================================
TEST (TelemetryThreads, SummaryIsPostedAsJsonAndAnEmptyOkIsSuccess)
{
    LoopbackHttpServer server;
    const auto config = configFor (server);

    // Against the unscripted server a single request is made, and its reply counts as success.
    const auto result = sendNow (sampleCrash(), config);
    EXPECT_TRUE (result.success);
    EXPECT_TRUE (result.message.isEmpty());

    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].path, "/i/v0/e/");
    EXPECT_EQ (requests[0].headers.getValue ("Content-Type", {}), "application/json");
    // The posted body is exactly what buildCrashEventJson produces for the same input.
    EXPECT_EQ (requests[0].body, sivorn::buildCrashEventJson (sampleCrash(), config));
}

TEST (TelemetryThreads, FailuresAreRetriedThreeTimesAtMost)
{
    // replies are served in order; requests is how many the server must have received in all.
    struct Case
    {
        const char* name;
        std::vector<HttpReply> replies;
        size_t requests;
        bool success;
        juce::String message;
    };

    // In ErrorThenSuccess, a 200 carrying an error text fails the first attempt and the second
    // attempt, beyond the script, succeeds. LastAttemptDecides shows that the reported message
    // comes from the last attempt, not the first.
    for (const auto& c : { Case { "ErrorThenSuccess", { HttpReply::respond (200, "Error: try later") }, 2, true, "" },
                           Case { "BadGatewayThrice", { HttpReply::respond (502, "Bad gateway"), HttpReply::respond (502), HttpReply::respond (502, "Bad gateway") },
                                  3, false, "Bad gateway" },
                           Case { "LastAttemptDecides", { HttpReply::respond (200, "error"), HttpReply::close(), HttpReply::close() },
                                  3, false, "Unable to reach telemetry endpoint" },
                           Case { "ClosedWithoutAnswer", { HttpReply::close(), HttpReply::close(), HttpReply::close() },
                                  3, false, "Unable to reach telemetry endpoint" } })
    {
        SCOPED_TRACE (c.name);
        LoopbackHttpServer server;
        server.script (c.replies);

        const auto start = std::chrono::steady_clock::now();
        const auto result = sendNow (sampleCrash(), configFor (server));
        // Durations are printed for inspection only, not asserted.
        std::cout << "[ MEASURED ] " << c.name << ": " << millisecondsSince (start) << " ms" << std::endl;
        EXPECT_EQ (result.success, c.success);
        EXPECT_EQ (result.message, c.message);
        EXPECT_EQ (server.getRequests().size(), c.requests);
    }
}

// The silent attempt ends when curl finds the connection too slow (several seconds here).
TEST (TelemetryThreads, ServerThatAcceptsAndNeverAnswersIsAFailure)
{
    LoopbackHttpServer server;
    // Two closed connections and then one that is accepted but never answered, so the third
    // attempt is the slow one.
    server.script ({ HttpReply::close(), HttpReply::close(), HttpReply::noReply() });

    const auto start = std::chrono::steady_clock::now();
    const auto result = sendNow (sampleCrash(), configFor (server));
    std::cout << "[ MEASURED ] never answered: " << millisecondsSince (start) << " ms" << std::endl;

    EXPECT_FALSE (result.success);
    EXPECT_EQ (result.message, "Unable to reach telemetry endpoint");
    EXPECT_EQ (server.getRequests().size(), 3u);
}

TEST (TelemetryThreads, UnreachableEndpointAndMissingKey)
{
    LoopbackHttpServer server;
    auto config = configFor (server);

    const auto start = std::chrono::steady_clock::now();
    // unusedPort gives a port with nothing listening, so every attempt fails to connect.
    config.captureUrl = "http://127.0.0.1:" + juce::String (LoopbackHttpServer::unusedPort()) + "/i/v0/e/";
    const auto unreachable = sendNow (sampleCrash(), config);
    EXPECT_FALSE (unreachable.success);
    EXPECT_EQ (unreachable.message, "Unable to reach telemetry endpoint");
    // The two pauses add up to 600 ms; the 10 ms of slack allows for timer rounding.
    EXPECT_GE (millisecondsSince (start), 590.0);   // the 200 and 400 ms pauses between attempts

    config = configFor (server);
    // Without an API key the send is refused before connecting, which the empty request list below
    // confirms.
    config.apiKey = {};
    const auto missing = sendNow (sampleCrash(), config);
    EXPECT_FALSE (missing.success);
    EXPECT_EQ (missing.message, "Missing PostHog API key");

    // Gives any stray request time to reach the server before checking that it saw none.
    juce::Thread::sleep (100);
    EXPECT_TRUE (server.getRequests().empty());
}

TEST (TelemetryThreads, ResultComesBackOnTheMessageThread)
{
    LoopbackHttpServer server;
    // All three attempts see "forbidden", so the send fails with that body as its message.
    server.script ({ HttpReply::respond (200, "forbidden"), HttpReply::respond (200, "forbidden"), HttpReply::respond (200, "forbidden") });

    TelemetryClient client;
    // The callback captures its own copies of these pointers, so it writes into live storage
    // whenever it runs.
    auto slot = std::make_shared<std::optional<CrashSendResult>>();
    auto onMessageThread = std::make_shared<bool> (false);

    client.sendCrashAsync (sampleCrash(), configFor (server), [slot, onMessageThread] (CrashSendResult result)
    {
        *onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        *slot = std::move (result);
    });

    // Waits by pumping the message loop, where the posted result is expected to arrive.
    const auto result = awaitCompletion (slot, quavrel::test::generousLimitMs);
    ASSERT_TRUE (result.has_value());
    EXPECT_TRUE (*onMessageThread);
    EXPECT_FALSE (result->success);
    EXPECT_EQ (result->message, "forbidden");
}

// Destroying the client in the middle of a slow send cancels it: the destructor hangs up
// instead of waiting for the answer, and neither the running send nor the queued one
// reports anything. (How long the destructor takes is a benchmark figure.)
TEST (TelemetryThreads, DestroyedInTheMiddleOfASlowSend)
{
    LoopbackHttpServer server;
    // Every request is answered only after the generous limit, so the first send is still waiting
    // when the client is destroyed.
    server.setFallback (HttpReply::respond (200, {}, quavrel::test::generousLimitMs));

    auto slot = std::make_shared<std::optional<CrashSendResult>>();
    auto callback = [slot] (CrashSendResult result) { *slot = std::move (result); };

    auto client = std::make_unique<TelemetryClient>();
    // Two sends: the first goes out, and the second is queued behind it.
    client->sendCrashAsync (sampleCrash(), configFor (server), callback);
    client->sendCrashAsync (sampleCrash(), configFor (server), callback);
    // Waits for the first request to arrive, so the destruction falls inside the wait for its
    // answer.
    ASSERT_TRUE (server.waitForRequests (1, quavrel::test::generousLimitMs));

    client.reset();
    // No answer was sent, so reset returned without waiting out the reply delay.
    EXPECT_EQ (server.getNumAnswered(), 0);
    // The server sees the first connection dropped.
    EXPECT_TRUE (quavrel::test::waitFor ([&] { return server.getNumAbandoned() == 1; }));

    // 300 ms of message pumping delivers no result from either send.
    EXPECT_FALSE (awaitCompletion (slot, 300).has_value());
    // Only the first request was made; the queued send never started.
    EXPECT_EQ (server.getRequests().size(), 1u);
}

// A send that has finished, its result posted but not yet delivered, when the client goes:
// the second request reaching the server shows the first job is done. Neither result arrives.
TEST (TelemetryThreads, ResultPostedJustBeforeTheDestructionIsDropped)
{
    LoopbackHttpServer server;
    // The first request gets an immediate 200 and later ones are held for four seconds, so the
    // second send is still running when the client is destroyed.
    server.script ({ HttpReply::respond (200) });
    server.setFallback (HttpReply::respond (200, {}, 4000));

    auto delivered = std::make_shared<int> (0);
    auto callback = [delivered] (CrashSendResult) { ++*delivered; };

    auto client = std::make_unique<TelemetryClient>();
    client->sendCrashAsync (sampleCrash(), configFor (server), callback);
    client->sendCrashAsync (sampleCrash(), configFor (server), callback);
    ASSERT_TRUE (server.waitForRequests (2, quavrel::test::generousLimitMs));

    // Destroyed while the first result is posted but not yet delivered and the second send is in
    // flight.
    client.reset();

    // Pumps the loop for about 300 ms, giving any posted callback the chance to run.
    for (int waited = 0; waited < 300; waited += 10)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_EQ (*delivered, 0);
}
