/*
 * Checks how the processor saves and restores its state. getStateInformation appends a JSON object
 * whose "sivorn_state" key holds the project and whose "apvts" key holds the settings tree as XML
 * text. setStateInformation reads that object back, and the helpers below build such texts
 * directly. A restore refuses the project or the settings separately, keeping what the processor
 * held, when input is malformed, oversized or past a cap. It still drops spectrogramEnabled
 * entries and normalises the quality word. The table-driven suites feed hostile, misread and
 * at-the-limit inputs, and one runs a restore under a tight address-space limit.
 */
#include "engine/log/DebugLog.h"
#include "engine/processor/PluginProcessor.h"
#include "engine/processor/PluginState.h"
#include "support/DoubleSweep.h"
#include "support/LogLines.h"
#include "support/ManyNames.h"
#include "support/ProjectAtCapacity.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace
{
    // Builds a state text in the saved layout: the project JSON is parsed into a value, while the
    // settings XML is stored as a plain string, so it travels escaped inside the JSON.
    juce::String stateText (const juce::String& projectJson, const juce::String& apvtsXml)
    {
        // DynamicObject is reference-counted, and the var on the next line takes the reference, so
        // nothing deletes it by hand.
        auto* object = new juce::DynamicObject();
        juce::var state (object);
        object->setProperty ("sivorn_state", juce::JSON::parse (projectJson));
        object->setProperty ("apvts", apvtsXml);
        return juce::JSON::toString (state);
    }

    void restore (SivornAudioProcessor& processor, const juce::String& text)
    {
        // getNumBytesAsUTF8 excludes the terminating zero, so the processor gets exactly the text
        // bytes, as from a host.
        processor.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
    }

    juce::var savedJson (SivornAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        // Returns the parsed saved state, so two processors can be compared through their JSON
        // text.
        return juce::JSON::parse (block.toString());
    }

    // Returns a reference to the live settings tree, so tests edit it in place as the editor
    // would.
    juce::ValueTree& settings (SivornAudioProcessor& processor) { return processor.getValueTreeState().state; }

    juce::String qualityWord (SivornAudioProcessor& processor)
    {
        // Reads an empty string when the spectrogram child or its quality property is absent.
        return settings (processor).getChildWithName ("spectrogram").getProperty ("quality").toString();
    }

    juce::String repeated (const char* piece, int times) { return juce::String::repeatedString (piece, times); }
}

TEST (PluginState, FreshProcessorSavesDefaultProjectAndSettingsXml)
{
    SivornAudioProcessor processor;
    juce::MemoryBlock block;
    processor.getStateInformation (block);

    const auto text = block.toString();
    // The saved text is indented rather than written on one line.
    EXPECT_TRUE (text.containsChar ('\n')); // written indented
    // The saved block carries no terminating zero byte after the JSON.
    EXPECT_NE (static_cast<const char*> (block.getData())[block.getSize() - 1], 0);

    const auto json = juce::JSON::parse (text);
    ASSERT_NE (json.getDynamicObject(), nullptr);
    const auto& properties = json.getDynamicObject()->getProperties();
    // Exactly two top-level keys, with the project first and the settings second.
    ASSERT_EQ (properties.size(), 2);
    EXPECT_EQ (properties.getName (0).toString(), "sivorn_state");
    EXPECT_EQ (properties.getName (1).toString(), "apvts");

    // A fresh processor saves the project exactly as a default-constructed ProjectModel
    // serialises.
    EXPECT_EQ (juce::JSON::toString (json["sivorn_state"]), juce::JSON::toString (sivorn::ProjectModel().toJson()));

    const auto xml = juce::parseXML (json["apvts"].toString());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
    ASSERT_NE (xml->getChildByName ("spectrogram"), nullptr);
    EXPECT_EQ (xml->getChildByName ("spectrogram")->getStringAttribute ("quality"), "standard");
}

// Saving adds to the end of the block: the ten bytes already there survive, and the bytes after
// them parse as a JSON object on their own.
TEST (PluginState, SavingAppendsToWhatTheBlockHolds)
{
    SivornAudioProcessor processor;
    juce::MemoryBlock block ("0123456789", 10);
    processor.getStateInformation (block);

    ASSERT_GT (block.getSize(), 10u);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (block.getData()), 10), "0123456789");
    EXPECT_TRUE (juce::JSON::parse (juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 10, (int) block.getSize() - 10)).isObject());
}

