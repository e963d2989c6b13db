/*
 * Runs SivornAudioProcessor over seeded programmes at a cycle of block sizes. After each block,
 * every reading the processor publishes is compared with values computed here from a copy of the
 * unprocessed block: the peak and band frames popped from its FIFOs, the capture ring's mono
 * samples, the stereo ring's pairs and the spectrum magnitudes. ReferenceWaveform and
 * referenceMonoAt hold the reference arithmetic, and fillProgramme picks the signal. The order
 * within each block matters: the processor runs first, then the reference is computed under
 * ScopedNoDenormals, then the processor's outputs are read. Values are compared through bitsOf, so
 * identical NaNs match while +0 and −0 differ.
 */
#include "engine/processor/PluginProcessor.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

// The block road measures each block in one shared pass and the band levels where they are
// read. These tests hold it to the arithmetic it had when every consumer mixed the block on
// its own, sample by sample in double, and the audio thread ran the band filters: a copy of
// that arithmetic is kept here, and every reading must come out the same to the bit.
namespace
{
    // Copies the float's bits into an integer with memcpy, so a comparison checks the exact
    // representation rather than float equality.
    uint32_t bitsOf (float value)
    {
        uint32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        return bits;
    }

    // The inverse of bitsOf, used to build exact float values from bit patterns.
    float floatOfBits (uint32_t bits)
    {
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    //==============================================================================
    // The earlier arithmetic, as it was.
    float finiteOrZero (float sample) { return std::isfinite (sample) ? sample : 0.0f; }

    // Averages the channels in double after zeroing non-finite samples, then rounds once to float.
    // Two samples of 3e38 sum to 6e38 in double without overflow, and their mean comes back as
    // 3e38.
    float referenceMonoAt (const juce::AudioBuffer<float>& block, int index)
    {
        double sum = 0.0;

        for (int c = 0; c < block.getNumChannels(); ++c)
            sum += (double) finiteOrZero (block.getSample (c, index));

        return (float) (sum / (double) block.getNumChannels());
    }

    // Returns 0 and resets the filter when its state or the squared sum is not finite, so a bad
    // block does not carry into the next. Otherwise the block RMS is scaled so that 0.25 reads as
    // full scale, then clamped to 0..1; an RMS of 0.1 gives 0.4.
    float referenceBandLevel (sivorn::BandFilter& filter, float sumOfSquares, int numSamples)
    {
        if (! filter.hasFiniteState() || ! std::isfinite (sumOfSquares))
        {
            filter.reset();
            return 0.0f;
        }

        const auto rms = std::sqrt (sumOfSquares * (1.0f / (float) numSamples));
        return juce::jlimit (0.0f, 1.0f, rms / 0.25f);
    }

    struct ReferenceWaveform
    {
        // The three filters are prepared together for the rate before any block is measured.
        explicit ReferenceWaveform (double rate) { sivorn::prepareBandFilters ({ low, mid, high }, rate); }

        void measure (const float* left, const float* right, int numSamples, sivorn::PeakFrame& peaks, sivorn::BandFrame& bands)
        {
            // Both frames are cleared on each call, so the peak maxima below start at 0 and cover
            // only this block.
            peaks = {};
            bands = {};
            peaks.numSamples = bands.numSamples = numSamples;
            float lowSum = 0.0f, midSum = 0.0f, highSum = 0.0f;

            for (int i = 0; i < numSamples; ++i)
            {
                const auto l = finiteOrZero (left[i]);
                const auto r = finiteOrZero (right[i]);
                // Mid and side are built from halves in float rather than as (l + r) / 2, so l = r
                // = float max gives mid = max instead of overflowing; the rounding order must also
                // match for a bitwise comparison.
                const auto m = 0.5f * l + 0.5f * r;
                const auto side = 0.5f * l - 0.5f * r;

                peaks.peakLeft = juce::jmax (peaks.peakLeft, std::abs (l));
                peaks.peakRight = juce::jmax (peaks.peakRight, std::abs (r));
                peaks.peakMid = juce::jmax (peaks.peakMid, std::abs (m));
                peaks.peakSide = juce::jmax (peaks.peakSide, std::abs (side));

                // Each band filter runs on the mid signal, and the squares of its outputs are
                // summed in float.
                const auto lowBand = low.processSample (m);
                const auto midBand = mid.processSample (m);
                const auto highBand = high.processSample (m);
                lowSum += lowBand * lowBand;
                midSum += midBand * midBand;
                highSum += highBand * highBand;
            }

            bands.lowLevel = referenceBandLevel (low, lowSum, numSamples);
            bands.midLevel = referenceBandLevel (mid, midSum, numSamples);
            bands.highLevel = referenceBandLevel (high, highSum, numSamples);
            // maxLevel is the largest of the three band levels, clamped again to 0..1.
            bands.maxLevel = juce::jlimit (0.0f, 1.0f, juce::jmax (bands.lowLevel, juce::jmax (bands.midLevel, bands.highLevel)));
        }

        // Filter state carries from one measure call to the next, so blocks must be measured in
        // order.
        sivorn::BandFilter low, mid, high;
    };

    //==============================================================================
    // Programmes.
    enum class Programme { music, awkwardValues, loud, tinyNormals };

    /** Tones with envelopes, decaying kicks, noise bursts and rests, panned apart. */
    void fillMusic (juce::AudioBuffer<float>& block, int64_t first, juce::Random& random)
    {
        // Time is taken from first + i at a fixed 48000, so the programme stays continuous across
        // blocks of any size. It holds kicks every 0.5 s, a slowly swelling chord, a noise hat in
        // the first 10 ms of each 0.125 s, and a rest from 3.5 to 3.75 s in each 4 s bar.
        constexpr double rate = 48000.0, twoPi = juce::MathConstants<double>::twoPi;

        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const auto t = (double) (first + i) / rate;
            const auto beat = std::fmod (t, 0.5);
            const auto bar = std::fmod (t, 4.0);
            const auto resting = bar > 3.5 && bar < 3.75;
            const auto kick = 0.8 * std::exp (-beat * 18.0) * std::sin (twoPi * (55.0 + 90.0 * std::exp (-beat * 30.0)) * beat);
            const auto chord = 0.2 * (std::sin (twoPi * 220.0 * t) + 0.6 * std::sin (twoPi * 277.2 * t)
                                      + 0.4 * std::sin (twoPi * 329.6 * t)) * (0.6 + 0.4 * std::sin (twoPi * 0.25 * t));
            const auto hat = std::fmod (t, 0.125) < 0.01 ? 0.3 * (2.0 * random.nextDouble() - 1.0) : 0.0;

            for (int c = 0; c < block.getNumChannels(); ++c)
            {
                // Each channel gets its own chord/hat balance plus a 0.01·c offset, so channels 0,
                // 1 and 2 all differ.
                const auto pan = c == 0 ? 0.8 : (c == 1 ? 0.5 : 0.2);
                const auto value = resting ? 0.0 : kick + pan * chord + (1.0 - pan) * hat + 0.01 * (double) c;
                block.setSample (c, i, (float) value);
            }
        }
    }

