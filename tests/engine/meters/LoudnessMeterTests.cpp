/*
 * Checks a loudness meter and the gated block index behind its integrated reading. Sine tones
 * through the meter must match the response of textbook high-pass and high-shelf biquads. The gate
 * is tested with chosen blocks, then against a full recomputation after each of 12000 random
 * blocks, and over a day-long programme against an exact reference built on a Fenwick tree. Noise
 * signals of known level check the momentary, short-term and integrated readings. Further cases
 * cover empty blocks, reset, one enormous block and non-finite samples.
 */
#include "engine/meters/LoudnessMeter.h"
#include "support/LongProgramme.h"
#include "support/SideBySide.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <iostream>
#include <limits>
#include <tuple>
#include <vector>

using sivorn::GatedBlockIndex;
using sivorn::LoudnessBlock;
using sivorn::LoudnessMeter;

namespace
{
    /** Magnitude of a biquad (b0, b1, b2, a0, a1, a2) at a normalised angular frequency. */
    double biquadMagnitude (const double (&c)[6], double omega)
    {
        // Evaluates H(z) = (b0 + b1·z⁻¹ + b2·z⁻²) / (a0 + a1·z⁻¹ + a2·z⁻²) at z⁻¹ = e^(−iω).
        // Dividing by a0 here means the coefficients need not be normalised.
        const auto z1 = std::polar (1.0, -omega);
        const auto z2 = z1 * z1;
        return std::abs ((c[0] + c[1] * z1 + c[2] * z2) / (c[3] + c[4] * z1 + c[5] * z2));
    }

    /** The weighting's response from the textbook (bilinear, prewarped) high-pass and high-shelf biquads. */
    double textbookWeightingDb (double frequency, double sampleRate)
    {
        // Both biquads use the meter's own Q, corner frequencies and shelf gain. Only the filter
        // design is independent of the meter.
        const auto q = LoudnessMeter::filterQ;
        const auto omega = juce::MathConstants<double>::twoPi * frequency / sampleRate;

        const auto w0 = juce::MathConstants<double>::twoPi * LoudnessMeter::highPassFrequency / sampleRate;
        const auto alpha = std::sin (w0) / (2.0 * q);
        const double highPass[6] = { (1.0 + std::cos (w0)) / 2.0, -(1.0 + std::cos (w0)), (1.0 + std::cos (w0)) / 2.0,
                                     1.0 + alpha, -2.0 * std::cos (w0), 1.0 - alpha };

        const auto ws = juce::MathConstants<double>::twoPi * LoudnessMeter::shelfFrequency / sampleRate;
        // a = 10^(gain / 40) is the square root of the linear shelf gain; for example, a 6 dB
        // shelf gives a ≈ 1.4125.
        const auto a = std::pow (10.0, LoudnessMeter::shelfGainDb / 40.0);
        const auto cs = std::cos (ws);
        const auto beta = 2.0 * std::sqrt (a) * std::sin (ws) / (2.0 * q);
        const double shelf[6] = { a * ((a + 1.0) + (a - 1.0) * cs + beta), -2.0 * a * ((a - 1.0) + (a + 1.0) * cs),
                                  a * ((a + 1.0) + (a - 1.0) * cs - beta), (a + 1.0) - (a - 1.0) * cs + beta,
                                  2.0 * ((a - 1.0) - (a + 1.0) * cs), (a + 1.0) - (a - 1.0) * cs - beta };

        // The two filters are cascaded, so their magnitudes multiply and their dB values add.
        return 20.0 * std::log10 (biquadMagnitude (highPass, omega) * biquadMagnitude (shelf, omega));
    }

    /** Runs a signal through the meter in blocks; fill gets the block and its first sample index. */
    template <typename Fill>
    void feed (LoudnessMeter& meter, int numChannels, int blockSize, int64_t totalSamples, Fill&& fill)
    {
        juce::AudioBuffer<float> block (numChannels, blockSize);

        for (int64_t start = 0; start < totalSamples; start += blockSize)
        {
            block.setSize (numChannels, (int) juce::jmin<int64_t> (blockSize, totalSamples - start), false, false, true);
            fill (block, start);
            meter.processBlock (block);
        }
    }

