/*
 * Checks MeterAnalysisCore readings against expected values, or against a second core fed a
 * matching signal. The table cases list Steps, which are signal blocks or resets; runSteps renders
 * each one with fill at a running frame position, feeds it to analyse and keeps only the last
 * readings. Expected leaves every reading NaN unless a case sets it, and the test compares only
 * the readings that were set. The remaining tests use coresSideBySide to drive a shaped core and a
 * reference core block by block and compare their readings for mono input, non-finite samples and
 * overflow. Each core is prepared (48 kHz, 2048 frames, 2 channels) before it analyses anything.
 */
#include "engine/meters/MeterAnalysisCore.h"
#include "support/SideBySide.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using sivorn::MeterAnalysisCore;
using sivorn::MeterReadouts;

namespace
{
    // The sample rate for every core here and the time base of fill; a 2048-frame block lasts
    // about 42.7 ms.
    constexpr double coreRate = 48000.0;
    // Marks a reading as not checked: the check lambda skips any expected value that is NaN.
    constexpr float unchecked = std::numeric_limits<float>::quiet_NaN();

    // reset carries no audio: runSteps calls core.reset() for it, and fill treats it as silence.
    enum class Signal { silence, sine, antiphase, burst, impulses, reset };

    /** One step of a case: a block of a signal (or a reset), with the tempo handed in. */
    struct Step
    {
        Signal signal;
        int length = 2048;
        double bpm = 120.0;
        int channels = 2;
        float amplitude = 0.5f;
        // Frame indices within the step's own block, not positions in the whole stream.
        int from = 0, to = 0; // burst range, or the two impulse positions
    };

    Step silence (int length = 2048) { return { Signal::silence, length }; }
    Step sine (float amplitude, int channels = 2, int length = 2048) { return { Signal::sine, length, 120.0, channels, amplitude }; }
    Step antiphase (float amplitude) { return { Signal::antiphase, 2048, 120.0, 2, amplitude }; }
    Step burst (int length, int from, int to) { return { Signal::burst, length, 120.0, 2, 0.5f, from, to }; }
    Step impulses (int length, double bpm, int first, int second) { return { Signal::impulses, length, bpm, 2, 1.0f, first, second }; }
    Step resetStep() { return { Signal::reset }; }

    // Renders one step into block, sized to the step's channel count and length, at absolute frame
    // position start.
    void fill (const Step& step, int64_t start, juce::AudioBuffer<float>& block)
    {
        // avoidReallocating keeps the 2048-frame capacity for shorter steps. A one-channel step
        // shrinks the buffer to one channel, so analyse receives a mono block.
        block.setSize (step.channels, step.length, false, false, true);
        block.clear();

        for (int i = 0; i < step.length; ++i)
        {
            // Uses the absolute position, so the sine stays continuous across blocks; the second
            // block starts at frame 2048, t ≈ 0.0427 s.
            const auto t = (double) (start + i) / coreRate;
            float left = 0.0f, right = 0.0f;

            switch (step.signal)
            {
                case Signal::sine:
                    left = right = step.amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 997.0 * t);
                    break;
                case Signal::antiphase:
                    left = step.amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 997.0 * t);
                    right = -left;
                    break;
                case Signal::burst:
                    // Alternates +amplitude and -amplitude on even and odd frames inside [from,
                    // to); burst (2048, 1900, 2048) fills frames 1900 to 2047.
                    left = right = (i >= step.from && i < step.to) ? (i % 2 == 0 ? step.amplitude : -step.amplitude) : 0.0f;
                    break;
                case Signal::impulses:
                    // A single-frame impulse at from and another at to, both at amplitude 1
                    // through the impulses helper.
                    left = right = (i == step.from || i == step.to) ? step.amplitude : 0.0f;
                    break;
                case Signal::silence:
                case Signal::reset:
                    break;
            }

            block.setSample (0, i, left);

