// Replaces the allocation and lock functions of the whole test process. Each replacement
// counts itself when its thread is watched, then calls the C library's own function, found
// with dlsym (RTLD_NEXT). dlsym may itself allocate before malloc is known: those few early
// requests are served from a static arena that is never given back.

#include "AudioThreadGuard.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

namespace quavrel::test
{

namespace
{
    using Call = WatchedCall;
    // The enum's last member serves as the count: it sizes the counters and the name table, and
    // firstCall holds it when no call has been recorded.
    constexpr auto numCalls = (size_t) Call::numCalls;

    // Static TLS of the executable: reading it neither allocates nor locks.
    thread_local bool watching = false;

    // One counter per WatchedCall, indexed by its enum value and shared by every watched thread;
    // relaxed order is enough because only the totals are read.
    std::array<std::atomic<uint64_t>, numCalls> counts {};

    constexpr int maxStackDepth = 48;
    // firstCallTaken lets exactly one caller claim the record; firstCallRecorded turns true only
    // after firstCall and its stack are written, so readers never see half a record.
    std::atomic<bool> firstCallTaken { false };
    std::atomic<bool> firstCallRecorded { false };
    Call firstCall = Call::numCalls;
    void* firstCallStack[maxStackDepth] {};
    int firstCallStackDepth = 0;

    // Calls from threads that are not watched pass straight through uncounted; on a watched thread
    // the call is counted, and the first such call since the last reset also keeps its stack.
    void noteCall (Call call) noexcept
    {
        if (! watching)
            return;

        counts[(size_t) call].fetch_add (1, std::memory_order_relaxed);

        // exchange hands back the old value: only the first caller sees false and goes on to
        // record, and every later caller on any thread returns here.
        if (firstCallTaken.exchange (true, std::memory_order_acq_rel))
            return;

        // The unwinder may allocate or lock the first time; that is not the watched code's doing.
        watching = false;
        firstCall = call;
        // Up to 48 return addresses are kept; deeper frames are dropped.
        firstCallStackDepth = backtrace (firstCallStack, maxStackDepth);
        watching = true;
        // Release pairs with the acquire loads in getFirstWatchedCall and describeWatchedCalls, so
        // they read a finished firstCall and stack.
        firstCallRecorded.store (true, std::memory_order_release);
    }

    // backtrace() loads the unwinder on its first use; do that before anything is watched.
    const int unwinderLoaded = []
    {
        void* frames[2];
        return backtrace (frames, 2);
    }();

    // write goes straight to the descriptor, with none of the buffering or locking of stdio, so
    // reporting does not re-enter these replacements.
    [[noreturn]] void fail (const char* message) noexcept
    {
        const auto ignored = write (STDERR_FILENO, message, std::strlen (message));
        (void) ignored;
        std::abort();
    }

    //==============================================================================
    // Early requests, made while dlsym looks the real functions up on this thread.
    thread_local bool resolvingHere = false;

    // Offsets are rounded relative to the arena's start, so with its 64-byte alignment the
    // absolute addresses keep any alignment that divides 64.
    alignas (64) unsigned char arena[256 * 1024];
    // Bump offset of the next free byte; it only grows, since arena blocks are never given back.
    std::atomic<size_t> arenaUsed { 0 };
    // Each block is preceded by 16 bytes whose first bytes hold its size, which realloc reads to
    // copy an arena block out.
    constexpr size_t arenaHeader = 16;

    bool isInArena (const void* p) noexcept
    {
        const auto* bytes = static_cast<const unsigned char*> (p);
        return bytes >= arena && bytes < arena + sizeof (arena);
    }

