#pragma once

#include "BasicRules.h"

#include <functional>

namespace sivorn
{

/**
    Runs the advice rules over a project document and hands the notes, synchronously, to
    the one registered callback. Keeps no notes of its own.
*/
class AdviceEngine
{
public:
    using NotesCallback = std::function<void (const std::vector<AdviceNote>&)>;

    AdviceEngine() = default;

    /** Replaces any earlier callback. */
    void setNotesCallback (NotesCallback callback);

    /** Without a callback the rules do not run; with one it is called even with no notes. */
    void evaluate (const ProjectModel& model);

    /** Hands the callback an empty list, when one is set. */
    void clear();

private:
    NotesCallback onNotes;
    BasicRules rules;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdviceEngine)
};

} // namespace sivorn
