/*
 * Pins down three parts of template handling. validateTemplateJson is run over a table of JSON
 * texts, each paired with the exact ordered list of (field, message) errors it must yield, with ok
 * true only when that list is empty. parseTimeSignature is run over texts showing how each side of
 * the slash is read and when the result falls back to 4/4. readTemplateDef is checked for its
 * defaults and for how it converts values of unexpected types in an already parsed object.
 */
#include "project/TemplateLibrary.h"
#include "project/TemplateReading.h"
#include "support/ManyNames.h"

#include <gtest/gtest.h>

#include <limits>

using sivorn::TemplateLibrary;

namespace
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;

    // The minimal valid template, with more keys after it; a repeated key replaces the earlier value.
    std::string base (const std::string& more = {})
    {
        return R"({"template_id": "pop-basic", "name": "Pop Basic", "version": "1.0.0", "bpm_ref": 124, "bars": 16)"
             + (more.empty() ? std::string() : ", " + more) + "}";
    }

    std::string repeated (const std::string& piece, int times)
    {
        std::string s;
        for (int i = 0; i < times; ++i)
            s += piece;
        return s;
    }

    // "role_expectations" of that many different roles, or of roles named that long.
    std::string roles (int count, size_t bytes = 8)
    {
        // Joins count distinct member names of the given byte length; the first two characters of
        // the joined text are dropped before it is wrapped in braces.
        const auto members = quavrel::test::jsonMembers (quavrel::test::differentNames (count, bytes));
        return "\"role_expectations\": {" + members.substring (2).toStdString() + "}";
    }

    // Beside the roles: the five keys of the minimal template and "role_expectations".
    constexpr auto limits = sivorn::templateTextLimits;
    // Taken off the name cap so the role rows count every key: maxNames - 6 roles plus these six
    // keys gives exactly maxNames names.
    constexpr int otherNames = 6;

    const Pairs none;
    // Expected when template_id is not lower-case ASCII letters and digits in runs joined by
    // single dashes; length alone never fails it, as the 300001-character row shows.
    const Pairs kebab { { "template_id", "must be kebab-case" } };
    // Expected when version is not three dot-separated runs of ASCII digits, including when it is
    // a number rather than text.
    const Pairs semver { { "version", "must be semver X.Y.Z" } };
    // Only an object visual has its color checked; text or array visuals pass, and a null color
    // fails like a malformed one.
    const Pairs colour { { "visual.color", "must be hex #RRGGBB" } };
    // Reported under bars, after any per-item section errors.
    const Pairs total { { "bars", "total bars must equal sum of section bars" } };
    // A parse failure, text that is not an object, and a breach of the name count or name length
    // limits all come out as this single pair.
    const Pairs notJsonObject { { "json", "parse error or not object" } };
}

struct ValidationCase
{
    const char* name;
    // Raw UTF-8 bytes, so rows can carry multi-byte sequences in ids and versions.
    std::string json;
    // Expected errors in reporting order. Required keys come first, as template_id, name, version,
    // bpm_ref, bars; if any is missing, only the missing ones are listed and nothing else is
    // checked. Within energy_profile a length mismatch is reported before a range error, and only
    // the first bad element is reported.
    Pairs expected;
};

class TemplateValidation : public testing::TestWithParam<ValidationCase> {};

TEST_P (TemplateValidation, ExactOrderedPairs)
{
    const auto result = TemplateLibrary::validateTemplateJson (juce::String::fromUTF8 (GetParam().json.c_str()));

    // Copied into std::string pairs so a mismatch prints the whole ordered list.
    Pairs actual;
    for (const auto& [field, message] : result.errors)
        actual.emplace_back (field.toStdString(), message.toStdString());

    EXPECT_EQ (actual, GetParam().expected);
    EXPECT_EQ (result.ok, GetParam().expected.empty());
}

