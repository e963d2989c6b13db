#pragma once

#include <juce_core/juce_core.h>

namespace sivorn
{

/** One piece of advice on the project, made by a rule. */
struct AdviceNote
{
    juce::String title;
    juce::String body;
    juce::StringArray reasons;     // why the rule fired
    juce::StringArray suggestions; // what to try
    juce::StringArray tags;
    int32_t severity = 0;
    float score = 0.0f;
    juce::Range<int> range;        // bars the note is about
    juce::String ruleId;           // "rules/basic/no_markers"
};

} // namespace sivorn
