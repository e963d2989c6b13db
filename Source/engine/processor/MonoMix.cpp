/*
 * Mixes a stereo pair in one pass into a mono mean, a mid signal, left, right, mid and side peaks,
 * and packed pairs of the even samples. Writes flag types choose at compile time which outputs a
 * pass produces, so each combination gets its own loop. A block runs through an eight-lane AVX2
 * pass when the CPU has AVX2, then a four-lane SSE2 pass, then a scalar tail. Each stage returns
 * the index where the next one starts. All three stages fold their peaks into one RunningPeaks.
 * mixToMono reuses the same path for one or two channels and falls back to monoSampleAt for more.
 */
#include "MonoMix.h"

#include "engine/queues/PackedFloats.h"

#include <limits>

#if defined (__SSE2__) || defined (_M_X64)
 // _M_X64 is the MSVC x64 define, and SSE2 is part of the base x64 instruction set.
 #define SIVORN_MIX_SSE2 1
 #include <immintrin.h>
#endif

#if SIVORN_MIX_SSE2 && (defined (__GNUC__) || defined (__clang__))
 // On GCC and Clang the target attribute compiles only mixEight for AVX2, so the rest of the file
 // keeps the base instruction set. cpuHasAvx2 decides at run time whether mixEight is ever called.
 #define SIVORN_MIX_AVX2 1
 #define SIVORN_AVX2_FUNCTION __attribute__ ((target ("avx2")))
#elif SIVORN_MIX_SSE2 && defined (_MSC_VER)
 #define SIVORN_MIX_AVX2 1
 #define SIVORN_AVX2_FUNCTION
#endif

namespace sivorn
{

namespace
{
    // Serves as the finiteness test: |x| <= max is false for an infinity, and every comparison
    // with NaN is false.
    constexpr float largestFinite = std::numeric_limits<float>::max();

    /** Peaks as the scalar and the vector passes keep them: the candidate only when larger. */
    struct RunningPeaks
    {
        float left = 0.0f, right = 0.0f, mid = 0.0f, side = 0.0f;

        // Strict greater-than keeps the old peak on a tie, which is what maxps does when its
        // operands are equal.
        static float keep (float candidate, float peak) noexcept { return candidate > peak ? candidate : peak; }

        // Takes samples that the caller has already made finite.
        void include (float l, float r, float m, float s) noexcept
        {
            left = keep (std::abs (l), left);
            right = keep (std::abs (r), right);
            mid = keep (std::abs (m), mid);
            side = keep (std::abs (s), side);
        }

        /** Lanes of a vector pass; all are finite and not negative, so their order does not matter. */
        void includeLanes (const float* lefts, const float* rights, const float* mids, const float* sides, int numLanes) noexcept
        {
            for (int lane = 0; lane < numLanes; ++lane)
            {
                left = keep (lefts[lane], left);
                right = keep (rights[lane], right);
                mid = keep (mids[lane], mid);
                side = keep (sides[lane], side);
            }
        }
    };

    /** Where a pass writes: each output may be switched off. */
    struct MixOutputs
    {
        // Each pointer is read only when its Writes flag is on, so the outputs that are switched
        // off may be null.
        float* mono;
        float* mid;
        uint64_t* evenPairs;
    };

    // mixLeftRight uses four of these combinations and mixToMono uses one.
    template <bool writeMono, bool writeMidAndPeaks, bool writePairs>
    struct Writes
    {
        static constexpr bool mono = writeMono, midAndPeaks = writeMidAndPeaks, pairs = writePairs;
    };

    /** One sample pair, as every lane of the vector passes computes it. */
    template <typename What>
    void mixSample (int i, float leftSample, float rightSample, const MixOutputs& out, RunningPeaks& peaks) noexcept
    {
        // A NaN or infinite sample becomes 0 here, as it does in every output of the pass.
        const auto l = finiteOrZero (leftSample);
        const auto r = finiteOrZero (rightSample);

        // Halved before adding, so two full-range samples cannot overflow.
        const auto m = 0.5f * l + 0.5f * r;

        if constexpr (What::mono)
        {
            // The mean in double starts from +0, so it is never -0: adding +0 makes -0 into +0.
            const auto sum = l + r;
            // With l and r both equal to the largest float, the sum overflows to infinity, so the
            // sum of halves m is used and gives that largest float. With l = 0.3 and r = 0.5 the
            // sum 0.8 is halved to 0.4.
            out.mono[i] = (std::abs (sum) <= largestFinite ? sum * 0.5f : m) + 0.0f;
        }

        if constexpr (What::midAndPeaks)
        {
            out.mid[i] = m;
            // Side is also built from halves, so it cannot overflow either.
            peaks.include (l, r, m, 0.5f * l - 0.5f * r);
        }

        if constexpr (What::pairs)
            if ((i & 1) == 0)
                out.evenPairs[i / 2] = packFloats (l, r);
    }