    // Example: used 0, size 10, alignment 16 gives start (0+16+15)/16*16 = 16 and end 26, with the
    // size stored at offset 0; the next call from 26 gives start (26+16+15)/16*16 = 48, header at
    // 32.
    void* allocateFromArena (size_t size, size_t alignment) noexcept
    {
        // Raising alignment to the header size keeps room for the stored size right before every
        // block.
        alignment = alignment < arenaHeader ? arenaHeader : alignment;
        auto used = arenaUsed.load (std::memory_order_relaxed);

        for (;;)
        {
            const auto start = (used + arenaHeader + alignment - 1) / alignment * alignment;
            const auto end = start + size;

            // Running out aborts the whole process instead of returning null.
            if (end > sizeof (arena))
                fail ("audio thread guard: bootstrap arena exhausted\n");

            // On failure compare_exchange_weak reloads used with the newer offset and the start is
            // worked out again, so threads racing here get disjoint ranges; spurious failures just
            // loop.
            if (arenaUsed.compare_exchange_weak (used, end, std::memory_order_relaxed))
            {
                std::memcpy (arena + start - arenaHeader, &size, sizeof (size));
                return arena + start; // static storage: already zero, as calloc promises
            }
        }
    }

    // p must be a block start returned by allocateFromArena; the size is the one stored in its
    // header.
    size_t getArenaBlockSize (const void* p) noexcept
    {
        size_t size = 0;
        std::memcpy (&size, static_cast<const unsigned char*> (p) - arenaHeader, sizeof (size));
        return size;
    }

    //==============================================================================
    struct RealFunctions
    {
        // One slot per replaced function, null until dlsym fills it; atomic because any thread may
        // resolve at the same time.
        std::atomic<void* (*) (size_t)> malloc { nullptr };
        std::atomic<void* (*) (size_t, size_t)> calloc { nullptr };
        std::atomic<void* (*) (void*, size_t)> realloc { nullptr };
        std::atomic<void* (*) (void*, size_t, size_t)> reallocarray { nullptr };
        std::atomic<void (*) (void*)> free { nullptr };
        std::atomic<void* (*) (size_t, size_t)> memalign { nullptr };
        std::atomic<void* (*) (size_t, size_t)> alignedAlloc { nullptr };
        std::atomic<int (*) (void**, size_t, size_t)> posixMemalign { nullptr };
        std::atomic<void* (*) (size_t)> valloc { nullptr };
        std::atomic<void* (*) (size_t)> pvalloc { nullptr };

        std::atomic<int (*) (pthread_mutex_t*)> mutexLock { nullptr };
        std::atomic<int (*) (pthread_mutex_t*)> mutexTrylock { nullptr };
        std::atomic<int (*) (pthread_mutex_t*, const timespec*)> mutexTimedlock { nullptr };
        std::atomic<int (*) (pthread_mutex_t*, clockid_t, const timespec*)> mutexClocklock { nullptr };
        std::atomic<int (*) (pthread_rwlock_t*)> rwlockRdlock { nullptr };
        std::atomic<int (*) (pthread_rwlock_t*)> rwlockWrlock { nullptr };
        std::atomic<int (*) (pthread_rwlock_t*)> rwlockTryrdlock { nullptr };
        std::atomic<int (*) (pthread_rwlock_t*)> rwlockTrywrlock { nullptr };
        std::atomic<int (*) (pthread_rwlock_t*, const timespec*)> rwlockTimedrdlock { nullptr };
        std::atomic<int (*) (pthread_rwlock_t*, const timespec*)> rwlockTimedwrlock { nullptr };
        std::atomic<int (*) (pthread_rwlock_t*, clockid_t, const timespec*)> rwlockClockrdlock { nullptr };
        std::atomic<int (*) (pthread_rwlock_t*, clockid_t, const timespec*)> rwlockClockwrlock { nullptr };
    };

    RealFunctions real;

    // A filled slot is left alone. RTLD_NEXT finds the next definition after this executable in
    // lookup order, and a missing name aborts, so every slot is non-null once resolveAll returns.
    template <typename Function>
    void lookUp (std::atomic<Function>& slot, const char* name) noexcept
    {
        if (slot.load (std::memory_order_acquire) != nullptr)
            return;

        auto* found = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));

        if (found == nullptr)
            fail ("audio thread guard: a C library function is missing\n");

