/*
 * Tests the functions that build a transport snapshot from a host play-head position, or from the
 * stored transport when there is no position, and the seqlocked value that passes such values
 * between threads. makeTransportSnapshot takes an optional position, the stored fallback, a
 * sequence and a sample rate. withoutNonFiniteTimes drops NaN and infinite times before
 * updateTransportFromPosition folds a position into the stored transport.
 */
#include "engine/processor/HostTransport.h"
#include "engine/processor/SeqLockedValue.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

using juce::AudioPlayHead;
using sivorn::makeTransportSnapshot;
using sivorn::StoredTransport;

TEST (HostTransport, NoPositionTakesTheStoredFields)
{
    // Read as bpm 90, position 2 s and playing, the same order the later test checks through the
    // field names.
    const StoredTransport stored { 90.0, 2.0, true };
    const auto s = makeTransportSnapshot (nullptr, stored, 7, 44100.0);

    EXPECT_EQ (s.sequence, 7u);
    EXPECT_FALSE (s.hasHostInfo);
    EXPECT_EQ (s.sampleRate, 44100.0);
    EXPECT_EQ (s.timeInSeconds, 2.0);
    EXPECT_EQ (s.timeInSamples, -1);
    // ppq is derived from the stored fields: 2 s at 90 BPM is 2 × 90 / 60 = 3 beats.
    EXPECT_EQ (s.ppqPosition, 3.0);
    EXPECT_EQ (s.bpm, 90.0);
    EXPECT_TRUE (s.isPlaying);
    EXPECT_EQ (s.timeSigNumerator, 4);
    EXPECT_EQ (s.timeSigDenominator, 4);
}

// Once a position exists, the stored 140 BPM and 5 s are ignored; a missing tempo becomes 120 and
// missing times become 0 or -1.
TEST (HostTransport, PositionFieldsAreTakenOnlyWhenPresent)
{
    AudioPlayHead::PositionInfo position;
    position.setIsPlaying (true);
    position.setIsLooping (true);
    position.setTimeSignature (AudioPlayHead::TimeSignature { 7, 8 });

    const StoredTransport stored { 140.0, 5.0, false };
    const auto s = makeTransportSnapshot (&position, stored, 1, 48000.0);

    EXPECT_TRUE (s.hasHostInfo);
    EXPECT_EQ (s.bpm, 120.0);
    EXPECT_EQ (s.timeInSeconds, 0.0);
    EXPECT_EQ (s.timeInSamples, -1);
    EXPECT_EQ (s.ppqPosition, 0.0);
    EXPECT_TRUE (s.isPlaying);
    EXPECT_FALSE (s.isRecording);
    EXPECT_TRUE (s.isLooping);
    EXPECT_EQ (s.timeSigNumerator, 4);
    EXPECT_EQ (s.timeSigDenominator, 4);
}

TEST (HostTransport, NonFiniteHostTimesCountAsAbsent)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    for (const auto bad : { nan, inf, -inf })
    {
        AudioPlayHead::PositionInfo position;
        position.setBpm (bad);
        position.setTimeInSeconds (bad);
        position.setPpqPosition (bad);
        position.setIsPlaying (true);

        // Each of NaN, +inf and −inf is removed from tempo, seconds and ppq, while the play flag
        // survives.
        const auto cleaned = sivorn::withoutNonFiniteTimes (position);
        EXPECT_FALSE (cleaned.getBpm().hasValue());
        EXPECT_FALSE (cleaned.getTimeInSeconds().hasValue());
        EXPECT_FALSE (cleaned.getPpqPosition().hasValue());
        EXPECT_TRUE (cleaned.getIsPlaying());

        StoredTransport stored { 100.0, 3.0, false };
        // The cleaned position keeps only isPlaying, so the update leaves the stored tempo and
        // time alone and takes only the play state.
        sivorn::updateTransportFromPosition (stored, cleaned);
        EXPECT_EQ (stored.bpm, 100.0);
        EXPECT_EQ (stored.positionSeconds, 3.0);
        EXPECT_TRUE (stored.isPlaying);
    }
}

TEST (HostTransport, BeatsNeedAPositiveTempo)
{
    // 30 s at 120 BPM is 60 beats; zero or negative tempo gives 0, and so does 1e307 × 1e6, which
    // overflows to infinity.
    EXPECT_EQ (sivorn::secondsToBeats (30.0, 120.0), 60.0);
    EXPECT_EQ (sivorn::secondsToBeats (30.0, 0.0), 0.0);
    EXPECT_EQ (sivorn::secondsToBeats (30.0, -10.0), 0.0);
    EXPECT_EQ (sivorn::secondsToBeats (1.0e307, 1.0e6), 0.0) << "finite host values whose product overflows";
}

namespace
{
    // Eight 64-bit fields, far wider than one machine word, so a plain copy taken during a store
    // could mix two values.
    struct Wide
    {
        uint64_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0;
    };

    Wide wideOf (uint64_t n) { return { n, n + 1, n + 2, n + 3, n + 4, n + 5, n + 6, n + 7 }; }
}

TEST (SeqLockedValueThreads, ReaderNeverSeesATornValue)
{
    sivorn::SeqLockedValue<Wide> value;
    std::atomic<bool> stop { false };

    // The writer gives way after each value, as the audio thread does between blocks, so
    // a starved reader still gets its copies; on an idle core it rewrites without a pause.
    std::thread writer ([&]
    {
        for (uint64_t n = 1; ! stop.load (std::memory_order_relaxed); ++n)
        {
            value.store (wideOf (n));
            std::this_thread::yield();
        }
    });

    // Enough reads that each saw a value the one before had not.
    const quavrel::test::Deadline deadline;
    uint64_t reads = 0, changes = 0, torn = 0, previous = 0;

    while (changes < 1000 && ! deadline.hasPassed())
    {
        const auto w = value.load();
        // The all-zero default is what a load returns before the first store.
        const bool initial = w.a == 0 && w.h == 0;
        // Checking the fourth and last fields against the first catches a copy taken partly before
        // and partly after a store.
        torn += (initial || (w.h == w.a + 7 && w.d == w.a + 3)) ? 0 : 1;
        changes += w.a != previous ? 1 : 0;
        previous = w.a;
        ++reads;
    }

    stop = true;
    writer.join();

    EXPECT_GE (changes, 1000u);
    EXPECT_GE (reads, changes);
    EXPECT_EQ (torn, 0u);
}
