#pragma once

#include "engine/SpectrogramColumnFifo.h"

#include <chrono>
#include <thread>
#include <vector>

namespace quavrel::test
{

/** Polls until the condition holds or the time is up; returns whether it held. */
template <typename Condition>
bool waitFor (Condition&& done, int timeoutMs = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (! done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

/** Pops every waiting spectrogram column, oldest first. */
inline std::vector<std::vector<float>> drainColumns (sivorn::SpectrogramColumnFifo& fifo)
{
    std::vector<std::vector<float>> columns;
    std::vector<float> column ((size_t) fifo.getColumnSize());

    while (fifo.pop (column.data(), (int) column.size()))
        columns.push_back (column);

    return columns;
}

} // namespace quavrel::test
