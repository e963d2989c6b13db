#pragma once

#include <chrono>
#include <thread>

namespace quavrel::test
{

/**
    How long a threaded test waits for what it expects before it gives up: far longer than
    anything takes on a quiet machine, so a test fails only when the thing never happens,
    never because the machine was busy. How fast it happens is a benchmark figure.
*/
#if QUAVREL_TEST_SANITIZED
constexpr int generousLimitMs = 120000;
#else
constexpr int generousLimitMs = 30000;
#endif

/** Polls a condition every millisecond for at most the limit; true when it came. */
template <typename Condition>
bool waitFor (Condition&& condition, int limitMs = generousLimitMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (limitMs);

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

/** The moment a threaded test stops waiting for its threads to have done enough. */
class Deadline
{
public:
    explicit Deadline (int limitMs = generousLimitMs)
        : end (std::chrono::steady_clock::now() + std::chrono::milliseconds (limitMs))
    {
    }

    bool hasPassed() const noexcept { return std::chrono::steady_clock::now() > end; }

private:
    std::chrono::steady_clock::time_point end;
};

} // namespace quavrel::test
