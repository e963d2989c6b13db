#pragma once

// Counts the heap allocations of the calling thread. Include this in exactly one source
// file of a benchmark executable: it stands in for malloc, calloc and realloc of the whole
// program (operator new and the C library's own allocations included) and passes each
// call on to the C library's allocator.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
}

namespace quavrel::bench
{
    inline thread_local uint64_t allocationsOnThisThread = 0;
}

extern "C" void* malloc (size_t size) noexcept
{
    ++quavrel::bench::allocationsOnThisThread;
    return __libc_malloc (size);
}

extern "C" void* calloc (size_t count, size_t size) noexcept
{
    ++quavrel::bench::allocationsOnThisThread;
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* block, size_t size) noexcept
{
    ++quavrel::bench::allocationsOnThisThread;
    return __libc_realloc (block, size);
}
