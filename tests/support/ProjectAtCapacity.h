#pragma once

#include "project/ProjectModel.h"

namespace quavrel::test
{

/**
    A project JSON that fills sivorn::ProjectModel to its capacity with what the JSON
    writer makes longest: every marker, all of the text budget in \u0001 (six bytes
    written for one held), and bars in their longest written form.
*/
inline juce::var projectAtCapacity()
{
    using sivorn::ProjectModel;

    const auto perMarker = (int) (ProjectModel::maxTextBytes / (size_t) ProjectModel::maxMarkers);
    const auto control = juce::String::charToString (1);
    const auto third = perMarker / 3;

    juce::Array<juce::var> markers;

    for (int i = 0; i < ProjectModel::maxMarkers; ++i)
    {
        auto* marker = new juce::DynamicObject();
        marker->setProperty ("id", juce::String::repeatedString (control, perMarker - 2 * third));
        // Sixteen significant digits, the last not 0, and a sign: 21 characters, as long as
        // a bar the model holds is written.
        marker->setProperty ("bar", -123456789012345.6 - i);
        marker->setProperty ("label", juce::String::repeatedString (control, third));
        marker->setProperty ("note", juce::String::repeatedString (control, third));
        markers.add (juce::var (marker));
    }

    auto* project = new juce::DynamicObject();
    project->setProperty ("bpm", 123.456789012345);
    project->setProperty ("markers", markers);
    return juce::var (project);
}

} // namespace quavrel::test