        slot.store (found, std::memory_order_release);
    }

    /** Looks every function up; several threads may do it at once, to the same result. */
    void resolveAll() noexcept
    {
        // While set, allocations that dlsym makes on this thread reach get, see null and fall back
        // to the arena instead of starting resolveAll again.
        resolvingHere = true;
        lookUp (real.malloc, "malloc");
        lookUp (real.calloc, "calloc");
        lookUp (real.realloc, "realloc");
        lookUp (real.reallocarray, "reallocarray");
        lookUp (real.free, "free");
        lookUp (real.memalign, "memalign");
        lookUp (real.alignedAlloc, "aligned_alloc");
        lookUp (real.posixMemalign, "posix_memalign");
        lookUp (real.valloc, "valloc");
        lookUp (real.pvalloc, "pvalloc");
        lookUp (real.mutexLock, "pthread_mutex_lock");
        lookUp (real.mutexTrylock, "pthread_mutex_trylock");
        lookUp (real.mutexTimedlock, "pthread_mutex_timedlock");
        lookUp (real.mutexClocklock, "pthread_mutex_clocklock");
        lookUp (real.rwlockRdlock, "pthread_rwlock_rdlock");
        lookUp (real.rwlockWrlock, "pthread_rwlock_wrlock");
        lookUp (real.rwlockTryrdlock, "pthread_rwlock_tryrdlock");
        lookUp (real.rwlockTrywrlock, "pthread_rwlock_trywrlock");
        lookUp (real.rwlockTimedrdlock, "pthread_rwlock_timedrdlock");
        lookUp (real.rwlockTimedwrlock, "pthread_rwlock_timedwrlock");
        lookUp (real.rwlockClockrdlock, "pthread_rwlock_clockrdlock");
        lookUp (real.rwlockClockwrlock, "pthread_rwlock_clockwrlock");
        resolvingHere = false;
    }

    /** The real function, or null while this thread is still looking the functions up. */
    template <typename Function>
    Function get (const std::atomic<Function>& slot) noexcept
    {
        if (auto* function = slot.load (std::memory_order_acquire))
            return function;

        // Returning null here breaks the recursion malloc to get to resolveAll to dlsym to malloc.
        if (resolvingHere)
            return nullptr;

        // Covers calls made before the static initializer below has run, such as allocations from
        // other files' static constructors.
        resolveAll();
        return slot.load (std::memory_order_acquire);
    }

    // Resolves during static initialization so the slots are normally filled before any test runs.
    [[maybe_unused]] const bool resolvedAtStart = (resolveAll(), true);

    //==============================================================================
    void* rawMalloc (size_t size) noexcept
    {
        // Not counted: the replacements count themselves first and then use these raw helpers, so
        // one request counts once.
        if (auto* function = get (real.malloc))
            return function (size);

        // Fallback taken only while this thread resolves functions.
        return allocateFromArena (size, alignof (std::max_align_t));
    }

    void* rawAligned (size_t alignment, size_t size) noexcept
    {
        // memalign serves every aligned operator new.
        if (auto* function = get (real.memalign))
            return function (alignment, size);

        return allocateFromArena (size, alignment);
    }

    void rawFree (void* p) noexcept
    {
        // Arena blocks never came from the real allocator, so they must not reach its free; they
        // are simply kept.
        if (p == nullptr || isInArena (p))
            return;

        if (auto* function = get (real.free))
            function (p);
    }

    // Alignment 0 means the plain forms of operator new. Size 0 becomes 1 so each call yields a
    // distinct non-null pointer; on failure the new handler runs and the request is retried, and
    // with no handler bad_alloc is thrown.
    void* allocateForNew (size_t size, size_t alignment)
    {
        size = size == 0 ? 1 : size;

        for (;;)
        {
            if (auto* p = alignment == 0 ? rawMalloc (size) : rawAligned (alignment, size))
                return p;

            if (auto handler = std::get_new_handler())
                handler();
            else
                throw std::bad_alloc();
        }
    }

    // The nothrow forms turn both bad_alloc and anything a new handler throws into null.
    void* allocateForNewNothrow (size_t size, size_t alignment) noexcept
    {
        try
        {
            return allocateForNew (size, alignment);
        }
        catch (...)
        {
            return nullptr;
        }
    }

    // Deleting null is not counted, matching free.
    void deleteWatched (Call call, void* p) noexcept
    {
        if (p == nullptr)
            return;

        noteCall (call);
        rawFree (p);
    }

    template <typename Function, typename... Args>
    int lockWatched (Call call, const std::atomic<Function>& slot, Args... args) noexcept
    {
        // Counted before forwarding, so a trylock that finds the lock busy still counts.
        noteCall (call);

        if (auto* function = get (slot))
            return function (args...);

        return 0; // only while dlsym runs, before any other thread exists
    }

    // Example: "app(_Z3foov+0x12) [0x401234]" gives "_Z3foov" and then "foo()". The raw text comes
    // back when nothing sits between '(' and '+' or when demangling fails, as it does for plain C
    // names.
    std::string demangledFrame (const char* symbol)
    {
        // "binary(mangled+0x12) [0xaddress]"
        std::string text (symbol);
        const auto open = text.find ('(');
        const auto plus = text.find ('+', open);

        if (open == std::string::npos || plus == std::string::npos || plus == open + 1)
            return text;

        const auto mangled = text.substr (open + 1, plus - open - 1);
        int status = 0;
        char* readable = abi::__cxa_demangle (mangled.c_str(), nullptr, nullptr, &status);

        if (status != 0 || readable == nullptr)
            return text;

        std::string result = readable;
        // __cxa_demangle returns a buffer obtained with malloc, so it is released with free.
        std::free (readable);
        return result;
    }

    /**
        Names the frames that lie in this executable from its symbol table, which holds the
        hidden symbols too; other frames get an empty name.
    */
    std::vector<std::string> nameFramesOfThisExecutable (void* const* frames, int numFrames)
    {
        // One name per frame, empty unless addr2line names it.
        std::vector<std::string> names ((size_t) numFrames);
        Dl_info here {};

        // The address of a function in this file gives this executable's path and load base, used
        // below to pick its frames.
        if (dladdr (reinterpret_cast<const void*> (&describeWatchedCalls), &here) == 0)
            return names;

        // A single addr2line run names every address: -f prints the function, -C demangles it, -e
        // chooses the file.
        std::string command = std::string ("addr2line -f -C -e '") + here.dli_fname + "'";
        std::vector<size_t> asked;

        for (int i = 0; i < numFrames; ++i)
        {
            Dl_info frame {};

            // Frames from shared libraries have a different base and keep an empty name.
            if (dladdr (frames[i], &frame) != 0 && frame.dli_fbase == here.dli_fbase)
            {
                // A return address; the call itself is one byte earlier.
                const auto offset = (uintptr_t) frames[i] - (uintptr_t) frame.dli_fbase - 1;
                char text[32];
                // The offset is taken from the load base: a frame at 0x555555556a10 with base
                // 0x555555554000 is sent as 0x2a0f.
                std::snprintf (text, sizeof (text), " 0x%lx", (unsigned long) offset);
                command += text;
                // Records which frames were sent, in order, so the k-th output pair maps back to
                // frame asked[k].
                asked.push_back ((size_t) i);
            }
        }

        if (asked.empty())
            return names;

        // Errors from addr2line are discarded; if popen fails, every name stays empty and the
        // caller falls back to backtrace_symbols.
        if (auto* pipe = popen ((command + " 2>/dev/null").c_str(), "r"))
        {
            char line[2048];

            // Two lines for each address: the function, then its file and line.
            for (size_t k = 0; k < asked.size() && std::fgets (line, sizeof (line), pipe) != nullptr; ++k)
            {
                std::string name (line);

                while (! name.empty() && (name.back() == '\n' || name.back() == '\r'))
                    name.pop_back();

                names[asked[k]] = name == "??" ? std::string() : name;

                // Consumes the file and line line so the next read lands on the next function.
                if (std::fgets (line, sizeof (line), pipe) == nullptr)
                    break;
            }

            pclose (pipe);
        }

        return names;
    }
}