// Each edit touches a different part of the state (tempo, template, markers, quality, UI choice),
// and comparing the whole saved JSON of both processors covers them all at once.
TEST (PluginState, RoundTripThroughASecondProcessor)
{
    SivornAudioProcessor source;
    source.getProjectModel().setBpm (128.0);
    source.getProjectModel().setTemplateId ("edm-build-drop");
    source.getProjectModel().addMarker (17.0, "Drop", "big");
    source.setSpectrogramQuality (1);
    settings (source).getOrCreateChildWithName ("ui", nullptr).setProperty ("panelSelection", "Wave", nullptr);

    juce::MemoryBlock block;
    source.getStateInformation (block);

    SivornAudioProcessor copy;
    copy.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_EQ (juce::JSON::toString (savedJson (copy)), juce::JSON::toString (savedJson (source)));
    EXPECT_EQ (copy.getSpectrogramQuality(), 1);
}

// A null pointer, a zero size and a negative size are each ignored outright. The
// spectrogramEnabled property, which any attempted restore removes, is still there, showing no
// tidying ran.
TEST (PluginState, NullOrEmptyDataChangesNothing)
{
    SivornAudioProcessor processor;
    settings (processor).setProperty ("spectrogramEnabled", true, nullptr);
    const char data[] = "{}";

    processor.setStateInformation (nullptr, 10);
    processor.setStateInformation (data, 0);
    processor.setStateInformation (data, -1);

    EXPECT_TRUE (settings (processor).hasProperty ("spectrogramEnabled"));
}

TEST (PluginState, TextThatIsNotJsonKeepsTheProjectButStillTidiesTheTree)
{
    SivornAudioProcessor processor;
    processor.getProjectModel().setBpm (90.0);
    settings (processor).setProperty ("spectrogramEnabled", true, nullptr);
    settings (processor).getChildWithName ("spectrogram").setProperty ("quality", " HQ ", nullptr);

    // Not JSON, so the project is not touched, yet the settings tree is still cleaned: the legacy
    // flag goes and " HQ " is trimmed and lower-cased.
    restore (processor, "this is not json");

    EXPECT_EQ (processor.getProjectModel().getBpm(), 90.0);
    EXPECT_FALSE (settings (processor).hasProperty ("spectrogramEnabled"));
    EXPECT_EQ (qualityWord (processor), "hq");
    // The word "hq" corresponds to quality index 1.
    EXPECT_EQ (processor.getSpectrogramQuality(), 1);
}

