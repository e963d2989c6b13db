#pragma once

#include "ProjectModel.h"

namespace sivorn
{

/** Writes the project JSON to a file and reads it back. Holds no state. */
class ProjectFileIO
{
public:
    juce::Result saveProjectFile (const ProjectModel& model, const juce::File& file) const;
    juce::Result loadProjectFile (ProjectModel& model, const juce::File& file) const;
};

} // namespace sivorn