    template <typename What>
    void mixScalar (const float* left, const float* right, int start, int end, const MixOutputs& out,
                    RunningPeaks& peaks) noexcept
    {
        for (int i = start; i < end; ++i)
            mixSample<What> (i, left[i], right[i], out, peaks);
    }

   #if SIVORN_MIX_SSE2
    /**
        Four pairs at a time, lane for lane the operations of mixSample, so the results are the
        same to the bit, denormal handling included. Returns where the next pass starts.
    */
    template <typename What>
    int mixFour (const float* left, const float* right, int start, int numSamples, const MixOutputs& out,
                 RunningPeaks& peaks) noexcept
    {
        // Clearing the sign bit gives |x|. The ordered less-or-equal gives an all-zero mask for
        // NaN and infinities, and ANDing with that mask turns those lanes to 0, as finiteOrZero
        // does.
        const auto magnitudeBits = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const auto largest = _mm_set1_ps (largestFinite);
        const auto half = _mm_set1_ps (0.5f);
        auto peakLeft = _mm_setzero_ps(), peakRight = peakLeft, peakMid = peakLeft, peakSide = peakLeft;
        // Rounds the remaining count down to a multiple of four. With start 8 and 23 samples, 15
        // remain, so the loop ends at 20 and the scalar tail takes 20 to 22.
        const auto end = start + ((numSamples - start) & ~3);

        for (int i = start; i < end; i += 4)
        {
            auto l = _mm_loadu_ps (left + i);
            auto r = _mm_loadu_ps (right + i);
            auto absLeft = _mm_and_ps (l, magnitudeBits);
            auto absRight = _mm_and_ps (r, magnitudeBits);
            const auto leftIsFinite = _mm_cmple_ps (absLeft, largest);
            const auto rightIsFinite = _mm_cmple_ps (absRight, largest);
            l = _mm_and_ps (l, leftIsFinite);
            r = _mm_and_ps (r, rightIsFinite);

            // Same operations in the same order as mixSample, 0.5 * l plus 0.5 * r, so each lane
            // rounds exactly as the scalar code does.
            const auto halfLeft = _mm_mul_ps (half, l);
            const auto halfRight = _mm_mul_ps (half, r);
            const auto m = _mm_add_ps (halfLeft, halfRight);

            if constexpr (What::mono)
            {
                const auto sum = _mm_add_ps (l, r);
                const auto sumIsFinite = _mm_cmple_ps (_mm_and_ps (sum, magnitudeBits), largest);
                // SSE2 has no blend instruction, so and, andnot and or select sum * 0.5 where the
                // sum is finite and m where it is not.
                const auto mean = _mm_or_ps (_mm_and_ps (sumIsFinite, _mm_mul_ps (sum, half)), _mm_andnot_ps (sumIsFinite, m));
                // Adding +0 turns a -0 mean into +0, as in mixSample.
                _mm_storeu_ps (out.mono + i, _mm_add_ps (mean, _mm_setzero_ps()));
            }

            if constexpr (What::midAndPeaks)
            {
                _mm_storeu_ps (out.mid + i, m);
                const auto side = _mm_sub_ps (halfLeft, halfRight);
                // absLeft and absRight were taken before the lanes were zeroed. Masking them again
                // keeps a non-finite sample out of the peaks, as abs(0) does in the scalar code.
                absLeft = _mm_and_ps (absLeft, leftIsFinite);
                absRight = _mm_and_ps (absRight, rightIsFinite);

                // maxps keeps its second operand unless the first is larger, as RunningPeaks does.
                peakLeft = _mm_max_ps (absLeft, peakLeft);
                peakRight = _mm_max_ps (absRight, peakRight);
                // Peaks are kept per lane and reduced only once, after the loop.
                peakMid = _mm_max_ps (_mm_and_ps (m, magnitudeBits), peakMid);
                peakSide = _mm_max_ps (_mm_and_ps (side, magnitudeBits), peakSide);
            }

            if constexpr (What::pairs)
            {
                // Samples i and i + 2 of each channel, side by side: l0 r0 l2 r2.
                const auto evens = _mm_shuffle_ps (l, r, _MM_SHUFFLE (2, 0, 2, 0));
                // start is 0 or mixEight's end, a multiple of eight, so i is even and i / 2 lands
                // on sample i's word. The first shuffle gives l0 l2 r0 r2 and the second reorders
                // it to l0 r0 l2 r2, which is two words.
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (out.evenPairs + i / 2),
                                  _mm_castps_si128 (_mm_shuffle_ps (evens, evens, _MM_SHUFFLE (3, 1, 2, 0))));
            }
        }

