/*
 * Tests BasicRules and AdviceEngine. A table builds a ProjectModel with a tempo and a number of
 * markers, then checks which rule ids BasicRules reports and in what order. One test fixes the
 * text and the other fields of both notes. The last test checks that the engine's notes callback
 * fires only once set, that a later callback replaces the earlier one, and that clear also calls
 * it.
 */
#include "project/AdviceEngine.h"

#include <gtest/gtest.h>

using sivorn::AdviceEngine;
using sivorn::AdviceNote;
using sivorn::BasicRules;
using sivorn::ProjectModel;

// removeMarkersChild takes the markers child out of the model's tree, so the rules see no markers
// child at all rather than an empty one.
struct RulesCase
{
    const char* name;
    double bpm;
    int markers;
    bool removeMarkersChild;
    std::vector<std::string> ruleIds;
};

class BasicRulesTable : public testing::TestWithParam<RulesCase> {};

TEST_P (BasicRulesTable, NotesInRuleOrder)
{
    const auto& c = GetParam();
    ProjectModel model;
    model.setBpm (c.bpm);

    // Markers go at bars 1, 2, … with label "m" and no note.
    for (int i = 0; i < c.markers; ++i)
        model.addMarker (i + 1.0, "m", "");

    if (c.removeMarkersChild)
        model.findMarkers().getParent().removeChild (model.findMarkers(), nullptr);

    std::vector<std::string> ids;
    for (const auto& note : BasicRules().evaluate (model))
        ids.push_back (note.ruleId.toStdString());

    EXPECT_EQ (ids, c.ruleIds);
}

// The tempo rule passes 60 and 180 and fires for 59, 45 and 180.5, so the accepted range includes
// both ends. When both rules fire, no_markers comes first. A missing markers child counts the same
// as an empty one.
INSTANTIATE_TEST_SUITE_P (Table, BasicRulesTable, testing::Values (
    RulesCase { "NewProject", 120.0, 0, false, { "rules/basic/no_markers" } },
    RulesCase { "OneMarker", 120.0, 1, false, {} },
    RulesCase { "SlowWithoutMarkers", 59.0, 0, false, { "rules/basic/no_markers", "rules/basic/bpm_range" } },
    RulesCase { "ExactlySixty", 60.0, 1, false, {} },
    RulesCase { "ExactlyOneEighty", 180.0, 1, false, {} },
    RulesCase { "JustAboveOneEighty", 180.5, 1, false, { "rules/basic/bpm_range" } },
    RulesCase { "FortyFive", 45.0, 1, false, { "rules/basic/bpm_range" } },
    RulesCase { "NoMarkersChild", 120.0, 0, true, { "rules/basic/no_markers" } }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// 200 bpm with no markers fires both rules, which gives the two notes checked here in rule order.
TEST (BasicRules, NoteContents)
{
    ProjectModel model;
    model.setBpm (200.0);
    const auto notes = BasicRules().evaluate (model);
    ASSERT_EQ (notes.size(), 2u);

    EXPECT_EQ (notes[0].title, "Add arrangement markers");
    EXPECT_EQ (notes[0].body, "Drop a few markers so Sivorn can keep track of your song structure.");
    EXPECT_EQ (notes[0].score, 0.6f);

    EXPECT_EQ (notes[1].title, "Check tempo");
    EXPECT_EQ (notes[1].body, "The BPM looks far outside typical dance ranges; confirm the project tempo before mixing.");
    EXPECT_EQ (notes[1].score, 0.5f);

    for (const auto& note : notes)
    {
        // Every field left unchecked above must hold its default: severity 1, empty lists and an
        // empty range.
        EXPECT_EQ (note.severity, 1);
        EXPECT_TRUE (note.reasons.isEmpty() && note.suggestions.isEmpty() && note.tags.isEmpty());
        EXPECT_EQ (note.range, juce::Range<int>());
    }
}

// Trace: the first evaluate has no callback. The first callback then counts one call and is
// replaced by the second. With one marker no rule fires, yet the callback gets an empty list.
// Clearing the markers makes no_markers fire once. clear then calls the callback a third time with
// an empty list.
TEST (AdviceEngine, CallbackIsCalledOnlyWhenSetAndTheLatestWins)
{
    AdviceEngine engine;
    ProjectModel model;
    model.addMarker (1.0, "a", "");

    engine.evaluate (model); // nothing to call
    engine.clear();

    int firstCalls = 0, secondCalls = 0;
    // Starts with one default note, so the empty check below shows the callback really overwrote
    // it.
    std::vector<AdviceNote> received { AdviceNote() };

    engine.setNotesCallback ([&] (const std::vector<AdviceNote>&) { ++firstCalls; });
    engine.evaluate (model);
    EXPECT_EQ (firstCalls, 1);

    engine.setNotesCallback ([&] (const std::vector<AdviceNote>& notes) { ++secondCalls; received = notes; });
    engine.evaluate (model);
    EXPECT_EQ (firstCalls, 1);
    EXPECT_EQ (secondCalls, 1);
    EXPECT_TRUE (received.empty()); // called even when no rule fires

    model.clearMarkers();
    engine.evaluate (model);
    ASSERT_EQ (received.size(), 1u);

    engine.clear();
    EXPECT_EQ (secondCalls, 3);
    EXPECT_TRUE (received.empty());
}
