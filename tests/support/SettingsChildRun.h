#pragma once

#include "OtherUser.h"
#include "Waiting.h"

#include <juce_core/juce_core.h>

#include <string>

namespace quavrel::test
{

/**
    The settings child (tests/settings_child), as this user or as the other one, killed when
    the object goes if it still runs: a process that holds a lock, or saves, meanwhile.
*/
class SettingsChildRun
{
public:
    SettingsChildRun (const juce::String& childPath, const juce::StringArray& arguments, bool asOtherUser = false)
    {
        juce::StringArray command { childPath };
        command.addArray (arguments);
        started = process.start (asOtherUser ? otherUser::running (command) : command);
    }

    ~SettingsChildRun() { kill(); }

    /** Reads what it says until a line is the word; false when it ended first. */
    bool waitForLine (const juce::String& word)
    {
        // A byte at a time: JUCE reads the pipe with fread, which waits until the buffer is full.
        for (std::string line; started;)
        {
            char byte = 0;

            if (process.readProcessOutput (&byte, 1) != 1)
                return false;

            output += juce::String::fromUTF8 (&byte, 1);

            if (byte != '\n')
                line += byte;
            else if (line == word.toStdString())
                return true;
            else
                line.clear();
        }

        return false;
    }

    /** Everything it said, once it has ended. */
    juce::String finish()
    {
        if (started)
        {
            output += process.readAllProcessOutput();
            process.waitForProcessToFinish (generousLimitMs);
        }

        return output;
    }

    void kill() { process.kill(); process.waitForProcessToFinish (generousLimitMs); }

    bool hasStarted() const noexcept { return started; }
    juce::uint32 getExitCode() { return process.getExitCode(); }

private:
    juce::ChildProcess process;
    bool started = false;
    juce::String output;
};

} // namespace quavrel::test
