/*
 * Keeps the loudness blocks since a reset as per-cell sums filed by mean power, so the
 * relative-gated totals come without revisiting the history. add cleans a block and adds it to the
 * ungated totals. Blocks at or above the floor also go into their cell and into a Fenwick tree
 * over 32-cell groups, and the first maxExactBlocks of them are kept in per-cell linked lists.
 * getGatedTotals takes everything above the gate's cell from the tree and the rest of its group.
 * It resolves the gate's own cell from the kept blocks, or from its steady and spread parts, and
 * records an error bound. computeGatedTotals is the full two-pass recomputation the index is held
 * to.
 */
#include "GatedBlockIndex.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace sivorn
{

namespace
{
    // Joins the totals above the gate's cell with that cell's own passing share.
    GatedTotals operator+ (GatedTotals a, GatedTotals b) noexcept
    {
        return { a.sumSquares + b.sumSquares, a.numSamples + b.numSamples };
    }

    // NaN, infinite, zero or negative sums become 0 and negative counts become 0; a block with no
    // samples then has mean power 0.
    LoudnessBlock sanitised (LoudnessBlock block) noexcept
    {
        if (! (std::isfinite (block.sumSquares) && block.sumSquares > 0.0))
            block.sumSquares = 0.0;

        block.numSamples = juce::jmax (0, block.numSamples);
        return block;
    }
}

// Two passes over every block: the first gives the ungated totals and the gate, the second
// compares each block with it, so the time grows with numBlocks.
GatedTotals computeGatedTotals (const LoudnessBlock* blocks, size_t numBlocks) noexcept
{
    double sum = 0.0;
    int64_t count = 0;

    for (size_t i = 0; i < numBlocks; ++i)
    {
        const auto block = sanitised (blocks[i]);
        sum += block.sumSquares;
        count += block.numSamples;
    }

    // With no samples, relativeGate would divide by zero; nothing passes.
    if (count <= 0)
        return {};

    const auto gate = relativeGate (sum, count);
    GatedTotals passing;

    for (size_t i = 0; i < numBlocks; ++i)
    {
        const auto block = sanitised (blocks[i]);

        // E.g. blocks of mean power 1.0 and 0.01, 1000 samples each: the sum is 1010 and the count
        // 2000, so the gate is 0.0505 and only the first passes, giving {1000, 1000}.
        if (meanPowerOf (block.sumSquares, block.numSamples) >= gate)
        {
            passing.sumSquares += block.sumSquares;
            passing.numSamples += block.numSamples;
        }
    }

    return passing;
}

//==============================================================================
GatedBlockIndex::GatedBlockIndex()
    : cells ((size_t) numBuckets),
      fenwickSums ((size_t) numGroups + 1, 0.0),
      fenwickCounts ((size_t) numGroups + 1, 0),
      newestKept ((size_t) numBuckets, -1)
{
    // add never lets kept grow past maxExactBlocks, so this capacity is never exceeded and kept
    // never reallocates.
    kept.reserve ((size_t) maxExactBlocks);
}

// keeping turns on again and every cell's list head goes back to -1, so the exact phase restarts;
// the vectors keep their sizes.
void GatedBlockIndex::reset()
{
    totalSumSquares = 0.0;
    totalNumSamples = 0;
    numStoredBlocks = 0;
    lastErrorBoundLu = 0.0;

    std::fill (cells.begin(), cells.end(), Cell {});
    std::fill (fenwickSums.begin(), fenwickSums.end(), 0.0);
    std::fill (fenwickCounts.begin(), fenwickCounts.end(), int64_t { 0 });

    keeping = true;
    std::fill (newestKept.begin(), newestKept.end(), -1);
    kept.clear();
}

// Reads the IEEE-754 bits: the unbiased exponent picks the octave and the top 10 mantissa bits one
// of 1024 even steps in it. E.g. 1.0 gives (0 + 24) << 10 = 24576, and 1.5 gives 24576 + 512 =
// 25088.
int GatedBlockIndex::bucketOf (double meanPower) noexcept
{
    uint64_t bits = 0;
    std::memcpy (&bits, &meanPower, sizeof (bits));

    const auto exponent = (int) ((bits >> 52) & 0x7ff) - 1023;

    // Powers of 2^13 and above all land in the top cell.
    if (exponent > maxExponent)
        return numBuckets - 1;

    const auto sub = (int) ((bits >> (52 - subBucketBits)) & ((1u << subBucketBits) - 1));
    // Exponents below minExponent would clamp into the lowest octave, but callers pass only powers
    // at or above gateFloorPower, which lies inside that octave.
    return ((juce::jmax (exponent, minExponent) - minExponent) << subBucketBits) | sub;
}

// Undoes bucketOf: bucket 25088 gives octave 0 and step 512, so 1.5 × 2^0 = 1.5.
double GatedBlockIndex::bucketLowerEdge (int bucket) noexcept
{
    const auto exponent = (bucket >> subBucketBits) + minExponent;
    const auto sub = bucket & ((1 << subBucketBits) - 1);
    return std::ldexp (1.0 + (double) sub / (double) (1 << subBucketBits), exponent);
}

double GatedBlockIndex::bucketUpperEdge (int bucket) noexcept
{
    return bucket + 1 < numBuckets ? bucketLowerEdge (bucket + 1) : std::numeric_limits<double>::infinity();
}

void GatedBlockIndex::add (LoudnessBlock block)
{
    block = sanitised (block);
    // Every block, even one below the floor, counts toward the ungated totals that set the gate.
    totalSumSquares += block.sumSquares;
    totalNumSamples += block.numSamples;

    const auto key = meanPowerOf (block.sumSquares, block.numSamples);

    // The gate is never below gateFloorPower, so a block below it can never pass and is left out
    // of the cells.
    if (! (key >= gateFloorPower))
        return;

    const auto bucket = bucketOf (key);
    cells[(size_t) bucket].add (bucket, key, block);
    // A cell's group is its bucket without the low 5 bits.
    fenwickAdd (bucket >> groupBits, block.sumSquares, block.numSamples);
    ++numStoredBlocks;

    if (! keeping)
        return;

    // The block that finds the store full is filed in its cell but not kept; clear keeps the
    // capacity, so getAllocatedBytes does not change.
    if (kept.size() == (size_t) maxExactBlocks)
    {
        // From here on the cells carry the history on their own.
        keeping = false;
        kept.clear();
        return;
    }

    // Each kept block links to its cell's previous head, so a cell's blocks form a list walked
    // newest first.
    kept.push_back ({ block.sumSquares, block.numSamples, newestKept[(size_t) bucket] });
    newestKept[(size_t) bucket] = (int32_t) kept.size() - 1;
}

GatedTotals GatedBlockIndex::getGatedTotals()
{
    lastErrorBoundLu = 0.0;

    // No samples yet: zero totals and a zero bound.
    if (totalNumSamples <= 0)
        return {};

    const auto gate = relativeGate (totalSumSquares, totalNumSamples);
    const auto bucket = bucketOf (gate);
    // Cells above the gate's cell hold only powers at or above its upper edge, so they pass whole.
    auto totals = cellTotalsAbove (bucket);
    const auto& cell = cells[(size_t) bucket];

    // An empty gate cell leaves nothing uncertain, and the bound stays 0.
    if (cell.count() == 0)
        return totals;

    // While keeping, every stored block is in the lists, so the gate's cell is settled block by
    // block and the bound stays 0.
    if (keeping)
        return totals + keptBlocksPassing (bucket, gate);

    // The steady blocks pass or fail as one, exactly; only the spread part is estimated.
    if (cell.steadyCount > 0 && cell.steadyPower >= gate)
        totals = totals + GatedTotals { cell.steadySum, cell.steadyCount };

    const auto estimate = cell.spreadPassing (bucket, gate);
    // The bound covers only the spread part; the steady blocks are already judged exactly in
    // totals.
    lastErrorBoundLu = errorBoundLu (totals, cell.spreadCount, bucket, estimate.numSamples);
    return totals + estimate;
}

// Capacities, not sizes, so the figure stays the same once the kept blocks are let go.
size_t GatedBlockIndex::getAllocatedBytes() const noexcept
{
    return cells.capacity() * sizeof (Cell)
         + fenwickSums.capacity() * sizeof (double)
         + fenwickCounts.capacity() * sizeof (int64_t)
         + newestKept.capacity() * sizeof (int32_t)
         + kept.capacity() * sizeof (KeptBlock);
}

//==============================================================================
// The tree runs over reversed group order, so the totals above a group are one prefix sum
// and no subtraction loses the passing share to rounding.
void GatedBlockIndex::fenwickAdd (int group, double sum, int64_t count) noexcept
{
    // Group g sits at index numGroups - g: with 1184 groups, the top group 1183 sits at 1 and
    // group 0 at 1184.
    for (auto i = numGroups - group; i <= numGroups; i += i & -i)
    {
        fenwickSums[(size_t) i] += sum;
        fenwickCounts[(size_t) i] += count;
    }
}

GatedTotals GatedBlockIndex::fenwickTotalsAbove (int group) const noexcept
{
    GatedTotals totals;

    // The prefix up to numGroups - 1 - group covers exactly the groups above it; for the top group
    // it is 0 and the loop adds nothing.
    for (auto i = numGroups - 1 - group; i > 0; i -= i & -i)
    {
        totals.sumSquares += fenwickSums[(size_t) i];
        totals.numSamples += fenwickCounts[(size_t) i];
    }

    return totals;
}

GatedTotals GatedBlockIndex::cellTotalsAbove (int bucket) const noexcept
{
    const auto group = bucket >> groupBits;
    auto totals = fenwickTotalsAbove (group);

    // The cells above the bucket in its own group, at most 31, are summed one by one.
    for (auto above = bucket + 1; above < (group + 1) << groupBits; ++above)
    {
        totals.sumSquares += cells[(size_t) above].sum();
        totals.numSamples += cells[(size_t) above].count();
    }

    return totals;
}

GatedTotals GatedBlockIndex::keptBlocksPassing (int bucket, double gate) const noexcept
{
    GatedTotals passing;

    // Follows the links from the cell's newest kept block until -1.
    for (auto index = newestKept[(size_t) bucket]; index >= 0; index = kept[(size_t) index].previousInCell)
    {
        const auto& block = kept[(size_t) index];

        if (meanPowerOf (block.sumSquares, block.numSamples) >= gate)
        {
            passing.sumSquares += block.sumSquares;
            passing.numSamples += block.numSamples;
        }
    }

    return passing;
}

// Whatever share of the spread part passes, the exact mean and ours are both means of the
// passing totals so far and some of the spread part's samples at powers within the cell.
double GatedBlockIndex::errorBoundLu (GatedTotals passing, int64_t uncertainCount, int bucket, int64_t estimatedCount) noexcept
{
    // No uncertain samples: the reading is exact.
    if (uncertainCount == 0)
        return 0.0;

    if (passing.numSamples + estimatedCount == 0)
        return std::numeric_limits<double>::infinity(); // we pass nothing; the exact reading may not

    const auto n = (double) uncertainCount;
    const auto count = (double) passing.numSamples;
    // The means with all n uncertain samples at the cell's lower or upper edge; for the top cell
    // the upper edge is infinite, and so is the bound.
    auto lowest = (passing.sumSquares + bucketLowerEdge (bucket) * n) / (count + n);
    auto highest = (passing.sumSquares + bucketUpperEdge (bucket) * n) / (count + n);

    if (passing.numSamples > 0)
    {
        const auto mean = passing.sumSquares / count;
        lowest = juce::jmin (lowest, mean);
        highest = juce::jmax (highest, mean);
    }

    // A ratio of 1.001 between highest and lowest gives about 0.0043 LU.
    return 10.0 * std::log10 (highest / lowest);
}

//==============================================================================
double GatedBlockIndex::Cell::placeOf (int bucket, double power) noexcept
{
    // 0 at the lower edge and 1 at the upper edge; the top cell has no width, so every place in it
    // is 0.
    const auto low = bucketLowerEdge (bucket);
    const auto high = bucketUpperEdge (bucket);
    return std::isfinite (high) ? juce::jlimit (0.0, 1.0, (power - low) / (high - low)) : 0.0;
}

void GatedBlockIndex::Cell::add (int bucket, double power, LoudnessBlock block) noexcept
{
    // One vote a block keeps the level that most of the cell's recent blocks share as the steady one.
    if (steadyCount > 0 && std::abs (power - steadyPower) <= steadyTolerance * steadyPower)
    {
        steadySum += block.sumSquares;
        steadyCount += block.numSamples;
        ++steadyVotes;
        return;
    }

    // An empty cell has zero count and votes, so its first block becomes the steady level and the
    // empty one moved to the spread adds nothing. From 3 votes, two blocks at other levels go to
    // the spread and the third replaces the steady level.
    if (--steadyVotes <= 0)
    {
        const auto place = placeOf (bucket, steadyPower);
        addToSpread (steadySum, steadyCount, place);
        steadyPower = power;
        steadySum = block.sumSquares;
        steadyCount = block.numSamples;
        steadyVotes = 1;
        return;
    }

    addToSpread (block.sumSquares, block.numSamples, placeOf (bucket, power));
}

// The squared places are weighted by samples, so spreadPassing gets the variance of the places per
// sample from this and the mean.
void GatedBlockIndex::Cell::addToSpread (double sum, int64_t count, double place) noexcept
{
    spreadSum += sum;
    spreadCount += count;
    spreadSquaredPlaces += (double) count * place * place;
}

// The spread part's samples taken as a mixture: a share spread evenly over the cell and the rest
// at one power, with the mixture's mean and variance those of the samples. That holds exactly for
// a smooth spread of levels (anything that varies), for one more steady level, and for the two.
GatedTotals GatedBlockIndex::Cell::spreadPassing (int bucket, double gate) const noexcept
{
    if (spreadCount == 0)
        return {};

    const auto n = (double) spreadCount;
    const auto low = bucketLowerEdge (bucket);
    const auto high = bucketUpperEdge (bucket);

    // The top cell has no width, so its spread part passes whole or not at all by its mean power.
    if (! std::isfinite (high))
        return spreadSum / n >= gate ? GatedTotals { spreadSum, spreadCount } : GatedTotals {};

    const auto width = high - low;
    const auto mean = juce::jlimit (0.0, 1.0, (spreadSum / n - low) / width);
    // Mean of the squared places less the squared mean, kept at 0 or above against rounding.
    const auto variance = juce::jmax (0.0, spreadSquaredPlaces / n - mean * mean);

    // The even share u solves u^2 - b u + 12 variance = 0.
    const auto b = 1.0 + 12.0 * (mean - 0.5) * (mean - 0.5) + 12.0 * variance;
    // The smaller root, clamped to [0, 1]. With variance 0 it is 0: one level at the mean. With
    // mean 0.5 and variance 1/12, b is 2 and the root is 1: all even.
    const auto even = juce::jlimit (0.0, 1.0, 0.5 * (b - std::sqrt (juce::jmax (0.0, b * b - 48.0 * variance))));
    // When all is even, the single level's share 1 - even is 0, so its place has no weight.
    const auto single = even < 1.0 ? juce::jlimit (0.0, 1.0, (mean - 0.5 * even) / (1.0 - even)) : 0.5;

    const auto gatePlace = juce::jlimit (0.0, 1.0, (gate - low) / width);
    // The single level passes whole or not at all; the even part passes for the stretch of the
    // cell above the gate.
    const auto singleShare = single >= gatePlace ? 1.0 - even : 0.0;
    const auto evenShare = even * (1.0 - gatePlace);
    const auto share = singleShare + evenShare;

    if (share >= 1.0)
        return { spreadSum, spreadCount };

    // Rounded to whole samples; a share that rounds to none passes nothing.
    const auto passingCount = (int64_t) std::llround (share * n);

    if (passingCount <= 0)
        return {};

    // The passing part's mean place: the single level at its place, the even part at the middle of
    // [gatePlace, 1].
    const auto passingPlace = (singleShare * single + evenShare * 0.5 * (1.0 + gatePlace)) / share;
    return { (double) passingCount * (low + passingPlace * width), passingCount };
}

} // namespace sivorn
