#pragma once

// Counts the heap allocations of the calling thread, and the bytes the heap holds for the
// whole program with the most it has held since the peak was last reset. Include this in
// exactly one source file of a benchmark executable: it stands in for the C library's
// allocator functions of the whole program (operator new and the C library's own
// allocations included), passes each call on, and measures every block by what the
// allocator gave.

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}

namespace quavrel::bench
{
    inline thread_local uint64_t allocationsOnThisThread = 0;
    inline std::atomic<int64_t> heapBytes { 0 }, heapPeakBytes { 0 };

    inline void heapChanged (int64_t delta) noexcept
    {
        const auto now = heapBytes.fetch_add (delta, std::memory_order_relaxed) + delta;
        auto peak = heapPeakBytes.load (std::memory_order_relaxed);

        while (now > peak && ! heapPeakBytes.compare_exchange_weak (peak, now, std::memory_order_relaxed)) {}
    }

    inline void* counted (void* block) noexcept
    {
        if (block != nullptr)
            heapChanged ((int64_t) malloc_usable_size (block));

        return block;
    }

    /** From now on the peak counts from what the heap holds now. */
    inline void resetHeapPeak() noexcept { heapPeakBytes.store (heapBytes.load (std::memory_order_relaxed), std::memory_order_relaxed); }
}

extern "C" void* malloc (size_t size) noexcept
{
    ++quavrel::bench::allocationsOnThisThread;
    return quavrel::bench::counted (__libc_malloc (size));
}

extern "C" void* calloc (size_t count, size_t size) noexcept
{
    ++quavrel::bench::allocationsOnThisThread;
    return quavrel::bench::counted (__libc_calloc (count, size));
}

extern "C" void* memalign (size_t alignment, size_t size) noexcept
{
    ++quavrel::bench::allocationsOnThisThread;
    return quavrel::bench::counted (__libc_memalign (alignment, size));
}

extern "C" void* aligned_alloc (size_t alignment, size_t size) noexcept { return memalign (alignment, size); }

extern "C" int posix_memalign (void** block, size_t alignment, size_t size) noexcept
{
    *block = memalign (alignment, size);
    return *block != nullptr || size == 0 ? 0 : ENOMEM;
}

extern "C" void free (void* block) noexcept
{
    if (block == nullptr)
        return;

    quavrel::bench::heapChanged (-(int64_t) malloc_usable_size (block));
    __libc_free (block);
}

extern "C" void* realloc (void* block, size_t size) noexcept
{
    ++quavrel::bench::allocationsOnThisThread;
    const auto before = block != nullptr ? (int64_t) malloc_usable_size (block) : 0;
    auto* moved = __libc_realloc (block, size);

    // A null result leaves the block where it was, unless the size was 0 and it was freed.
    if (moved != nullptr)
        quavrel::bench::heapChanged ((int64_t) malloc_usable_size (moved) - before);
    else if (size == 0)
        quavrel::bench::heapChanged (-before);

    return moved;
}
