#pragma once

#include <chrono>
#include <thread>

namespace quavrel::test
{

/** Polls a condition every millisecond for at most the limit; true when it came. */
template <typename Condition>
bool waitFor (Condition&& condition, int limitMs = 5000)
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

} // namespace quavrel::test
