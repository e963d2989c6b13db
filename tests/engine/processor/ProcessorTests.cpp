/*
 * Exercises the processor through its public calls and a host driver: identity and default
 * settings, how repeated and out-of-range prepareToPlay calls are handled, which bus layouts it
 * accepts, bit-exact pass-through, and what each processed block publishes. Meter snapshots are
 * read back by draining the processor's snapshot ring, and transport state by copying the
 * published transport snapshot. The HostDriver feeds blocks of a chosen size, an optional play
 * head, and hooks that run before and after each block is processed. The threaded test runs blocks
 * on one thread while another reads the transport, stopping after enough fresh publications or at
 * a deadline.
 */
#include "engine/processor/PluginProcessor.h"
#include "support/HostDriver.h"
#include "support/TestSignals.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using quavrel::test::HostDriver;
using quavrel::test::makePosition;

namespace
{
    // Pops until the ring reports empty, so it consumes every queued snapshot; a second call
    // straight after returns nothing, so each test drains once and keeps the result.
    std::vector<sivorn::MeterSnapshot> drain (SivornAudioProcessor& processor)
    {
        std::vector<sivorn::MeterSnapshot> out;
        sivorn::MeterSnapshot s;

        while (processor.getSnapshotRing().pop (s))
            out.push_back (s);

        return out;
    }

    // Wraps the out-parameter getter so tests can compare fields of a returned value.
    sivorn::TransportSnapshot transportOf (const SivornAudioProcessor& processor)
    {
        sivorn::TransportSnapshot s;
        processor.getTransportSnapshot (s);
        return s;
    }

    // Gives HostDriver::run a block-size function that ignores the block index and returns the
    // same size for every block.
    auto constantBlocks (int size) { return [size] (int) { return size; }; }
}

// Checks a processor that was never prepared: its transport already reads 48 kHz, 120 BPM and 4/4,
// with timeInSamples -1 and sequence 0, meaning nothing has been published yet.
TEST (Processor, IdentityAndFreshSettingsTree)
{
    SivornAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Sivorn");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_TRUE (processor.getProgramName (0).isEmpty());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);

    const auto& tree = processor.getValueTreeState().state;
    EXPECT_EQ (tree.getType().toString(), "PARAMETERS");
    EXPECT_EQ (tree.getChildWithName ("spectrogram").getProperty ("quality").toString(), "standard");
    EXPECT_EQ (processor.getTransportSequence(), 0u);

    const auto t = transportOf (processor);
    EXPECT_EQ (t.sampleRate, 48000.0);
    EXPECT_EQ (t.timeInSamples, -1);
    EXPECT_EQ (t.bpm, 120.0);
    EXPECT_EQ (t.timeSigNumerator, 4);
}

// Setting 2 leaves the tree property at "standard" and the getter at 0; only 1 writes "hq" and
// reads back 1.
TEST (Processor, QualityOutsideTheWordsIsStoredButWrittenAsStandard)
{
    SivornAudioProcessor processor;
    processor.setSpectrogramQuality (2);
    EXPECT_EQ (processor.getValueTreeState().state.getChildWithName ("spectrogram").getProperty ("quality").toString(), "standard");
    EXPECT_EQ (processor.getSpectrogramQuality(), 0);

    processor.setSpectrogramQuality (1);
    EXPECT_EQ (processor.getValueTreeState().state.getChildWithName ("spectrogram").getProperty ("quality").toString(), "hq");
    EXPECT_EQ (processor.getSpectrogramQuality(), 1);
}

// calls holds (rate, block size) pairs passed to prepareToPlay in order; the expected values
// describe the state after the last call, and expectedPreparations counts how many of the calls
// actually prepared.
struct PreparationCase
{
    const char* name;
    std::vector<std::pair<double, int>> calls;
    double expectedRate;
    int expectedBlockSize;
    int expectedPreparations;
};

class ProcessorPreparation : public testing::TestWithParam<PreparationCase> {};

