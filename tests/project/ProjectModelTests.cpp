/*
 * Tests ProjectModel through fromJson and toJson. It covers the default JSON and key order, how
 * bpm is limited and defaulted, and how markers are read from mixed input. It also covers marker
 * removal and clearing, the bound on the undo history, and the limits on marker count and text
 * bytes. Values the model holds must save and read back bit for bit. Inputs come from
 * juce::JSON::parse or are built by hand from DynamicObjects when JSON text cannot express them.
 */
#include "project/ProjectModel.h"
#include "support/DoubleSweep.h"

#include <gtest/gtest.h>

#include <limits>

using sivorn::ProjectModel;

namespace
{
    // Text that does not parse gives a void var.
    juce::var parse (const char* json)
    {
        return juce::JSON::parse (juce::String (json));
    }

    // Names in the object's stored order; object must hold a DynamicObject, because the pointer is
    // used without a check.
    juce::StringArray keysOf (const juce::var& object)
    {
        juce::StringArray keys;

        for (const auto& property : object.getDynamicObject()->getProperties())
            keys.add (property.name.toString());

        return keys;
    }

    // 32 lowercase hex characters: the form of an id the model makes for a marker read without a
    // usable one.
    bool isFreshId (const juce::String& id)
    {
        return id.length() == 32 && id.containsOnly ("0123456789abcdef");
    }

    // An object that juce::var holds but that is no DynamicObject.
    struct OtherObject : juce::ReferenceCountedObject {};
}

TEST (ProjectModel, NewModelJsonHoldsTheDefaultsInKeyOrder)
{
    ProjectModel model;
    const auto json = model.toJson();

    // Key order matters, and template_id is an empty string rather than void.
    EXPECT_EQ (keysOf (json), juce::StringArray ({ "bpm", "template_id", "markers" }));
    EXPECT_EQ ((double) json["bpm"], 120.0);
    EXPECT_TRUE (json["template_id"].isString());
    EXPECT_TRUE (json["template_id"].toString().isEmpty());
    ASSERT_TRUE (json["markers"].isArray());
    EXPECT_EQ (json["markers"].size(), 0);
}

struct BpmCase
{
    const char* name;
    double value;
    double stored;
};

class ProjectModelBpm : public testing::TestWithParam<BpmCase> {};