//==============================================================================
const char* getWatchedCallName (WatchedCall call) noexcept
{
    // The order must follow WatchedCall; the static_assert checks only the count, not the order.
    static constexpr const char* names[] = {
        "malloc", "calloc", "realloc", "reallocarray", "free",
        "memalign", "aligned_alloc", "posix_memalign", "valloc", "pvalloc",
        "operator new", "operator new[]", "operator new (aligned)", "operator new[] (aligned)",
        "operator delete", "operator delete[]", "operator delete (aligned)", "operator delete[] (aligned)",
        "pthread_mutex_lock", "pthread_mutex_trylock", "pthread_mutex_timedlock", "pthread_mutex_clocklock",
        "pthread_rwlock_rdlock", "pthread_rwlock_wrlock", "pthread_rwlock_tryrdlock", "pthread_rwlock_trywrlock",
        "pthread_rwlock_timedrdlock", "pthread_rwlock_timedwrlock", "pthread_rwlock_clockrdlock", "pthread_rwlock_clockwrlock"
    };

    static_assert (std::size (names) == numCalls, "one name for each watched call");
    // Out-of-range values, numCalls included, give "?".
    return (size_t) call < numCalls ? names[(size_t) call] : "?";
}

// The previous flag of this thread is saved, so nested watches restore the outer state; other
// threads are unaffected.
ScopedAudioThreadWatch::ScopedAudioThreadWatch() noexcept : wasWatching (watching)
{
    watching = true;
}

