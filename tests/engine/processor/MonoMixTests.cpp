/*
 * Checks the two mono-mixing helpers. mixToMono writes the average of the channels into an output
 * buffer, one sample at a time. forEachMonoChunk mixes a long block through a caller-supplied
 * scratch buffer and passes each filled piece, with its length, to a callback.
 */
#include "engine/processor/MonoMix.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

// A sample that is not finite counts as 0 on its own; the other channel still counts.
TEST (MonoMix, AveragesChannelsAndMeasuresNonFiniteAsZero)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    const auto loudest = std::numeric_limits<float>::max();

    const float left[] = { 1.0f, 0.5f, nan, inf, -inf, nan, loudest, -loudest };
    // Reading the two rows column by column: in column 2, NaN counts as 0 and 1 stays, so (0 + 1)
    // / 2 gives 0.5. In column 4, both samples are non-finite, giving 0. In column 6, loudest +
    // loudest would overflow a float to infinity, yet the expected mean is loudest itself.
    const float right[] = { 0.0f, 0.5f, 1.0f, 1.0f, inf, nan, loudest, -loudest };
    const float* channels[] = { left, right };

    float out[8] = {};
    sivorn::mixToMono (channels, 2, 0, 8, out);

    EXPECT_EQ (out[0], 0.5f);
    EXPECT_EQ (out[1], 0.5f);
    EXPECT_EQ (out[2], 0.5f);
    EXPECT_EQ (out[3], 0.5f);
    EXPECT_EQ (out[4], 0.0f);
    EXPECT_EQ (out[5], 0.0f);
    EXPECT_EQ (out[6], loudest);
    EXPECT_EQ (out[7], -loudest);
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

    // 40000 samples split into two full scratch loads of 16384, and 16384 + 16384 + 7232 = 40000.
    EXPECT_EQ (chunks, (std::vector<int> { 16384, 16384, 7232 }));
    // The last sample of each of the three chunks is 0.25, and three of them sum to exactly 0.75
    // in float.
    EXPECT_EQ (total, 0.75f);
}
