#pragma once

#include "ProjectModel.h"
#include "outside/OutsideText.h"

namespace sivorn
{

/**
    What a project text may be, as a file or inside the plug-in state. The model's
    capacity keeps what the plug-in writes well inside it (a test writes the largest).
    The document's keys are seven short words, the state adds two: room for a few dozen
    more, as another version may write, and no more.
*/
inline constexpr OutsideTextLimits projectTextLimits { 2u << 20, 64, 1 << 16, 64, 64 };

/** Writes the project JSON to a file and reads it back. Holds no state. */
class ProjectFileIO
{
public:
    juce::Result saveProjectFile (const ProjectModel& model, const juce::File& file) const;
    juce::Result loadProjectFile (ProjectModel& model, const juce::File& file) const;
};

} // namespace sivorn
