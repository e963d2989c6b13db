#pragma once

#include "AdviceNote.h"
#include "ProjectModel.h"

#include <vector>

namespace sivorn
{

/** The "rules/basic" family: no arrangement markers, and a tempo outside 60..180 BPM. */
class BasicRules
{
public:
    std::vector<AdviceNote> evaluate (const ProjectModel& model) const;
};

} // namespace sivorn