ScopedAudioThreadWatch::~ScopedAudioThreadWatch() noexcept
{
    watching = wasWatching;
}

void resetWatchedCalls() noexcept
{
    for (auto& count : counts)
        count.store (0, std::memory_order_relaxed);

    // The recorded flag is cleared before the slot is reopened, so a first call recorded after the
    // reset cannot be hidden by it.
    firstCallRecorded.store (false, std::memory_order_relaxed);
    firstCallTaken.store (false, std::memory_order_release);
}

uint64_t getWatchedCallCount (WatchedCall call) noexcept
{
    return counts[(size_t) call].load (std::memory_order_relaxed);
}

WatchedCall getFirstWatchedCall() noexcept
{
    // numCalls means no watched call has been recorded since the last reset.
    return firstCallRecorded.load (std::memory_order_acquire) ? firstCall : WatchedCall::numCalls;
}

uint64_t getTotalWatchedCalls() noexcept
{
    uint64_t total = 0;

    for (const auto& count : counts)
        total += count.load (std::memory_order_relaxed);

    return total;
}

// One line per nonzero counter, such as "malloc x3", then the first call and the frames it came
// from.
std::string describeWatchedCalls()
{
    std::string text;

    for (size_t i = 0; i < numCalls; ++i)
        if (const auto n = counts[i].load (std::memory_order_relaxed))
            text += std::string (getWatchedCallName ((Call) i)) + " x" + std::to_string (n) + "\n";

    if (firstCallRecorded.load (std::memory_order_acquire))
    {
        text += std::string ("first call, ") + getWatchedCallName (firstCall) + ", made from:\n";

        // backtrace_symbols returns one block holding all the strings, released with free below.
        if (char** symbols = backtrace_symbols (firstCallStack, firstCallStackDepth))
        {
            const auto names = nameFramesOfThisExecutable (firstCallStack, firstCallStackDepth);

            // Frame 0 is the replacement itself.
            for (int i = 1; i < firstCallStackDepth; ++i)
            {
                const auto& name = names[(size_t) i];
                // The addr2line name is preferred because it covers hidden symbols; otherwise the
                // demangled backtrace text is used.
                text += "    " + (name.empty() ? demangledFrame (symbols[i]) : name) + "\n";
            }

            std::free (symbols);
        }
    }

    return text;
}

} // namespace quavrel::test

//==============================================================================
using quavrel::test::WatchedCall;
using namespace quavrel::test;

