#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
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
    The history of every block since a reset, in a fixed amount of memory, from which the
    totals of the blocks passing the relative gate come after each new block in a time that
    does not grow with the session.

    Blocks are filed into a fine grid of cells by mean power (1024 cells an octave, taken from
    the bits of the double, so at most 0.0042 dB wide), each keeping the exact sum and sample
    count of its blocks; groups of 32 cells have their totals in a Fenwick tree, so everything
    above the gate's cell is one prefix sum and at most 31 cells. Only the cell that holds the
    gate needs more than its totals:
    - For the first maxExactBlocks blocks at or above the floor (17.5 minutes of the analyser's
      blocks at 48 kHz) each block is also kept, linked to the others of its cell, and the gate's
      cell is resolved block by block: the totals are those of the full recomputation, but for
      the order of the additions.
    - After that the kept blocks are let go. Each cell keeps apart the blocks of one steady
      level (a tone, a test signal: blocks of one mean power, which pass or fail together) and
      the squared places of its other blocks; the gate's cell passes its steady blocks when
      their power reaches the gate, and the share of the others that a mixture of an even
      spread and one more level, with their mean and variance, puts at or above the gate.

    Bounds, whatever the session's length:
    - Memory: everything is sized at construction: 37888 cells of 56 bytes, their links, the
      groups, and room for maxExactBlocks kept blocks of 16 bytes: 3.2 MiB (getAllocatedBytes).
    - Error: a cell holds one stretch of powers, so every cell but the gate's is judged exactly,
      and so are the gate cell's steady blocks. Let P be the mean of what passes of those and
      n the other blocks' samples in the gate's cell, whose powers lie in [lo, hi). Any share of
      them passing gives a mean between min (P, that mean with all n at lo) and max (P, with all
      n at hi): the exact reading and ours both lie there, and the distance is the bound that
      getErrorBoundLu gives. With P above hi it is at most 4.343 dB times n over the passing
      samples (0 while blocks are kept): under 0.001 LU while fewer than 1 in 4300 passing
      samples share the gate's cell. The mixture is far closer than the bound: on a day of
      drifting programme with tones, noise and music (the tests') it stays within 0.0006 LU.
    - Time: an add is one cell and a Fenwick update of 11 steps (and one link while blocks are
      kept); a query is a Fenwick prefix of 11 steps, at most 31 cells, the gate cell's
      estimate and, while blocks are kept, one walk over the blocks kept in the gate's cell
      (at most maxExactBlocks). Letting the kept blocks go is one flag. Nothing is rebuilt.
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

    /** How far, in LU, the last totals of getGatedTotals can be from the exact ones (0: exact). */
    double getErrorBoundLu() const noexcept { return lastErrorBoundLu; }

    double getTotalSumSquares() const noexcept { return totalSumSquares; }
    int64_t getTotalNumSamples() const noexcept { return totalNumSamples; }

    /** Blocks at or above the floor since the reset: every block that can ever pass. */
    int64_t getNumStoredBlocks() const noexcept { return numStoredBlocks; }

    /** True while every stored block is kept and the totals are exact. */
    bool keepsEveryBlock() const noexcept { return keeping; }

    /** Bytes held for the history, for memory reports. */
    size_t getAllocatedBytes() const noexcept;

    /** Cell of a mean power at or above the floor; exposed for tests of its ordering. */
    static int bucketOf (double meanPower) noexcept;

    /** The lowest mean power of a cell; the top cell also holds every larger power. */
    static double bucketLowerEdge (int bucket) noexcept;

    static constexpr int minExponent = -24;  // 2^-24 is just below the floor
    static constexpr int maxExponent = 12;   // larger powers (above +39 dB) all share the top cell
    static constexpr int subBucketBits = 10; // 1024 cells an octave, at most 0.0042 dB each
    static constexpr int numBuckets = (maxExponent - minExponent + 1) << subBucketBits;
    static constexpr int maxExactBlocks = 1 << 16;

private:
    static constexpr int groupBits = 5;
    static constexpr int numGroups = numBuckets >> groupBits;

    /** Blocks whose mean powers lie this close, relatively, count as one steady level. */
    static constexpr double steadyTolerance = 1.0e-9;

    /**
        The totals of one cell's blocks, in two parts: the blocks of one steady level (the level
        that most of its recent blocks share: a tone, a test signal), which pass or fail the gate
        together, and the spread of all the others, with the squares of their places in the cell.
    */
    struct Cell
    {
        double spreadSum = 0.0;
        int64_t spreadCount = 0;
        double spreadSquaredPlaces = 0.0; // sample-weighted, each block's place from 0 (bottom) to 1 (top)

        double steadyPower = 0.0;
        double steadySum = 0.0;
        int64_t steadyCount = 0;
        int32_t steadyVotes = 0;

        double sum() const noexcept { return spreadSum + steadySum; }
        int64_t count() const noexcept { return spreadCount + steadyCount; }

        void add (int bucket, double power, LoudnessBlock block) noexcept;
        GatedTotals spreadPassing (int bucket, double gate) const noexcept;

    private:
        void addToSpread (double sum, int64_t count, double place) noexcept;
        static double placeOf (int bucket, double power) noexcept;
    };

    /** One kept block, linked to the one kept before it in the same cell. */
    struct KeptBlock
    {
        double sumSquares;
        int32_t numSamples;
        int32_t previousInCell;
    };

    static double bucketUpperEdge (int bucket) noexcept;
    static double errorBoundLu (GatedTotals passing, int64_t uncertainCount, int bucket, int64_t estimatedCount) noexcept;

    void fenwickAdd (int group, double sum, int64_t count) noexcept;
    GatedTotals fenwickTotalsAbove (int group) const noexcept;
    GatedTotals cellTotalsAbove (int bucket) const noexcept;
    GatedTotals keptBlocksPassing (int bucket, double gate) const noexcept;

    double totalSumSquares = 0.0;
    int64_t totalNumSamples = 0;
    int64_t numStoredBlocks = 0;
    double lastErrorBoundLu = 0.0;

    std::vector<Cell> cells;
    std::vector<double> fenwickSums;
    std::vector<int64_t> fenwickCounts;

    bool keeping = true;
    std::vector<int32_t> newestKept; // per cell, -1 for none
    std::vector<KeptBlock> kept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GatedBlockIndex)
};

} // namespace sivorn
