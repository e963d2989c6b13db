#pragma once

#include "Waiting.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace quavrel::test
{

/** The lines of a text file, without their line ends; empty lines are left out. */
inline std::vector<std::string> linesOf (const juce::File& file)
{
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    lines.removeEmptyStrings (false);

    std::vector<std::string> out;

    for (const auto& line : lines)
        out.push_back (line.toStdString());

    return out;
}

inline long countOf (const std::vector<std::string>& lines, const std::string& line)
{
    return (long) std::count (lines.begin(), lines.end(), line);
}

/** Polls the file until it holds the line; false once the time is up. */
inline bool waitForLine (const juce::File& file, const std::string& line, int timeoutMs = generousLimitMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    for (;;)
    {
        if (countOf (linesOf (file), line) > 0)
            return true;

        if (std::chrono::steady_clock::now() >= deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}

} // namespace quavrel::test