TEST_P (ProcessorPreparation, RateAndBlockSizeRules)
{
    const auto& c = GetParam();
    SivornAudioProcessor processor;

    // Each pair is handed over unchanged, so clamping and rejecting happen inside prepareToPlay.
    for (const auto& [rate, block] : c.calls)
        processor.prepareToPlay (rate, block);

    EXPECT_TRUE (processor.isPreparedForTesting());
    EXPECT_EQ (processor.getPreparedSampleRate(), c.expectedRate);
    EXPECT_EQ (processor.getPreparedBlockSize(), c.expectedBlockSize);
    EXPECT_EQ (processor.getPreparationCount(), c.expectedPreparations);
    // The base processor's current rate must match the prepared one, so the clamped rate is also
    // what the rest of the plug-in sees.
    EXPECT_EQ (processor.getCurrentSampleRate(), c.expectedRate);
}

// A repeat with the same values does not prepare again; zero falls back to 44100 Hz and 512; a
// negative or NaN request keeps the previous setting; rates are held between 8000 and 192000 Hz.
// Two calls at 384000 both become 192000, so the second matches the first and the count stays at
// 1. A new block size or rate prepares a second time.
INSTANTIATE_TEST_SUITE_P (Table, ProcessorPreparation, testing::Values (
    PreparationCase { "SameTwice", { { 48000.0, 512 }, { 48000.0, 512 } }, 48000.0, 512, 1 },
    PreparationCase { "ZeroRateAndBlock", { { 0.0, 0 } }, 44100.0, 512, 1 },
    PreparationCase { "NegativeKeepsPrevious", { { 96000.0, 128 }, { -1.0, -5 } }, 96000.0, 128, 1 },
    PreparationCase { "NotANumberKeepsPrevious", { { 48000.0, 64 }, { std::numeric_limits<double>::quiet_NaN(), 64 } }, 48000.0, 64, 1 },
    PreparationCase { "TooHighIsLimited", { { 384000.0, 256 }, { 384000.0, 256 } }, 192000.0, 256, 1 },
    PreparationCase { "TooLowIsLimited", { { 4000.0, 64 } }, 8000.0, 64, 1 },
    PreparationCase { "NewBlockSizePreparesAgain", { { 48000.0, 512 }, { 48000.0, 256 } }, 48000.0, 256, 2 },
    PreparationCase { "NewRatePreparesAgain", { { 48000.0, 512 }, { 44100.0, 512 } }, 44100.0, 512, 2 }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// A host running at 384 kHz differs from the prepared 192 kHz on every block; the test expects 50
// such blocks to leave the preparation count at 1.
TEST (Processor, HostRateAboveTheLimitDoesNotPrepareEveryBlock)
{
    SivornAudioProcessor processor;
    HostDriver host (processor, 384000.0, 256);
    host.prepare();
    host.run (50, constantBlocks (256));

    EXPECT_EQ (processor.getPreparedSampleRate(), 192000.0);
    EXPECT_EQ (processor.getPreparationCount(), 1);
}

// With no prepareToPlay call, setRateAndBufferSizeDetails supplies the rate and size; the first
// block is expected to prepare once at 300 samples, and each of the three blocks to publish one
// snapshot.
TEST (Processor, UnpreparedProcessorPreparesOnTheFirstBlock)
{
    SivornAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 300);
    HostDriver host (processor, 48000.0, 300);
    host.run (3, constantBlocks (300));

    EXPECT_EQ (processor.getPreparationCount(), 1);
    EXPECT_EQ (processor.getPreparedBlockSize(), 300);
    EXPECT_EQ (drain (processor).size(), 3u);
}

struct LayoutCase
{
    const char* name;
    juce::AudioChannelSet input, output;
    bool accepted;
};

class ProcessorLayouts : public testing::TestWithParam<LayoutCase> {};

TEST_P (ProcessorLayouts, OnlyStereoInAndOut)
{
    const auto& c = GetParam();
    SivornAudioProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (c.input);
    layout.outputBuses.add (c.output);
    // Only the stereo-in, stereo-out row expects acceptance; mono, mismatched, disabled-input and
    // 5.1 layouts are all rejected.
    EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted);
}

INSTANTIATE_TEST_SUITE_P (Table, ProcessorLayouts, testing::Values (
    LayoutCase { "StereoStereo", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true },
    LayoutCase { "MonoMono", juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), false },
    LayoutCase { "StereoMono", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), false },
    LayoutCase { "DisabledInput", juce::AudioChannelSet::disabled(), juce::AudioChannelSet::stereo(), false },
    LayoutCase { "SurroundSurround", juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), false }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// The processor never writes its input: every bit comes out as it went in,
