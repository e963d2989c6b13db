#include "engine/queues/CaptureRingFollower.h"

#include "support/CaptureRamp.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using sivorn::AudioCaptureRing;
using sivorn::CaptureRingFollower;

namespace
{
    /**
        The queue a follower stands for: a single-producer queue of its own that every block
        is pushed into, dropping what does not fit, as the spectrum source's and the
        spectrogram's inputs were.
    */
    class PushedQueue
    {
    public:
        explicit PushedQueue (int capacity) : fifo (capacity + 1), storage ((size_t) capacity + 1) {}

        void push (const float* samples, int count)
        {
            const auto scope = fifo.write (count);
            std::copy (samples, samples + scope.blockSize1, storage.begin() + scope.startIndex1);
            std::copy (samples + scope.blockSize1, samples + scope.blockSize1 + scope.blockSize2,
                       storage.begin() + scope.startIndex2);
            pushed += (uint64_t) (scope.blockSize1 + scope.blockSize2);
        }

        bool read (float* destination, int count)
        {
            if (fifo.getNumReady() < count)
                return false;

            const auto scope = fifo.read (count);
            std::copy (storage.begin() + scope.startIndex1, storage.begin() + scope.startIndex1 + scope.blockSize1, destination);
            std::copy (storage.begin() + scope.startIndex2, storage.begin() + scope.startIndex2 + scope.blockSize2,
                       destination + scope.blockSize1);
            taken += (uint64_t) count;
            return true;
        }

        /** The spectrogram's reset: everything pushed up to the mark is given up. */
        void discardPushedBefore (uint64_t mark)
        {
            if (mark > taken)
            {
                const auto drop = (int) std::min (mark - taken, (uint64_t) fifo.getNumReady());
                fifo.finishedRead (drop);
                taken += (uint64_t) drop;
            }
        }

        int getNumReady() const { return fifo.getNumReady(); }
        uint64_t getNumPushed() const { return pushed; }

    private:
        juce::AbstractFifo fifo;
        std::vector<float> storage;
        uint64_t pushed = 0, taken = 0;
    };

    struct FollowCase
    {
        const char* name;
        int capacity;
        int readLength;
        int maxBlock;       // blocks of 1 .. maxBlock samples
        int readsPerBlock;  // reads tried after a block, in hundredths on average
        int awayBlocks;     // now and then the reader stays away for this many blocks
    };

    const FollowCase followCases[] = {
        { "spectrum keeping up", 8191, 2048, 600, 40, 0 },
        { "spectrum slower than the audio", 8191, 2048, 1024, 15, 0 },
        { "spectrum away now and then", 8191, 2048, 512, 60, 300 },
        { "spectrogram hops", 16383, 1024, 512, 120, 0 },
        { "spectrogram away now and then", 16383, 512, 2048, 200, 100 },
        { "blocks longer than the queue", 1000, 300, 5000, 150, 0 },
        { "short reads of a full queue", 100, 7, 64, 30, 20 },
    };
}

TEST (CaptureRingFollower, GivesWhatAQueuePushedEveryBlockWouldGive)
{
    for (const auto& c : followCases)
    {
        SCOPED_TRACE (c.name);
        AudioCaptureRing ring;
        ring.prepare (1 << 20);

        CaptureRingFollower follower (ring, c.capacity);
        PushedQueue queue (c.capacity);
        juce::Random random (31);
        std::vector<float> expected ((size_t) c.readLength), got ((size_t) c.readLength);
        int64_t next = 0, reads = 0, mismatches = 0;
        uint64_t ringMark = 0, queueMark = 0;

        for (int block = 0; block < 3000; ++block)
        {
            const auto n = 1 + random.nextInt (c.maxBlock);
            const auto samples = quavrel::test::makeRamp (next % 1000000, n);
            next += n;
            ring.push (samples.data(), n);
            queue.push (samples.data(), n);

            // Now and then the spectrogram is reset: what was handed over up to the reset goes,
            // once the reader comes round to it, a block later.
            if (block % 700 == 350)
            {
                ringMark = ring.getTotalWritten();
                queueMark = queue.getNumPushed();
            }

            if (block % 700 == 351)
            {
                follower.discardBefore (ringMark);
                queue.discardPushedBefore (queueMark);
            }

            if (c.awayBlocks > 0 && block % 1000 < c.awayBlocks)
                continue;

            for (auto attempts = (c.readsPerBlock + random.nextInt (100)) / 100; --attempts >= 0;)
            {
                ASSERT_EQ (follower.getNumReady(), queue.getNumReady()) << "block " << block;
                const auto queueRead = queue.read (expected.data(), c.readLength);
                ASSERT_EQ (follower.read (got.data(), c.readLength), queueRead) << "block " << block;

                if (queueRead)
                {
                    ++reads;

                    if (got != expected && mismatches++ < 3)
                        ADD_FAILURE() << "block " << block << ": read from " << got.front() << " for " << expected.front();
                }
            }
        }

        EXPECT_GT (reads, 100);
        EXPECT_EQ (mismatches, 0);
        EXPECT_EQ (follower.getNumReady(), queue.getNumReady());
    }
}