// Section rows show how the sum is built: a non-object item stops the loop, so only A's 8 bars
// count and 8 != 16; an item whose bars is not an integer adds nothing, so 16 + 0 matches; and
// 2147483647 + 2147483647 + 4 would wrap to 2 in 32 bits and match bars 2, so the sum is kept
// wider. Integer checks follow the JSON type, so bars 8.0 fails, and bpm_ref 5000000000, a 64-bit
// integer, is not taken as a number.
INSTANTIATE_TEST_SUITE_P (Table, TemplateValidation, testing::Values (
    ValidationCase { "Minimal", base(), none },
    ValidationCase { "EmptyText", "", notJsonObject },
    ValidationCase { "NotJson", "template", notJsonObject },
    ValidationCase { "Array", "[1, 2]", notJsonObject },
    ValidationCase { "NestedTooDeeply", repeated ("[", 100000), notJsonObject },
    ValidationCase { "NamesAtTheCap", base (roles (limits.maxNames - otherNames)), none },
    ValidationCase { "OneNameTooMany", base (roles (limits.maxNames - otherNames + 1)), notJsonObject },
    ValidationCase { "NameAtTheLongest", base (roles (2, limits.maxNameBytes)), none },
    ValidationCase { "NameOneByteTooLong", base (roles (2, limits.maxNameBytes + 1)), notJsonObject },
    ValidationCase { "AllMissingAndNothingElse", R"({"energy_profile": 5, "sections": 3})",
                     { { "template_id", "missing" }, { "name", "missing" }, { "version", "missing" }, { "bpm_ref", "missing" }, { "bars", "missing" } } },
    ValidationCase { "TwoMissingStopEarly", R"({"template_id": "Bad Id", "version": "x", "bpm_ref": 1})",
                     { { "name", "missing" }, { "bars", "missing" } } },
    ValidationCase { "NullCountsAsPresent", base (R"("template_id": null)"), { { "template_id", "must be string" } } },
    ValidationCase { "EveryRequiredWrong", R"({"template_id": 5, "name": 5, "version": 1, "bpm_ref": "128", "bars": 0})",
                     { { "template_id", "must be string" }, { "name", "must be string" }, { "version", "must be semver X.Y.Z" },
                       { "bpm_ref", "must be number" }, { "bars", "must be >= 1" } } },

    ValidationCase { "KebabDigits", base (R"("template_id": "a1-b2-c3")"), none },
    ValidationCase { "KebabOneLetter", base (R"("template_id": "x")"), none },
    ValidationCase { "KebabVeryLong", base (R"("template_id": ")" + repeated ("ab-", 100000) + "c\""), none },
    ValidationCase { "KebabUpper", base (R"("template_id": "Pop")"), kebab },
    ValidationCase { "KebabUnderscore", base (R"("template_id": "pop_basic")"), kebab },
    ValidationCase { "KebabLeadingDash", base (R"("template_id": "-pop")"), kebab },
    ValidationCase { "KebabTrailingDash", base (R"("template_id": "pop-")"), kebab },
    ValidationCase { "KebabDoubleDash", base (R"("template_id": "pop--basic")"), kebab },
    ValidationCase { "KebabEmpty", base (R"("template_id": "")"), kebab },
    ValidationCase { "KebabNotAscii", base ("\"template_id\": \"caf\xc3\xa9\""), kebab },
    ValidationCase { "KebabVeryLongWithBadEnd", base (R"("template_id": ")" + repeated ("a", 100000) + "-\""), kebab },

    ValidationCase { "SemverLongParts", base (R"("version": "10.0.12")"), none },
    ValidationCase { "SemverTwoParts", base (R"("version": "1.2")"), semver },
    ValidationCase { "SemverSuffix", base (R"("version": "1.2.3-beta")"), semver },
    ValidationCase { "SemverLetterFirst", base (R"("version": "v1.2.3")"), semver },
    ValidationCase { "SemverEmptyPart", base (R"("version": "1..3")"), semver },
    ValidationCase { "SemverNotAsciiDigit", base ("\"version\": \"\xef\xbc\x91.2.3\""), semver },
    ValidationCase { "SemverNumber", base (R"("version": 1)"), semver },

    ValidationCase { "BpmFraction", base (R"("bpm_ref": 127.5)"), none },
    ValidationCase { "BpmText", base (R"("bpm_ref": "128")"), { { "bpm_ref", "must be number" } } },
    ValidationCase { "BpmBoolean", base (R"("bpm_ref": true)"), { { "bpm_ref", "must be number" } } },
    ValidationCase { "Bpm64BitInteger", base (R"("bpm_ref": 5000000000)"), { { "bpm_ref", "must be number" } } },

    ValidationCase { "BarsWrittenAsDouble", base (R"("bars": 8.0)"), { { "bars", "must be integer" } } },
    ValidationCase { "BarsText", base (R"("bars": "16")"), { { "bars", "must be integer" } } },
    ValidationCase { "BarsZero", base (R"("bars": 0)"), { { "bars", "must be >= 1" } } },
    ValidationCase { "BarsNegative", base (R"("bars": -4)"), { { "bars", "must be >= 1" } } },

    ValidationCase { "EnergyGood", base (R"("bars": 3, "energy_profile": [0, 0.5, 1])"), none },
    ValidationCase { "EnergyOutOfRange", base (R"("bars": 4, "energy_profile": [0, 0.5, 1, 2])"), { { "energy_profile", "values must be in [0,1]" } } },
    ValidationCase { "EnergyNegative", base (R"("bars": 2, "energy_profile": [-0.1, 0.5])"), { { "energy_profile", "values must be in [0,1]" } } },
    ValidationCase { "EnergyShort", base (R"("bars": 4, "energy_profile": [0.1, 0.2])"), { { "energy_profile", "length must equal bars" } } },
    ValidationCase { "EnergyFirstBadElementOnly", base (R"("bars": 3, "energy_profile": [0.1, "a", 5])"), { { "energy_profile", "values must be numeric" } } },
    ValidationCase { "EnergyLengthThenRange", base (R"("bars": 2, "energy_profile": [0.5, 1.5, 0.1])"),
                     { { "energy_profile", "length must equal bars" }, { "energy_profile", "values must be in [0,1]" } } },
    ValidationCase { "EnergyNotArray", base (R"("energy_profile": "flat")"), { { "energy_profile", "must be array" } } },

    ValidationCase { "VisualText", base (R"("visual": "red")"), none },
    ValidationCase { "VisualArray", base (R"("visual": ["#12"])"), none },
    ValidationCase { "VisualMixedCaseColour", base (R"("visual": {"color": "#1A2b3C"})"), none },
    ValidationCase { "VisualWithoutColour", base (R"("visual": {"text": "Pop"})"), none },
    ValidationCase { "ColourFiveDigits", base (R"("visual": {"color": "#12345"})"), colour },
    ValidationCase { "ColourNoHash", base (R"("visual": {"color": "123456"})"), colour },
    ValidationCase { "ColourSevenDigits", base (R"("visual": {"color": "#1234567"})"), colour },
    ValidationCase { "ColourNotHex", base (R"("visual": {"color": "#12345G"})"), colour },
    ValidationCase { "ColourNull", base (R"("visual": {"color": null})"), colour },

    ValidationCase { "SectionsAddUp", base (R"("sections": [{"label": "A", "bars": 8}, {"label": "B", "bars": 4}, {"label": "C", "bars": 4}])"), none },
    ValidationCase { "SectionOfZeroBars", base (R"("sections": [{"label": "A", "bars": 16}, {"label": "Pickup", "bars": 0}])"), none },
    ValidationCase { "SectionsShort", base (R"("sections": [{"label": "A", "bars": 8}, {"label": "B", "bars": 4}])"), total },
    ValidationCase { "SectionItemNotObjectEndsLoop", base (R"("sections": [{"label": "A", "bars": 8}, 7, {"label": "B", "bars": 8}])"),
                     { { "sections", "items must be object" }, { "bars", "total bars must equal sum of section bars" } } },
    ValidationCase { "SectionArrayItem", base (R"("sections": [[16]])"),
                     { { "sections", "items must be object" }, { "bars", "total bars must equal sum of section bars" } } },
    ValidationCase { "SectionEmptyObject", base (R"("sections": [{}])"),
                     { { "sections.label", "missing or not string" }, { "sections.bars", "missing or not integer" },
                       { "bars", "total bars must equal sum of section bars" } } },
    ValidationCase { "SectionBadPartsStillAddUp", base (R"("sections": [{"label": 5, "bars": 16}, {"label": "B", "bars": 2.0}])"),
                     { { "sections.label", "missing or not string" }, { "sections.bars", "missing or not integer" } } },
    ValidationCase { "SectionsNotArray", base (R"("sections": {"label": "A"})"), { { "sections", "must be array" } } },
    ValidationCase { "SectionSumDoesNotWrapAt32Bits", base (R"("bars": 2, "sections": [{"label": "A", "bars": 2147483647},
                                                              {"label": "B", "bars": 2147483647}, {"label": "C", "bars": 4}])"), total },

    ValidationCase { "UnreadKeysAreNotChecked", base (R"("genre": 5, "time_sig": [1], "swing": "lots", "label": {}, "role_expectations": 3,
                                                       "markers_optional": "x", "notes": null, "visual": {"text": 5},
                                                       "sections": [{"label": "A", "bars": 16, "role": 7}])"), none }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

//==============================================================================
struct TimeSignatureCase
{
    const char* name;
    const char* text;
    // Expected pair, 4 and 4 wherever the text cannot be read.
    int numerator, denominator;
};

class TimeSignature : public testing::TestWithParam<TimeSignatureCase> {};

TEST_P (TimeSignature, ReadsLikeStrtolOnEachSide)
{
    // Each side of the first slash is read as a base-10 integer after leading blanks, with an
    // optional sign, stopping at the first non-digit, so " 12abc/\t5x" gives 12 and 5 and "3/4/5"
    // gives 3 and 4. A side without digits, a missing slash or a value outside int turns the whole
    // result into 4/4, so "2147483648/4" falls back while the int minimum passes.
    EXPECT_EQ (sivorn::parseTimeSignature (GetParam().text), std::make_pair (GetParam().numerator, GetParam().denominator));
}

INSTANTIATE_TEST_SUITE_P (Table, TimeSignature, testing::Values (
    TimeSignatureCase { "SixEight", "6/8", 6, 8 },
    TimeSignatureCase { "FurtherSlashes", "3/4/5", 3, 4 },
    TimeSignatureCase { "BlanksAroundSlash", "7 / 8", 7, 8 },
    TimeSignatureCase { "TrailingCharacters", " 12abc/\t5x", 12, 5 },
    TimeSignatureCase { "Signs", "+3/-2", 3, -2 },
    TimeSignatureCase { "Zeros", "0/0", 0, 0 },
    TimeSignatureCase { "Limits", "2147483647/-2147483648", 2147483647, std::numeric_limits<int>::min() },
    TimeSignatureCase { "NoSlash", "4", 4, 4 },
    TimeSignatureCase { "Empty", "", 4, 4 },
    TimeSignatureCase { "LetterNumerator", "x/4", 4, 4 },
    TimeSignatureCase { "NoNumerator", "/4", 4, 4 },
    TimeSignatureCase { "NoDenominator", "4/", 4, 4 },
    TimeSignatureCase { "SignOnly", "-/4", 4, 4 },
    TimeSignatureCase { "TooLarge", "2147483648/4", 4, 4 },
    TimeSignatureCase { "FarTooLarge", "3/99999999999999999999999", 4, 4 }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

//==============================================================================
namespace
{
    // The text must parse to a JSON object, since its dynamic object is dereferenced directly.
    sivorn::TemplateDef read (const std::string& json)
    {
        const auto parsed = juce::JSON::parse (juce::String::fromUTF8 (json.c_str()));
        return sivorn::readTemplateDef (*parsed.getDynamicObject());
    }
}

TEST (TemplateReading, MinimalTemplateTakesTheDefaults)
{
    const auto t = read (base());

    EXPECT_EQ (t.templateId, "pop-basic");
    EXPECT_EQ (t.name, "Pop Basic");
    EXPECT_EQ (t.version, "1.0.0");
    EXPECT_EQ (t.bpmRef, 124.0);
    EXPECT_EQ (t.bars, 16);
    EXPECT_EQ (t.timeSig, std::make_pair (4, 4));
    EXPECT_EQ (t.swing, 0.0);
    EXPECT_TRUE (t.sections.empty());
    EXPECT_FALSE (t.visual.has_value());
    EXPECT_TRUE (t.label.isEmpty());
    EXPECT_FALSE (t.genre.has_value());
    EXPECT_FALSE (t.notes.has_value());
    EXPECT_TRUE (t.roleExpectations.empty());
    EXPECT_TRUE (t.energyProfile.empty());
    EXPECT_TRUE (t.markersOptional.empty());
}

TEST (TemplateReading, EveryKeyAsItsRuleSays)
{
    // Reading checks nothing: bars 3 is not compared with the sections, and values of other types
    // are converted rather than rejected.
    const auto t = read (base (R"("genre": null, "time_sig": "6/8", "swing": "0.25", "label": 7, "bars": 3,
                                   "sections": [{"label": "A", "bars": 2, "role": "verse"}, 5, {"label": "B", "bars": 1}],
                                   "visual": {"color": "#FF8800"},
                                   "role_expectations": {"verse": "quiet", "drop": 1},
                                   "energy_profile": [0, 0.5, 1],
                                   "markers_optional": [{"name": "Drop", "bar_offset": 2}, "skip", {"bar_offset": 1e300}],
                                   "notes": 12)"));

    // A null genre counts as present and reads as empty text, while an absent genre stays unset.
    ASSERT_TRUE (t.genre.has_value());
    EXPECT_TRUE (t.genre->isEmpty());
    EXPECT_EQ (t.timeSig, std::make_pair (6, 8));
    // A swing given as text is converted to its numeric value.
    EXPECT_EQ (t.swing, 0.25);
    // A number where text is expected reads as its decimal text, so label 7 becomes "7", as do the
    // role value 1 and notes 12.
    EXPECT_EQ (t.label, "7");

    // The non-object item 5 is dropped and reading carries on, so B lands at index 1; validation
    // instead stops at such an item.
    ASSERT_EQ (t.sections.size(), 2u);
    EXPECT_EQ (t.sections[0].label, "A");
    EXPECT_EQ (t.sections[0].role, "verse");
    EXPECT_EQ (t.sections[1].bars, 1);
    EXPECT_TRUE (t.sections[1].role.isEmpty());

    ASSERT_TRUE (t.visual.has_value());
    EXPECT_EQ (t.visual->color, std::optional<juce::String> ("#FF8800"));
    EXPECT_FALSE (t.visual->text.has_value());

    EXPECT_EQ (t.roleExpectations.at ("verse"), "quiet");
    EXPECT_EQ (t.roleExpectations.at ("drop"), "1");
    EXPECT_EQ (t.energyProfile, (std::vector<double> { 0.0, 0.5, 1.0 }));

    // The string marker is dropped; a marker without a name still counts, and its bar_offset of
    // 1e300 is clamped to the largest int.
    ASSERT_EQ (t.markersOptional.size(), 2u);
    EXPECT_EQ (t.markersOptional[0].name, "Drop");
    EXPECT_EQ (t.markersOptional[0].barOffset, 2);
    EXPECT_EQ (t.markersOptional[1].barOffset, std::numeric_limits<int>::max());

    EXPECT_EQ (t.notes, std::optional<juce::String> ("12"));
}

TEST (TemplateReading, AnObjectOrArrayWhereATextBelongsReadsAsEmpty)
{
    const auto t = read (base (R"("genre": {"a": 1}, "time_sig": ["6/8"], "label": [1, 2], "notes": {},
                                   "sections": [{"label": "A", "bars": 16, "role": {"r": 1}}],
                                   "visual": {"color": "#FF8800", "text": ["Big"]},
                                   "role_expectations": {"verse": {}, "drop": [3]},
                                   "markers_optional": [{"name": {"n": "Drop"}, "bar_offset": 2}])"));

    // An object genre and an empty-object notes stay present but read as empty text.
    EXPECT_EQ (t.genre, std::optional<juce::String> (juce::String()));
    // The array time_sig yields no text to parse, so the 4/4 fallback applies, as for an empty
    // string.
    EXPECT_EQ (t.timeSig, std::make_pair (4, 4));
    EXPECT_EQ (t.label, juce::String());
    EXPECT_EQ (t.notes, std::optional<juce::String> (juce::String()));

    ASSERT_EQ (t.sections.size(), 1u);
    // A role of the wrong kind keeps the section and only reads as empty text.
    EXPECT_EQ (t.sections[0].role, juce::String());

    ASSERT_TRUE (t.visual.has_value());
    EXPECT_EQ (t.visual->text, std::optional<juce::String> (juce::String()));

    EXPECT_EQ (t.roleExpectations.at ("verse"), juce::String());
    EXPECT_EQ (t.roleExpectations.at ("drop"), juce::String());

    ASSERT_EQ (t.markersOptional.size(), 1u);
    // An object name keeps the marker; only the name reads as empty text.
    EXPECT_EQ (t.markersOptional[0].name, juce::String());
}