// not-a-number, infinities, denormals and full scale included.
TEST (Processor, PassesAudioThroughBitExact)
{
    // Sizes of 1 and 17 samples check odd, tiny blocks; 4096 checks a large one.
    for (const int blockSize : { 1, 17, 512, 4096 })
    {
        SivornAudioProcessor processor;
        HostDriver host (processor, 48000.0, blockSize);
        host.prepare();

        // Seeding with the block size makes each size's noise repeat from run to run.
        juce::Random random (blockSize);
        std::vector<float> expected;
        int mismatches = 0;

        host.run (64, constantBlocks (blockSize),
                  [&] (int, juce::AudioBuffer<float>& block)
                  {
                      quavrel::test::fillNoiseWithAwkwardValues (block, random);
                      // expected holds channel 0 followed by channel 1, so the after-hook compares
                      // channel 1 against the second half, starting n floats in.
                      expected.assign (block.getReadPointer (0), block.getReadPointer (0) + block.getNumSamples());
                      expected.insert (expected.end(), block.getReadPointer (1), block.getReadPointer (1) + block.getNumSamples());
                  },
                  [&] (int, const juce::AudioBuffer<float>& block)
                  {
                      const auto n = (size_t) block.getNumSamples();
                      // memcmp compares bytes rather than float values, so a NaN matches itself
                      // and signed zeros are told apart, which == would get wrong.
                      mismatches += std::memcmp (block.getReadPointer (0), expected.data(), n * sizeof (float)) != 0;
                      mismatches += std::memcmp (block.getReadPointer (1), expected.data() + n, n * sizeof (float)) != 0;
                  });

        EXPECT_EQ (mismatches, 0) << "block size " << blockSize;
    }
}

// Blocks of zero samples, and a buffer with no channels at all, must publish neither a snapshot
// nor a transport and must leave the sample counter at 0.
TEST (Processor, EmptyBlocksProduceNothing)
{
    SivornAudioProcessor processor;
    HostDriver host (processor, 48000.0, 512);
    host.prepare();
    host.run (4, constantBlocks (0));

    juce::AudioBuffer<float> noChannels (0, 512);
    juce::MidiBuffer midi;
    processor.processBlock (noChannels, midi);

    EXPECT_TRUE (drain (processor).empty());
    EXPECT_EQ (processor.getTransportSequence(), 0u);
    EXPECT_EQ (processor.getTransportSampleCounter(), 0u);
}

TEST (Processor, SnapshotsCountBlocksUntilTheAnalyserPublishes)
{
    SivornAudioProcessor processor;
    HostDriver host (processor, 48000.0, 512);
    host.prepare();
    // Sizes 100, 101 and 102 differ so each snapshot's numSamples and samplePosition can be told
    // apart.
    host.run (3, [] (int i) { return 100 + i; });

    const auto snapshots = drain (processor);
    ASSERT_EQ (snapshots.size(), 3u);

    // Running sum of earlier block sizes: positions expected are 0, 100 and 201, with sequences
    // counting from 1.
    uint64_t position = 0;

    for (size_t i = 0; i < snapshots.size(); ++i)
    {
        EXPECT_EQ (snapshots[i].sequence, i + 1);
        EXPECT_EQ (snapshots[i].samplePosition, position);
        EXPECT_EQ (snapshots[i].numSamples, (int64_t) (100 + i));
        EXPECT_EQ (snapshots[i].sampleRate, 48000.0);
        position += (uint64_t) snapshots[i].numSamples;
    }
}

// Without a play head the published transport carries the stored defaults, 120 BPM and time zero
// with no host info, and its sequence is 2 after two blocks.
TEST (Processor, WithoutAPlayHeadTheStoredTransportIsPublished)
{
    SivornAudioProcessor processor;
    HostDriver host (processor, 48000.0, 512);
    host.prepare();
    host.run (2, constantBlocks (512));

    const auto t = transportOf (processor);
    EXPECT_EQ (t.sequence, 2u);
    EXPECT_FALSE (t.hasHostInfo);
    EXPECT_EQ (t.bpm, 120.0);
    EXPECT_EQ (t.timeInSeconds, 0.0);
    EXPECT_EQ (t.sampleRate, 48000.0);

    for (const auto& s : drain (processor))
    {
        EXPECT_EQ (s.positionBeats, 0.0);
        EXPECT_FALSE (s.isPlaying);
    }
}

