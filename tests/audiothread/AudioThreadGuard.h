#pragma once

#include <cstdint>
#include <string>

/**
    Counts the heap allocations, frees and lock calls a thread makes while it is watched.

    The test executable that links this replaces malloc and its relatives, every form of
    operator new and delete, and the pthread mutex and rwlock lock calls; each counts itself
    when the calling thread is inside a ScopedAudioThreadWatch and then does the real work.
    Counting allocates nothing and takes no lock.
*/
namespace quavrel::test
{

enum class WatchedCall
{
    malloc, calloc, realloc, reallocarray, free,
    memalign, alignedAlloc, posixMemalign, valloc, pvalloc,
    operatorNew, operatorNewArray, operatorNewAligned, operatorNewArrayAligned,
    operatorDelete, operatorDeleteArray, operatorDeleteAligned, operatorDeleteArrayAligned,
    mutexLock, mutexTrylock, mutexTimedlock, mutexClocklock,
    rwlockRdlock, rwlockWrlock, rwlockTryrdlock, rwlockTrywrlock,
    rwlockTimedrdlock, rwlockTimedwrlock, rwlockClockrdlock, rwlockClockwrlock,
    numCalls
};

const char* getWatchedCallName (WatchedCall call) noexcept;

/** While one exists on a thread, the watched calls that thread makes are counted. */
class ScopedAudioThreadWatch
{
public:
    ScopedAudioThreadWatch() noexcept;
    ~ScopedAudioThreadWatch() noexcept;

    ScopedAudioThreadWatch (const ScopedAudioThreadWatch&) = delete;
    ScopedAudioThreadWatch& operator= (const ScopedAudioThreadWatch&) = delete;

private:
    bool wasWatching;
};

/** Forgets every count and the first call's stack. Call while no thread is watched. */
void resetWatchedCalls() noexcept;

uint64_t getWatchedCallCount (WatchedCall call) noexcept;
uint64_t getTotalWatchedCalls() noexcept;

/** The first call counted since the last reset, or numCalls when there was none. */
WatchedCall getFirstWatchedCall() noexcept;

/** The counts of every call made, and the call stack of the first one since the last reset. */
std::string describeWatchedCalls();

} // namespace quavrel::test