            if (step.channels > 1)
                block.setSample (1, i, right);
        }
    }

    // Returns the readings of the last audio step, or default MeterReadouts if there were none. A
    // reset does not rewind position, so a sine after a reset keeps its phase.
    MeterReadouts runSteps (MeterAnalysisCore& core, const std::vector<Step>& steps)
    {
        juce::AudioBuffer<float> block (2, 2048);
        MeterReadouts last;
        int64_t position = 0;

        for (const auto& step : steps)
        {
            if (step.signal == Signal::reset)
            {
                core.reset();
                continue;
            }

            fill (step, position, block);
            // The tempo goes in with every block; the tempo cases pass 0 and -5 here.
            last = core.analyse (block, step.bpm);
            position += step.length;
        }

        return last;
    }

    /** The readings a case checks; the others are left unchecked. */
    struct Expected
    {
        float momentary = unchecked, shortTerm = unchecked, integrated = unchecked, truePeak = unchecked,
              crest = unchecked, correlation = unchecked, width = unchecked, transientRate = unchecked;
        // -1 leaves clip unchecked; 0 expects false and 1 expects true.
        int clip = -1;
        // One tolerance shared by every checked reading of the case.
        float tolerance = 0.01f;

        // Sets momentary, short-term and integrated loudness to the same expected value.
        Expected& loudness (float v) { momentary = shortTerm = integrated = v; return *this; }
        Expected& peak (float v) { truePeak = v; return *this; }
        Expected& crestOf (float v) { crest = v; return *this; }
        Expected& stereo (float c, float w) { correlation = c; width = w; return *this; }
        Expected& onsetsPerBeat (float v) { transientRate = v; return *this; }
        Expected& clipped (bool v) { clip = v ? 1 : 0; return *this; }
        Expected& within (float t) { tolerance = t; return *this; }
    };

    // The floor readings expected after silence or a reset: -120 for loudness and peak, width -60
    // dB, correlation and crest 0, no clip.
    Expected silentReadings() { return Expected().loudness (-120.0f).peak (-120.0f).crestOf (0.0f).stereo (0.0f, -60.0f).clipped (false); }

    std::vector<Step> repeat (int count, const Step& step) { return std::vector<Step> ((size_t) count, step); }

    // a is taken by value so it can be appended to and returned without copying the caller's
    // vector.
    std::vector<Step> concat (std::vector<Step> a, const std::vector<Step>& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    }
}

struct CoreCase
{
    const char* name;
    std::vector<Step> steps;
    Expected expected;
};

class MeterAnalysisCoreCases : public testing::TestWithParam<CoreCase> {};

TEST_P (MeterAnalysisCoreCases, Readings)
{
    const auto& c = GetParam();
    MeterAnalysisCore core;
    core.prepare (coreRate, 2048, 2);
    const auto r = runSteps (core, c.steps);
    const auto& e = c.expected;

    // Streams the field name into the failure message, so a failure names the reading that missed.
    auto check = [&] (const char* field, float actual, float expected)
    {
        if (! std::isnan (expected))
        {
            EXPECT_NEAR (actual, expected, e.tolerance) << field;
        }
    };

    check ("momentary", r.momentaryLufs, e.momentary);
    check ("shortTerm", r.shortTermLufs, e.shortTerm);
    check ("integrated", r.integratedLufs, e.integrated);
    check ("truePeak", r.truePeakDb, e.truePeak);
    check ("crest", r.crestDb, e.crest);
    check ("correlation", r.correlation, e.correlation);
    check ("width", r.widthDb, e.width);
    check ("transientRate", r.transientRate, e.transientRate);

    if (e.clip >= 0)
    {
        EXPECT_EQ (r.clip, e.clip == 1);
    }
}

