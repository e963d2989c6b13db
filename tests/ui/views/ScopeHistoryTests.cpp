#include "engine/processor/PluginProcessor.h"
#include "support/CaptureRamp.h"
#include "support/HostDriver.h"
#include "support/UiTestSupport.h"
#include "ui/views/ScopeHistory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>
#include <vector>

using quavrel::test::fillCount;
using quavrel::test::HostDriver;
using quavrel::test::makePosition;
using quavrel::test::Position;
using quavrel::test::pushRamp;
using sivorn::AudioCaptureRing;
using sivorn::ScopeHistory;
using sivorn::ScopeRing;

namespace
{
    std::vector<float> ramp (int first, int count) { return quavrel::test::makeRamp (first, count); }

    std::vector<float> newest (const ScopeHistory& history, int n)
    {
        juce::Array<float> copy;
        copy.add (-1.0f); // must be replaced, not appended to
        history.snapshot (n, copy);
        return { copy.begin(), copy.end() };
    }

    std::vector<float> newest (const ScopeRing& ring, size_t n)
    {
        juce::Array<float> copy;
        ring.copyNewest (n, copy);
        return { copy.begin(), copy.end() };
    }
}

TEST (ScopeRing, KeepsTheNewestAcrossTheWrap)
{
    ScopeRing ring;
    EXPECT_EQ (ring.size(), 1u);
    EXPECT_TRUE (newest (ring, 10).empty());

    ring.reset (5);
    const auto values = ramp (1, 8);
    ring.write (values.data(), 3);
    EXPECT_EQ (newest (ring, 10), ramp (1, 3));

    ring.write (values.data() + 3, 5);
    EXPECT_EQ (ring.getNumValid(), 5u);
    EXPECT_EQ (newest (ring, 10), ramp (4, 5));
    EXPECT_EQ (newest (ring, 2), ramp (7, 2));

    ring.reset (0);
    EXPECT_EQ (ring.size(), 1u);
    EXPECT_TRUE (newest (ring, 10).empty());
}

//==============================================================================
namespace
{
    /** A scope history over a capture ring of its own, prepared and at 48 kHz. */
    struct HistoryFixture
    {
        explicit HistoryFixture (uint64_t captureCapacity = 1 << 20)
        {
            capture.prepare (captureCapacity);
            capture.setSampleRate (48000.0);
            history.setSource (&capture);
        }

        AudioCaptureRing capture { 1 << 20 };
        ScopeHistory history;
    };
}

TEST (ScopeHistory, WithoutACaptureRingPullsDoNothing)
{
    ScopeHistory history;
    history.pull (48000.0);
    EXPECT_TRUE (newest (history, 1024).empty());
    EXPECT_EQ (history.getCapacity(), 288000u);
}

TEST (ScopeHistory, EachPullAddsWhatIsNewOldestFirst)
{
    HistoryFixture f;
    pushRamp (f.capture, 0, 100); // already there when the history is attached: the first pull takes it
    f.history.pull (48000.0);
    EXPECT_EQ (newest (f.history, 1024), ramp (0, 100));

    f.history.pull (48000.0); // nothing new
    EXPECT_EQ (newest (f.history, 1024), ramp (0, 100));

    pushRamp (f.capture, 100, 2000);
    f.history.pull (48000.0);
    EXPECT_EQ (newest (f.history, 1024), ramp (1076, 1024));
    EXPECT_EQ (newest (f.history, 100000).size(), 2100u);
}

// The transport restarts the capture ring after every block while the host stands at its
// start or has no play head: the history still takes every sample, across the restarts.
TEST (ScopeHistory, ACaptureRestartLosesNothing)
{
    HistoryFixture f;
    pushRamp (f.capture, 0, 10);
    f.history.pull (48000.0);

    pushRamp (f.capture, 10, 5);
    f.capture.reset (false);
    pushRamp (f.capture, 15, 5);
    f.capture.reset (false);
    ASSERT_EQ (f.capture.getWritePosition(), 0u);

    f.history.pull (48000.0);
    EXPECT_EQ (newest (f.history, 1024), ramp (0, 20));
}

namespace
{
    struct RateCase
    {
        const char* name;
        double hint;
        size_t expectedCapacity;
        double expectedRate;
        bool keepsEarlierSamples;
    };

    const RateCase rateCases[] = {
        { "ZeroKeepsTheRate", 0.0, 288000, 48000.0, true },
        { "NegativeKeepsTheRate", -44100.0, 288000, 48000.0, true },
        { "NotFiniteKeepsTheRate", std::numeric_limits<double>::quiet_NaN(), 288000, 48000.0, true },
        { "TheSameRateKeepsTheSamples", 48000.0, 288000, 48000.0, true },
        { "ANewRateResizesAndEmpties", 44100.0, 264600, 44100.0, false },
    };

    class ScopeHistoryRate : public testing::TestWithParam<RateCase> {};
}

TEST_P (ScopeHistoryRate, HintsSizeTheHistoryForSixSeconds)
{
    const auto& c = GetParam();
    HistoryFixture f;
    pushRamp (f.capture, 0, 50);
    f.history.pull (48000.0);

    pushRamp (f.capture, 50, 10);
    f.history.pull (c.hint);

    EXPECT_EQ (f.history.getCapacity(), c.expectedCapacity);
    EXPECT_EQ (f.history.getSampleRate(), c.expectedRate);
    EXPECT_EQ (newest (f.history, 1024), c.keepsEarlierSamples ? ramp (0, 60) : ramp (50, 10));
}

