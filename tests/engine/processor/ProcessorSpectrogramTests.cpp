#include "engine/processor/PluginProcessor.h"
#include "support/HostDriver.h"
#include "support/SpectrogramColumns.h"
#include "support/TestSignals.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using quavrel::test::drainColumns;
using quavrel::test::HostDriver;
using quavrel::test::waitFor;
using sivorn::SpectrogramColumnFifo;

namespace
{
    auto blocksOf (int size) { return [size] (int) { return size; }; }

    auto sineFill (double rate)
    {
        return [rate] (int i, juce::AudioBuffer<float>& block)
        {
            quavrel::test::fillSine (block, 1000.0, rate, (int64_t) i * block.getNumSamples());
        };
    }

    int waitForColumns (SpectrogramColumnFifo& fifo, int atLeast)
    {
        waitFor ([&] { return fifo.getNumReady() >= atLeast; });
        return fifo.getNumReady();
    }
}

// The column queue and the engine exist from construction, so an editor that took them
// before the first prepare draws what comes once audio runs.
TEST (ProcessorSpectrogramThreads, SourcesTakenBeforeTheFirstPrepareGetColumns)
{
    SivornAudioProcessor processor;
    auto* fifo = processor.getSpectrogramColumnFifo();
    auto* engine = processor.getSpectrogramEngine();
    ASSERT_NE (fifo, nullptr);
    ASSERT_NE (engine, nullptr);
    EXPECT_EQ (fifo->getColumnSize(), 1024);
    EXPECT_EQ (engine->getNumRows(), 1024);
    EXPECT_FALSE (engine->isThreadRunning());

    HostDriver host (processor, 48000.0, 512);
    host.prepare();
    EXPECT_EQ (processor.getSpectrogramColumnFifo(), fifo);
    EXPECT_TRUE (engine->isThreadRunning());

    host.run (24, blocksOf (512), sineFill (48000.0));
    EXPECT_EQ (waitForColumns (*fifo, 17), 17);
}

// Released, switched to high quality while released, prepared again at the same rate
// (which prepares nothing anew): the worker still runs and columns keep coming.
TEST (ProcessorSpectrogramThreads, QualityChangeAfterReleaseKeepsColumnsComing)
{
    SivornAudioProcessor processor;
    auto& fifo = *processor.getSpectrogramColumnFifo();
    auto& engine = *processor.getSpectrogramEngine();
    HostDriver host (processor, 48000.0, 512);

    host.prepare();
    host.run (24, blocksOf (512), sineFill (48000.0));
    EXPECT_GE (waitForColumns (fifo, 17), 17);
    drainColumns (fifo);

    host.release();
    EXPECT_FALSE (engine.isEnabled());

    processor.setSpectrogramQuality (1);
    EXPECT_EQ (engine.getQualityMode(), 1);

    host.prepare();
    EXPECT_EQ (processor.getPreparationCount(), 1);
    EXPECT_TRUE (engine.isThreadRunning());

    host.run (24, blocksOf (512), sineFill (48000.0));
    EXPECT_TRUE (engine.isEnabled());
    EXPECT_GE (waitForColumns (fifo, 20), 20);
    EXPECT_EQ (engine.getHopSize(), 256);

    processor.setSpectrogramQuality (0);
    drainColumns (fifo);
    host.run (24, blocksOf (512), sineFill (48000.0));
    EXPECT_GE (waitForColumns (fifo, 10), 10);
}

// The engine follows the quality of a restored state at once on the message thread; a
// change made on any other thread reaches it with the next prepareToPlay.
TEST (ProcessorSpectrogramThreads, QualityReachesTheEngineFromTheMessageThreadOrThePreparation)
{
    SivornAudioProcessor source;
    source.setSpectrogramQuality (1);
    EXPECT_EQ (source.getSpectrogramEngine()->getQualityMode(), 1);

    juce::MemoryBlock state;
    source.getStateInformation (state);

    SivornAudioProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (restored.getSpectrogramEngine()->getQualityMode(), 1);

    std::thread other ([&] { restored.setSpectrogramQuality (0); });
    other.join();
    EXPECT_EQ (restored.getSpectrogramQuality(), 0);
    EXPECT_EQ (restored.getSpectrogramEngine()->getQualityMode(), 1);

    restored.prepareToPlay (48000.0, 512);
    EXPECT_EQ (restored.getSpectrogramEngine()->getQualityMode(), 0);
}

// Audio-thread pushes with re-prepares at changing rates and releases, while the message
// thread toggles the quality and reads every source the editor reads. Under ThreadSanitizer
// this shows any race; afterwards the spectrogram is still alive.
TEST (ProcessorThreads, PushesQualityTogglesAndRePreparesTogether)
{
    SivornAudioProcessor processor;
    HostDriver host (processor, 48000.0, 512);
    host.setPlayHead ([] (int i) { return quavrel::test::Position { quavrel::test::makePosition (1.0 + i * 0.01, 120.0, i % 400 < 300) }; });
    host.prepare();

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::Random random (7);
        const double rates[] = { 48000.0, 96000.0, 44100.0 };

        for (int i = 0; ! stop.load (std::memory_order_relaxed); ++i)
        {
            if (i % 50 == 49)
            {
                const auto rate = rates[(i / 50 + 1) % 3];
                processor.setRateAndBufferSizeDetails (rate, 512);
                processor.prepareToPlay (rate, 512);
            }
            else if (i % 70 == 69)
            {
                processor.releaseResources();
            }

            host.processOne (i, 1 + random.nextInt (512),
                             [&] (int, juce::AudioBuffer<float>& block) { quavrel::test::fillNoise (block, random); });
            blocks.store (i + 1, std::memory_order_relaxed);
        }
    });

    auto& fifo = *processor.getSpectrogramColumnFifo();
    std::vector<float> column ((size_t) fifo.getColumnSize());
    std::vector<sivorn::PeakFrame> peaks (2048);
    std::vector<sivorn::BandFrame> bands (4096);
    std::vector<sivorn::StereoFrame> pairs (2048);
    juce::Array<float> capture;
    int outOfRange = 0;

    // Enough ticks, with preparations at every rate and releases among the blocks.
    const quavrel::test::Deadline deadline;
    int ticks = 0;

    while ((ticks < 50 || blocks.load() < 150) && ! deadline.hasPassed())
    {
        const auto tick = ticks++;

        if (tick % 5 == 0)
            processor.setSpectrogramQuality (tick % 10 == 0 ? 1 : 0);

        while (fifo.pop (column.data(), (int) column.size()))
            for (const auto v : column)
                outOfRange += v >= 0.0f && v <= 1.0f ? 0 : 1;

        fifo.popLatest (column.data(), (int) column.size());
        processor.getPeakFrameFifo().pop (peaks.data(), (int) peaks.size());
        processor.getBandFrameFifo().pop (bands.data(), (int) bands.size());
        processor.getStereoSampleRing().readLatest (pairs.data(), (int) pairs.size());
        processor.getCaptureRing().copyLatest (capture, 4096);
        processor.getSpectrogramEngine()->setDbRange (-100.0f + (float) (tick % 40), -20.0f);

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    stop = true;
    audio.join();

    EXPECT_GE (ticks, 50);
    EXPECT_GE (blocks.load(), 150);
    EXPECT_GE (processor.getPreparationCount(), 4);
    EXPECT_EQ (outOfRange, 0);

    // Still alive: a final preparation and ordinary blocks bring columns.
    drainColumns (fifo);
    host.prepare();
    host.run (24, blocksOf (512), sineFill (48000.0));
    EXPECT_GE (waitForColumns (fifo, 10), 10);
}