    void fillProgramme (Programme programme, juce::AudioBuffer<float>& block, int64_t first, juce::Random& random)
    {
        switch (programme)
        {
            case Programme::music:
                fillMusic (block, first, random);
                break;

            case Programme::awkwardValues:
                quavrel::test::fillNoiseWithAwkwardValues (block, random);
                break;

            case Programme::loud:
            {
                // Near the top of the float range, where a sum of two samples overflows.
                const auto loudest = std::numeric_limits<float>::max();
                quavrel::test::fillNoise (block, random, 1.0f);

                // Every third sample, from a random start of 0 to 2, is replaced by ±0.5 to 1
                // times float max.
                for (int c = 0; c < block.getNumChannels(); ++c)
                    for (int i = random.nextInt (3); i < block.getNumSamples(); i += 3)
                        block.setSample (c, i, (random.nextBool() ? 1.0f : -1.0f) * loudest * (0.5f + 0.5f * random.nextFloat()));

                break;
            }

            case Programme::tinyNormals:
            {
                // The smallest normal numbers, whose halves are denormal and flushed.
                const uint32_t tiny[] = { 0x00800000u, 0x00c00000u, 0x80800000u, 0x00ffffffu, 0x0d800000u, 0x0f000001u };
                quavrel::test::fillNoise (block, random, 1.0e-30f);

                // Every second sample, from a random start of 0 or 1, is replaced by one of the
                // listed values.
                for (int c = 0; c < block.getNumChannels(); ++c)
                    for (int i = random.nextInt (2); i < block.getNumSamples(); i += 2)
                        block.setSample (c, i, floatOfBits (tiny[(size_t) random.nextInt ((int) std::size (tiny))]));

                break;
            }
        }
    }