TEST (CaptureRingFollower, ADroppedSampleIsCountedOnce)
{
    AudioCaptureRing ring;
    ring.prepare (1 << 16);
    CaptureRingFollower follower (ring, 1000);
    std::vector<float> out (400);

    quavrel::test::pushRamp (ring, 0, 600);
    quavrel::test::pushRamp (ring, 600, 600); // 200 do not fit

    EXPECT_EQ (follower.getNumReady(), 1000);
    EXPECT_TRUE (follower.read (out.data(), 400));
    EXPECT_EQ (follower.getNumDropped(), 200u);
    EXPECT_EQ (out.front(), 0.0f);

    // The room the read made takes the samples written after it, not the dropped ones.
    quavrel::test::pushRamp (ring, 1200, 500);
    EXPECT_EQ (follower.getNumReady(), 1000);
    ASSERT_TRUE (follower.read (out.data(), 400));
    ASSERT_TRUE (follower.read (out.data(), 400));
    EXPECT_EQ (out[199], 999.0f);
    EXPECT_EQ (out[200], 1200.0f);
    EXPECT_EQ (follower.getNumDropped(), 300u);
}

TEST (CaptureRingFollower, SamplesTheRingNoLongerHoldsAreDroppedNotRead)
{
    // A ring of 4096: a reader trusts only the newest 2048.
    AudioCaptureRing ring;
    ring.prepare (4096);
    CaptureRingFollower follower (ring, 1000);
    std::vector<float> out (500);

    quavrel::test::pushRamp (ring, 0, 600);
    quavrel::test::pushRamp (ring, 600, 5000);

    // The queue held samples 0..999, long overwritten: they are gone, and so nothing is held.
    EXPECT_FALSE (follower.read (out.data(), 500));
    EXPECT_EQ (follower.getNumReady(), 0);
    EXPECT_EQ (follower.getNumDropped(), 5600u);

    quavrel::test::pushRamp (ring, 5600, 700);
    ASSERT_TRUE (follower.read (out.data(), 500));
    EXPECT_EQ (out.front(), 5600.0f);
    EXPECT_EQ (out.back(), 6099.0f);
}

TEST (CaptureRingFollowerThreads, AReaderThatKeepsUpGetsEverySampleInOrder)
{
    constexpr int blockSize = 480;
    constexpr int64_t total = 1024 * 180; // whole hops, in 384 blocks

    AudioCaptureRing ring;
    ring.prepare (1 << 18);
    CaptureRingFollower follower (ring, 8191);
    std::atomic<int64_t> consumed { 0 };

    std::thread producer ([&]
    {
        for (int64_t first = 0; first < total; first += blockSize)
        {
            // The reader keeps up however busy the machine is: a block waits for room.
            while (first - consumed.load() > follower.getCapacity() - blockSize)
                std::this_thread::sleep_for (std::chrono::microseconds (500));

            const auto samples = quavrel::test::makeRamp (first, blockSize);
            ring.push (samples.data(), blockSize);
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    std::vector<float> hop (1024);
    int64_t expected = 0, mismatches = 0;
    const quavrel::test::Deadline deadline;

    while (expected < total && ! deadline.hasPassed())
    {
        if (! follower.read (hop.data(), (int) hop.size()))
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
            continue;
        }

        for (auto sample : hop)
            if (sample != (float) expected++ && mismatches++ < 3)
                ADD_FAILURE() << "sample " << expected - 1 << " read as " << sample;

        consumed = expected;
    }

    producer.join();
    EXPECT_EQ (expected, total);
    EXPECT_EQ (mismatches, 0);
    EXPECT_EQ (follower.getNumDropped(), 0u);
}
