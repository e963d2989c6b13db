#pragma once

#include <juce_core/juce_core.h>

namespace sivorn
{

struct CrashFrame
{
    juce::String function;   // at most 80 characters
    juce::String file;       // at most 80 characters
    int line = 0;
    bool inApp = false;
};

struct CrashInfo
{
    juce::String type;
    juce::String message;
    juce::Array<CrashFrame> frames;   // the top frame first, at most 20 from each list read
    juce::String fingerprint;         // lower-case hexadecimal FNV-1a of type, top function and version
    juce::File folder;
    juce::String title;               // at most 120 characters
};

struct PendingCrash
{
    bool found = false;
    CrashInfo info;
};

/**
    The text trimmed at both ends; when it is longer than maxChars characters, its first
    maxChars - 3 characters followed by "...".
*/
juce::String truncateText (const juce::String& text, int maxChars);

} // namespace sivorn