INSTANTIATE_TEST_SUITE_P (Hints, ScopeHistoryRate, testing::ValuesIn (rateCases), quavrel::test::CaseName());

TEST (ScopeHistory, AttachingTakesTheCaptureRingsRate)
{
    AudioCaptureRing capture (1 << 10);
    capture.prepare (1 << 10);
    capture.setSampleRate (96000.0);

    ScopeHistory history;
    history.setSource (&capture);
    EXPECT_EQ (history.getSampleRate(), 96000.0);
    EXPECT_EQ (history.getCapacity(), 576000u);
}

namespace
{
    struct BacklogCase
    {
        const char* name;
        uint64_t captureCapacity;
        size_t expectedHeld;
    };

    const BacklogCase backlogCases[] = {
        { "SixSecondsOfALongerCapture", 1 << 20, 288000 },
        { "AllOfAShorterCapture", 1 << 16, 65536 },
    };

    class ScopeHistoryBacklog : public testing::TestWithParam<BacklogCase> {};
}

// Ten seconds at 48 kHz without a pull: the next pull takes only the newest samples.
TEST_P (ScopeHistoryBacklog, APullAfterTenSecondsTakesTheNewest)
{
    const auto& c = GetParam();
    HistoryFixture f (c.captureCapacity);
    pushRamp (f.capture, 0, 480000);
    f.history.pull (48000.0);

    const auto held = newest (f.history, 1 << 20);
    ASSERT_EQ (held.size(), c.expectedHeld);
    EXPECT_EQ (held.front(), (float) (480000 - c.expectedHeld));
    EXPECT_EQ (held.back(), 479999.0f);
}

INSTANTIATE_TEST_SUITE_P (Captures, ScopeHistoryBacklog, testing::ValuesIn (backlogCases), quavrel::test::CaseName());

//==============================================================================
namespace
{
    struct TransportCase
    {
        const char* name;
        quavrel::test::ScriptedPlayHead::Script playHead;
    };

    const TransportCase transportCases[] = {
        { "NoPlayHeadAsInTheStandaloneApplication", {} },
        { "StoppedAtZero", [] (int) { return Position { makePosition (0.0, 120.0, false) }; } },
        { "PlayingPastTheStart", [] (int i) { return Position { makePosition (1.0 + i * 0.01, 120.0, true) }; } },
        { "PlayThenStop", [] (int i) { return Position { makePosition (1.0 + i * 0.01, 120.0, i < 6) }; } },
    };

    /** A processor at 48 kHz driven as a host would, with the transport of the case, and a scope history on its capture. */
    struct ProcessorScope
    {
        ProcessorScope (const TransportCase& transport, int blockSize)
            : host (processor, 48000.0, blockSize)
        {
            if (transport.playHead)
                host.setPlayHead (transport.playHead);

            host.prepare();
            history.setSource (&processor.getCaptureRing());
        }

        void processCounting (int numSamples)
        {
            host.processOne (blocks++, numSamples, [this] (int, juce::AudioBuffer<float>& b) { fillCount (b, next); });
        }

        SivornAudioProcessor processor;
        HostDriver host;
        ScopeHistory history;
        int64_t next = 0; // the next sample's number
        int blocks = 0;
    };

    class ScopeThroughTheProcessor : public testing::TestWithParam<TransportCase> {};
}

// As the editor does it: a few blocks, then a pull; whatever the transport does, the
// history ends with exactly the samples the processor was given.
TEST_P (ScopeThroughTheProcessor, KeepsMovingWhateverTheTransport)
{
    ProcessorScope f (GetParam(), 512);

    for (int tick = 0; tick < 4; ++tick)
    {
        for (int i = 0; i < 3; ++i)
            f.processCounting (512);

        f.history.pull (48000.0);
        EXPECT_EQ (newest (f.history, 1024), ramp ((int) f.next - 1024, 1024)) << "tick " << tick;
    }

    EXPECT_EQ (newest (f.history, 1 << 20), ramp (0, (int) f.next));
}

INSTANTIATE_TEST_SUITE_P (Transports, ScopeThroughTheProcessor, testing::ValuesIn (transportCases), quavrel::test::CaseName());

namespace
{
    const TransportCase racingCases[] = { transportCases[0], transportCases[2] };

    class ScopeHistoryThreads : public testing::TestWithParam<TransportCase> {};
}

// The audio thread feeds the processor a count while the message thread pulls: every
// sample arrives once, in order, with the capture restarting after every block or not.
TEST_P (ScopeHistoryThreads, PullsRacingTheAudioThreadNeitherRepeatNorSkip)
{
    ProcessorScope f (GetParam(), 32);
    constexpr int64_t total = 280000; // inside the history's six seconds
    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        while (f.next < total)
            f.processCounting (32);

        done = true;
    });

    // Pulls as fast as they come, so that many of them overlap a block being written.
    while (! done.load())
        f.history.pull (48000.0);

    audio.join();
    f.history.pull (48000.0);

    const auto all = newest (f.history, 1 << 20);
    ASSERT_EQ ((int64_t) all.size(), total);

    for (size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ (all[i], (float) i) << "sample " << i << " of " << all.size();
}

INSTANTIATE_TEST_SUITE_P (Transports, ScopeHistoryThreads, testing::ValuesIn (racingCases), quavrel::test::CaseName());
