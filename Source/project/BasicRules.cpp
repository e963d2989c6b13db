/*
 * Checks a project model against two basic rules and returns one advice note for each rule it
 * breaks. The rules are a missing or empty marker tree, and a tempo outside 60 to 180 BPM.
 */
#include "BasicRules.h"

namespace sivorn
{

namespace
{
    // Every note built here has severity 1, so the rules differ only in their id, texts and score.
    AdviceNote makeNote (const char* ruleId, const char* title, const char* body, float score)
    {
        AdviceNote note;
        note.title = title;
        note.body = body;
        note.severity = 1;
        note.score = score;
        note.ruleId = ruleId;
        return note;
    }
}

std::vector<AdviceNote> BasicRules::evaluate (const ProjectModel& model) const
{
    std::vector<AdviceNote> notes;

    if (const auto markers = model.findMarkers(); ! markers.isValid() || markers.getNumChildren() == 0)
        notes.push_back (makeNote ("rules/basic/no_markers", "Add arrangement markers",
                                   "Drop a few markers so Sivorn can keep track of your song structure.", 0.6f));

    // The bounds themselves pass: 60 and 180 give no note, while 59.9 or 180.1 does.
    if (const auto bpm = model.getBpm(); bpm < 60.0 || bpm > 180.0)
        notes.push_back (makeNote ("rules/basic/bpm_range", "Check tempo",
                                   "The BPM looks far outside typical dance ranges; confirm the project tempo before mixing.", 0.5f));

    return notes;
}

} // namespace sivorn