TEST (PluginState, LegacyEntriesGoAtAnyDepthAndTheRestStays)
{
    SivornAudioProcessor processor;
    // The legacy flag appears as an attribute on the root, as an attribute on a child, and as
    // PARAM elements at two depths. Each lower-case one goes, and the remaining tree keeps the
    // spectrogram and ui children.
    restore (processor, stateText ("{}", R"(<?xml version="1.0" encoding="UTF-8"?>
        <PARAMETERS spectrogramEnabled="1">
          <spectrogram quality="HQ" spectrogramEnabled="0"/>
          <PARAM id="spectrogramEnabled" value="1"/>
          <ui panelSelection="Spectrum">
            <PARAM id="spectrogramEnabled" value="0"/>
            <PARAM id="SpectrogramEnabled" value="0"/>
          </ui>
        </PARAMETERS>)"));

    const auto& tree = settings (processor);
    EXPECT_FALSE (tree.hasProperty ("spectrogramEnabled"));
    EXPECT_EQ (tree.getNumChildren(), 2);
    EXPECT_FALSE (tree.getChildWithName ("spectrogram").hasProperty ("spectrogramEnabled"));
    EXPECT_EQ (qualityWord (processor), "hq");

    const auto ui = tree.getChildWithName ("ui");
    EXPECT_EQ (ui.getProperty ("panelSelection").toString(), "Spectrum");
    ASSERT_EQ (ui.getNumChildren(), 1); // the id test is case-sensitive
    EXPECT_EQ (ui.getChild (0).getProperty ("id").toString(), "SpectrogramEnabled");
}

// Restoring settings with no quality resets it to "standard" (index 0) rather than keeping the 1
// set before, so a restore replaces the quality instead of merging it.
TEST (PluginState, StateWithoutQualityGetsTheStandardWord)
{
    SivornAudioProcessor processor;
    processor.setSpectrogramQuality (1);
    restore (processor, stateText ("{}", "<PARAMETERS/>"));

    EXPECT_EQ (qualityWord (processor), "standard");
    EXPECT_EQ (processor.getSpectrogramQuality(), 0);
}

//==============================================================================
struct RefusedSettingsCase
{
    // Becomes the test-name suffix through the naming lambda of the table.
    const char* name;
    // The settings XML text placed under "apvts".
    juce::String apvts;
};

class PluginStateRefusedSettings : public testing::TestWithParam<RefusedSettingsCase> {};

// A refused settings text leaves the current tree whole (root type and the "Kept" choice), while
// the project in the same state is still applied (bpm 100).
TEST_P (PluginStateRefusedSettings, TreeStaysAndProjectStillRestores)
{
    SivornAudioProcessor processor;
    settings (processor).getOrCreateChildWithName ("ui", nullptr).setProperty ("panelSelection", "Kept", nullptr);

    restore (processor, stateText (R"({"bpm": 100})", GetParam().apvts));

    EXPECT_EQ (settings (processor).getType().toString(), "PARAMETERS");
    EXPECT_EQ (settings (processor).getChildWithName ("ui").getProperty ("panelSelection").toString(), "Kept");
    EXPECT_EQ (processor.getProjectModel().getBpm(), 100.0);
}

// Each row is refused as settings. The rows cover an empty or non-XML text, a wrong or differently
// cased root, DOCTYPE or ENTITY declarations, and 65 nested roots. They also cover texts that trip
// the XML reader, one whose attribute alone is maxSettingsXmlBytes long so the whole is larger,
// and base64 attributes at any depth.
INSTANTIATE_TEST_SUITE_P (Table, PluginStateRefusedSettings, testing::Values (
    RefusedSettingsCase { "Empty", "" },
    RefusedSettingsCase { "NotXml", "PARAMETERS" },
    RefusedSettingsCase { "OtherRoot", "<Other><ui panelSelection=\"Lost\"/></Other>" },
    RefusedSettingsCase { "RootInOtherCase", "<parameters><ui panelSelection=\"Lost\"/></parameters>" },
    RefusedSettingsCase { "Doctype", "<!DOCTYPE PARAMETERS><PARAMETERS><ui panelSelection=\"Lost\"/></PARAMETERS>" },
    RefusedSettingsCase { "Entity", "<!ENTITY a \"b\"><PARAMETERS><ui panelSelection=\"Lost\"/></PARAMETERS>" },
    RefusedSettingsCase { "NestedTooDeeply", repeated ("<PARAMETERS>", 65) + repeated ("</PARAMETERS>", 65) },
    // JUCE 7.0.5's XML parser loops for ever on the first, reads out of bounds on the
    // second and recurses without end on the other two.
    RefusedSettingsCase { "ProcessingInstructionBeforeText", "<PARAMETERS><?" "?>r</PARAMETERS>" },
    RefusedSettingsCase { "EntityStartingWithATag", "<s v=\"\">&<c>&#x;" },
    RefusedSettingsCase { "QuoteInAClosingTag", "<PARAMETERS><b></b '>" + repeated ("<a>", 200000) },
    RefusedSettingsCase { "CommentThatEndsAtOnce", "<PARAMETERS><!--> <x y=\"-->" + repeated ("<a>", 200000) + "\"/></PARAMETERS>" },
    RefusedSettingsCase { "LargerThanItMayBeWritten", "<PARAMETERS><ui panelSelection=\"Lost\" big=\"" + repeated ("x", (int) sivorn::maxSettingsXmlBytes) + "\"/></PARAMETERS>" },
    // JUCE reads these as binary, allocating the size before the dot; the last would be all memory.
    RefusedSettingsCase { "BinaryAttribute", "<PARAMETERS><ui panelSelection=\"Lost\" base64:a=\"100.\"/></PARAMETERS>" },
    RefusedSettingsCase { "BinaryAttributeBelow", "<PARAMETERS><ui panelSelection=\"Lost\"><x base64:v=\"3.AAAA\"/></ui></PARAMETERS>" },
    RefusedSettingsCase { "BinaryOfNegativeSize", "<PARAMETERS base64:a=\"-1.\"><ui panelSelection=\"Lost\"/></PARAMETERS>" }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

//==============================================================================
namespace
{
    // Reads the first field of /proc/self/statm, the process's total size in pages, and multiplies
    // it by the page size to get bytes. If the file cannot be read, pages stays 0.
    size_t addressSpaceInUse()
    {
        std::ifstream statm ("/proc/self/statm");
        size_t pages = 0;
        statm >> pages;
        return pages * (size_t) sysconf (_SC_PAGESIZE);
    }

    // Runs the call with little address space to spare, as a host under a limit runs: an
    // allocation past it fails with std::bad_alloc. Sanitizers reserve their own, so they
    // run it without.
    template <typename Call>
    void withAddressSpaceToSpare (size_t bytes, Call&& call)
    {
       #if QUAVREL_TEST_SANITIZED
        // With a sanitizer the call runs with no limit at all.
        juce::ignoreUnused (bytes);
        call();
       #else
        // The soft limit becomes current usage plus the given bytes, and the hard limit is kept,
        // so the previous soft limit can be put back without privileges.
        rlimit previous {};
        ASSERT_EQ (getrlimit (RLIMIT_AS, &previous), 0);
        const rlimit tight { (rlim_t) (addressSpaceInUse() + bytes), previous.rlim_max };
        ASSERT_EQ (setrlimit (RLIMIT_AS, &tight), 0);
        // The guard is made only after the new limit is set, so it restores the limit even if the
        // call throws or an assertion inside it returns early.
        const juce::ScopeGuard restoreLimit { [&] { setrlimit (RLIMIT_AS, &previous); } };
        call();
       #endif
    }
}

// A state of a few hundred bytes whose settings declare a gigabyte of binary: refused before
// JUCE allocates it, so a restore with 256 MB to spare completes.
TEST (PluginState, SettingsDeclaringAGigabyteAreRefusedBeforeItIsAllocated)
{
    SivornAudioProcessor processor;
    settings (processor).getOrCreateChildWithName ("ui", nullptr).setProperty ("panelSelection", "Kept", nullptr);

    // The base64 attribute declares 1000000000 bytes inside a text under 300 bytes; the CRLF line
    // ends and XML declaration are as a saved file might hold them.
    const auto text = stateText (R"({"bpm": 100})", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PARAMETERS>\r\n"
                                                   "  <spectrogram quality=\"standard\" base64:a=\"1000000000.\"/>\r\n"
                                                   "  <ui panelSelection=\"Lost\"/>\r\n</PARAMETERS>\r\n");
    ASSERT_LT (text.getNumBytesAsUTF8(), 300u);

    // 256u << 20 is 268435456 bytes (256 MB) to spare, so a gigabyte allocation would throw
    // std::bad_alloc. Passing shows the refusal comes before any such allocation.
    withAddressSpaceToSpare (256u << 20, [&] { EXPECT_NO_THROW (restore (processor, text)); });

    // The whole settings text is refused, keeping the old ui choice and adding no attribute "a",
    // while the project still restores.
    EXPECT_EQ (settings (processor).getChildWithName ("ui").getProperty ("panelSelection").toString(), "Kept");
    EXPECT_FALSE (settings (processor).getChildWithName ("spectrogram").hasProperty ("a"));
    EXPECT_EQ (processor.getProjectModel().getBpm(), 100.0);
}

//==============================================================================
namespace
{
    // a0 is "lol", and each a1 to a11 is ten references to the one before. Expanding a11 would
    // therefore produce 10^11 copies of "lol", 3 × 10^11 bytes, so the restore must refuse rather
    // than expand it.
    juce::String entityBomb()
    {
        juce::String dtd = "<!DOCTYPE PARAMETERS [<!ENTITY a0 \"lol\">";

        for (int i = 1; i < 12; ++i)
            dtd << "<!ENTITY a" << i << " \"" << repeated (("&a" + juce::String (i - 1) + ";").toRawUTF8(), 10) << "\">";

        return dtd + "]><PARAMETERS x=\"&a11;\"/>";
    }
}

struct HostileCase
{
    const char* name;
    // A std::string holds the bytes as given, including zero bytes and invalid UTF-8.
    std::string bytes;
};

class PluginStateHostile : public testing::TestWithParam<HostileCase> {};

TEST_P (PluginStateHostile, AnsweredQuicklyAndTheProcessorStaysUsable)
{
    // In a buffer of exactly its size, as a host hands it over: a read past the end is seen.
    const std::vector<char> bytes (GetParam().bytes.begin(), GetParam().bytes.end());
    SivornAudioProcessor processor;
    const auto started = std::chrono::steady_clock::now();
    processor.setStateInformation (bytes.data(), (int) bytes.size());
    const auto elapsed = std::chrono::steady_clock::now() - started;

    // A guard against a parse that never ends (an expansion that runs away), not a pace:
    // the limit holds on the busiest machine.
    EXPECT_LT (elapsed, std::chrono::seconds (10));
    // After any of these inputs, the settings root is still PARAMETERS and saving still yields a
    // project object.
    EXPECT_EQ (settings (processor).getType().toString(), "PARAMETERS");
    EXPECT_TRUE (savedJson (processor)["sivorn_state"].isObject());
}

// The rows cover nesting 100000 deep in the JSON, in the project and in the settings XML, the
// entity bomb, and a long but acceptable template id. They also cover a state over the size cap,
// invalid or cut-off UTF-8, and deep nesting hidden behind a quote. In EmbeddedZero, the length 25
// covers the whole literal including the zero after 99, so the text stops inside an open array.
INSTANTIATE_TEST_SUITE_P (Table, PluginStateHostile, testing::Values (
    HostileCase { "DeepBrackets", (repeated ("[", 100000) + repeated ("]", 100000)).toStdString() },
    HostileCase { "DeepProjectInsideState", ("{\"sivorn_state\": " + repeated ("{\"a\":", 100000) + "1" + repeated ("}", 100000) + "}").toStdString() },
    HostileCase { "DeepSettingsXml", stateText ("{}", repeated ("<PARAMETERS>", 100000) + repeated ("</PARAMETERS>", 100000)).toStdString() },
    HostileCase { "EntityBomb", stateText ("{}", entityBomb()).toStdString() },
    HostileCase { "LongTemplateId", stateText ("{\"template_id\": \"" + repeated ("x", 100000) + "\"}", "<PARAMETERS/>").toStdString() },
    HostileCase { "LargerThanTheCap", stateText ("{\"template_id\": \"" + repeated ("x", 1100000) + "\"}", "").toStdString() },
    HostileCase { "NotUtf8", std::string ("\xff\xfe{\"bpm\": \xc3\x28 \xed\xa0\x80}") },
    HostileCase { "CutSequenceAtTheEnd", std::string ("{\"a\":\"\xc3") },
    // JUCE's reader takes '...' strings, and a broken byte swallows the quote after it:
    // either way, brackets the old guard took for text nested past the stack.
    HostileCase { "SingleQuoteHidesNesting", ("{\"sivorn_state\": ['\"', " + repeated ("[", 300000)).toStdString() },
    HostileCase { "BrokenByteSwallowsAQuote", "[\"\xc3\"," + repeated ("[", 300000).toStdString() },
    HostileCase { "EmbeddedZero", std::string ("{\"bpm\": 99\0, \"markers\": [", 25) }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

class PluginStateMisread : public testing::TestWithParam<HostileCase> {};

// Texts that JUCE's reader takes for a project other than the one written: refused whole.
TEST_P (PluginStateMisread, IsRefusedWhole)
{
    SivornAudioProcessor processor;
    processor.getProjectModel().setBpm (90.0);
    processor.setStateInformation (GetParam().bytes.data(), (int) GetParam().bytes.size());
    // The tempo set before is still 90, so nothing from the misread project was applied, not even
    // the bpm it appears to hold.
    EXPECT_EQ (processor.getProjectModel().getBpm(), 90.0);
}

INSTANTIATE_TEST_SUITE_P (Table, PluginStateMisread, testing::Values (
    // C0 A2 is an overlong quote: JUCE decodes it as one, and the text after it becomes keys.
    HostileCase { "OverlongQuoteEndsAString", "{\"sivorn_state\": {\"bpm\": 90, \"template_id\": \"a\xc0\xa2, \"bpm\": 200, \"x\": \"b\"}}" },
    // JUCE gathers the digits in an int64 without a check: this one wraps to 7.8e18.
    HostileCase { "IntegerPast2To63", "{\"sivorn_state\": {\"bpm\": 99999999999999999999}}" }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

//==============================================================================
namespace
{
    // The state at the model's capacity, and settings as large as a restore takes them, in
    // backslashes (escaped to two bytes each).
    void fillToCapacity (SivornAudioProcessor& processor)
    {
        // A project whose text reaches exactly maxTextBytes.
        ASSERT_TRUE (processor.getProjectModel().fromJson (quavrel::test::projectAtCapacity()).wasOk());
        ASSERT_EQ (processor.getProjectModel().getTextBytes(), sivorn::ProjectModel::maxTextBytes);

        settings (processor).getOrCreateChildWithName ("ui", nullptr).setProperty ("panelSelection", "Wave", nullptr);
        auto big = settings (processor).getOrCreateChildWithName ("big", nullptr);
        // The attribute is first set empty so the measured size already includes its name and
        // quotes. Filling it with "room" characters then lands the XML exactly on the limit: if
        // the XML with v="" were 1000 bytes and the limit 1100, v would get 100 backslashes.
        big.setProperty ("v", juce::String(), nullptr);
        const auto room = sivorn::maxSettingsXmlBytes - settings (processor).createXml()->toString().getNumBytesAsUTF8();
        big.setProperty ("v", juce::String::repeatedString ("\\", (int) room), nullptr);
        ASSERT_EQ (settings (processor).createXml()->toString().getNumBytesAsUTF8(), sivorn::maxSettingsXmlBytes);
    }
}

TEST (PluginState, TheLargestStateThePluginWritesReadsBackWhole)
{
    SivornAudioProcessor source;
    fillToCapacity (source);

    juce::MemoryBlock block;
    source.getStateInformation (block);
    // Even with the project at capacity and the settings doubled by JSON escaping, the saved block
    // stays within the plug-in's state limit.
    EXPECT_LE (block.getSize(), sivorn::pluginStateLimits.maxBytes);

    SivornAudioProcessor copy;
    copy.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_EQ (copy.getProjectModel().findMarkers().getNumChildren(), sivorn::ProjectModel::maxMarkers);
    EXPECT_TRUE (settings (copy).getChildWithName ("big").isValid());

    juce::MemoryBlock again;
    copy.getStateInformation (again);
    // Saving the restored copy gives byte-identical output, so nothing was trimmed or reordered on
    // the way.
    EXPECT_TRUE (again == block);
}

//==============================================================================
namespace
{
    // What the editor writes into the tree when it opens.
    void openEditorOn (SivornAudioProcessor& processor)
    {
        // The editor adds "Wave" only when no panel choice exists, so a restored choice survives
        // opening it.
        auto ui = settings (processor).getOrCreateChildWithName ("ui", nullptr);

        if (! ui.hasProperty ("panelSelection"))
            ui.setProperty ("panelSelection", "Wave", nullptr);
    }

    juce::MemoryBlock savedState (SivornAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    juce::String panelChoice (SivornAudioProcessor& processor)
    {
        return settings (processor).getChildWithName ("ui").getProperty ("panelSelection").toString();
    }

    // Written again, with the declaration's two attributes, its root and the two children
    // of one property each, the tree holds seven values and seven names besides the filler.
    constexpr int ownCount = 7;
}

// A tree filled up to the limits with empty elements (the values case) or with different
// attribute names on the root (the names case), bringing either a quality and no panel
// choice or a panel choice and no quality: the plug-in adds the missing one.
class PluginStateAtTheLimits : public testing::TestWithParam<std::tuple<bool, int, bool>> {};

TEST_P (PluginStateAtTheLimits, WhatIsWrittenReadsBackTheSame)
{
    // byNames picks root attribute names over empty child elements; beyond is 0 to land on the
    // limit or 1 to go one past it; withQuality picks which of the two own values the tree brings.
    const auto [byNames, beyond, withQuality] = GetParam();
    const auto limits = sivorn::settingsXmlLimits;

    juce::ValueTree tree ("PARAMETERS");

    if (withQuality)
        tree.appendChild (juce::ValueTree ("spectrogram").setProperty ("quality", "hq", nullptr), nullptr);
    else
        tree.appendChild (juce::ValueTree ("ui").setProperty ("panelSelection", "Spectrum", nullptr), nullptr);

    // Subtracting the seven the tree already counts makes filler plus those land exactly on the
    // limit when beyond is 0. For example, a limit of 100 gives 93 fillers, or 94 with beyond 1.
    const auto filler = (byNames ? limits.maxNames : limits.maxValues) - ownCount + beyond;

    if (byNames)
        for (const auto& name : quavrel::test::differentNames (filler, 8))
            tree.setProperty (name, "", nullptr);
    else
        for (int i = 0; i < filler; ++i)
            tree.appendChild (juce::ValueTree ("f"), nullptr);

    SivornAudioProcessor first;
    restore (first, stateText ("{}", tree.createXml()->toString()));
    openEditorOn (first);

    // A tree that fits is taken whole; one that would not read back is refused at once.
    const auto kept = byNames ? settings (first).getNumProperties() : settings (first).getNumChildren() - 2;
    // The filler is kept in full at the limit and not at all one past it: the whole settings text
    // is refused and the fresh tree stays.
    EXPECT_EQ (kept, beyond == 0 ? filler : 0);
    // The quality brought is kept only when the tree was accepted; otherwise the default word is
    // added.
    EXPECT_EQ (qualityWord (first), beyond == 0 && withQuality ? "hq" : "standard");
    EXPECT_EQ (panelChoice (first), beyond == 0 && ! withQuality ? "Spectrum" : "Wave");

    // The state that the first processor writes must read back in a second processor to the same
    // values and the same saved bytes.
    const auto saved = savedState (first);
    SivornAudioProcessor second;
    second.setStateInformation (saved.getData(), (int) saved.getSize());
    openEditorOn (second);

    EXPECT_EQ (qualityWord (second), qualityWord (first));
    EXPECT_EQ (panelChoice (second), panelChoice (first));
    EXPECT_TRUE (savedState (second) == saved);
}

// The three parameters combine into eight cases, named for example "NamesAtTheLimitWithQuality".
INSTANTIATE_TEST_SUITE_P (Table, PluginStateAtTheLimits,
                          testing::Combine (testing::Bool(), testing::Values (0, 1), testing::Bool()),
                          [] (const auto& caseInfo)
                          {
                              return std::string (std::get<0> (caseInfo.param) ? "Names" : "Values")
                                   + (std::get<1> (caseInfo.param) == 0 ? "AtTheLimit" : "OneBeyond")
                                   + (std::get<2> (caseInfo.param) ? "WithQuality" : "WithPanelChoice");
                          });

namespace
{
    // A project of "bpm" and other keys, as many different ones as given or one of that
    // length; in a state with its own two keys.
    juce::String stateWithKeys (int count, size_t bytes = 8)
    {
        // "bpm", "sivorn_state" and "apvts" make three names, so count - 3 generated keys give
        // count names in all. With count 4, the one generated key has the given length.
        return "{\"sivorn_state\": {\"bpm\": 100" + quavrel::test::jsonMembers (quavrel::test::differentNames (count - 3, bytes))
             + "}, \"apvts\": \"\"}";
    }

    juce::String settingsWithName (size_t bytes)
    {
        // Adds one attribute whose name is the given number of bytes, beside the "Spectrum" choice
        // that shows whether the settings were taken.
        return stateText ("{\"bpm\": 100}", "<PARAMETERS><ui panelSelection=\"Spectrum\""
                                              + quavrel::test::xmlAttributes (quavrel::test::differentNames (1, bytes)) + "/></PARAMETERS>");
    }
}

struct NameCapCase
{
    const char* name;
    juce::String state;
    bool restored;
};

class PluginStateNameCaps : public testing::TestWithParam<NameCapCase> {};

TEST_P (PluginStateNameCaps, TakenUpToTheCapAndRefusedWholeBeyond)
{
    SivornAudioProcessor processor;
    processor.getProjectModel().setBpm (90.0);
    settings (processor).getOrCreateChildWithName ("ui", nullptr).setProperty ("panelSelection", "Kept", nullptr);

    restore (processor, GetParam().state);

    // Only states from settingsWithName hold "Spectrum"; their project is within every cap, so
    // their bpm 100 restores even when the settings are refused.
    const bool withSettings = GetParam().state.contains ("Spectrum");
    EXPECT_EQ (processor.getProjectModel().getBpm(), GetParam().restored || withSettings ? 100.0 : 90.0);
    // The panel shows "Spectrum" only when the settings were taken; otherwise the "Kept" choice
    // stays.
    EXPECT_EQ (panelChoice (processor), GetParam().restored && withSettings ? "Spectrum" : "Kept");
}

// Each cap is tried at its value and one past it, for key count and key length in the state JSON
// and for name length in the settings XML.
INSTANTIATE_TEST_SUITE_P (Table, PluginStateNameCaps, testing::Values (
    NameCapCase { "KeysAtTheCap", stateWithKeys (sivorn::pluginStateLimits.maxNames), true },
    NameCapCase { "OneKeyTooMany", stateWithKeys (sivorn::pluginStateLimits.maxNames + 1), false },
    NameCapCase { "KeyAtTheLongest", stateWithKeys (4, sivorn::pluginStateLimits.maxNameBytes), true },
    NameCapCase { "KeyOneByteTooLong", stateWithKeys (4, sivorn::pluginStateLimits.maxNameBytes + 1), false },
    NameCapCase { "SettingsNameAtTheLongest", settingsWithName (sivorn::settingsXmlLimits.maxNameBytes), true },
    NameCapCase { "SettingsNameOneByteTooLong", settingsWithName (sivorn::settingsXmlLimits.maxNameBytes + 1), false }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// The debug log's writer thread puts the line in the file.
TEST (PluginStateLogThreads, ARefusedStateOrProjectFileIsLogged)
{
    SivornAudioProcessor processor;
    const auto file = sivorn::DebugLog::instance().getCurrentFile();

    // 1e1234567890 is beyond the range of a double, so the project is refused with a position.
    restore (processor, "{\"sivorn_state\": {\"bpm\": 1e1234567890}}");
    // A comment in the settings XML makes the settings text refused.
    restore (processor, stateText ("{}", "<PARAMETERS><!-- c --></PARAMETERS>"));
    processor.loadProject (file.getSiblingFile ("no such project.json"));

    // waitForLine polls the file until the line appears or 30000 elapses, and on failure the log's
    // contents are printed.
    EXPECT_TRUE (quavrel::test::waitForLine (file, "[Processor] State refused: Number out of range (at byte 37)", 30000)) << file.loadFileAsString();
    EXPECT_TRUE (quavrel::test::waitForLine (file, "[Processor] State refused: Settings are not a settings tree", 30000));
    EXPECT_TRUE (quavrel::test::waitForLine (file, "[Processor] Project file not loaded: Project file not found", 30000));
}

TEST (PluginState, LongTemplateIdIsKeptWhole)
{
    SivornAudioProcessor processor;
    restore (processor, stateText ("{\"template_id\": \"" + repeated ("x", 100000) + "\"}", ""));
    // A 100000-character template id comes back at full length, not cut.
    EXPECT_EQ (processor.getProjectModel().getTemplateId().length(), 100000);
}

//==============================================================================
namespace
{
    juce::MemoryBlock savedBlock (SivornAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    double barOf (SivornAudioProcessor& processor, int index)
    {
        // Reads the "bar" value of the marker at the given index.
        return (double) processor.getProjectModel().findMarkers().getChild (index)["bar"];
    }
}

TEST (PluginState, ProjectValuesAcrossTheWholeRangeSaveRestoreAndSaveTheSame)
{
    using quavrel::test::bitsOf;

    // The values are spread over groups of maxMarkers; each group becomes one project, whose bpm
    // is the group's first value and whose markers carry every value as a bar.
    const auto values = quavrel::test::doublesAcrossTheRange();
    const auto perState = (size_t) sivorn::ProjectModel::maxMarkers;
    SivornAudioProcessor source, copy;

    for (size_t start = 0; start < values.size(); start += perState)
    {
        // The last group takes what is left: 250 values with 100 markers per state would give
        // groups of 100, 100 and 50.
        const auto count = juce::jmin (perState, values.size() - start);
        juce::Array<juce::var> markers;

        for (size_t i = start; i < start + count; ++i)
        {
            auto* marker = new juce::DynamicObject();
            marker->setProperty ("bar", values[i]);
            markers.add (juce::var (marker));
        }

        auto* project = new juce::DynamicObject();
        project->setProperty ("bpm", values[start]);
        project->setProperty ("markers", markers);
        // The project must accept every value in the group, or the loop stops here.
        ASSERT_TRUE (source.getProjectModel().fromJson (juce::var (project)).wasOk());

        const auto saved = savedBlock (source);
        copy.setStateInformation (saved.getData(), (int) saved.getSize());
        // On failure, the group's first value is printed with 17 significant digits, enough to
        // tell any two doubles apart.
        ASSERT_TRUE (savedBlock (copy) == saved) << "from " << juce::String (values[start], 17, true);

        // bitsOf is compared instead of the doubles themselves, so values that == would take as
        // equal must also match here.
        EXPECT_EQ (bitsOf (copy.getProjectModel().getBpm()), bitsOf (source.getProjectModel().getBpm()));

        for (int i = 0; i < (int) count; ++i)
            ASSERT_EQ (bitsOf (barOf (copy, i)), bitsOf (barOf (source, i))) << juce::String (values[start + (size_t) i], 17, true);
    }
}