        if constexpr (What::midAndPeaks)
        {
            // Lanes the loop never reached are still 0, and 0 cannot raise a non-negative peak. If
            // the loop ran no times, nothing changes.
            alignas (16) float lanes[4][4];
            _mm_store_ps (lanes[0], peakLeft);
            _mm_store_ps (lanes[1], peakRight);
            _mm_store_ps (lanes[2], peakMid);
            _mm_store_ps (lanes[3], peakSide);
            peaks.includeLanes (lanes[0], lanes[1], lanes[2], lanes[3], 4);
        }

        return end;
    }
   #else
    template <typename What>
    int mixFour (const float*, const float*, int start, int, const MixOutputs&, RunningPeaks&) noexcept
    {
        // Without SSE2 this pass covers nothing, and everything from start onwards goes to the
        // scalar tail.
        return start;
    }
   #endif

   #if SIVORN_MIX_AVX2
    /** Eight pairs at a time: mixFour on the wider registers, the same operations lane for lane. */
    template <typename What>
    SIVORN_AVX2_FUNCTION int mixEight (const float* left, const float* right, int numSamples, const MixOutputs& out,
                                       RunningPeaks& peaks) noexcept
    {
        const auto magnitudeBits = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
        const auto largest = _mm256_set1_ps (largestFinite);
        const auto half = _mm256_set1_ps (0.5f);
        auto peakLeft = _mm256_setzero_ps(), peakRight = peakLeft, peakMid = peakLeft, peakSide = peakLeft;
        // Always starts at 0 and covers the largest multiple of eight. With 21 samples it does 0
        // to 15, mixFour does 16 to 19, and the scalar tail does 20.
        const auto end = numSamples & ~7;

        for (int i = 0; i < end; i += 8)
        {
            auto l = _mm256_loadu_ps (left + i);
            auto r = _mm256_loadu_ps (right + i);
            auto absLeft = _mm256_and_ps (l, magnitudeBits);
            auto absRight = _mm256_and_ps (r, magnitudeBits);
            const auto leftIsFinite = _mm256_cmp_ps (absLeft, largest, _CMP_LE_OS);
            const auto rightIsFinite = _mm256_cmp_ps (absRight, largest, _CMP_LE_OS);
            l = _mm256_and_ps (l, leftIsFinite);
            r = _mm256_and_ps (r, rightIsFinite);

            const auto halfLeft = _mm256_mul_ps (half, l);
            const auto halfRight = _mm256_mul_ps (half, r);
            const auto m = _mm256_add_ps (halfLeft, halfRight);

            if constexpr (What::mono)
            {
                const auto sum = _mm256_add_ps (l, r);
                const auto sumIsFinite = _mm256_cmp_ps (_mm256_and_ps (sum, magnitudeBits), largest, _CMP_LE_OS);
                // blendv takes sum * 0.5 where the mask is set and m elsewhere, the same choice
                // mixFour makes with masks.
                const auto mean = _mm256_blendv_ps (m, _mm256_mul_ps (sum, half), sumIsFinite);
                _mm256_storeu_ps (out.mono + i, _mm256_add_ps (mean, _mm256_setzero_ps()));
            }

            if constexpr (What::midAndPeaks)
            {
                _mm256_storeu_ps (out.mid + i, m);
                const auto side = _mm256_sub_ps (halfLeft, halfRight);
                absLeft = _mm256_and_ps (absLeft, leftIsFinite);
                absRight = _mm256_and_ps (absRight, rightIsFinite);

                peakLeft = _mm256_max_ps (absLeft, peakLeft);
                peakRight = _mm256_max_ps (absRight, peakRight);
                peakMid = _mm256_max_ps (_mm256_and_ps (m, magnitudeBits), peakMid);
                peakSide = _mm256_max_ps (_mm256_and_ps (side, magnitudeBits), peakSide);
            }

            if constexpr (What::pairs)
            {
                // Within each half: l0 r0 l2 r2 | l4 r4 l6 r6.
                const auto evens = _mm256_shuffle_ps (l, r, _MM_SHUFFLE (2, 0, 2, 0));
                // The 256-bit shuffle works within each 128-bit half. Both halves come out as
                // consecutive words, so one store writes four words in order.
                _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out.evenPairs + i / 2),
                                     _mm256_castps_si256 (_mm256_shuffle_ps (evens, evens, _MM_SHUFFLE (3, 1, 2, 0))));
            }
        }

        if constexpr (What::midAndPeaks)
        {
            alignas (32) float lanes[4][8];
            _mm256_store_ps (lanes[0], peakLeft);
            _mm256_store_ps (lanes[1], peakRight);
            _mm256_store_ps (lanes[2], peakMid);
            _mm256_store_ps (lanes[3], peakSide);
            peaks.includeLanes (lanes[0], lanes[1], lanes[2], lanes[3], 8);
        }

        return end;
    }

    // Read once at static initialisation; the CPU does not change while the process runs.
    const bool cpuHasAvx2 = juce::SystemStats::hasAVX2();
   #endif

    template <typename What>
    PeakFrame mixPair (const float* left, const float* right, int numSamples, const MixOutputs& out) noexcept
    {
        RunningPeaks peaks;
        auto done = 0;

       #if SIVORN_MIX_AVX2
        if (cpuHasAvx2)
            done = mixEight<What> (left, right, numSamples, out, peaks);
       #endif

        done = mixFour<What> (left, right, done, numSamples, out, peaks);
        mixScalar<What> (left, right, done, numSamples, out, peaks);

        // The peaks include every sample from all three stages.
        PeakFrame frame;
        frame.peakLeft = peaks.left;
        frame.peakRight = peaks.right;
        frame.peakMid = peaks.mid;
        frame.peakSide = peaks.side;
        frame.numSamples = numSamples;
        return frame;
    }
}