// With C linkage these definitions carry the C library's names, so calls from the whole process
// reach them; the real ones are reached only through dlsym.
extern "C"
{

void* malloc (size_t size) noexcept
{
    noteCall (WatchedCall::malloc);
    return rawMalloc (size);
}

void* calloc (size_t count, size_t size) noexcept
{
    // Counted once here; the forwarded call does not count again.
    noteCall (WatchedCall::calloc);

    if (auto* function = get (real.calloc))
        return function (count, size);

    // Example: with size 16, any count above SIZE_MAX/16 would wrap the product, so null is
    // returned as calloc requires.
    if (size != 0 && count > (size_t) -1 / size)
        return nullptr;

    // Arena memory is never reused, so it is still zero.
    return allocateFromArena (count * size, alignof (std::max_align_t));
}

void* realloc (void* p, size_t size) noexcept
{
    noteCall (WatchedCall::realloc);

    // An arena block cannot go to the real realloc: a new block gets min(old, new) bytes, so 24
    // bytes grown to 100 copies 24, and the old block stays in the arena.
    if (p != nullptr && isInArena (p))
    {
        auto* moved = rawMalloc (size);
        const auto oldSize = getArenaBlockSize (p);

        if (moved != nullptr)
            std::memcpy (moved, p, oldSize < size ? oldSize : size);

        return moved;
    }

    if (auto* function = get (real.realloc))
        return function (p, size);

    // Reached only while this thread resolves functions.
    return allocateFromArena (size, alignof (std::max_align_t));
}

void* reallocarray (void* p, size_t count, size_t size) noexcept
{
    noteCall (WatchedCall::reallocarray);

    // Heap and null pointers go to the real reallocarray; arena pointers, and calls during
    // resolution, take the checked product through realloc, which then counts a realloc as well.
    if (p == nullptr || ! isInArena (p))
        if (auto* function = get (real.reallocarray))
            return function (p, count, size);

    if (size != 0 && count > (size_t) -1 / size)
        return nullptr;

    return realloc (p, count * size);
}

void free (void* p) noexcept
{
    // Freeing null is not counted.
    if (p == nullptr)
        return;

    noteCall (WatchedCall::free);
    rawFree (p);
}

void* memalign (size_t alignment, size_t size) noexcept
{
    noteCall (WatchedCall::memalign);
    return rawAligned (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size) noexcept
{
    noteCall (WatchedCall::alignedAlloc);

    if (auto* function = get (real.alignedAlloc))
        return function (alignment, size);

    return allocateFromArena (size, alignment);
}

// In the arena fallback the block is stored in result and 0 reports success.
int posix_memalign (void** result, size_t alignment, size_t size) noexcept
{
    noteCall (WatchedCall::posixMemalign);

    if (auto* function = get (real.posixMemalign))
        return function (result, alignment, size);

    *result = allocateFromArena (size, alignment);
    return 0;
}

void* valloc (size_t size) noexcept
{
    noteCall (WatchedCall::valloc);

    if (auto* function = get (real.valloc))
        return function (size);

    // The fallback aligns to 4096 bytes.
    return allocateFromArena (size, 4096);
}

void* pvalloc (size_t size) noexcept
{
    noteCall (WatchedCall::pvalloc);

    if (auto* function = get (real.pvalloc))
        return function (size);

    // The size is rounded up to a multiple of 4096: 5000 becomes 8192.
    return allocateFromArena ((size + 4095) / 4096 * 4096, 4096);
}

int pthread_mutex_lock (pthread_mutex_t* m) noexcept
{
    // Each lock replacement counts its own kind and forwards every argument unchanged.
    return lockWatched (WatchedCall::mutexLock, real.mutexLock, m);
}

int pthread_mutex_trylock (pthread_mutex_t* m) noexcept
{
    return lockWatched (WatchedCall::mutexTrylock, real.mutexTrylock, m);
}

int pthread_mutex_timedlock (pthread_mutex_t* m, const timespec* t) noexcept
{
    return lockWatched (WatchedCall::mutexTimedlock, real.mutexTimedlock, m, t);
}

int pthread_mutex_clocklock (pthread_mutex_t* m, clockid_t c, const timespec* t) noexcept
{
    return lockWatched (WatchedCall::mutexClocklock, real.mutexClocklock, m, c, t);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* l) noexcept
{
    return lockWatched (WatchedCall::rwlockRdlock, real.rwlockRdlock, l);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* l) noexcept
{
    return lockWatched (WatchedCall::rwlockWrlock, real.rwlockWrlock, l);
}

int pthread_rwlock_tryrdlock (pthread_rwlock_t* l) noexcept
{
    return lockWatched (WatchedCall::rwlockTryrdlock, real.rwlockTryrdlock, l);
}

int pthread_rwlock_trywrlock (pthread_rwlock_t* l) noexcept
{
    return lockWatched (WatchedCall::rwlockTrywrlock, real.rwlockTrywrlock, l);
}

int pthread_rwlock_timedrdlock (pthread_rwlock_t* l, const timespec* t) noexcept
{
    return lockWatched (WatchedCall::rwlockTimedrdlock, real.rwlockTimedrdlock, l, t);
}

int pthread_rwlock_timedwrlock (pthread_rwlock_t* l, const timespec* t) noexcept
{
    return lockWatched (WatchedCall::rwlockTimedwrlock, real.rwlockTimedwrlock, l, t);
}

int pthread_rwlock_clockrdlock (pthread_rwlock_t* l, clockid_t c, const timespec* t) noexcept
{
    return lockWatched (WatchedCall::rwlockClockrdlock, real.rwlockClockrdlock, l, c, t);
}

int pthread_rwlock_clockwrlock (pthread_rwlock_t* l, clockid_t c, const timespec* t) noexcept
{
    return lockWatched (WatchedCall::rwlockClockwrlock, real.rwlockClockwrlock, l, c, t);
}

} // extern "C"

//==============================================================================
void* operator new (std::size_t size)
{
    // Counted as operator new only; the inner rawMalloc does not add a malloc.
    noteCall (WatchedCall::operatorNew);
    return allocateForNew (size, 0);
}

void* operator new[] (std::size_t size)
{
    noteCall (WatchedCall::operatorNewArray);
    return allocateForNew (size, 0);
}

// Nothrow forms share the counters of the throwing ones.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteCall (WatchedCall::operatorNew);
    return allocateForNewNothrow (size, 0);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    noteCall (WatchedCall::operatorNewArray);
    return allocateForNewNothrow (size, 0);
}