// 20 and 300 show the limits are 40 and 240; NaN and infinity give the default 120 instead of a
// limit.
TEST_P (ProjectModelBpm, IsLimitedAndNeverNotFinite)
{
    ProjectModel model;
    model.setBpm (GetParam().value);
    EXPECT_EQ (model.getBpm(), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P (Table, ProjectModelBpm, testing::Values (
    BpmCase { "Low", 20.0, 40.0 },
    BpmCase { "High", 300.0, 240.0 },
    BpmCase { "Inside", 59.0, 59.0 },
    BpmCase { "NotANumber", std::numeric_limits<double>::quiet_NaN(), 120.0 },
    BpmCase { "Infinite", std::numeric_limits<double>::infinity(), 120.0 }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

//==============================================================================
struct FromJsonCase
{
    const char* name;
    const char* json;
    double bpm;
    const char* templateId;
};

class ProjectModelFromJson : public testing::TestWithParam<FromJsonCase> {};

// Starting from 99 bpm and "before" shows that missing keys reset to the defaults rather than
// keeping the old state.
TEST_P (ProjectModelFromJson, ReadsTempoAndTemplateId)
{
    ProjectModel model;
    model.setBpm (99.0);
    model.setTemplateId ("before");

    ASSERT_TRUE (model.fromJson (parse (GetParam().json)).wasOk());
    EXPECT_EQ (model.getBpm(), GetParam().bpm);
    EXPECT_EQ (model.getTemplateId(), GetParam().templateId);
}

// Text "fast" reads as 0, which is then limited to 40. Texts "nan" and "inf" give the default 120,
// as does 1e999, which overflows to infinity. A number template_id reads as its text "7".
INSTANTIATE_TEST_SUITE_P (Table, ProjectModelFromJson, testing::Values (
    FromJsonCase { "Missing", R"({})", 120.0, "" },
    FromJsonCase { "TooFast", R"({"bpm": 500})", 240.0, "" },
    FromJsonCase { "Null", R"({"bpm": null, "template_id": null})", 120.0, "" },
    FromJsonCase { "TextIsZeroThenLimited", R"({"bpm": "fast"})", 40.0, "" },
    FromJsonCase { "TextNan", R"({"bpm": "nan"})", 120.0, "" },
    FromJsonCase { "TextInfinity", R"({"bpm": "inf"})", 120.0, "" },
    FromJsonCase { "NumberOverflowingToInfinity", R"({"bpm": 1e999})", 120.0, "" },
    FromJsonCase { "Fraction", R"({"bpm": 98.5, "template_id": "edm-build-drop"})", 98.5, "edm-build-drop" },
    FromJsonCase { "NumberAsTemplateId", R"({"template_id": 7})", 120.0, "7" }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (ProjectModel, NotANumberValueReadsAsTheDefaults)
{
    // NaN cannot come from JSON text, so the input is built by hand; the marker's NaN bar reads as
    // 0.
    auto* object = new juce::DynamicObject();
    juce::var json (object);
    object->setProperty ("bpm", std::numeric_limits<double>::quiet_NaN());

    juce::Array<juce::var> markers;
    auto* marker = new juce::DynamicObject();
    marker->setProperty ("bar", std::numeric_limits<double>::quiet_NaN());
    markers.add (juce::var (marker));
    object->setProperty ("markers", markers);

    ProjectModel model;
    ASSERT_TRUE (model.fromJson (json).wasOk());
    EXPECT_EQ (model.getBpm(), 120.0);
    EXPECT_EQ ((double) model.toJson()["markers"][0]["bar"], 0.0);
}

struct RejectedCase
{
    const char* name;
    juce::var json;
    const char* message;
};

class ProjectModelRejects : public testing::TestWithParam<RejectedCase> {};

// A refused input must leave tempo, template id and the one marker untouched.
TEST_P (ProjectModelRejects, NonObjectsKeepTheOldState)
{
    ProjectModel model;
    model.setBpm (90.0);
    model.setTemplateId ("kept");
    model.addMarker (5.0, "Drop", "");

    const auto result = model.fromJson (GetParam().json);

    EXPECT_EQ (result.getErrorMessage(), GetParam().message);
    EXPECT_EQ (model.getBpm(), 90.0);
    EXPECT_EQ (model.getTemplateId(), "kept");
    EXPECT_EQ (model.findMarkers().getNumChildren(), 1);
}

// A var holding the text "{}" is a string, not an object. OtherObject is an object but not a
// DynamicObject, which gets the other message.
INSTANTIATE_TEST_SUITE_P (Table, ProjectModelRejects, testing::Values (
    RejectedCase { "Array", juce::JSON::parse ("[1, 2]"), "Project JSON must be an object" },
    RejectedCase { "Number", juce::var (5), "Project JSON must be an object" },
    RejectedCase { "Void", juce::var(), "Project JSON must be an object" },
    RejectedCase { "Text", juce::var ("{}"), "Project JSON must be an object" },
    RejectedCase { "OtherKindOfObject", juce::var (new OtherObject()), "Invalid project data" }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

//==============================================================================
TEST (ProjectModel, MixedMarkersArrayKeepsObjectsOnly)
{
    ProjectModel model;
    model.addMarker (1.0, "old", "");

    // 5 and [1] are dropped and the four objects keep their order. A missing or null id gets a
    // fresh id, and the number 42 becomes "42". Null, missing and "nan" bars read as 0, and
    // missing label and note read as empty.
    ASSERT_TRUE (model.fromJson (parse (R"({"markers": [5, {"bar": 3}, [1], {"id": "abc", "bar": 9.5, "label": "Drop"},
                                                       {"id": null, "bar": "nan"}, {"id": 42, "bar": null}]})")).wasOk());

    const auto markers = model.toJson()["markers"];
    ASSERT_EQ (markers.size(), 4);

    EXPECT_TRUE (isFreshId (markers[0]["id"].toString()));
    EXPECT_EQ ((double) markers[0]["bar"], 3.0);
    EXPECT_EQ (markers[0]["label"].toString(), "");
    EXPECT_EQ (markers[0]["note"].toString(), "");

    EXPECT_EQ (markers[1]["id"].toString(), "abc");
    EXPECT_EQ ((double) markers[1]["bar"], 9.5);
    EXPECT_EQ (markers[1]["label"].toString(), "Drop");
    EXPECT_EQ (markers[1]["note"].toString(), "");

    EXPECT_TRUE (isFreshId (markers[2]["id"].toString()));
    EXPECT_EQ ((double) markers[2]["bar"], 0.0);

    EXPECT_EQ (markers[3]["id"].toString(), "42");
    EXPECT_EQ ((double) markers[3]["bar"], 0.0);
}

TEST (ProjectModel, MarkersThatAreNotAnArrayEmptyTheList)
{
    // An absent, null or object markers value empties the old marker list without an error.
    for (const auto* json : { R"({})", R"({"markers": null})", R"({"markers": {"bar": 1}})" })
    {
        ProjectModel model;
        model.addMarker (1.0, "a", "");
        ASSERT_TRUE (model.fromJson (parse (json)).wasOk());
        EXPECT_EQ (model.findMarkers().getNumChildren(), 0) << json;
    }
}

TEST (ProjectModel, RoundTripKeepsEverythingIncludingSharedIds)
{
    ProjectModel source;
    source.setBpm (128.0);
    source.setTemplateId (juce::String::fromUTF8 ("caf\xc3\xa9-drop"));
    source.addMarker (1.0, "Intro", "quiet");
    source.addMarker (17.25, "Drop", "line one\nline two");
    source.addMarker (33.0, "Same id", "");

    auto json = source.toJson();
    // The third marker is given the second marker's id, so the duplicate must survive the round
    // trip as it stands.
    json["markers"][2].getDynamicObject()->setProperty ("id", json["markers"][1]["id"]);

    // Through the text form too, as the plug-in state carries it.
    ProjectModel copy;
    ASSERT_TRUE (copy.fromJson (juce::JSON::parse (juce::JSON::toString (json))).wasOk());

    EXPECT_EQ (juce::JSON::toString (copy.toJson()), juce::JSON::toString (json));
    EXPECT_EQ (copy.findMarkers().getNumChildren(), 3);
}

TEST (ProjectModel, RemoveAndClearMarkers)
{
    ProjectModel model, other;
    const auto first = model.addMarker (1.0, "a", "");
    model.addMarker (2.0, "b", "");
    model.addMarker (3.0, "c", "");
    const auto foreign = other.addMarker (1.0, "x", "");

    // A marker tree from another model, an invalid tree and an already removed marker are all
    // refused. Only the first removal of first succeeds, and the other model is untouched.
    EXPECT_FALSE (model.removeMarker (foreign));
    EXPECT_FALSE (model.removeMarker (juce::ValueTree()));
    EXPECT_TRUE (model.removeMarker (first));
    EXPECT_FALSE (model.removeMarker (first));
    EXPECT_EQ (model.findMarkers().getNumChildren(), 2);
    EXPECT_EQ (other.findMarkers().getNumChildren(), 1);

    model.clearMarkers();
    EXPECT_EQ (model.findMarkers().getNumChildren(), 0);
    // A second clear on an empty list must still leave a valid markers child.
    model.clearMarkers();
    EXPECT_TRUE (model.findMarkers().isValid());
}

TEST (ProjectModel, HistoryStaysBoundedOverEditsAndRestores)
{
    ProjectModel model;
    const auto& history = model.getUndoManagerForTesting();

    // The manager drops old transactions past 30000 units only when there is more than
    // one transaction to drop.
    for (int i = 0; i < 3000; ++i)
    {
        model.setBpm (100.0 + i % 50);
        model.addMarker (i, "m", "");
        model.setTemplateId (juce::String (i));
    }

    // 9000 edits stay under 31000 units.
    EXPECT_LT (history.getNumberOfUnitsTakenUpByStoredCommands(), 31000);

    const auto state = parse (R"({"bpm": 100, "template_id": "pop-verse-chorus",
                                  "markers": [{"id": "a", "bar": 1}, {"id": "b", "bar": 9}, {"id": "c", "bar": 17}]})");

    // After 1000 restores from the same state the history is empty, so restoring does not add to
    // it; the edit after it adds again.
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE (model.fromJson (state).wasOk());

    EXPECT_EQ (history.getNumberOfUnitsTakenUpByStoredCommands(), 0);

    model.setBpm (90.0);
    EXPECT_GT (history.getNumberOfUnitsTakenUpByStoredCommands(), 0);
}

//==============================================================================
// The capacity keeps what the model writes within what its readers take.
namespace
{
    // count markers with ids "m0", "m1", …, bar i and the same note each.
    juce::var projectWithMarkers (int count, const juce::String& note)
    {
        juce::Array<juce::var> markers;

        for (int i = 0; i < count; ++i)
        {
            auto* marker = new juce::DynamicObject();
            marker->setProperty ("id", "m" + juce::String (i));
            marker->setProperty ("bar", i);
            marker->setProperty ("note", note);
            markers.add (juce::var (marker));
        }

        auto* project = new juce::DynamicObject();
        project->setProperty ("markers", markers);
        return juce::var (project);
    }
}

TEST (ProjectModelCapacity, MarkersPastTheCountAreLeftOutInOrder)
{
    ProjectModel model;
    // 500 markers past maxMarkers are given; the first maxMarkers are kept in input order.
    ASSERT_TRUE (model.fromJson (projectWithMarkers (ProjectModel::maxMarkers + 500, {})).wasOk());

    const auto markers = model.findMarkers();
    ASSERT_EQ (markers.getNumChildren(), ProjectModel::maxMarkers);
    EXPECT_EQ (markers.getChild (0).getProperty ("id").toString(), "m0");
    EXPECT_EQ (markers.getChild (ProjectModel::maxMarkers - 1).getProperty ("id").toString(), "m" + juce::String (ProjectModel::maxMarkers - 1));

    // At capacity addMarker returns an invalid tree and adds nothing; one removal makes room for
    // one.
    EXPECT_FALSE (model.addMarker (1.0, "one more", {}).isValid());
    EXPECT_EQ (model.findMarkers().getNumChildren(), ProjectModel::maxMarkers);

    ASSERT_TRUE (model.removeMarker (markers.getChild (0)));
    EXPECT_TRUE (model.addMarker (1.0, "now there is room", {}).isValid());
}

TEST (ProjectModelCapacity, TextPastTheBudgetIsNotTaken)
{
    ProjectModel model;
    // maxTextBytes / 4 characters of "n".
    const auto quarter = juce::String::repeatedString ("n", (int) ProjectModel::maxTextBytes / 4);

    // Each marker holds a quarter of the budget and its short id: the fourth does not fit.
    ASSERT_TRUE (model.fromJson (projectWithMarkers (6, quarter)).wasOk());
    EXPECT_EQ (model.findMarkers().getNumChildren(), 3);
    EXPECT_LE (model.getTextBytes(), ProjectModel::maxTextBytes);

    // With three quarters of the budget held, a half-budget id is not taken and the id stays
    // empty; the 9-byte "pop-basic" fits.
    model.setTemplateId (quarter + quarter);
    EXPECT_EQ (model.getTemplateId(), juce::String());
    model.setTemplateId ("pop-basic");
    EXPECT_EQ (model.getTemplateId(), "pop-basic");

    // Removing text makes room again; clearing gives all of it back but the template id.
    model.clearMarkers();
    // Only the 9 bytes of "pop-basic" remain after clearing. A half-budget id then replaces it, a
    // quarter-budget label fits beside it, and a half-budget label does not.
    EXPECT_EQ (model.getTextBytes(), (size_t) 9);
    model.setTemplateId (quarter + quarter);
    EXPECT_EQ (model.getTemplateId().length(), quarter.length() * 2);
    EXPECT_TRUE (model.addMarker (0.0, quarter, {}).isValid());
    EXPECT_FALSE (model.addMarker (0.0, quarter + quarter, {}).isValid());
}

//==============================================================================
// What the model holds is written so that it reads back as itself.
namespace
{
    // On one line with at most 15 decimal places, the form these tests read back.
    juce::String saved (const ProjectModel& model)
    {
        return juce::JSON::toString (model.toJson(), true, 15);
    }

    // Object with a single number property.
    juce::var projectWith (const char* key, double value)
    {
        auto* project = new juce::DynamicObject();
        project->setProperty (key, value);
        return juce::var (project);
    }
}

TEST (ProjectModelValues, TemposAcrossTheWholeRangeSaveLoadAndSaveTheSame)
{
    using quavrel::test::bitsOf;

    // For each sweep value the tempo fromJson holds must load back with the same bits and save to
    // the same text. setBpm on the raw value must hold exactly what fromJson held.
    for (const auto value : quavrel::test::doublesAcrossTheRange())
    {
        ProjectModel model;
        ASSERT_TRUE (model.fromJson (projectWith ("bpm", value)).wasOk());
        const auto held = model.getBpm();
        const auto first = saved (model);

        ProjectModel loaded;
        ASSERT_TRUE (loaded.fromJson (juce::JSON::parse (first)).wasOk());
        ASSERT_EQ (bitsOf (loaded.getBpm()), bitsOf (held)) << first;
        ASSERT_EQ (saved (loaded), first);

        ProjectModel set;
        set.setBpm (value);
        ASSERT_EQ (bitsOf (set.getBpm()), bitsOf (held)) << first;
    }
}

struct OrdinaryValueCase
{
    const char* name;
    double value;
};

class ProjectModelOrdinaryValues : public testing::TestWithParam<OrdinaryValueCase> {};

TEST_P (ProjectModelOrdinaryValues, AreHeldAndReadBackAsGiven)
{
    using quavrel::test::bitsOf;
    const auto value = GetParam().value;

    ProjectModel model;
    model.addMarker (value, {}, {});

    // The tempo is set only inside 40 to 240, so the limit cannot change it and the exact-bits
    // check below stays meaningful.
    if (value >= 40.0 && value <= 240.0)
        model.setBpm (value);

    ProjectModel loaded;
    ASSERT_TRUE (loaded.fromJson (juce::JSON::parse (saved (model))).wasOk());

    // The bar must be held and read back exactly as given; the tempo must read back as the model
    // held it.
    EXPECT_EQ (bitsOf ((double) model.findMarkers().getChild (0)["bar"]), bitsOf (value));
    EXPECT_EQ (bitsOf ((double) loaded.findMarkers().getChild (0)["bar"]), bitsOf (value));
    EXPECT_EQ (bitsOf (loaded.getBpm()), bitsOf (model.getBpm()));
}

// 1e15 is the largest whole bar the model holds, as the file tests also expect for values near the
// largest double.
INSTANTIATE_TEST_SUITE_P (Table, ProjectModelOrdinaryValues, testing::Values (
    OrdinaryValueCase { "Zero", 0.0 },
    OrdinaryValueCase { "Whole", 17.0 },
    OrdinaryValueCase { "Half", 9.5 },
    OrdinaryValueCase { "Sixteenth", 0.0625 },
    OrdinaryValueCase { "SixtyFourth", 1.0 / 64.0 },
    OrdinaryValueCase { "Tenth", 0.1 },
    OrdinaryValueCase { "Third", 1.0 / 3.0 },
    OrdinaryValueCase { "Negative", -4.75 },
    OrdinaryValueCase { "Tempo", 98.5 },
    OrdinaryValueCase { "SixteenDigitTempo", 123.4567890123457 },
    OrdinaryValueCase { "AThousandth", 0.001 },
    OrdinaryValueCase { "Large", 123456.789 },
    OrdinaryValueCase { "LargestWholeHeld", 1.0e15 }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (ProjectModelValues, AnObjectOrArrayWhereATextBelongsReadsAsEmpty)
{
    // Read as the framework gives their text, each was saved as part of a heap address.
    ProjectModel model;
    ASSERT_TRUE (model.fromJson (parse (R"({"template_id": {"id": "pop-basic"},
                                            "markers": [{"id": {"x": 1}, "bar": 1, "label": [1, 2], "note": {}},
                                                        {"id": [], "bar": 2, "label": {"text": "Drop"}, "note": [[]]}]})")).wasOk());

    // An object where the template id belongs reads as an empty id.
    EXPECT_EQ (model.getTemplateId(), juce::String());

    const auto markers = model.findMarkers();
    ASSERT_EQ (markers.getNumChildren(), 2);

    for (const auto& marker : markers)
        for (const auto* key : { "id", "label", "note" })
            EXPECT_EQ (marker[key].toString(), juce::String()) << key;

    // None of the object or array values count towards the text budget, and the saved text holds
    // no trace of them.
    EXPECT_EQ (model.getTextBytes(), (size_t) 0);
    EXPECT_FALSE (saved (model).contains ("Object")) << saved (model);
}