TEST (Processor, StoppedAtZeroKeepsTheTransportCounterAtZero)
{
    SivornAudioProcessor processor;
    HostDriver host (processor, 48000.0, 512);
    // Every block reports time 0 s at 128 BPM and stopped, so the counter has nothing to advance
    // on.
    host.setPlayHead ([] (int) { return quavrel::test::Position { makePosition (0.0, 128.0, false) }; });
    host.prepare();
    host.run (20, constantBlocks (512));

    EXPECT_EQ (processor.getTransportSampleCounter(), 0u);

    const auto t = transportOf (processor);
    EXPECT_TRUE (t.hasHostInfo);
    EXPECT_EQ (t.bpm, 128.0);
    EXPECT_EQ (t.timeInSamples, 0);
}

TEST (Processor, PlayThenStopRestartsTheTransportCounter)
{
    SivornAudioProcessor processor;
    HostDriver host (processor, 48000.0, 480);
    const int playingBlocks = 30;
    host.setPlayHead ([&] (int i)
    {
        // Block i reports 1 + 0.01·i seconds at 100 BPM, playing for blocks 0 to 29 and stopped on
        // block 30.
        const auto seconds = 1.0 + i * 0.01;
        return quavrel::test::Position { makePosition (seconds, 100.0, i < playingBlocks) };
    });
    host.prepare();

    uint64_t counterWhilePlaying = 0;
    host.run (playingBlocks + 1, constantBlocks (480), {},
              [&] (int i, const juce::AudioBuffer<float>&)
              {
                  // Read in the after-hook of the last playing block, when the counter should hold
                  // 30 × 480 = 14400 samples.
                  if (i == playingBlocks - 1)
                      counterWhilePlaying = processor.getTransportSampleCounter();
              });

    EXPECT_EQ (counterWhilePlaying, (uint64_t) playingBlocks * 480);
    // After the one stopped block the counter is back at 0.
    EXPECT_EQ (processor.getTransportSampleCounter(), 0u);

    const auto snapshots = drain (processor);
    ASSERT_EQ (snapshots.size(), (size_t) playingBlocks + 1);
    EXPECT_TRUE (snapshots.front().isPlaying);
    // The first block is at 1 s and 100 BPM, so 1 × 100 / 60 ≈ 1.667 beats.
    EXPECT_DOUBLE_EQ (snapshots.front().positionBeats, 1.0 * 100.0 / 60.0);
    EXPECT_FALSE (snapshots.back().isPlaying);
}

TEST (Processor, TransportSequencesAlternateSlotsAndCountFromOne)
{
    SivornAudioProcessor processor;
    HostDriver host (processor, 48000.0, 64);
    host.prepare();

    std::vector<uint64_t> seen;
    // Read after each block, the sequence goes 1 to 5: exactly one publication per block.
    host.run (5, constantBlocks (64), {},
              [&] (int, const juce::AudioBuffer<float>&) { seen.push_back (processor.getTransportSequence()); });

    EXPECT_EQ (seen, (std::vector<uint64_t> { 1, 2, 3, 4, 5 }));
}