    struct ReadingsCase
    {
        const char* name;
        Programme programme;
        int numChannels;
    };

    // Block sizes from one sample up, among them blocks longer than the processor's scratch.
    constexpr int blockSizes[] = { 512, 1, 3, 64, 511, 4096, 7, 20000, 512, 40000, 255 };
}

class BlockRoadReadings : public testing::TestWithParam<ReadingsCase> {};

TEST_P (BlockRoadReadings, MatchTheEarlierArithmeticToTheBit)
{
    const auto& c = GetParam();
    constexpr double rate = 48000.0;

    SivornAudioProcessor processor;
    // Prepared for 512-sample blocks, although blocks of up to 40000 samples arrive below.
    processor.setRateAndBufferSizeDetails (rate, 512);
    processor.prepareToPlay (rate, 512);

    ReferenceWaveform reference (rate);
    // A separate SpectrumFifo is fed the reference mono mix, giving the magnitudes the processor's
    // must match bit for bit.
    sivorn::SpectrumFifo referenceSpectrum;
    referenceSpectrum.setSampleRate (rate);

    // A fixed seed makes each programme the same on every run.
    juce::Random random (2024);
    juce::MidiBuffer midi;
    juce::Array<float> captured;
    std::vector<float> magnitudes, referenceMagnitudes;
    double magnitudesRate = 0.0;
    int64_t first = 0;
    // Counts bit mismatches in the capture, stereo and spectrum checks; only the first five are
    // reported, but every one counts toward the final check.
    int mismatches = 0;

    // Two passes over the sizes, so filter and queue state from the first pass carries into the
    // second.
    for (int b = 0; b < 2 * (int) std::size (blockSizes); ++b)
    {
        const auto n = blockSizes[(size_t) b % std::size (blockSizes)];
        juce::AudioBuffer<float> block (c.numChannels, n);
        fillProgramme (c.programme, block, first, random);
        first += n;

        // A copy taken before processBlock, so the reference sees the input exactly as the
        // processor received it.
        const juce::AudioBuffer<float> original (block);
        processor.processBlock (block, midi);

        // The audio thread measures with denormals flushed; so does the reference.
        const juce::ScopedNoDenormals noDenormals;
        std::vector<float> mono ((size_t) n);

        for (int i = 0; i < n; ++i)
            mono[(size_t) i] = referenceMonoAt (original, i);

        const auto* left = original.getReadPointer (0);
        // With one channel, right reads channel 0 as well, so side is zero and the left and right
        // peaks match.
        const auto* right = original.getReadPointer (c.numChannels > 1 ? 1 : 0);
        sivorn::PeakFrame expectedPeaks, peaks;
        sivorn::BandFrame expectedBands, bands;
        reference.measure (left, right, n, expectedPeaks, expectedBands);

        // Each processed block must publish exactly one peak frame and one band frame.
        ASSERT_EQ (processor.getPeakFrameFifo().pop (&peaks, 1), 1);
        ASSERT_EQ (processor.getBandFrameFifo().pop (&bands, 1), 1);
        EXPECT_EQ (peaks.numSamples, n);
        EXPECT_EQ (bands.numSamples, n);

        const float got[] = { peaks.peakLeft, peaks.peakRight, peaks.peakMid, peaks.peakSide,
                              bands.lowLevel, bands.midLevel, bands.highLevel, bands.maxLevel };
        const float expected[] = { expectedPeaks.peakLeft, expectedPeaks.peakRight, expectedPeaks.peakMid, expectedPeaks.peakSide,
                                   expectedBands.lowLevel, expectedBands.midLevel, expectedBands.highLevel, expectedBands.maxLevel };

        // Entries 0 to 3 are the four peaks and entries 4 to 7 are the band levels, in the order
        // of got and expected.
        for (size_t k = 0; k < std::size (got); ++k)
            EXPECT_EQ (bitsOf (got[k]), bitsOf (expected[k])) << "block " << b << " reading " << k << ": "
                                                              << got[k] << " for " << expected[k];

        // The capture ring holds the block's mono mix (by count, as the transport restarts it).
        auto& ring = processor.getCaptureRing();
        // Asks for the n samples ending at the ring's running total, which are this block's.
        ring.copyWritten (captured, ring.getTotalWritten(), (uint64_t) n);
        ASSERT_EQ (captured.size(), n);

        for (int i = 0; i < n; ++i)
            if (bitsOf (captured[i]) != bitsOf (mono[(size_t) i]) && mismatches++ < 5)
                ADD_FAILURE() << "block " << b << ", captured sample " << i << ": " << std::hexfloat
                              << captured[i] << " for " << mono[(size_t) i];

        // Every second pair goes to the stereo ring, as it stands.
        const auto numPairs = (n + 1) / 2;
        // (n + 1) / 2 pairs come from the even indices; for n = 7 that is four pairs, from samples
        // 0, 2, 4 and 6.
        std::vector<sivorn::StereoFrame> pairs ((size_t) numPairs);
        processor.getStereoSampleRing().readLatest (pairs.data(), numPairs);

        for (int k = 0; k < numPairs; ++k)
            if ((bitsOf (pairs[(size_t) k].left) != bitsOf (finiteOrZero (left[2 * k]))
                       || bitsOf (pairs[(size_t) k].right) != bitsOf (finiteOrZero (right[2 * k]))) && mismatches++ < 5)
                ADD_FAILURE() << "block " << b << ", stereo pair " << k;

        // The spectrum source gets the same mono mix: the same magnitudes come out.
        referenceSpectrum.push (mono.data(), n);

        // Every full window the reference yields must also come from the processor, and the shared
        // rate variable is updated by both.
        while (referenceSpectrum.computeMagnitudes (referenceMagnitudes, magnitudesRate))
        {
            ASSERT_TRUE (processor.getSpectrumFifo().computeMagnitudes (magnitudes, magnitudesRate)) << "block " << b;

            for (size_t k = 0; k < magnitudes.size(); ++k)
                if (bitsOf (magnitudes[k]) != bitsOf (referenceMagnitudes[k]) && mismatches++ < 5)
                    ADD_FAILURE() << "block " << b << ", spectrum bin " << k;
        }

        // Once the reference is drained, the processor must have no extra window either, so both
        // produce the same number of windows.
        EXPECT_FALSE (processor.getSpectrumFifo().computeMagnitudes (magnitudes, magnitudesRate)) << "block " << b;
    }

    EXPECT_EQ (mismatches, 0);
}

// One, two and three channels exercise the averaged mono mix and the right-channel fallback; the
// last two programmes push values to the extremes of the float range.
INSTANTIATE_TEST_SUITE_P (Programmes, BlockRoadReadings, testing::Values (
    ReadingsCase { "Music", Programme::music, 2 },
    ReadingsCase { "MusicOnOneChannel", Programme::music, 1 },
    ReadingsCase { "MusicOnThreeChannels", Programme::music, 3 },
    ReadingsCase { "AwkwardValues", Programme::awkwardValues, 2 },
    ReadingsCase { "AwkwardValuesOnOneChannel", Programme::awkwardValues, 1 },
    ReadingsCase { "NearTheTopOfTheRange", Programme::loud, 2 },
    ReadingsCase { "TinyNormalNumbers", Programme::tinyNormals, 2 }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });
