#include "MonoMix.h"

#include <limits>

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
#endif

namespace sivorn
{

namespace
{
    constexpr float largestFinite = std::numeric_limits<float>::max();

    /** Peaks as the scalar and the vector passes keep them: the candidate only when larger. */
    struct RunningPeaks
    {
        float left = 0.0f, right = 0.0f, mid = 0.0f, side = 0.0f;

        static float keep (float candidate, float peak) noexcept { return candidate > peak ? candidate : peak; }

        void include (float l, float r, float m, float s) noexcept
        {
            left = keep (std::abs (l), left);
            right = keep (std::abs (r), right);
            mid = keep (std::abs (m), mid);
            side = keep (std::abs (s), side);
        }
    };

    /** One sample pair, as every lane of the vector pass computes it. */
    template <bool writeMono, bool writeMidAndPeaks>
    void mixSample (float leftSample, float rightSample, float* mono, float* mid, RunningPeaks& peaks) noexcept
    {
        const auto l = finiteOrZero (leftSample);
        const auto r = finiteOrZero (rightSample);

        // Halved before adding, so two full-range samples cannot overflow.
        const auto m = 0.5f * l + 0.5f * r;

        if constexpr (writeMono)
        {
            // The mean in double starts from +0, so it is never -0: adding +0 makes -0 into +0.
            const auto sum = l + r;
            *mono = (std::abs (sum) <= largestFinite ? sum * 0.5f : m) + 0.0f;
        }

        if constexpr (writeMidAndPeaks)
        {
            *mid = m;
            peaks.include (l, r, m, 0.5f * l - 0.5f * r);
        }
    }

    template <bool writeMono, bool writeMidAndPeaks>
    void mixScalar (const float* left, const float* right, int start, int end, float* mono, float* mid,
                    RunningPeaks& peaks) noexcept
    {
        for (int i = start; i < end; ++i)
            mixSample<writeMono, writeMidAndPeaks> (left[i], right[i], writeMono ? mono + i : nullptr,
                                                    writeMidAndPeaks ? mid + i : nullptr, peaks);
    }

   #if defined (__SSE2__) || defined (_M_X64)
    /**
        Four pairs at a time, lane for lane the operations of mixSample, so the results are the
        same to the bit, denormal handling included. Returns where the scalar tail starts.
    */
    template <bool writeMono, bool writeMidAndPeaks>
    int mixVector (const float* left, const float* right, int numSamples, float* mono, float* mid,
                   RunningPeaks& peaks) noexcept
    {
        const auto magnitudeBits = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const auto largest = _mm_set1_ps (largestFinite);
        const auto half = _mm_set1_ps (0.5f);
        auto peakLeft = _mm_setzero_ps(), peakRight = peakLeft, peakMid = peakLeft, peakSide = peakLeft;
        const auto end = numSamples & ~3;

        for (int i = 0; i < end; i += 4)
        {
            auto l = _mm_loadu_ps (left + i);
            auto r = _mm_loadu_ps (right + i);
            auto absLeft = _mm_and_ps (l, magnitudeBits);
            auto absRight = _mm_and_ps (r, magnitudeBits);
            const auto leftIsFinite = _mm_cmple_ps (absLeft, largest);
            const auto rightIsFinite = _mm_cmple_ps (absRight, largest);
            l = _mm_and_ps (l, leftIsFinite);
            r = _mm_and_ps (r, rightIsFinite);

            const auto halfLeft = _mm_mul_ps (half, l);
            const auto halfRight = _mm_mul_ps (half, r);
            const auto m = _mm_add_ps (halfLeft, halfRight);

            if constexpr (writeMono)
            {
                const auto sum = _mm_add_ps (l, r);
                const auto sumIsFinite = _mm_cmple_ps (_mm_and_ps (sum, magnitudeBits), largest);
                const auto mean = _mm_or_ps (_mm_and_ps (sumIsFinite, _mm_mul_ps (sum, half)), _mm_andnot_ps (sumIsFinite, m));
                _mm_storeu_ps (mono + i, _mm_add_ps (mean, _mm_setzero_ps()));
            }

            if constexpr (writeMidAndPeaks)
            {
                _mm_storeu_ps (mid + i, m);
                const auto side = _mm_sub_ps (halfLeft, halfRight);
                absLeft = _mm_and_ps (absLeft, leftIsFinite);
                absRight = _mm_and_ps (absRight, rightIsFinite);

                // maxps keeps its second operand unless the first is larger, as RunningPeaks does.
                peakLeft = _mm_max_ps (absLeft, peakLeft);
                peakRight = _mm_max_ps (absRight, peakRight);
                peakMid = _mm_max_ps (_mm_and_ps (m, magnitudeBits), peakMid);
                peakSide = _mm_max_ps (_mm_and_ps (side, magnitudeBits), peakSide);
            }
        }

        if constexpr (writeMidAndPeaks)
        {
            alignas (16) float lanes[4][4];
            _mm_store_ps (lanes[0], peakLeft);
            _mm_store_ps (lanes[1], peakRight);
            _mm_store_ps (lanes[2], peakMid);
            _mm_store_ps (lanes[3], peakSide);

            for (int lane = 0; lane < 4; ++lane)
            {
                peaks.left = RunningPeaks::keep (lanes[0][lane], peaks.left);
                peaks.right = RunningPeaks::keep (lanes[1][lane], peaks.right);
                peaks.mid = RunningPeaks::keep (lanes[2][lane], peaks.mid);
                peaks.side = RunningPeaks::keep (lanes[3][lane], peaks.side);
            }
        }

        return end;
    }
   #else
    template <bool writeMono, bool writeMidAndPeaks>
    int mixVector (const float*, const float*, int, float*, float*, RunningPeaks&) noexcept
    {
        return 0;
    }
   #endif

    template <bool writeMono, bool writeMidAndPeaks>
    PeakFrame mixPair (const float* left, const float* right, int numSamples, float* mono, float* mid) noexcept
    {
        RunningPeaks peaks;
        const auto tail = mixVector<writeMono, writeMidAndPeaks> (left, right, numSamples, mono, mid, peaks);
        mixScalar<writeMono, writeMidAndPeaks> (left, right, tail, numSamples, mono, mid, peaks);

        PeakFrame frame;
        frame.peakLeft = peaks.left;
        frame.peakRight = peaks.right;
        frame.peakMid = peaks.mid;
        frame.peakSide = peaks.side;
        frame.numSamples = numSamples;
        return frame;
    }
}

PeakFrame mixLeftRight (const float* left, const float* right, int numSamples, float* mono, float* mid) noexcept
{
    if (left == nullptr || right == nullptr || mid == nullptr || numSamples <= 0)
    {
        PeakFrame none;
        none.numSamples = numSamples;
        return none;
    }

    return mono != nullptr ? mixPair<true, true> (left, right, numSamples, mono, mid)
                           : mixPair<false, true> (left, right, numSamples, nullptr, mid);
}

void mixToMono (const float* const* channels, int numChannels, int start, int count, float* destination) noexcept
{
    if (numChannels == 1 || numChannels == 2)
    {
        mixPair<true, false> (channels[0] + start, channels[numChannels - 1] + start, count, destination, nullptr);
        return;
    }

    for (int i = 0; i < count; ++i)
        destination[i] = monoSampleAt (channels, numChannels, start + i);
}

} // namespace sivorn
