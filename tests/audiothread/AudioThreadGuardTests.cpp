/*
 * Checks the watch on allocations and locks in two ways. First, a table of small calls is run once
 * unwatched and once inside a ScopedAudioThreadWatch, and each call must be counted under its
 * expected WatchedCall, and only while watched. Second, a WatchedHost drives
 * SivornAudioProcessor::processBlock on a fresh thread, with blocks of varied size, channel count
 * and transport state, and wraps each block in its own watch. That run must end with zero counted
 * calls, across a release and a second prepare in the middle. Only code inside a watch is counted,
 * so the set-up on the test thread is not.
 */
#include "AudioThreadGuard.h"

#include "engine/processor/PluginProcessor.h"
#include "support/HostDriver.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <malloc.h>
#include <mutex>
#include <new>
#include <pthread.h>
#include <shared_mutex>
#include <thread>
#include <vector>

using quavrel::test::getWatchedCallCount;
using quavrel::test::ScopedAudioThreadWatch;
using quavrel::test::WatchedCall;

namespace
{
    // Results go through a volatile pointer, so the compiler cannot leave a call out.
    void* volatile sink = nullptr;

    // The alignment of 64 is above __STDCPP_DEFAULT_NEW_ALIGNMENT__ on the usual platforms. In
    // that case new and delete pick the std::align_val_t overloads, which the NewAligned,
    // NewArrayAligned and DeleteAligned cases count.
    struct alignas (64) OverAligned
    {
        float values[16];
    };

    // Takes the acquiring function as a pointer, so the two try-lock cases share one body.
    void lockAndUnlock (pthread_rwlock_t& lock, int (*acquire) (pthread_rwlock_t*))
    {
        // Unlocks only when the acquire reports success (0), so a refused try leaves nothing to
        // release.
        if (acquire (&lock) == 0)
            pthread_rwlock_unlock (&lock);
    }

    // Builds an absolute deadline one second ahead on CLOCK_REALTIME, the clock the timed pthread
    // calls measure against. The locks are never contended, so the calls return at once and the
    // deadline is never reached.
    timespec soon()
    {
        timespec t {};
        clock_gettime (CLOCK_REALTIME, &t);
        t.tv_sec += 1;
        return t;
    }
}

//==============================================================================
struct WatchedCallCase
{
    // Becomes the gtest case name through the name generator at the end of the table, so it must
    // contain only letters and digits.
    const char* name;
    WatchedCall expected;
    // Runs twice per test, once unwatched and once watched, so any lock it uses is a
    // function-local static that is created once and then reused.
    std::function<void()> call;
};

class AudioThreadGuard : public testing::TestWithParam<WatchedCallCase> {};

// The guard is only worth something if every replacement really counts: each call is made
// on a watched thread and must show up under its own name.
TEST_P (AudioThreadGuard, CountsTheCallOnAWatchedThread)
{
    // Counts persist until reset, so each case starts from zero.
    const auto& c = GetParam();
    quavrel::test::resetWatchedCalls();

    c.call();
    // The unwatched run proves that counting depends on the watch and not merely on the call being
    // made.
    EXPECT_EQ (getWatchedCallCount (c.expected), 0u) << "counted while not watched";

    {
        ScopedAudioThreadWatch watch;
        c.call();
    }

    // At least one, not exactly one, because a single library call may reach the same replaced
    // entry point more than once.
    EXPECT_GE (getWatchedCallCount (c.expected), 1u) << quavrel::test::describeWatchedCalls();
    // Checks that the first counted call was recorded at all; which call it was is not asserted.
    EXPECT_NE (quavrel::test::getFirstWatchedCall(), WatchedCall::numCalls);
}