    // Loudness from mean power, with a fixed -0.691 offset. For example, a 0.5-amplitude sine has
    // power 0.125, which is -9.031 dB, giving -9.722 LUFS before weighting.
    double lufsOfPower (double power) { return 10.0 * std::log10 (power) - 0.691; }

    /** Loudness of uniform white noise of the given amplitude in each channel, at 48 kHz. */
    float noiseLufs (double amplitude, int channels)
    {
        // Averages the weighting's power gain over 0 to 24 kHz at 20000 midpoints. White noise is
        // flat up to Nyquist, so its weighted power is its raw power times this mean gain.
        const int points = 20000;
        double gain = 0.0;

        for (int i = 1; i <= points; ++i)
            gain += std::pow (10.0, textbookWeightingDb (24000.0 * (i - 0.5) / points, 48000.0) / 10.0);

        // Uniform noise on [-a, a] has power a² / 3 per channel, and channels add. For example,
        // amplitude 0.5 in two channels gives 2 × 0.25 / 3 ≈ 0.167 before the gain.
        return (float) lufsOfPower (channels * amplitude * amplitude / 3.0 * gain / points);
    }
}

//==============================================================================
class LoudnessWeighting : public testing::TestWithParam<std::tuple<double, double>> {};

TEST_P (LoudnessWeighting, SineReadsAsTheTextbookBiquads)
{
    // Named copies, not a structured binding: C++17 lambdas cannot capture a binding.
    const auto sampleRate = std::get<0> (GetParam());
    const auto frequency = std::get<1> (GetParam());
    const auto amplitude = 0.5;

    LoudnessMeter meter;
    meter.prepare (sampleRate, 1, 2048);
    // `start` is the absolute sample index, so the tone is continuous across the 2048-sample
    // blocks.
    feed (meter, 1, 2048, (int64_t) (4.0 * sampleRate), [&, rate = sampleRate, tone = frequency] (juce::AudioBuffer<float>& b, int64_t start)
    {
        quavrel::test::fillSine (b, tone, rate, start, (float) amplitude);
    });

    // The unweighted loudness of the sine plus the weighting's dB gain at its frequency. The 0.05
    // LU tolerance allows for any difference from the textbook response.
    const auto expected = lufsOfPower (amplitude * amplitude / 2.0) + textbookWeightingDb (frequency, sampleRate);
    EXPECT_NEAR (meter.getShortTermLufs(), expected, 0.05);
}

// Three rates times seven frequencies gives 21 cases, named for example At48000Hz_1000Hz.
INSTANTIATE_TEST_SUITE_P (Table, LoudnessWeighting,
    testing::Combine (testing::Values (44100.0, 48000.0, 96000.0),
                      testing::Values (25.0, 50.0, 100.0, 1000.0, 2000.0, 4000.0, 10000.0)),
    [] (const auto& caseInfo)
    {
        return "At" + std::to_string ((int) std::get<0> (caseInfo.param)) + "Hz_"
             + std::to_string ((int) std::get<1> (caseInfo.param)) + "Hz";
    });

//==============================================================================
// The gate on its own, where the block powers can be chosen exactly.
struct GateCase
{
    const char* name;
    std::vector<LoudnessBlock> blocks;
    double expectedPassingPower; // 0: nothing passes
};

class LoudnessGate : public testing::TestWithParam<GateCase> {};

TEST_P (LoudnessGate, PassingBlocks)
{
    const auto& c = GetParam();
    GatedBlockIndex index;

    for (const auto& block : c.blocks)
        index.add (block);

    const auto passing = index.getGatedTotals();

    if (c.expectedPassingPower == 0.0)
        EXPECT_EQ (passing.numSamples, 0);
    else
        EXPECT_DOUBLE_EQ (passing.sumSquares / (double) passing.numSamples, c.expectedPassingPower);
}

INSTANTIATE_TEST_SUITE_P (Table, LoudnessGate, testing::Values (
    // Mean power 10, gate 1: the block of power 1 is exactly at the gate.
    GateCase { "BlockExactlyAtTheRelativeGatePasses", { { 19.0, 1 }, { 1.0, 1 } }, 10.0 },
    GateCase { "BlockJustBelowTheRelativeGateFails", { { 19.0, 1 }, { 0.999, 1 } }, 19.0 },
    GateCase { "BlockExactlyAtTheFloorPasses", { { 1.0e-7 * 480.0, 480 } }, 1.0e-7 },
    GateCase { "EverythingBelowTheFloorPassesNothing", { { 0.9e-7 * 480.0, 480 }, { 0.0, 480 } }, 0.0 },
    GateCase { "EmptyAndNonFiniteBlocksCountAsSilence",
               { { std::numeric_limits<double>::quiet_NaN(), 100 }, { -1.0, 100 }, { 5.0, 0 }, { 2.0, 1 } }, 2.0 },
    // Totals beyond 32 bits: three blocks of 2^30 samples.
    GateCase { "TotalsBeyond32Bits", { { 1073741824.0 * 0.5, 1073741824 }, { 1073741824.0 * 0.5, 1073741824 },
                                       { 1073741824.0 * 0.02, 1073741824 } }, 0.5 }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// The index must give what a full recomputation over every block gives, after every block,
// through loud, quiet and silent passages and passages that sit right at the gate.
TEST (LoudnessGate, IndexMatchesTheFullRecomputation)
{
    // A fixed seed makes any mismatch reproducible.
    juce::Random random (20240601);
    GatedBlockIndex index;
    std::vector<LoudnessBlock> all;
    const int numBlocks = 12000;
    all.reserve ((size_t) numBlocks);

    double passageLevel = 1.0;
    int passageLeft = 0;
    int passageKind = 0;
    int mismatches = 0, worstBlock = -1;
    double worstError = 0.0;

    for (int b = 0; b < numBlocks; ++b)
    {
        // Starts a new passage every 20 to 619 blocks, with a level between 10⁻⁶ and 1.
        if (passageLeft-- <= 0)
        {
            passageLeft = 20 + random.nextInt (600);
            passageKind = random.nextInt (5);
            passageLevel = std::pow (10.0, -random.nextDouble() * 6.0);
        }

        const auto length = 1 + random.nextInt (4096);
        double power = 0.0;

        switch (passageKind)
        {
            case 0: power = passageLevel * (0.5 + random.nextDouble()); break;       // steady
            case 1: power = passageLevel * 1.0e-4 * random.nextDouble(); break;      // quiet
            // Silent passages mix exact zeros with 10⁻⁹, which is far below the floor used in the
            // floor cases.
            case 2: power = random.nextInt (4) == 0 ? 1.0e-9 : 0.0; break;          // silent
            // Powers from 10⁻⁸ to 1, spread evenly in log.
            case 3: power = std::pow (10.0, -8.0 * random.nextDouble()); break;     // wide spread
            default:
            {
                // Right at the current gate, where the order inside one bucket decides.
                const auto gate = index.getTotalNumSamples() > 0
                    ? sivorn::relativeGate (index.getTotalSumSquares(), index.getTotalNumSamples()) : 1.0;
                // Within ±0.1 % of the gate computed from the totals so far.
                power = gate * (1.0 + (random.nextDouble() - 0.5) * 0.002);
                break;
            }
        }

        // A block's sum of squares is its mean power times its length.
        const LoudnessBlock block { power * length, length };
        all.push_back (block);
        index.add (block);

        const auto fast = index.getGatedTotals();
        // Recomputes the gate over every block so far. This costs O(n) per step and serves as the
        // reference.
        const auto full = sivorn::computeGatedTotals (all.data(), all.size());

        if (fast.numSamples != full.numSamples)
        {
            ++mismatches;
            // A different passing sample count is counted as a mismatch, and the power error is
            // not measured for that block.
            continue;
        }

        if (full.numSamples > 0)
        {
            const auto a = fast.sumSquares / (double) fast.numSamples;
            const auto e = full.sumSquares / (double) full.numSamples;
            // Relative error of the passing mean power, which must stay within 1e-9.
            const auto error = std::abs (a - e) / e;

            if (error > worstError)
            {
                worstError = error;
                worstBlock = b;
            }
        }
    }

    EXPECT_EQ (mismatches, 0);
    EXPECT_LE (worstError, 1.0e-9) << "at block " << worstBlock;
}

namespace
{
    /**
        The exact gated totals after every block of a programme whose blocks are known in
        advance: each block's place among all the powers, in order, indexes a Fenwick tree of
        sums and counts, so the blocks at or above the gate are one suffix of it.
    */
    class ExactGatedHistory
    {
    public:
        // Ranks only the blocks at or above the floor, since those below can never pass. The sum
        // and count arrays are one longer than `powers` because the tree is 1-based.
        explicit ExactGatedHistory (const std::vector<LoudnessBlock>& blocks)
        {
            for (const auto& block : blocks)
                if (const auto key = keyOf (block); key >= sivorn::gateFloorPower)
                    powers.push_back (key);

            std::sort (powers.begin(), powers.end());
            sums.assign (powers.size() + 1, 0.0);
            counts.assign (powers.size() + 1, 0);
        }

        void add (LoudnessBlock block)
        {
            block = sanitised (block);
            totalSum += block.sumSquares;
            totalCount += block.numSamples;

            // Loud blocks get low indices: the index is `powers.size()` minus the block's rank.
            // For powers {1, 2, 3}, power 3 goes to index 1 and power 1 to index 3. The update
            // climbs by the lowest set bit, which `~i + 1` computes as −i.
            if (const auto key = keyOf (block); key >= sivorn::gateFloorPower)
                for (auto i = powers.size() - placeOf (key); i < sums.size(); i += i & (~i + 1))
                {
                    sums[i] += block.sumSquares;
                    counts[i] += block.numSamples;
                }
        }

        sivorn::GatedTotals passing() const
        {
            sivorn::GatedTotals totals;

            // With no samples added there is no gate, so the totals stay zero.
            if (totalCount <= 0)
                return totals;

            // `placeOf` of the gate counts the powers below it, so indices 1 through size − place
            // hold every power at or above the gate. For powers {1, 2, 3} and gate 2, that is
            // indices 1 and 2, which hold 3 and 2. Blocks not yet added still sit at zero in the
            // tree.
            for (auto i = powers.size() - placeOf (sivorn::relativeGate (totalSum, totalCount)); i > 0; i -= i & (~i + 1))
            {
                totals.sumSquares += sums[i];
                totals.numSamples += counts[i];
            }

            return totals;
        }

    private:
        static LoudnessBlock sanitised (LoudnessBlock block)
        {
            // NaN, infinite, zero or negative sums become 0, and negative counts become 0.
            if (! (std::isfinite (block.sumSquares) && block.sumSquares > 0.0))
                block.sumSquares = 0.0;

            block.numSamples = std::max (0, block.numSamples);
            return block;
        }

        static double keyOf (LoudnessBlock block)
        {
            block = sanitised (block);
            return sivorn::meanPowerOf (block.sumSquares, block.numSamples);
        }

        size_t placeOf (double power) const
        {
            // For tied powers `lower_bound` gives the first place, so equal powers share one tree
            // index.
            return (size_t) (std::lower_bound (powers.begin(), powers.end(), power) - powers.begin());
        }

        std::vector<double> powers;
        std::vector<double> sums;
        std::vector<int64_t> counts;
        double totalSum = 0.0;
        int64_t totalCount = 0;
    };
}

// A day of the analyser's blocks whose level drifts through loud, quiet and very quiet hours:
// after every block the integrated reading is within 0.001 LU of the exact one (and within the
// bound the index gives for it), long after the index has stopped keeping single blocks.
TEST (LoudnessGate, DayLongProgrammeStaysWithinAThousandthOfAnLuOfTheExactReading)
{
    quavrel::test::LongProgramme programme;
    // Enough blocks for 24 hours of the programme.
    std::vector<LoudnessBlock> blocks ((size_t) quavrel::test::LongProgramme::blocksIn (24.0));

    for (auto& block : blocks)
        block = programme.next();

    // The reference needs every power in advance to rank them, so it is built from the whole
    // programme before any block is added.
    ExactGatedHistory exact (blocks);
    GatedBlockIndex index;
    // Both sides map "nothing passes" to the same -120, so two empty gates compare as equal.
    auto lufsOf = [] (sivorn::GatedTotals t) { return t.numSamples > 0 ? lufsOfPower (t.sumSquares / (double) t.numSamples) : -120.0; };

    double worstError = 0.0, worstBeyondBound = 0.0;
    size_t worstBlock = 0, blocksOver = 0, blocksBeyondBound = 0;
    double lowestGate = 1.0e300, highestGate = 0.0;

    for (size_t b = 0; b < blocks.size(); ++b)
    {
        index.add (blocks[b]);
        exact.add (blocks[b]);

        const auto expected = exact.passing();
        const auto error = std::abs (lufsOf (index.getGatedTotals()) - lufsOf (expected));

        if (error > worstError)
        {
            worstError = error;
            worstBlock = b;
        }

        blocksOver += error > 0.001 ? 1 : 0;

        // The error must also stay within the bound the index reports for itself, with 1e-9 of
        // slack for rounding.
        if (error > index.getErrorBoundLu() + 1.0e-9)
        {
            ++blocksBeyondBound;
            worstBeyondBound = std::max (worstBeyondBound, error - index.getErrorBoundLu());
        }

        const auto gate = sivorn::relativeGate (index.getTotalSumSquares(), index.getTotalNumSamples());
        lowestGate = std::min (lowestGate, gate);
        highestGate = std::max (highestGate, gate);

        // The reference itself against the definition, every four hours.
        if ((b + 1) % (size_t) quavrel::test::LongProgramme::blocksIn (4.0) == 0)
        {
            const auto full = sivorn::computeGatedTotals (blocks.data(), b + 1);
            ASSERT_EQ (full.numSamples, expected.numSamples) << "block " << b;
            ASSERT_NEAR (lufsOf (full), lufsOf (expected), 1.0e-9) << "block " << b;
        }
    }

    EXPECT_FALSE (index.keepsEveryBlock());
    EXPECT_GT (10.0 * std::log10 (highestGate / lowestGate), 3.0); // the gate crossed hundreds of cells
    EXPECT_EQ (blocksOver, 0u) << "worst " << worstError << " LU at block " << worstBlock;
    EXPECT_EQ (blocksBeyondBound, 0u) << "by up to " << worstBeyondBound << " LU";
    // Printed so the margin under 0.001 LU shows in the test log.
    std::cout << "worst error " << worstError << " LU at block " << worstBlock << std::endl;
}

TEST (LoudnessGate, BucketsFollowTheOrderOfPowers)
{
    juce::Random random (7);
    double previous = sivorn::gateFloorPower;

    for (int i = 0; i < 10000; ++i)
    {
        // Powers rise by up to 5 % per step and wrap back to the floor once past 1e30.
        const auto next = previous * (1.0 + random.nextDouble() * 0.05);
        EXPECT_LE (GatedBlockIndex::bucketOf (previous), GatedBlockIndex::bucketOf (next));
        previous = next > 1.0e30 ? sivorn::gateFloorPower : next;
    }

    // Infinity and 1e300 both clamp into the last bucket.
    EXPECT_EQ (GatedBlockIndex::bucketOf (std::numeric_limits<double>::infinity()), GatedBlockIndex::numBuckets - 1);
    EXPECT_EQ (GatedBlockIndex::bucketOf (1.0e300), GatedBlockIndex::numBuckets - 1);
}

//==============================================================================
// The meter's readings for signals whose loudness is known.
struct MeterCase
{
    const char* name;
    int meterChannels;
    std::vector<std::pair<double, double>> passages; // seconds, noise amplitude (0 for silence)
    int blockSize;
    float expectedMomentary, expectedShortTerm, expectedIntegrated;
    float tolerance;
};

class LoudnessReadings : public testing::TestWithParam<MeterCase> {};

TEST_P (LoudnessReadings, KnownSignals)
{
    const auto& c = GetParam();
    const double rate = 48000.0;
    LoudnessMeter meter;
    // The arguments are the rate, the number of meter channels and the largest block size.
    meter.prepare (rate, c.meterChannels, 2048);
    juce::Random random (3);

    for (const auto& [seconds, amplitude] : c.passages)
        feed (meter, c.meterChannels, c.blockSize, (int64_t) (seconds * rate), [&, level = amplitude] (juce::AudioBuffer<float>& b, int64_t)
        {
            b.clear();

            if (level > 0.0)
                quavrel::test::fillNoise (b, random, (float) level);
        });

    EXPECT_NEAR (meter.getMomentaryLufs(), c.expectedMomentary, c.tolerance);
    EXPECT_NEAR (meter.getShortTermLufs(), c.expectedShortTerm, c.tolerance);
    EXPECT_NEAR (meter.getIntegratedLufs(), c.expectedIntegrated, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P (Table, LoudnessReadings, testing::Values (
    MeterCase { "NothingYet", 2, {}, 2048, -70.0f, -70.0f, -70.0f, 0.0f },
    MeterCase { "FirstBlockSilent", 2, { { 2048.0 / 48000.0, 0.0 } }, 2048, -120.691f, -120.691f, -120.0f, 0.001f },
    MeterCase { "EveryBlockBelowTheFloor", 2, { { 5.0, 1.0e-5 } }, 1024,
                noiseLufs (1.0e-5, 2), noiseLufs (1.0e-5, 2), -120.0f, 0.1f },
    // The quiet blocks are far below the gate, so the integrated reading keeps the loud level.
    MeterCase { "LoudThenMuchQuieter", 2, { { 10.0, 0.5 }, { 10.0, 0.005 } }, 2048,
                noiseLufs (0.005, 2), noiseLufs (0.005, 2), noiseLufs (0.5, 2), 0.1f },
    MeterCase { "SingleBlockLongerThanTheMomentaryWindow", 2, { { 0.5, 0.5 } }, 24000,
                -70.0f, noiseLufs (0.5, 2), noiseLufs (0.5, 2), 0.1f }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (LoudnessMeter, OneChannelIntoTwoReadsThreeDecibelsAboveOneChannelOfTwo)
{
    const double rate = 48000.0;
    LoudnessMeter mono, oneOfTwo;
    mono.prepare (rate, 2, 2048);
    oneOfTwo.prepare (rate, 2, 2048);

    juce::AudioBuffer<float> single (1, 2048), pair (2, 2048);

    // 24 full blocks of 2048, just over one second.
    for (int64_t start = 0; start < (int64_t) rate; start += 2048)
    {
        quavrel::test::fillSine (single, 1000.0, rate, start);
        pair.clear();
        pair.copyFrom (0, 0, single, 0, 0, 2048);
        mono.processBlock (single);
        oneOfTwo.processBlock (pair);
    }

    EXPECT_NEAR (mono.getMomentaryLufs() - oneOfTwo.getMomentaryLufs(), 10.0 * std::log10 (2.0), 0.001);
    EXPECT_NEAR (mono.getIntegratedLufs() - oneOfTwo.getIntegratedLufs(), 10.0 * std::log10 (2.0), 0.001);
}

TEST (LoudnessMeter, EmptyBlockChangesNothingAndResetForgetsEverything)
{
    LoudnessMeter meter;
    meter.prepare (48000.0, 2, 512);

    juce::AudioBuffer<float> block (2, 512);
    quavrel::test::fillSine (block, 440.0, 48000.0, 0);
    meter.processBlock (block);
    const auto momentary = meter.getMomentaryLufs();

    juce::AudioBuffer<float> empty (2, 0);
    meter.processBlock (empty);
    EXPECT_EQ (meter.getMomentaryLufs(), momentary);
    // The empty block adds no samples to the 512 already in the integrated history.
    EXPECT_EQ (meter.getIntegratedHistory().getTotalNumSamples(), 512);

    // Reset returns every reading to the -70 shown before any block and empties the history.
    meter.reset();
    EXPECT_EQ (meter.getMomentaryLufs(), -70.0f);
    EXPECT_EQ (meter.getShortTermLufs(), -70.0f);
    EXPECT_EQ (meter.getIntegratedLufs(), -70.0f);
    EXPECT_EQ (meter.getIntegratedHistory().getTotalNumSamples(), 0);
}

// The windows drop whole blocks from running sums; dropping one that dwarfed the rest must not
// leave its rounding error behind as the level of what follows.
TEST (LoudnessMeter, QuietAfterAnEnormousBlockReadsAtItsOwnLevel)
{
    LoudnessMeter hit, reference;
    hit.prepare (48000.0, 2, 2048);
    reference.prepare (48000.0, 2, 2048);

    // The two meters get the same signals except in block 0. There `hit` receives float max in
    // both channels and `reference` receives silence.
    quavrel::test::feedSideBySide (30, 2048, 1.0e-3f, 21,
        [] (int b, juce::AudioBuffer<float>& shaped, juce::AudioBuffer<float>& quiet)
        {
            if (b == 0)
            {
                for (int c = 0; c < 2; ++c)
                    juce::FloatVectorOperations::fill (shaped.getWritePointer (c), std::numeric_limits<float>::max(), 2048);

                quiet.clear();
            }
        },
        [&] (int, const juce::AudioBuffer<float>& shaped, const juce::AudioBuffer<float>& quiet)
        {
            hit.processBlock (shaped);
            reference.processBlock (quiet);
        });

    // 30 blocks of 2048 is 1.28 s. By the end, `hit` must read the quiet signal within 0.01 LU of
    // `reference`, as if the huge block had never been there.
    EXPECT_NEAR (hit.getMomentaryLufs(), reference.getMomentaryLufs(), 0.01f);
}

// A sample that is not finite is measured exactly as a zero would be, before the filters,
// so it leaves no trace in the filters' state.
TEST (LoudnessMeter, NonFiniteSamplesAreMeasuredAsZero)
{
    LoudnessMeter withBad, withZeros;
    withBad.prepare (48000.0, 2, 1024);
    withZeros.prepare (48000.0, 2, 1024);

    quavrel::test::feedSideBySide (60, 1024, 0.3f, 11,
        [] (int b, juce::AudioBuffer<float>& shaped, juce::AudioBuffer<float>& zeros)
        {
            // Blocks 3, 10, 17, and so on receive three non-finite samples in the shaped buffer,
            // at places where the other buffer has zeros.
            if (b % 7 == 3)
                quavrel::test::putNonFiniteSamples (shaped, zeros, 3);
        },
        [&] (int b, const juce::AudioBuffer<float>& shaped, const juce::AudioBuffer<float>& zeros)
        {
            withBad.processBlock (shaped);
            withZeros.processBlock (zeros);
            // Exact equality after every block, so the non-finite samples leave no difference in
            // any running sum or filter state.
            ASSERT_EQ (withBad.getMomentaryLufs(), withZeros.getMomentaryLufs()) << "block " << b;
            ASSERT_EQ (withBad.getShortTermLufs(), withZeros.getShortTermLufs()) << "block " << b;
            ASSERT_EQ (withBad.getIntegratedLufs(), withZeros.getIntegratedLufs()) << "block " << b;
        });

    // Confirms the 0.3-level noise was actually measured, so the equalities above do not come from
    // two silent meters.
    EXPECT_GT (withBad.getMomentaryLufs(), -20.0f);
}
