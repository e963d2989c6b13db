/*
 * Checks the streaming-store helpers against plain results: streamInterleaved must write the two
 * channels alternately exactly as a loop would, and streamFloatPairs must write each pair of
 * samples as an atomic store of packFloats would. Each region is placed at every listed
 * destination and source offset over guard values and checked element by element.
 */
#include "engine/queues/PackedFloats.h"
#include "engine/queues/StreamingStores.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace
{
    // Every way a region can sit against the 16-byte lines the streaming stores write, and
    // lengths around the four- and two-element steps they take.
    constexpr size_t destinationOffsets[] = { 0, 1, 2, 3, 4, 5 };
    constexpr size_t sourceOffsets[] = { 0, 1 };
    constexpr size_t lengths[] = { 0, 1, 2, 3, 4, 5, 7, 8, 9, 31, 64, 67 };
    // Elements in each destination buffer; every checked region must end inside it.
    constexpr size_t room = 96;
    // -7 lies outside both ramps used below, so an element still holding it was never written.
    constexpr float untouched = -7.0f;
    constexpr uint64_t untouchedWord = 0xdeadbeefcafef00dull;

    std::vector<float> ramp (size_t count, float start)
    {
        std::vector<float> values (count);

        for (size_t i = 0; i < count; ++i)
            values[i] = start + 0.5f * (float) i;

        return values;
    }

    std::string where (size_t destinationOffset, size_t sourceOffset, size_t length)
    {
        return "destination +" + std::to_string (destinationOffset) + ", source +" + std::to_string (sourceOffset)
             + ", " + std::to_string (length) + " elements";
    }

    /** Expects what lies at [offset, offset + length) and the guard value everywhere else. */
    template <typename Value, typename Expected>
    void expectRegion (const Value* storage, size_t offset, size_t length, Value guard, Expected&& expected,
                       const std::string& context)
    {
        // The whole buffer is checked, not only the region, so a store that spills past either end
        // fails.
        for (size_t i = 0; i < room; ++i)
        {
            const auto inside = i >= offset && i < offset + length;
            const auto want = inside ? expected (i - offset) : guard;
            ASSERT_EQ (storage[i], want) << context << ", element " << i;
        }
    }
}

TEST (StreamingStores, InterleavedFramesLandExactlyWhereAPlainLoopPutsThem)
{
    const auto left = ramp (room, 1.0f);
    const auto right = ramp (room, -100.0f);

    for (const auto offset : destinationOffsets)
        for (const auto from : sourceOffsets)
            for (const auto length : lengths)
            {
                // Interleaving writes two floats per frame; rows such as offset 5 with 64 or 67
                // frames would overrun the 96 elements and are skipped.
                if (offset + 2 * length > room)
                    continue;

                // The 64-byte alignment makes offset zero start a 16-byte line, so each offset
                // fixes a known position within a line.
                alignas (64) float destination[room];
                std::fill (std::begin (destination), std::end (destination), untouched);

                sivorn::streamInterleaved (destination + offset, left.data() + from, right.data() + from, length);
                // Called after each stream, before the destination is read back.
                sivorn::streamedStoresDone();

                expectRegion (destination, offset, 2 * length, untouched,
                              [&] (size_t i) { return (i % 2 == 0 ? left : right)[from + i / 2]; },
                              where (offset, from, length));
            }
}

TEST (StreamingStores, FloatPairsLandExactlyWhereAtomicStoresPutThem)
{
    // 2 × 96 + 2 samples leave room for source offset 1 plus two samples for each of up to 67
    // pairs.
    const auto samples = ramp (2 * room + 2, 3.0f);

    for (const auto offset : destinationOffsets)
        for (const auto from : sourceOffsets)
            for (const auto length : lengths)
            {
                alignas (64) std::atomic<uint64_t> destination[room];

                for (auto& word : destination)
                    word.store (untouchedWord, std::memory_order_relaxed);

                // Pairs start on any sample, odd ones included.
                sivorn::streamFloatPairs (destination + offset, samples.data() + from, length);
                sivorn::streamedStoresDone();

                // The words are copied out with relaxed loads so expectRegion can compare plain
                // values.
                uint64_t seen[room];

                for (size_t i = 0; i < room; ++i)
                    seen[i] = destination[i].load (std::memory_order_relaxed);

                // Pair k is built from samples from + 2k and from + 2k + 1; with from = 1 every
                // pair starts on an odd sample.
                expectRegion (seen, offset, length, untouchedWord,
                              [&] (size_t k) { return sivorn::packFloats (samples[from + 2 * k], samples[from + 2 * k + 1]); },
                              where (offset, from, length));
            }
}
