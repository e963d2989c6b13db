#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace sivorn
{

/** One measured block: the sum of its squared weighted samples over all channels, and its length. */
struct LoudnessBlock
{
    double sumSquares = 0.0;
    int32_t numSamples = 0;
};

/** Sums over the blocks that pass the gate. */
struct GatedTotals
{
    double sumSquares = 0.0;
    int64_t numSamples = 0;
};

/** No block whose mean power is below this can ever pass the gate. */
constexpr double gateFloorPower = 1.0e-7;

/** A block's mean power per sample (the sum of its channels' mean squares); 0 for an empty block. */
inline double meanPowerOf (double sumSquares, int64_t numSamples) noexcept
{
    return numSamples > 0 ? sumSquares / (double) numSamples : 0.0;
}

/** 10 dB below the ungated mean power, never below the floor. */
inline double relativeGate (double totalSumSquares, int64_t totalNumSamples) noexcept
{
    return juce::jmax (0.1 * totalSumSquares / (double) totalNumSamples, gateFloorPower);
}

/** The gated totals recomputed from every block, in order of arrival: the definition the index must match. */
GatedTotals computeGatedTotals (const LoudnessBlock* blocks, size_t numBlocks) noexcept;

/**
    Every block since a reset, kept so that the totals of the blocks passing the
    relative gate can be had after each new block without visiting them all.

    Blocks are filed into fine buckets by mean power (a monotone mapping taken from the
    bits of the double), with per-bucket totals in a Fenwick tree, so everything above
    the gate's bucket is one prefix sum. Only the bucket holding the gate needs its
    blocks in order: it gets a treap with subtree totals and in-order links, built when
    the gate enters that bucket and kept for the two most recent gate buckets. A finger
    on the lowest passing block of that bucket follows the gate, which moves ever more
    slowly as the session grows, so a query steps over the few blocks the gate crossed
    instead of searching. New blocks are appended to their bucket's chunk list: a long
    history costs memory but not time, since everything touched per block stays in cache.

    Memory: 12 bytes per block whose mean power is at least the floor (silence is not
    stored), taken from slabs of 1024 chunks of 85 blocks that are allocated as the history
    grows (one allocation of 1 MiB per 87040 blocks) and kept across resets.
*/
class GatedBlockIndex
{
public:
    GatedBlockIndex();

    void reset();

    /** Adds one block. Sums that are not finite or negative count as 0. */
    void add (LoudnessBlock block);

    /** The totals of the blocks whose mean power is at least the gate; zero when nothing passes. */
    GatedTotals getGatedTotals();

    double getTotalSumSquares() const noexcept { return totalSumSquares; }
    int64_t getTotalNumSamples() const noexcept { return totalNumSamples; }
    int64_t getNumStoredBlocks() const noexcept { return numStoredBlocks; }

    /** Bytes held for the history, for memory reports. */
    size_t getAllocatedBytes() const noexcept;

    /** Bucket index of a mean power at or above the floor; exposed for tests of its ordering. */
    static int bucketOf (double meanPower) noexcept;

    static constexpr int minExponent = -24; // 2^-24 is just below the floor
    static constexpr int maxExponent = 63;  // larger powers all share the top bucket
    static constexpr int subBucketBits = 5; // 32 buckets an octave, about 0.09 dB each
    static constexpr int numBuckets = (maxExponent - minExponent + 1) << subBucketBits;

private:
    /** One block as the history keeps it: 12 bytes, so an append touches one cache line. */
    struct Entry
    {
        uint32_t sumBits[2]; // the double's bits: keeps the entry at 4-byte alignment
        int32_t numSamples;

        double getSum() const noexcept;
        void set (double sum, int32_t count) noexcept;
    };

    struct Chunk
    {
        static constexpr int capacity = 85; // 1 KiB with the link
        Entry entries[capacity];
        int32_t next;
    };

    /** A bucket's chunk list; the fill of its last chunk is kept here, where every append looks. */
    struct Bucket
    {
        int32_t head = -1;
        int32_t tail = -1;
        int32_t tailSize = 0;
    };

    struct Node
    {
        double key;
        double sumSquares;
        double subtreeSum;
        int64_t subtreeCount;
        int32_t numSamples;
        uint32_t priority;
        int32_t left;
        int32_t right;
        int32_t previous; // in order of key, equal keys in order of arrival
        int32_t next;
    };

    /** The blocks of one bucket in order of mean power, with a finger at the gate. */
    struct SortedBucket
    {
        int bucket = -1;
        uint64_t lastUse = 0;
        int32_t root = -1;
        int32_t last = -1;
        std::vector<Node> nodes;

        bool fingerValid = false;
        double fingerGate = 0.0;
        int32_t firstPassing = -1;
        GatedTotals passing;
        int fingerSteps = 0;
    };

    Chunk& chunkAt (int32_t index) noexcept;
    int32_t allocateChunk();
    void appendToBucket (int bucket, LoudnessBlock block);

    void fenwickAdd (int bucket, double sum, int64_t count) noexcept;
    GatedTotals fenwickTotalsAbove (int bucket) const noexcept;

    SortedBucket& sortedBucketFor (int bucket);
    void insertNode (SortedBucket& sorted, double sumSquares, int32_t numSamples);
    int32_t insertInto (std::vector<Node>& nodes, int32_t tree, int32_t node) noexcept;
    void split (std::vector<Node>& nodes, int32_t tree, double key, int32_t& left, int32_t& right) noexcept;
    static void pull (std::vector<Node>& nodes, int32_t node) noexcept;
    static GatedTotals totalsAtOrAbove (const SortedBucket& sorted, double key, int32_t& lowest) noexcept;
    static GatedTotals passingInBucket (SortedBucket& sorted, double gate) noexcept;

    double totalSumSquares = 0.0;
    int64_t totalNumSamples = 0;
    int64_t numStoredBlocks = 0;

    std::vector<Bucket> buckets;
    std::vector<double> fenwickSums;
    std::vector<int64_t> fenwickCounts;

    static constexpr int chunksPerSlab = 1024;
    std::vector<std::unique_ptr<Chunk[]>> slabs;
    int32_t usedChunks = 0;

    std::array<SortedBucket, 2> sortedBuckets;
    uint64_t useCounter = 0;
    uint32_t randomState = 0x9e3779b9u;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GatedBlockIndex)
};

} // namespace sivorn