void* operator new (std::size_t size, std::align_val_t alignment)
{
    noteCall (WatchedCall::operatorNewAligned);
    // The alignment goes to memalign through rawAligned.
    return allocateForNew (size, (size_t) alignment);
}

void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    noteCall (WatchedCall::operatorNewArrayAligned);
    return allocateForNew (size, (size_t) alignment);
}

void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    noteCall (WatchedCall::operatorNewAligned);
    return allocateForNewNothrow (size, (size_t) alignment);
}

void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    noteCall (WatchedCall::operatorNewArrayAligned);
    return allocateForNewNothrow (size, (size_t) alignment);
}

// Sized and nothrow forms share the counter of their plain form; the size argument is ignored
// because rawFree needs none.
void operator delete (void* p) noexcept                                        { deleteWatched (WatchedCall::operatorDelete, p); }
void operator delete[] (void* p) noexcept                                      { deleteWatched (WatchedCall::operatorDeleteArray, p); }
void operator delete (void* p, const std::nothrow_t&) noexcept                 { deleteWatched (WatchedCall::operatorDelete, p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept               { deleteWatched (WatchedCall::operatorDeleteArray, p); }
void operator delete (void* p, std::size_t) noexcept                           { deleteWatched (WatchedCall::operatorDelete, p); }
void operator delete[] (void* p, std::size_t) noexcept                         { deleteWatched (WatchedCall::operatorDeleteArray, p); }
void operator delete (void* p, std::align_val_t) noexcept                      { deleteWatched (WatchedCall::operatorDeleteAligned, p); }
void operator delete[] (void* p, std::align_val_t) noexcept                    { deleteWatched (WatchedCall::operatorDeleteArrayAligned, p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept   { deleteWatched (WatchedCall::operatorDeleteAligned, p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { deleteWatched (WatchedCall::operatorDeleteArrayAligned, p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept         { deleteWatched (WatchedCall::operatorDeleteAligned, p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept       { deleteWatched (WatchedCall::operatorDeleteArrayAligned, p); }
