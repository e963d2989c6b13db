#pragma once

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <vector>

namespace quavrel::bench
{

/** CPU time the calling thread has used, in nanoseconds: time it spent waiting for a core does not count. */
inline int64_t threadCpuNanoseconds() noexcept
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (int64_t) now.tv_sec * 1000000000 + (int64_t) now.tv_nsec;
}

/**
    The CPU time of each of many steps, over several runs of the same steps, keeping each
    step's least. A step that was slow in every run is slow in itself; a stall of the machine
    (another process's cache traffic, the hypervisor taking the core) seldom hits one step
    in every run.
*/
class StepCosts
{
public:
    explicit StepCosts (size_t numSteps) : least (numSteps, unmeasured) {}

    void record (size_t step, int64_t nanoseconds) noexcept
    {
        const auto ns = (uint32_t) std::clamp<int64_t> (nanoseconds, 0, (int64_t) unmeasured - 1);
        least[step] = std::min (least[step], ns);
    }

    /** Times one step on the thread's CPU clock. */
    template <typename Step>
    void time (size_t step, Step&& run)
    {
        const auto start = threadCpuNanoseconds();
        run();
        record (step, threadCpuNanoseconds() - start);
    }

    /** The step whose least time is the longest. */
    size_t worstStep() const noexcept
    {
        size_t worst = 0;

        for (size_t i = 0; i < least.size(); ++i)
            if (least[i] != unmeasured && (least[worst] == unmeasured || least[i] > least[worst]))
                worst = i;

        return worst;
    }

    double worstMicroseconds() const noexcept
    {
        const auto worst = least[worstStep()];
        return worst == unmeasured ? 0.0 : (double) worst / 1000.0;
    }

    double meanMicroseconds() const noexcept
    {
        double total = 0.0;
        size_t count = 0;

        for (const auto ns : least)
            if (ns != unmeasured)
            {
                total += (double) ns;
                ++count;
            }

        return count > 0 ? total / (double) count / 1000.0 : 0.0;
    }

private:
    static constexpr uint32_t unmeasured = 0xffffffffu;
    std::vector<uint32_t> least;
};

} // namespace quavrel::bench