// Worked values: a 0.5 sine peaks at 20·log10(0.5) ≈ -6.02 dB; antiphase width is
// 20·log10(0.5/1e-6) ≈ 113.98 dB; the clip threshold cases use gains 10^(-0.05/20) ≈ 0.9943 and
// 10^(-0.2/20) ≈ 0.9772. The lambda uses each case's name as its test name.
INSTANTIATE_TEST_SUITE_P (Table, MeterAnalysisCoreCases, testing::Values (
    CoreCase { "SilenceAfterReset", concat (repeat (20, sine (0.5f)), { resetStep(), silence() }), silentReadings() },
    // About -63 dB RMS: read as silent although its peak is near -60 dB.
    CoreCase { "QuietSteadySignalReadsSilent", repeat (40, sine (0.001f)), silentReadings() },
    CoreCase { "EqualChannels", repeat (10, sine (0.5f)), Expected().stereo (1.0f, -100.0f).peak (-6.02f).within (0.02f) },
    CoreCase { "OneChannel", repeat (10, sine (0.5f, 1)), Expected().stereo (1.0f, -100.0f).peak (-6.02f).within (0.02f) },
    // The mid level is limited to 1e-6, so the width is the side level over that.
    CoreCase { "OppositeChannels", repeat (10, antiphase (0.5f)),
               Expected().stereo (-1.0f, 20.0f * std::log10 (0.5f / 1.0e-6f)).within (0.05f) },
    CoreCase { "ClipAtMinusFiveHundredthsOfADecibel", repeat (10, sine (std::pow (10.0f, -0.05f / 20.0f))),
               Expected().peak (-0.05f).clipped (true).within (0.03f) },
    CoreCase { "NoClipAtMinusTwoTenths", repeat (10, sine (std::pow (10.0f, -0.2f / 20.0f))),
               Expected().peak (-0.2f).clipped (false).within (0.03f) },
    // Half a second at 120 bpm is one beat.
    CoreCase { "TwoOnsetsInOneBeat", { impulses (24000, 120.0, 1000, 13000) }, Expected().onsetsPerBeat (2.0f) },
    CoreCase { "TempoOfZeroKeepsThePreviousTempo", { impulses (24000, 60.0, 1000, 13000), impulses (24000, 0.0, 1000, 13000) },
               Expected().onsetsPerBeat (4.0f) },
    CoreCase { "ResetRestoresTheDefaultTempo", { impulses (24000, 60.0, 1000, 13000), resetStep(), impulses (24000, -5.0, 1000, 13000) },
               Expected().onsetsPerBeat (2.0f) },
    // One burst across a block edge is one onset, counted in the first block only.
    CoreCase { "OnsetAcrossABlockEdgeCountsOnce", { burst (2048, 1900, 2048), burst (2048, 0, 300) },
               Expected().onsetsPerBeat (0.0f) },
    CoreCase { "OnsetsNeedTheEnvelopeToFallBetween", { burst (24000, 1000, 1400), burst (24000, 1000, 1400) },
               Expected().onsetsPerBeat (1.0f) }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

namespace
{
    // Covers the nine float readings; clip is a bool and can't be non-finite.
    bool allFinite (const MeterReadouts& r)
    {
        for (const auto v : { r.momentaryLufs, r.shortTermLufs, r.integratedLufs, r.truePeakDb, r.crestDb,
                              r.correlation, r.widthDb, r.lowBandPower, r.transientRate })
            if (! std::isfinite (v))
                return false;

        return true;
    }

    /** Two cores, fed side by side; the last pair of readings. */
    template <typename Shape, typename Check>
    std::pair<MeterReadouts, MeterReadouts> coresSideBySide (int numBlocks, Shape&& shape, Check&& check)
    {
        MeterAnalysisCore shapedCore, referenceCore;
        shapedCore.prepare (coreRate, 2048, 2);
        referenceCore.prepare (coreRate, 2048, 2);
        std::pair<MeterReadouts, MeterReadouts> last;

        quavrel::test::feedSideBySide (numBlocks, 2048, 0.3f, 8, shape,
            [&] (int b, const juce::AudioBuffer<float>& shaped, const juce::AudioBuffer<float>& reference)
            {
                last = { shapedCore.analyse (shaped, 128.0), referenceCore.analyse (reference, 128.0) };
                check (b, last.first, last.second);
            });

        return last;
    }

    // Exact equality, with no tolerance: the shaped path must give bit-identical readings. A NaN
    // reading would never compare equal.
    bool sameReadings (const MeterReadouts& a, const MeterReadouts& b)
    {
        return a.momentaryLufs == b.momentaryLufs && a.shortTermLufs == b.shortTermLufs
            && a.integratedLufs == b.integratedLufs && a.truePeakDb == b.truePeakDb && a.crestDb == b.crestDb
            && a.correlation == b.correlation && a.widthDb == b.widthDb && a.lowBandPower == b.lowBandPower
            && a.transientRate == b.transientRate && a.clip == b.clip;
    }
}

TEST (MeterAnalysisCore, OneChannelBlockReadsAsTheSameSignalOnBothChannels)
{
    coresSideBySide (30,
        [] (int, juce::AudioBuffer<float>& single, juce::AudioBuffer<float>& both)
        {
            // keepExistingContent is true, so channel 0 survives as the mono block.
            single.setSize (1, 2048, true, false, true);
            // The reference gets channel 0 copied into channel 1, making it the same signal on
            // both channels.
            both.copyFrom (1, 0, both, 0, 0, 2048);
        },
        [] (int b, const MeterReadouts& a, const MeterReadouts& e) { ASSERT_TRUE (sameReadings (a, e)) << "block " << b; });
}

// Not-a-number and infinities are measured exactly as zeros would be.
TEST (MeterAnalysisCore, NonFiniteSamplesAreMeasuredAsZero)
{
    coresSideBySide (40,
        [] (int b, juce::AudioBuffer<float>& shaped, juce::AudioBuffer<float>& zeros)
        {
            // The helper alters both buffers only in blocks 6 and 7; every other block is
            // identical.
            if (b == 6 || b == 7)
                quavrel::test::putNonFiniteSamples (shaped, zeros, 5);
        },
        [] (int b, const MeterReadouts& a, const MeterReadouts& e)
        {
            // Finiteness is asserted first, so a NaN reading is reported as such rather than as a
            // bare mismatch.
            ASSERT_TRUE (allFinite (a)) << "block " << b;
            ASSERT_TRUE (sameReadings (a, e)) << "block " << b;
        });
}

// Values so large that the float filters overflow: every reading stays finite, and the
// filters are cleared, so a second later the readings are what they would have been.
TEST (MeterAnalysisCore, OverflowingFiltersAreClearedAndReadingsRecoverWithinASecond)
{
    // 24 blocks of 2048 frames after the hit are just over a second.
    const auto [a, e] = coresSideBySide (10 + 25,
        [] (int b, juce::AudioBuffer<float>& shaped, juce::AudioBuffer<float>& zeros)
        {
            // Only block 10 is hit; blocks 11 to 34 are 24 × 2048 = 49152 frames, about 1.02 s.
            if (b != 10)
                return;

            for (int i = 0; i < 2048; ++i)
            {
                // Channel 0 runs -max, +max, +max in a period of three frames, and channel 1 holds
                // +max. Sums and squares of these overflow float to infinity.
                shaped.setSample (0, i, (i % 3 == 0 ? -1.0f : 1.0f) * std::numeric_limits<float>::max());
                shaped.setSample (1, i, std::numeric_limits<float>::max());
            }

            // The reference sees silence for that block, so the two cores should agree once the
            // filters have been cleared.
            zeros.clear();
        },
        [] (int b, const MeterReadouts& hit, const MeterReadouts&) { ASSERT_TRUE (allFinite (hit)) << "block " << b; });

    EXPECT_NEAR (a.momentaryLufs, e.momentaryLufs, 0.01f);
    EXPECT_NEAR (a.correlation, e.correlation, 1.0e-4f);
    EXPECT_NEAR (a.widthDb, e.widthDb, 0.01f);
    // The tolerance scales with the reference low-band power, since that reading has no fixed unit
    // range.
    EXPECT_NEAR (a.lowBandPower, e.lowBandPower, 1.0e-4f * e.lowBandPower);
    // The onset count must match exactly.
    EXPECT_EQ (a.transientRate, e.transientRate);
}
