/*
 * Tests mono mixing. mixToMono averages the channels sample by sample and writes a non-finite
 * result as zero. forEachMonoChunk splits a long block into pieces no larger than the scratch
 * buffer and passes each piece to the callback.
 */
#include "engine/MonoMix.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

TEST (MonoMix, AveragesChannelsAndMeasuresNonFiniteAsZero)
{
    const float left[] = { 1.0f, 0.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() };
    const float right[] = { 0.0f, 0.5f, 1.0f, 1.0f };
    const float* channels[] = { left, right };

    float out[4] = {};
    sivorn::mixToMono (channels, 2, 0, 4, out);

    // (1 + 0) / 2 = 0.5 and (0.5 + 0.5) / 2 = 0.5; the NaN and infinity columns come out as 0.
    EXPECT_EQ (out[0], 0.5f);
    EXPECT_EQ (out[1], 0.5f);
    EXPECT_EQ (out[2], 0.0f);
    EXPECT_EQ (out[3], 0.0f);
}

TEST (MonoMix, LongBlocksArriveInScratchSizedChunks)
{
    std::vector<float> samples (40000, 0.25f);
    const float* channels[] = { samples.data() };
    std::vector<float> scratch (16384);
    std::vector<int> chunks;
    float total = 0.0f;

    sivorn::forEachMonoChunk (channels, 1, (int) samples.size(), scratch.data(), (int) scratch.size(),
                              [&] (const float* chunk, int count)
                              {
                                  chunks.push_back (count);
                                  total += chunk[count - 1];
                              });

    // 40000 = 2 × 16384 + 7232.
    EXPECT_EQ (chunks, (std::vector<int> { 16384, 16384, 7232 }));
    // One channel, so each chunk's last sample is 0.25, and three chunks add up to 0.75.
    EXPECT_EQ (total, 0.75f);
}
