#pragma once

#include "PackedFloats.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

/*
    Copies into the audio thread's two largest rings, written with streaming (non-temporal)
    stores.

    The next region of the capture ring was last written minutes ago, that of the analyser's
    queue two seconds ago, and another thread has read both since. An ordinary store first
    reads each line in, from memory or from the other core; a streaming store writes the
    whole line without reading it. (The smaller rings, whose lines stay in the caches, are
    faster written plainly.) The producer calls streamedStoresDone before the release store
    that publishes what it streamed: streaming stores are not ordered with later stores.

    ThreadSanitizer does not see streaming stores, so its builds (and processors without
    SSE2) store plainly; the values stored are the same either way.
*/
#if (defined (__SSE2__) || defined (_M_X64)) && ! defined (__SANITIZE_THREAD__)
 #if defined (__has_feature)
  #if ! __has_feature (thread_sanitizer)
   #define SIVORN_STREAMING_STORES 1
  #endif
 #else
  #define SIVORN_STREAMING_STORES 1
 #endif
#endif

#if SIVORN_STREAMING_STORES
 #include <immintrin.h>
#endif

namespace sivorn
{

namespace streaming
{
    /** How many leading elements of size elementSize come before the first 16-byte boundary. */
    inline size_t countBeforeAlignment (const void* destination, size_t elementSize, size_t count) noexcept
    {
        const auto misalignment = reinterpret_cast<uintptr_t> (destination) & 15;
        const auto before = misalignment == 0 ? 0 : (16 - misalignment) / elementSize;
        return before < count ? before : count;
    }
}

/** destination[k] = packFloats (source[2k], source[2k + 1]) for k < numPairs. */
inline void streamFloatPairs (std::atomic<uint64_t>* destination, const float* source, size_t numPairs) noexcept
{
    size_t k = 0;

   #if SIVORN_STREAMING_STORES
    // On x86 two floats side by side are, byte for byte, the word packFloats makes of them.
    auto* words = reinterpret_cast<uint64_t*> (destination);

    for (const auto head = streaming::countBeforeAlignment (words, sizeof (uint64_t), numPairs); k < head; ++k)
        destination[k].store (packFloats (source[2 * k], source[2 * k + 1]), std::memory_order_relaxed);

    for (; k + 2 <= numPairs; k += 2)
        _mm_stream_ps (reinterpret_cast<float*> (words + k), _mm_loadu_ps (source + 2 * k));
   #endif

    for (; k < numPairs; ++k)
        destination[k].store (packFloats (source[2 * k], source[2 * k + 1]), std::memory_order_relaxed);
}

/** destination = left[0] right[0] left[1] right[1] ..., numFrames frames. */
inline void streamInterleaved (float* destination, const float* left, const float* right, size_t numFrames) noexcept
{
    size_t i = 0;

   #if SIVORN_STREAMING_STORES
    for (const auto head = streaming::countBeforeAlignment (destination, 2 * sizeof (float), numFrames); i < head; ++i)
    {
        destination[2 * i] = left[i];
        destination[2 * i + 1] = right[i];
    }

    // A frame is 8 bytes, so a destination that is 4 bytes off a boundary stays off it.
    if ((reinterpret_cast<uintptr_t> (destination + 2 * i) & 15) == 0)
    {
        for (; i + 4 <= numFrames; i += 4)
        {
            const auto l = _mm_loadu_ps (left + i);
            const auto r = _mm_loadu_ps (right + i);
            _mm_stream_ps (destination + 2 * i, _mm_unpacklo_ps (l, r));
            _mm_stream_ps (destination + 2 * i + 4, _mm_unpackhi_ps (l, r));
        }
    }
   #endif

    for (; i < numFrames; ++i)
    {
        destination[2 * i] = left[i];
        destination[2 * i + 1] = right[i];
    }
}

/** Orders every streaming store made so far before the stores that follow (the publication). */
inline void streamedStoresDone() noexcept
{
   #if SIVORN_STREAMING_STORES
    _mm_sfence();
   #endif
}

} // namespace sivorn