PeakFrame mixLeftRight (const float* left, const float* right, int numSamples, float* mono, float* mid,
                        uint64_t* evenPairs) noexcept
{
    // With no left, right or mid pointer, or a non-positive length, nothing is written and all
    // peaks are 0.
    if (left == nullptr || right == nullptr || mid == nullptr || numSamples <= 0)
    {
        PeakFrame none;
        none.numSamples = numSamples;
        return none;
    }

    const MixOutputs out { mono, mid, evenPairs };

    // Chooses at run time which of the four compiled loops runs, from which optional outputs are
    // present.
    if (evenPairs != nullptr)
        return mono != nullptr ? mixPair<Writes<true, true, true>> (left, right, numSamples, out)
                               : mixPair<Writes<false, true, true>> (left, right, numSamples, out);

    return mono != nullptr ? mixPair<Writes<true, true, false>> (left, right, numSamples, out)
                           : mixPair<Writes<false, true, false>> (left, right, numSamples, out);
}

void mixToMono (const float* const* channels, int numChannels, int start, int count, float* destination) noexcept
{
    if (numChannels == 1 || numChannels == 2)
    {
        // A one-channel block passes its channel as both sides. The mean of x and x is then x,
        // whether it comes from the halved sum or from the halves. Only mono is written, so the
        // null mid and pairs pointers are never read.
        mixPair<Writes<true, false, false>> (channels[0] + start, channels[numChannels - 1] + start, count,
                                             { destination, nullptr, nullptr });
        return;
    }

    // start offsets only the channel reads; destination is filled from index 0.
    for (int i = 0; i < count; ++i)
        destination[i] = monoSampleAt (channels, numChannels, start + i);
}

} // namespace sivorn
