// Run by the VST3 host tests, with their temporary home folder, in a process of its own so a
// hang can be bounded: loads the built bundle, uses two instances, and shuts JUCE down,
// which closes the module. Does that twice, as a host that scans and then loads would.
// Exits 0 when every thread the plug-in started is gone afterwards.

#include "Vst3TestHost.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

namespace
{
    // Flushed at once, so the test shows how far a process got before it was killed.
    __attribute__ ((format (printf, 1, 2))) void say (const char* format, ...)
    {
        va_list args;
        va_start (args, format);
        std::vprintf (format, args);
        va_end (args);
        std::fflush (stdout);
    }

    std::set<std::string> threadsOfThisProcess()
    {
        std::set<std::string> threads;
        std::error_code error;

        for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/task", error))
            threads.insert (entry.path().filename().string());

        return threads;
    }

    std::string describeThread (const std::string& id)
    {
        std::string name;

        if (auto* file = std::fopen (("/proc/self/task/" + id + "/comm").c_str(), "r"))
        {
            char text[64] = {};

            if (std::fgets (text, sizeof (text), file) != nullptr)
                name = text;

            std::fclose (file);
        }

        while (! name.empty() && name.back() == '\n')
            name.pop_back();

        return id + " (" + name + ")";
    }

    bool loadUseAndClose (int round)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        juce::VST3PluginFormat format;
        const auto description = quavrel::test::describeBuiltVst3 (format);

        if (description == nullptr)
        {
            say ("round %d: no plug-in in the bundle\n", round);
            return false;
        }

        std::unique_ptr<juce::AudioPluginInstance> instances[2];

        for (auto& instance : instances)
        {
            juce::String error;
            instance = quavrel::test::createBuiltVst3 (format, *description, error);

            if (instance == nullptr)
            {
                say ("round %d: could not create an instance: %s\n", round, error.toRawUTF8());
                return false;
            }
        }

        say ("round %d: two instances created\n", round);

        for (int i = 0; i < 2; ++i)
        {
            if (quavrel::test::processAndCountChangedBlocks (*instances[i], 512, 64, round * 2 + i) != 0)
            {
                say ("round %d: instance %d changed the audio\n", round, i);
                return false;
            }
        }

        say ("round %d: both prepared, processed and released\n", round);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        for (auto& instance : instances)
            instance.reset();

        say ("round %d: two instances deleted\n", round);
        return true;
    }
}

int main()
{
    // A sanitizer runtime starts a helper thread of its own with the first new thread; let
    // that happen before the count.
    std::thread ([] {}).join();
    const auto threadsBefore = threadsOfThisProcess();

    for (int round = 0; round < 2; ++round)
    {
        if (! loadUseAndClose (round))
            return 1;

        say ("round %d: JUCE shut down, module closed\n", round);
    }

    // A stopped thread leaves /proc a moment after it is joined; on a busy machine the moment
    // can be long, so only a thread that never leaves counts.
    std::set<std::string> leftOver;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

    do
    {
        leftOver.clear();

        for (const auto& id : threadsOfThisProcess())
            if (threadsBefore.count (id) == 0)
                leftOver.insert (id);

        if (leftOver.empty())
            break;

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    while (std::chrono::steady_clock::now() < deadline);

    for (const auto& id : leftOver)
        say ("thread still running after the module was closed: %s\n", describeThread (id).c_str());

    if (! leftOver.empty())
        return 1;

    say ("module closed, no thread left\n");
    return 0;
}