// Malloc and Free, and New and Delete, run identical code but check different counters. NewNothrow
// is expected under operatorNew, so the nothrow form is counted with the plain one. The StdVector,
// StdMutex, JuceCriticalSection and SharedMutex cases show that library types reach the replaced
// functions through the expected entry points.
INSTANTIATE_TEST_SUITE_P (Table, AudioThreadGuard, testing::Values (
    WatchedCallCase { "Malloc", WatchedCall::malloc, [] { sink = std::malloc (24); std::free (sink); } },
    WatchedCallCase { "Calloc", WatchedCall::calloc, [] { sink = std::calloc (3, 8); std::free (sink); } },
    WatchedCallCase { "Realloc", WatchedCall::realloc, [] { sink = std::malloc (8); sink = std::realloc (sink, 4096); std::free (sink); } },
    WatchedCallCase { "Reallocarray", WatchedCall::reallocarray, [] { sink = reallocarray (nullptr, 3, 8); std::free (sink); } },
    WatchedCallCase { "Free", WatchedCall::free, [] { sink = std::malloc (24); std::free (sink); } },
    WatchedCallCase { "Memalign", WatchedCall::memalign, [] { sink = memalign (64, 64); std::free (sink); } },
    WatchedCallCase { "AlignedAlloc", WatchedCall::alignedAlloc, [] { sink = std::aligned_alloc (64, 64); std::free (sink); } },
    WatchedCallCase { "PosixMemalign", WatchedCall::posixMemalign, []
    {
        void* p = nullptr;
        // sink takes the pointer only when posix_memalign returns 0.
        if (posix_memalign (&p, 64, 64) == 0)
            sink = p;
        std::free (p);
    } },
    WatchedCallCase { "Valloc", WatchedCall::valloc, [] { sink = valloc (64); std::free (sink); } },
    WatchedCallCase { "Pvalloc", WatchedCall::pvalloc, [] { sink = pvalloc (64); std::free (sink); } },
    WatchedCallCase { "New", WatchedCall::operatorNew, [] { sink = new int (3); delete static_cast<int*> (sink); } },
    WatchedCallCase { "NewNothrow", WatchedCall::operatorNew, [] { sink = new (std::nothrow) int (3); delete static_cast<int*> (sink); } },
    WatchedCallCase { "NewArray", WatchedCall::operatorNewArray, [] { sink = new int[3]; delete[] static_cast<int*> (sink); } },
    WatchedCallCase { "NewAligned", WatchedCall::operatorNewAligned, [] { sink = new OverAligned(); delete static_cast<OverAligned*> (sink); } },
    WatchedCallCase { "NewArrayAligned", WatchedCall::operatorNewArrayAligned, [] { sink = new OverAligned[2]; delete[] static_cast<OverAligned*> (sink); } },
    WatchedCallCase { "Delete", WatchedCall::operatorDelete, [] { sink = new int (3); delete static_cast<int*> (sink); } },
    WatchedCallCase { "DeleteArray", WatchedCall::operatorDeleteArray, [] { sink = new int[3]; delete[] static_cast<int*> (sink); } },
    WatchedCallCase { "DeleteAligned", WatchedCall::operatorDeleteAligned, [] { sink = new OverAligned(); delete static_cast<OverAligned*> (sink); } },
    WatchedCallCase { "StdVector", WatchedCall::operatorNew, [] { std::vector<int> v (5); sink = v.data(); } },
    WatchedCallCase { "StdMutex", WatchedCall::mutexLock, [] { static std::mutex m; const std::lock_guard<std::mutex> lock (m); } },
    WatchedCallCase { "JuceCriticalSection", WatchedCall::mutexLock, [] { static juce::CriticalSection c; const juce::ScopedLock lock (c); } },
    WatchedCallCase { "MutexTrylock", WatchedCall::mutexTrylock, [] { static std::mutex m; if (m.try_lock()) m.unlock(); } },
    WatchedCallCase { "MutexTimedlock", WatchedCall::mutexTimedlock, []
    {
        // A static mutex with the static initializer exists before the first run and is shared by
        // both runs of the lambda.
        static pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
        const auto deadline = soon();
        if (pthread_mutex_timedlock (&m, &deadline) == 0)
            pthread_mutex_unlock (&m);
    } },
    WatchedCallCase { "MutexClocklock", WatchedCall::mutexClocklock, []
    {
        static pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
        const auto deadline = soon();
        // Unlike timedlock, clocklock is told the clock explicitly, here the same CLOCK_REALTIME
        // that soon() reads.
        if (pthread_mutex_clocklock (&m, CLOCK_REALTIME, &deadline) == 0)
            pthread_mutex_unlock (&m);
    } },
    WatchedCallCase { "SharedMutexShared", WatchedCall::rwlockRdlock, [] { static std::shared_mutex m; const std::shared_lock<std::shared_mutex> lock (m); } },
    WatchedCallCase { "SharedMutexExclusive", WatchedCall::rwlockWrlock, [] { static std::shared_mutex m; const std::unique_lock<std::shared_mutex> lock (m); } },
    WatchedCallCase { "RwlockTryrdlock", WatchedCall::rwlockTryrdlock, [] { static pthread_rwlock_t l = PTHREAD_RWLOCK_INITIALIZER; lockAndUnlock (l, pthread_rwlock_tryrdlock); } },
    WatchedCallCase { "RwlockTrywrlock", WatchedCall::rwlockTrywrlock, [] { static pthread_rwlock_t l = PTHREAD_RWLOCK_INITIALIZER; lockAndUnlock (l, pthread_rwlock_trywrlock); } },
    WatchedCallCase { "RwlockTimedrdlock", WatchedCall::rwlockTimedrdlock, []
    {
        // Same pattern as the timed mutex case, for the read side of a rwlock; the write case
        // below differs only in the lock call.
        static pthread_rwlock_t l = PTHREAD_RWLOCK_INITIALIZER;
        const auto deadline = soon();
        if (pthread_rwlock_timedrdlock (&l, &deadline) == 0)
            pthread_rwlock_unlock (&l);
    } },
    WatchedCallCase { "RwlockTimedwrlock", WatchedCall::rwlockTimedwrlock, []
    {
        static pthread_rwlock_t l = PTHREAD_RWLOCK_INITIALIZER;
        const auto deadline = soon();
        if (pthread_rwlock_timedwrlock (&l, &deadline) == 0)
            pthread_rwlock_unlock (&l);
    } }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

//==============================================================================
namespace
{
    /** A host transport that plays, stops, loops, vanishes, stands at zero and reports nonsense, in turn. */
    struct ScriptedTimeline
    {
        // Overwritten by WatchedHost with the case's rate before any block runs.
        double sampleRate = 48000.0;
        // Advanced by processOne after each block, so a block sees the time reached before it.
        int64_t playedSamples = 0;

        // Cycles every 4000 blocks. Blocks 0-1499 play at 120 bpm from the elapsed time, and
        // 1500-1999 stand stopped. Blocks 2000-2999 loop at 96 bpm with the time held in [2.0,
        // 3.5) seconds. Blocks 3000-3299 return a default Position, and 3300-3599 are stopped at
        // zero at 140 bpm. The rest carry only an alternating playing flag. For example, block
        // 5210 gives phase 1210 and plays.
        quavrel::test::Position positionFor (int blockIndex) const noexcept
        {
            const auto phase = blockIndex % 4000;
            const auto seconds = (double) playedSamples / sampleRate;

            if (phase < 1500)
                return quavrel::test::makePosition (seconds, 120.0, true, sampleRate);

            if (phase < 2000)
                return quavrel::test::makePosition (seconds, 120.0, false, sampleRate);

            if (phase < 3000)
            {
                auto position = quavrel::test::makePosition (2.0 + std::fmod (seconds, 1.5), 96.0, true, sampleRate);
                position.setIsLooping (true);
                position.setLoopPoints (juce::AudioPlayHead::LoopPoints { 4.0, 6.4 });
                return position;
            }

            if (phase < 3300)
                return {};

            if (phase < 3600)
                return quavrel::test::makePosition (0.0, 140.0, false, sampleRate);

            juce::AudioPlayHead::PositionInfo odd;
            odd.setIsPlaying (phase % 2 == 0);

            // Every third phase in the last stretch also reports a NaN tempo and an infinite time,
            // e.g. phase 3603.
            if (phase % 3 == 0)
            {
                odd.setBpm (std::numeric_limits<double>::quiet_NaN());
                odd.setTimeInSeconds (std::numeric_limits<double>::infinity());
            }

            return odd;
        }
    };

    struct GuardRunCase
    {
        const char* name;
        double sampleRate;
        int preparedBlockSize;
        // Upper bound on block length. processOne draws from 1 to this inclusive, and storage and
        // the programme tail are sized to it.
        int largestBlock;
        // Split in half around a release and re-prepare; the odd extra block, if any, goes to the
        // second half.
        int numBlocks;
    };

    /** Host-like blocks of every awkward shape, each processed under the watch. */
    class WatchedHost
    {
    public:
        // Sizes every buffer once, here and outside any watch, so processOne never resizes one.
        // The programme is programmeLength + largestBlock long, so any start below programmeLength
        // can copy a full block. The random source is seeded with numBlocks, so each case replays
        // the same block sequence.
        WatchedHost (SivornAudioProcessor& processorToDrive, const GuardRunCase& c)
            : processor (processorToDrive),
              testCase (c),
              programme (2, programmeLength + c.largestBlock),
              random (c.numBlocks),
              playHead ([this] (int blockIndex) { return timeline.positionFor (blockIndex); })
        {
            juce::Random noise (1);
            quavrel::test::fillNoiseWithAwkwardValues (programme, noise);
            storage.setSize (2, c.largestBlock);
            timeline.sampleRate = c.sampleRate;
            // The processor keeps this pointer, and the destructor clears it before playHead is
            // destroyed.
            processor.setPlayHead (&playHead);
            // Reserves the MidiBuffer's storage up front, outside any watch.
            midi.ensureSize (1024);
        }

        ~WatchedHost() { processor.setPlayHead (nullptr); }

        /** Runs blocks [first, last) on a new thread and waits for it. */
        void run (int first, int last)
        {
            // A new thread for each half, separate from the thread that prepared the processor;
            // join() returns only after every block in the range is done.
            std::thread audio ([this, first, last]
            {
                for (int i = first; i < last; ++i)
                    processOne (i);
            });

            audio.join();
        }

    private:
        void processOne (int index)
        {
            // Every 61st block, including block 0, is empty; the others take 1 to largestBlock
            // samples. nextInt is drawn only for non-empty blocks, so the sequence depends on this
            // order.
            const auto numSamples = index % 61 == 0 ? 0 : 1 + random.nextInt (testCase.largestBlock);
            // Every 1009th block has no channels, and every other 37th block is mono. Block 0 is
            // empty in both ways.
            const auto numChannels = index % 1009 == 0 ? 0 : (index % 37 == 0 ? 1 : 2);
            const auto start = random.nextInt (programmeLength);

            float* channels[2] = { storage.getWritePointer (0), storage.getWritePointer (1) };

            for (int c = 0; c < numChannels; ++c)
                std::memcpy (channels[c], programme.getReadPointer (c, start), (size_t) numSamples * sizeof (float));

            // The buffer wraps storage's existing pointers and is built before the watch starts,
            // so its own set-up is not counted.
            juce::AudioBuffer<float> block (channels, numChannels, numSamples);
            // Must be set before processBlock so the play head answers with positionFor(index).
            playHead.setBlockIndex (index);

            {
                // The watch spans only processBlock, so the copying and bookkeeping around it are
                // not counted.
                ScopedAudioThreadWatch watch;
                processor.processBlock (block, midi);
            }

            timeline.playedSamples += numSamples;
        }

        // 65536 samples of stereo noise from which each block's contents are copied.
        static constexpr int programmeLength = 1 << 16;

        SivornAudioProcessor& processor;
        const GuardRunCase testCase;
        juce::AudioBuffer<float> programme, storage;
        juce::MidiBuffer midi;
        juce::Random random;
        ScriptedTimeline timeline;
        quavrel::test::ScriptedPlayHead playHead;
    };
}

class AudioThreadGuardThreads : public testing::TestWithParam<GuardRunCase> {};

// Once prepared, the audio thread neither allocates nor frees nor takes a lock, whatever
// the host sends: empty and one-channel blocks, all sizes, a transport that plays, stops,
// loops and disappears, non-finite samples and times, and a release in the middle.
TEST_P (AudioThreadGuardThreads, ProcessBlockNeitherAllocatesNorLocks)
{
    const auto& c = GetParam();
    // Declared before host, so host is destroyed first and detaches the play head while the
    // processor still exists.
    SivornAudioProcessor processor;
    WatchedHost host (processor, c);

    processor.setRateAndBufferSizeDetails (c.sampleRate, c.preparedBlockSize);
    processor.prepareToPlay (c.sampleRate, c.preparedBlockSize);
    // Reset after prepareToPlay so the counts reflect only the watched blocks that follow.
    quavrel::test::resetWatchedCalls();

    host.run (0, c.numBlocks / 2);
    // The release and second prepare run on the test thread, unwatched, between the two audio
    // threads.
    processor.releaseResources();
    processor.prepareToPlay (c.sampleRate, c.preparedBlockSize);
    host.run (c.numBlocks / 2, c.numBlocks);

    EXPECT_EQ (quavrel::test::getTotalWatchedCalls(), 0u)
        << "calls made inside processBlock on the audio thread:\n" << quavrel::test::describeWatchedCalls();
    // Shows the processor really ran, e.g. more than 50000 for the 100000-block case.
    EXPECT_GT (processor.getTransportSequence(), (uint64_t) c.numBlocks / 2) << "the blocks were not processed";
}

// The first case never exceeds the prepared size. The other two send blocks of up to 40000 samples
// into a processor prepared for 256; at 8000 Hz, 40000 samples is five seconds of audio.
INSTANTIATE_TEST_SUITE_P (Table, AudioThreadGuardThreads, testing::Values (
    GuardRunCase { "HostBlocksUpToThePreparedSize", 48000.0, 512, 512, 100000 },
    GuardRunCase { "BlocksLongerThanPrepared", 44100.0, 256, 40000, 2000 },
    GuardRunCase { "BlocksLongerThanTheAnalysersQueue", 8000.0, 256, 40000, 1000 }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });
