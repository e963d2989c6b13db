#pragma once

#include "engine/meters/RealTimeAnalyser.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace quavrel::test
{

/**
    Pushes stereo blocks into an analyser at the pace of real time, on a thread of its own,
    and notes when each block was taken in. A busy machine only makes it late, never early.

    The blocks are filled from the position of what the analyser has taken so far, so a
    block the analyser refused is offered again in the next one: the analyser always sees
    one unbroken programme, however many blocks a starved analyser had to refuse.
*/
class PacedProducer
{
public:
    using Clock = std::chrono::steady_clock;
    using Fill = std::function<void (juce::AudioBuffer<float>&, int64_t firstFrame)>;

    PacedProducer (sivorn::RealTimeAnalyser& a, double rate, int block, double seconds, Fill fillToUse)
        : analyser (a), sampleRate (rate), blockSize (block),
          numBlocks ((int) (seconds * rate / block)), fill (std::move (fillToUse)),
          buffer (2, block), takenTimes ((size_t) numBlocks)
    {
    }

    ~PacedProducer()
    {
        stop = true;

        if (thread.joinable())
            thread.join();
    }

    void start()
    {
        thread = std::thread ([this]
        {
            const auto begin = Clock::now();

            for (int k = 0; k < numBlocks && ! stop.load(); ++k)
            {
                std::this_thread::sleep_until (begin + std::chrono::duration<double> ((double) k * blockSize / sampleRate));
                const auto takenBlocks = taken.load (std::memory_order_relaxed);
                fill (buffer, (int64_t) takenBlocks * blockSize);

                if (analyser.pushAudio (buffer.getArrayOfReadPointers(), 2, blockSize, 120.0))
                {
                    takenTimes[(size_t) takenBlocks] = Clock::now();
                    taken.store (takenBlocks + 1, std::memory_order_release);
                }
                else
                {
                    ++refused;
                }

                pushed.store (k + 1, std::memory_order_release);
            }
        });
    }

    void join() { thread.join(); }

    /** Frames the analyser has taken in. */
    int64_t framesTaken() const noexcept { return (int64_t) taken.load (std::memory_order_acquire) * blockSize; }

    sivorn::RealTimeAnalyser& analyser;
    const double sampleRate;
    const int blockSize;
    const int numBlocks;
    Fill fill;
    juce::AudioBuffer<float> buffer;
    std::vector<Clock::time_point> takenTimes; // when each block taken in went in
    std::atomic<int> pushed { 0 };             // blocks offered
    std::atomic<int> taken { 0 };
    std::atomic<int> refused { 0 };
    std::atomic<bool> stop { false };
    std::thread thread;
};

} // namespace quavrel::test
