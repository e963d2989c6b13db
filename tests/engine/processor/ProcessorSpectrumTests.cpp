/*
 * Checks that the processor's spectrum fifo receives each block's mono mix. A 1500 Hz sine at 0.6
 * amplitude is driven through stereo, mono and one-oversized-block layouts. The resulting
 * magnitudes must peak at bin 64 with about 0.15.
 */
#include "engine/processor/PluginProcessor.h"
#include "support/HostDriver.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using quavrel::test::HostDriver;

struct SpectrumFeedCase
{
    const char* name;
    int channels;
    int blockSize;
};

class ProcessorSpectrumFeed : public testing::TestWithParam<SpectrumFeedCase> {};

// The processor's own spectrum source receives the block's mono mix; a one-channel block
// is that channel, at its own level.
TEST_P (ProcessorSpectrumFeed, BlocksReachTheSpectrumSourceAsTheirMonoMix)
{
    const auto& c = GetParam();
    const double rate = 48000.0;
    // 64 × 48000 / 2048 = 1500 Hz, exactly on bin 64 of a 2048-point spectrum.
    const auto frequency = 64.0 * rate / 2048.0;

    SivornAudioProcessor processor;
    HostDriver host (processor, rate, c.blockSize, c.channels);
    host.prepare();
    // Ceiling division gives enough blocks for 2048 samples: 4 blocks of 512, or 1 block of 20000.
    host.run ((2048 + c.blockSize - 1) / c.blockSize, [&] (int) { return c.blockSize; },
              [&] (int i, juce::AudioBuffer<float>& block)
              {
                  // Each block continues the sine's phase from sample i × blockSize.
                  quavrel::test::fillSine (block, frequency, rate, (int64_t) i * c.blockSize, 0.6f);
              });

    std::vector<float> magnitudes;
    double magnitudesRate = 0.0;
    ASSERT_TRUE (processor.getSpectrumFifo().computeMagnitudes (magnitudes, magnitudesRate));
    EXPECT_EQ (magnitudesRate, rate);

    const auto peak = std::max_element (magnitudes.begin(), magnitudes.end());
    EXPECT_EQ (peak - magnitudes.begin(), 64);
    // 0.6 / 4 = 0.15 is the expected peak magnitude for any layout, so a one-channel block is not
    // scaled differently from a stereo mix.
    EXPECT_NEAR (*peak, 0.6f / 4.0f, 0.002f);
}

INSTANTIATE_TEST_SUITE_P (Table, ProcessorSpectrumFeed, testing::Values (
    SpectrumFeedCase { "Stereo", 2, 512 },
    SpectrumFeedCase { "OneChannel", 1, 512 },
    SpectrumFeedCase { "BlockLongerThanTheScratch", 2, 20000 }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });
