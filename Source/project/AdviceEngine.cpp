/*
 * Forwards each rule evaluation's notes straight to the stored callback, and clear sends that
 * callback an empty list.
 */
#include "AdviceEngine.h"

namespace sivorn
{

void AdviceEngine::setNotesCallback (NotesCallback callback)
{
    onNotes = std::move (callback);
}

void AdviceEngine::evaluate (const ProjectModel& model)
{
    if (! onNotes)
        return;

    const auto notes = rules.evaluate (model);
    onNotes (notes);
}

void AdviceEngine::clear()
{
    if (onNotes)
        onNotes ({});
}

} // namespace sivorn
