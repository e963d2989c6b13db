#include "GatedBlockIndex.h"

#include <cmath>
#include <cstring>

namespace sivorn
{

namespace
{
    LoudnessBlock sanitised (LoudnessBlock block) noexcept
    {
        if (! (std::isfinite (block.sumSquares) && block.sumSquares > 0.0))
            block.sumSquares = 0.0;

        block.numSamples = juce::jmax (0, block.numSamples);
        return block;
    }
}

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

    if (count <= 0)
        return {};

    const auto gate = relativeGate (sum, count);
    GatedTotals passing;

    for (size_t i = 0; i < numBlocks; ++i)
    {
        const auto block = sanitised (blocks[i]);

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
    : buckets ((size_t) numBuckets),
      fenwickSums ((size_t) numBuckets + 1, 0.0),
      fenwickCounts ((size_t) numBuckets + 1, 0)
{
    slabs.reserve (4096);

    for (auto& sorted : sortedBuckets)
        sorted.nodes.reserve (1024);
}

void GatedBlockIndex::reset()
{
    totalSumSquares = 0.0;
    totalNumSamples = 0;
    numStoredBlocks = 0;

    std::fill (buckets.begin(), buckets.end(), Bucket {});
    std::fill (fenwickSums.begin(), fenwickSums.end(), 0.0);
    std::fill (fenwickCounts.begin(), fenwickCounts.end(), int64_t { 0 });
    usedChunks = 0;

    for (auto& sorted : sortedBuckets)
    {
        sorted.bucket = -1;
        sorted.root = -1;
        sorted.nodes.clear();
    }
}

int GatedBlockIndex::bucketOf (double meanPower) noexcept
{
    uint64_t bits = 0;
    std::memcpy (&bits, &meanPower, sizeof (bits));

    const auto exponent = (int) ((bits >> 52) & 0x7ff) - 1023;

    if (exponent > maxExponent)
        return numBuckets - 1;

    const auto sub = (int) ((bits >> (52 - subBucketBits)) & ((1u << subBucketBits) - 1));
    return ((juce::jmax (exponent, minExponent) - minExponent) << subBucketBits) | sub;
}

void GatedBlockIndex::add (LoudnessBlock block)
{
    block = sanitised (block);
    totalSumSquares += block.sumSquares;
    totalNumSamples += block.numSamples;

    const auto key = meanPowerOf (block.sumSquares, block.numSamples);

    if (! (key >= gateFloorPower))
        return;

    const auto bucket = bucketOf (key);
    fenwickAdd (bucket, block.sumSquares, block.numSamples);
    appendToBucket (bucket, block);
    ++numStoredBlocks;

    for (auto& sorted : sortedBuckets)
        if (sorted.bucket == bucket)
            insertNode (sorted, block.sumSquares, block.numSamples);
}

GatedTotals GatedBlockIndex::getGatedTotals()
{
    if (totalNumSamples <= 0)
        return {};

    const auto gate = relativeGate (totalSumSquares, totalNumSamples);
    const auto bucket = bucketOf (gate);
    auto totals = fenwickTotalsAbove (bucket);

    if (buckets[(size_t) bucket].head >= 0)
    {
        const auto inBucket = passingInBucket (sortedBucketFor (bucket), gate);
        totals.sumSquares += inBucket.sumSquares;
        totals.numSamples += inBucket.numSamples;
    }

    return totals;
}

size_t GatedBlockIndex::getAllocatedBytes() const noexcept
{
    auto bytes = slabs.size() * (size_t) chunksPerSlab * sizeof (Chunk)
               + slabs.capacity() * sizeof (slabs[0])
               + buckets.size() * sizeof (Bucket)
               + fenwickSums.size() * sizeof (double)
               + fenwickCounts.size() * sizeof (int64_t);

    for (const auto& sorted : sortedBuckets)
        bytes += sorted.nodes.capacity() * sizeof (Node);

    return bytes;
}

//==============================================================================
double GatedBlockIndex::Entry::getSum() const noexcept
{
    double sum = 0.0;
    std::memcpy (&sum, sumBits, sizeof (sum));
    return sum;
}

void GatedBlockIndex::Entry::set (double sum, int32_t count) noexcept
{
    std::memcpy (sumBits, &sum, sizeof (sum));
    numSamples = count;
}

GatedBlockIndex::Chunk& GatedBlockIndex::chunkAt (int32_t index) noexcept
{
    return slabs[(size_t) (index / chunksPerSlab)][(size_t) (index % chunksPerSlab)];
}

int32_t GatedBlockIndex::allocateChunk()
{
    if ((size_t) usedChunks == slabs.size() * (size_t) chunksPerSlab)
        slabs.emplace_back (new Chunk[(size_t) chunksPerSlab]);

    const auto index = usedChunks++;
    chunkAt (index).next = -1;
    return index;
}

void GatedBlockIndex::appendToBucket (int bucket, LoudnessBlock block)
{
    auto& list = buckets[(size_t) bucket];

    if (list.tail < 0 || list.tailSize == Chunk::capacity)
    {
        const auto fresh = allocateChunk();

        if (list.tail < 0)
            list.head = fresh;
        else
            chunkAt (list.tail).next = fresh;

        list.tail = fresh;
        list.tailSize = 0;
    }

    chunkAt (list.tail).entries[list.tailSize++].set (block.sumSquares, block.numSamples);
}

// The tree runs over reversed bucket order, so the totals above a bucket are one prefix sum
// and no subtraction loses the passing share to rounding.
void GatedBlockIndex::fenwickAdd (int bucket, double sum, int64_t count) noexcept
{
    for (auto i = numBuckets - bucket; i <= numBuckets; i += i & -i)
    {
        fenwickSums[(size_t) i] += sum;
        fenwickCounts[(size_t) i] += count;
    }
}

GatedTotals GatedBlockIndex::fenwickTotalsAbove (int bucket) const noexcept
{
    GatedTotals totals;

    for (auto i = numBuckets - 1 - bucket; i > 0; i -= i & -i)
    {
        totals.sumSquares += fenwickSums[(size_t) i];
        totals.numSamples += fenwickCounts[(size_t) i];
    }

    return totals;
}

//==============================================================================
GatedBlockIndex::SortedBucket& GatedBlockIndex::sortedBucketFor (int bucket)
{
    for (auto& sorted : sortedBuckets)
    {
        if (sorted.bucket == bucket)
        {
            sorted.lastUse = ++useCounter;
            return sorted;
        }
    }

    auto& sorted = sortedBuckets[0].lastUse <= sortedBuckets[1].lastUse ? sortedBuckets[0] : sortedBuckets[1];
    sorted.bucket = bucket;
    sorted.root = -1;
    sorted.last = -1;
    sorted.nodes.clear();
    sorted.fingerValid = false;
    sorted.lastUse = ++useCounter;

    const auto& list = buckets[(size_t) bucket];

    for (auto index = list.head; index >= 0; index = chunkAt (index).next)
    {
        const auto& chunk = chunkAt (index);
        const auto size = index == list.tail ? list.tailSize : Chunk::capacity;

        for (int i = 0; i < size; ++i)
            insertNode (sorted, chunk.entries[i].getSum(), chunk.entries[i].numSamples);
    }

    return sorted;
}

void GatedBlockIndex::insertNode (SortedBucket& sorted, double sumSquares, int32_t numSamples)
{
    // xorshift: the treap only needs priorities that are unrelated to the keys.
    randomState ^= randomState << 13;
    randomState ^= randomState >> 17;
    randomState ^= randomState << 5;

    Node node;
    node.key = meanPowerOf (sumSquares, numSamples);
    node.sumSquares = sumSquares;
    node.subtreeSum = sumSquares;
    node.subtreeCount = numSamples;
    node.numSamples = numSamples;
    node.priority = randomState;
    node.left = -1;
    node.right = -1;
    node.previous = -1;
    node.next = -1;

    auto& nodes = sorted.nodes;

    // The newest block goes after every block of equal key.
    for (auto t = sorted.root; t >= 0;)
    {
        if (nodes[(size_t) t].key <= node.key)
        {
            node.previous = t;
            t = nodes[(size_t) t].right;
        }
        else
        {
            node.next = t;
            t = nodes[(size_t) t].left;
        }
    }

    const auto index = (int32_t) nodes.size();
    nodes.push_back (node);

    if (node.previous >= 0)
        nodes[(size_t) node.previous].next = index;

    if (node.next >= 0)
        nodes[(size_t) node.next].previous = index;
    else
        sorted.last = index;

    sorted.root = insertInto (nodes, sorted.root, index);

    if (sorted.fingerValid && node.key >= sorted.fingerGate)
    {
        sorted.passing.sumSquares += sumSquares;
        sorted.passing.numSamples += numSamples;

        if (sorted.firstPassing < 0 || node.key < nodes[(size_t) sorted.firstPassing].key)
            sorted.firstPassing = index;
    }
}

// Keys below a node's key are on its left, keys at or above it on its right.
int32_t GatedBlockIndex::insertInto (std::vector<Node>& nodes, int32_t tree, int32_t node) noexcept
{
    if (tree < 0)
        return node;

    if (nodes[(size_t) node].priority > nodes[(size_t) tree].priority)
    {
        int32_t left = -1, right = -1;
        split (nodes, tree, nodes[(size_t) node].key, left, right);
        nodes[(size_t) node].left = left;
        nodes[(size_t) node].right = right;
        pull (nodes, node);
        return node;
    }

    if (nodes[(size_t) node].key < nodes[(size_t) tree].key)
    {
        const auto child = insertInto (nodes, nodes[(size_t) tree].left, node);
        nodes[(size_t) tree].left = child;
    }
    else
    {
        const auto child = insertInto (nodes, nodes[(size_t) tree].right, node);
        nodes[(size_t) tree].right = child;
    }

    pull (nodes, tree);
    return tree;
}

// Blocks whose key is at most the given one go left, the others right.
void GatedBlockIndex::split (std::vector<Node>& nodes, int32_t tree, double key, int32_t& left, int32_t& right) noexcept
{
    if (tree < 0)
    {
        left = right = -1;
        return;
    }

    int32_t lower = -1, upper = -1;

    if (nodes[(size_t) tree].key <= key)
    {
        split (nodes, nodes[(size_t) tree].right, key, lower, upper);
        nodes[(size_t) tree].right = lower;
        pull (nodes, tree);
        left = tree;
        right = upper;
    }
    else
    {
        split (nodes, nodes[(size_t) tree].left, key, lower, upper);
        nodes[(size_t) tree].left = upper;
        pull (nodes, tree);
        left = lower;
        right = tree;
    }
}

void GatedBlockIndex::pull (std::vector<Node>& nodes, int32_t node) noexcept
{
    auto& n = nodes[(size_t) node];
    n.subtreeSum = n.sumSquares;
    n.subtreeCount = n.numSamples;

    for (const auto child : { n.left, n.right })
    {
        if (child >= 0)
        {
            n.subtreeSum += nodes[(size_t) child].subtreeSum;
            n.subtreeCount += nodes[(size_t) child].subtreeCount;
        }
    }
}

GatedTotals GatedBlockIndex::totalsAtOrAbove (const SortedBucket& sorted, double key, int32_t& lowest) noexcept
{
    GatedTotals totals;
    const auto& nodes = sorted.nodes;
    lowest = -1;

    for (auto t = sorted.root; t >= 0;)
    {
        const auto& n = nodes[(size_t) t];

        if (n.key >= key)
        {
            totals.sumSquares += n.sumSquares;
            totals.numSamples += n.numSamples;

            if (n.right >= 0)
            {
                totals.sumSquares += nodes[(size_t) n.right].subtreeSum;
                totals.numSamples += nodes[(size_t) n.right].subtreeCount;
            }

            lowest = t;
            t = n.left;
        }
        else
        {
            t = n.right;
        }
    }

    return totals;
}

GatedTotals GatedBlockIndex::passingInBucket (SortedBucket& sorted, double gate) noexcept
{
    // Stepping adds and subtracts; a search now and then keeps the running sum exact.
    if (! sorted.fingerValid || sorted.fingerSteps > 4096)
    {
        sorted.passing = totalsAtOrAbove (sorted, gate, sorted.firstPassing);
        sorted.fingerGate = gate;
        sorted.fingerValid = true;
        sorted.fingerSteps = 0;
        return sorted.passing;
    }

    const auto& nodes = sorted.nodes;
    auto& first = sorted.firstPassing;

    while (first >= 0 && nodes[(size_t) first].key < gate)
    {
        sorted.passing.sumSquares -= nodes[(size_t) first].sumSquares;
        sorted.passing.numSamples -= nodes[(size_t) first].numSamples;
        first = nodes[(size_t) first].next;
        ++sorted.fingerSteps;
    }

    for (auto below = first >= 0 ? nodes[(size_t) first].previous : sorted.last;
         below >= 0 && nodes[(size_t) below].key >= gate;
         below = nodes[(size_t) below].previous)
    {
        sorted.passing.sumSquares += nodes[(size_t) below].sumSquares;
        sorted.passing.numSamples += nodes[(size_t) below].numSamples;
        first = below;
        ++sorted.fingerSteps;
    }

    if (sorted.passing.numSamples == 0)
        sorted.passing.sumSquares = 0.0;

    sorted.fingerGate = gate;
    return sorted.passing;
}

} // namespace sivorn
