#include "services/TelemetryClient.h"
#include "support/LoopbackHttpServer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

using quavrel::test::HttpReply;
using quavrel::test::LoopbackHttpServer;

// Destroying the client while its send waits for an answer that never comes: how long the
// destructor takes to cancel the request and stop its thread. The server sees the request
// first, so the send is in flight and not merely queued.
static void BM_DestroyMidSend (benchmark::State& state)
{
    LoopbackHttpServer server;
    server.setFallback (HttpReply::noReply());

    sivorn::TelemetryConfig config;
    config.apiKey = "phc_bench";
    config.distinctId = "person";
    config.pluginVersion = "2.2.0";
    config.captureUrl = server.url ("/i/v0/e/");

    sivorn::CrashInfo crash;
    crash.type = "AccessViolation";
    crash.message = "Read of address 0x0";
    crash.fingerprint = "85944171f73967e8";
    crash.frames.add ({ "processBlock", "PluginProcessor.cpp", 120, true });

    size_t requests = 0;

    for (auto _ : state)
    {
        auto client = std::make_unique<sivorn::TelemetryClient>();
        client->sendCrashAsync (crash, config, [] (sivorn::CrashSendResult) {});

        if (! server.waitForRequests (++requests, 3000))
        {
            state.SkipWithError ("the request never reached the server");
            break;
        }

        const auto start = std::chrono::steady_clock::now();
        client.reset();
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }
}

BENCHMARK (BM_DestroyMidSend)->UseManualTime()->Iterations (10)->Repetitions (3)->Unit (benchmark::kMillisecond);