TEST (Processor, NonFiniteBlockLeavesEveryReadingFinite)
{
    SivornAudioProcessor processor;
    HostDriver host (processor, 48000.0, 512);
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    host.setPlayHead ([nan] (int i)
    {
        // Only block 0 carries NaN time and tempo; block 1 is normal, so the check covers both the
        // bad block and the one after it.
        auto position = makePosition (i == 0 ? nan : 1.0, i == 0 ? nan : 120.0, true);
        return quavrel::test::Position { position };
    });
    host.prepare();
    host.run (2, constantBlocks (512),
              [] (int i, juce::AudioBuffer<float>& block)
              {
                  // Block 0's audio alternates NaN and infinity in every sample of both channels.
                  if (i == 0)
                      for (int ch = 0; ch < block.getNumChannels(); ++ch)
                          for (int s = 0; s < block.getNumSamples(); ++s)
                              block.setSample (ch, s, s % 2 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                                                 : std::numeric_limits<float>::infinity());
              });

    for (const auto& s : drain (processor))
    {
        EXPECT_TRUE (std::isfinite (s.bpm));
        EXPECT_TRUE (std::isfinite (s.positionSeconds));
        EXPECT_TRUE (std::isfinite (s.positionBeats));

        // Every loudness, peak, stereo and band readout is checked, not just the transport fields.
        for (const auto v : { s.readouts.momentaryLufs, s.readouts.shortTermLufs, s.readouts.integratedLufs,
                              s.readouts.truePeakDb, s.readouts.crestDb, s.readouts.correlation,
                              s.readouts.widthDb, s.readouts.lowBandPower, s.readouts.transientRate })
            EXPECT_TRUE (std::isfinite (v));
    }

    const auto t = transportOf (processor);
    EXPECT_TRUE (std::isfinite (t.bpm));
    EXPECT_TRUE (std::isfinite (t.timeInSeconds));
}

// Each published transport has all its fields derived from one block index, so a reader
// that mixed two publications would see fields that disagree.
TEST (ProcessorThreads, TransportReadsAreNeverTorn)
{
    SivornAudioProcessor processor;
    HostDriver host (processor, 48000.0, 16);
    // Every field is a function of the block index i: samples 3i, ppq 2i, BPM 60 + i mod 1000,
    // playing on even i; for i = 5 that is 15, 10.0, 65 and stopped.
    host.setPlayHead ([] (int i)
    {
        juce::AudioPlayHead::PositionInfo position;
        position.setTimeInSeconds ((double) i);
        position.setTimeInSamples ((int64_t) i * 3);
        position.setPpqPosition ((double) i * 2.0);
        position.setBpm (60.0 + (double) (i % 1000));
        position.setIsPlaying (i % 2 == 0);
        return quavrel::test::Position { position };
    });
    host.prepare();

    std::atomic<bool> stop { false };
    std::atomic<uint64_t> reads { 0 }, newReads { 0 }, torn { 0 };

    std::thread reader ([&]
    {
        uint64_t lastSequence = 0;

        while (! stop.load (std::memory_order_relaxed))
        {
            sivorn::TransportSnapshot t;
            processor.getTransportSnapshot (t);
            // Counts reads that found a publication the previous read had not, to show the reader
            // overlapped many writes.
            newReads += t.sequence != lastSequence ? 1 : 0;
            // Recovers i from timeInSeconds and checks every other field against it; the sequence
            // must be i + 1, since block 0 gives the first publication.
            const auto i = (int64_t) t.timeInSeconds;
            // Sequence 0 is the unpublished initial transport, whose fields come from no block
            // index.
            const bool consistent = t.sequence == 0
                || (t.timeInSamples == i * 3 && t.ppqPosition == (double) i * 2.0
                    && t.bpm == 60.0 + (double) (i % 1000) && t.isPlaying == (i % 2 == 0)
                    && t.sequence == (uint64_t) i + 1 && t.sequence >= lastSequence);
            torn += consistent ? 0 : 1;
            lastSequence = t.sequence;
            ++reads;
        }
    });

    // Blocks until the reader has seen enough publications it had not seen before.
    const quavrel::test::Deadline deadline;
    int blocks = 0;

    std::thread audio ([&]
    {
        // Runs batches of 256 blocks until there are at least 20000 blocks and 1000 fresh reads,
        // or the deadline passes; blocks is only touched on this thread until it is joined.
        while ((blocks < 20000 || newReads.load() < 1000) && ! deadline.hasPassed())
            for (int k = 0; k < 256; ++k)
                host.processOne (blocks++, 16);
    });

    // The audio thread is joined before stop is set, so the reader keeps running through the last
    // publications.
    audio.join();
    stop = true;
    reader.join();

    // If the deadline cuts the run short, these lower bounds fail instead of the test passing on
    // too little evidence.
    EXPECT_GE (newReads.load(), 1000u);
    EXPECT_GE (reads.load(), newReads.load());
    EXPECT_GE (blocks, 20000);
    EXPECT_EQ (torn.load(), 0u);
}
