/*
 * Tests how StandaloneSettingsFile and removeValuesJuceWouldNotWrite treat the stand-alone
 * window's settings. A table-driven suite puts one value per case through the filter and checks
 * whether it survives. Fixture tests round-trip whole files between juce::PropertiesFile,
 * SettingsFile and StandaloneSettingsFile in a temporary folder. The fixture's readBack reads the
 * file through a plain SettingsFile, so what the window saved can be compared with what another
 * reader sees. blockOf and deviceSetup build valid JUCE-written values, and most rejected cases
 * differ from them by one detail.
 */
#include "services/StandaloneSettingsFile.h"
#include "support/HostileFiles.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <ostream>

using quavrel::test::TempFolder;
using sivorn::StandaloneSettingsFile;

namespace
{
    // Byte cap given to the filter and to StandaloneSettingsFile in most tests; blockOf
    // (maxStateBytes) must pass and blockOf (maxStateBytes + 1) must not, so the limit is
    // inclusive.
    constexpr size_t maxStateBytes = 1000;

    // Builds a state value in MemoryBlock's base64 form, which the table describes as the byte
    // count, a dot, then the encoded bytes; the content depends only on size, so two calls with
    // the same size give the same text, which the round-trip tests compare.
    juce::String blockOf (size_t size)
    {
        juce::MemoryBlock block (size);

        // Byte i is the low eight bits of i * 37 + 11, so the first three bytes are 11, 48 and 85
        // and the block is never all zeros.
        for (size_t i = 0; i < size; ++i)
            block[i] = (char) (i * 37 + 11);

        return block.toBase64Encoding();
    }

    // Produces a single-line DEVICESETUP element with no XML header; withInput adds one MIDIINPUT
    // child, so both the flat form and the one-level nested form the filter accepts are covered.
    juce::String deviceSetup (bool withInput)
    {
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "ALSA");
        // The quotes and angle brackets in this name must be escaped on writing and come back
        // exactly on reading, which the round trip checks.
        setup.setAttribute ("audioOutputDeviceName", "Built-in \"Audio\" <Analog>");
        setup.setAttribute ("audioInputDeviceName", "Built-in Audio");
        setup.setAttribute ("audioDeviceRate", 48000.0);
        setup.setAttribute ("audioDeviceBufferSize", 256);
        // Channel masks are strings of 0 and 1; the ChannelsNotInBinary case shows that any other
        // digit is rejected.
        setup.setAttribute ("audioDeviceInChans", "11");
        setup.setAttribute ("audioDeviceOutChans", "1101");

        if (withInput)
        {
            auto* input = setup.createNewChildElement ("MIDIINPUT");
            input->setAttribute ("name", "Keys");
            input->setAttribute ("identifier", "hw:1,0,0");
        }

        // Both format options matter: DeviceSetUpWithADeclaration shows that a leading XML
        // declaration gets the value rejected.
        return setup.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    }

    // One table row: name labels the test, key and value go into the set, and kept says whether
    // the filter must leave the key in place.
    struct ValueCase
    {
        const char* name;
        const char* key;
        juce::String value;
        bool kept;
    };

    // Lets gtest print a failing case by its name instead of dumping the struct's bytes.
    void PrintTo (const ValueCase& c, std::ostream* os) { *os << c.name; }

    class ValuesTheWindowActsOn : public testing::TestWithParam<ValueCase> {};
}

// Each value the stand-alone window would act on is taken only in the form JUCE writes it;
// every other key is left alone.
TEST_P (ValuesTheWindowActsOn, AreTakenOnlyAsJuceWritesThem)
{
    const auto& c = GetParam();
    juce::StringPairArray values;
    values.set (c.key, c.value);
    // A key the filter does not know, holding XML that the audioSetup rules would reject, must
    // come through untouched.
    values.set ("someoneElses", "<a><b/></a>");

    // The returned list names the removed keys: here either the single tested key or nothing.
    const auto removed = sivorn::removeValuesJuceWouldNotWrite (values, maxStateBytes);

    EXPECT_EQ (values.containsKey (c.key), c.kept);
    EXPECT_EQ (removed, c.kept ? juce::StringArray() : juce::StringArray (c.key));
    EXPECT_EQ (values["someoneElses"], "<a><b/></a>");
}

// Rows are grouped by key: base64 state, device-setup XML, window coordinates, the mute flag, the
// last state file path, and the program's own usage id, which is kept as stored, leading and
// trailing spaces included.
INSTANTIATE_TEST_SUITE_P (Table, ValuesTheWindowActsOn, testing::Values (
    // JUCE allocates the size before the dot, then decodes what follows.
    ValueCase { "StateOfNothing", "filterState", blockOf (0), true },
    ValueCase { "StateOfOneByte", "filterState", blockOf (1), true },
    ValueCase { "StateOfThreeBytes", "filterState", blockOf (3), true },
    ValueCase { "StateAtTheCap", "filterState", blockOf (maxStateBytes), true },
    ValueCase { "StateOverTheCap", "filterState", blockOf (maxStateBytes + 1), false },
    ValueCase { "StateDeclaringANegativeSize", "filterState", "-1.ABCDEF", false },
    ValueCase { "StateDeclaringAGigabyte", "filterState", "1000000000.ABCDEF", false },
    ValueCase { "StateDeclaringPastUnsigned", "filterState", "4294967297.ABC", false },
    ValueCase { "StateDeclaringMoreThanItHolds", "filterState", "12.ABCDEF", false },
    ValueCase { "StateHoldingMoreThanItDeclares", "filterState", blockOf (3) + "A", false },
    ValueCase { "StateWithALeadingZero", "filterState", "0" + blockOf (3), false },
    ValueCase { "StateWithASign", "filterState", "+" + blockOf (3), false },
    ValueCase { "StateWithASpace", "filterState", " " + blockOf (3), false },
    ValueCase { "StateInStandardBase64", "filterState", "3.AB/=", false },
    ValueCase { "StateWithNoDot", "filterState", "ABCDEF", false },
    ValueCase { "StateEmpty", "filterState", "", false },
    // Parsed as XML, then handed to the device manager.
    ValueCase { "NoDeviceSetUp", "audioSetup", "", true },
    ValueCase { "DeviceSetUp", "audioSetup", deviceSetup (false), true },
    ValueCase { "DeviceSetUpWithAMidiInput", "audioSetup", deviceSetup (true), true },
    ValueCase { "DeviceSetUpNestedDeeper", "audioSetup", "<DEVICESETUP><MIDIINPUT><a/></MIDIINPUT></DEVICESETUP>", false },
    ValueCase { "FiftyThousandLevels", "audioSetup", juce::String (quavrel::test::nestedSettingsText (50000)), false },
    ValueCase { "AnotherDocument", "audioSetup", "<PROPERTIES/>", false },
    ValueCase { "DeviceSetUpWithADoctype", "audioSetup", "<!DOCTYPE x [<!ENTITY e \"e\">]><DEVICESETUP a=\"&e;\"/>", false },
    ValueCase { "DeviceSetUpWithADeclaration", "audioSetup", "<?xml version=\"1.0\"?>" + deviceSetup (false), false },
    ValueCase { "DeviceSetUpInSingleQuotes", "audioSetup", "<DEVICESETUP deviceType='ALSA'/>", false },
    ValueCase { "DeviceSetUpHoldingText", "audioSetup", "<DEVICESETUP>text</DEVICESETUP>", false },
    ValueCase { "ChannelsNotInBinary", "audioSetup", "<DEVICESETUP audioDeviceInChans=\"12\"/>", false },
    ValueCase { "DeviceSetUpCutOff", "audioSetup", deviceSetup (true).dropLastCharacters (3), false },
    // Whole numbers, as String (int) writes them.
    ValueCase { "Position", "windowX", "40", true },
    ValueCase { "NegativePosition", "windowY", "-12", true },
    ValueCase { "ZeroPosition", "windowX", "0", true },
    ValueCase { "LargestPosition", "windowX", "2147483647", true },
    ValueCase { "PositionPastInt", "windowX", "2147483648", false },
    ValueCase { "PositionOfJuceOverflow", "windowY", "-2147483648", false },
    ValueCase { "PositionNotANumber", "windowX", "left", false },
    ValueCase { "PositionWithALeadingZero", "windowX", "040", false },
    ValueCase { "MinusZero", "windowX", "-0", false },
    ValueCase { "PositionWithASpace", "windowY", " 4", false },
    ValueCase { "PositionInPixelsAndAHalf", "windowX", "4.5", false },
    ValueCase { "EmptyPosition", "windowY", "", false },
    ValueCase { "Muted", "shouldMuteInput", "1", true },
    ValueCase { "NotMuted", "shouldMuteInput", "0", true },
    ValueCase { "MutedInWords", "shouldMuteInput", "true", false },
    ValueCase { "MutedTwice", "shouldMuteInput", "2", false },
    ValueCase { "FullPath", "lastStateFile", "/home/someone/state.bin", true },
    ValueCase { "RelativePath", "lastStateFile", "state.bin", false },
    ValueCase { "PathFromHome", "lastStateFile", "~/state.bin", false },
    ValueCase { "PathOfAFolder", "lastStateFile", "/home/someone/", false },
    // The program's own, read as stored.
    ValueCase { "UsageIdWithSpaces", "posthogDistinctId", "  spaced id ", true }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

namespace
{
    // Gives each test a fresh temporary folder and a settings file path inside it.
    class StandaloneSettingsFileFixture : public testing::Test
    {
    protected:
        // Reads the file through a plain SettingsFile with the product size limit and an empty
        // third argument, and expects the read to succeed; this shows what was actually written,
        // apart from any filtering StandaloneSettingsFile does.
        juce::StringPairArray readBack() const
        {
            juce::PropertySet values;
            EXPECT_EQ (sivorn::SettingsFile (path, sivorn::maxProductSettingsBytes, {}).read (values),
                       sivorn::SettingsFileState::read);
            return values.getAllProperties();
        }

        TempFolder folder;
        // Declared after folder, so the folder is already constructed when the path is built from
        // it.
        const juce::File path = folder / "Quavrel.settings";
    };
}

// What JUCE's own stand-alone application wrote reads as it read it, and the other way round.
TEST_F (StandaloneSettingsFileFixture, AFileJuceWroteReadsAsJuceReadsIt)
{
    // Holds the properties as JUCE itself saved them; both later comparisons use it as the
    // reference.
    juce::StringPairArray written;

    {
        juce::PropertiesFile::Options options;
        // With default options, PropertiesFile writes the file as JUCE's stand-alone application
        // does.
        juce::PropertiesFile juceFile (path, options);
        const auto setup = juce::parseXML (deviceSetup (true));
        juceFile.setValue ("audioSetup", setup.get());
        // The boolean is stored as 0 or 1 text, the form the Muted and NotMuted rows accept.
        juceFile.setValue ("shouldMuteInput", false);
        juceFile.setValue ("windowX", -40);
        juceFile.setValue ("windowY", 30);
        juceFile.setValue ("filterState", blockOf (maxStateBytes));
        juceFile.setValue ("lastStateFile", "/home/someone/state.bin");
        juceFile.setValue ("posthogDistinctId", "0123456789abcdef0123456789abcdef");
        ASSERT_TRUE (juceFile.save());
        written = juceFile.getAllProperties();
    }

    {
        // Opened with the same cap, so the state from blockOf (maxStateBytes) sits exactly at the
        // limit and is kept.
        StandaloneSettingsFile settings (path, maxStateBytes);
        EXPECT_EQ (settings.getAllProperties(), written);
        // Serialised trees are compared, so the stored setup must parse back to the same XML, not
        // merely to similar text.
        EXPECT_EQ (settings.getXmlValue ("audioSetup")->toString(), juce::parseXML (deviceSetup (true))->toString());

        // After this one change, saveIfNeeded must report success.
        settings.setValue ("windowX", 12);
        ASSERT_TRUE (settings.saveIfNeeded());
    }

    juce::PropertiesFile::Options options;
    // doNotSave stops this last reader from writing the file back when it is destroyed.
    options.doNotSave = true;
    // Only windowX differs, so JUCE sees every other value exactly as it wrote it.
    written.set ("windowX", "12");
    EXPECT_EQ (juce::PropertiesFile (path, options).getAllProperties(), written);
}

// A value left out is missing for the window, and the debug log says so.
TEST_F (StandaloneSettingsFileFixture, AValueNotAsJuceWritesIsLeftOutAndTold)
{
    // The state declares a negative size, which the table rejects, while windowX is valid;
    // writeExactly puts these bytes on disk unchanged.
    ASSERT_TRUE (quavrel::test::writeExactly (path, "<PROPERTIES><VALUE name=\"filterState\" val=\"-1.ABCD\"/>"
                                                    "<VALUE name=\"windowX\" val=\"40\"/></PROPERTIES>"));
    // Created before the settings object, so the message logged while the file opens is captured.
    const quavrel::test::SettingsLogRecorder log;
    StandaloneSettingsFile settings (path, maxStateBytes);

    EXPECT_FALSE (settings.containsKey ("filterState"));
    EXPECT_EQ (settings.getIntValue ("windowX"), 40);
    // The message names the key and the file's name, not its full path.
    EXPECT_EQ (log.taken(), std::vector<std::string> { "[Settings] Left out \"filterState\" of Quavrel.settings: it is not as JUCE writes it" });

    // The window's own state, saved as it closes, takes its place.
    settings.setValue ("filterState", blockOf (10));
    ASSERT_TRUE (settings.saveIfNeeded());
    // The plain reader sees the new value, so the rejected one did not come back on save.
    EXPECT_EQ (readBack()["filterState"], blockOf (10));
}

// Another process (a plug-in in a host, a second application) saves into the same file:
// a save writes only what changed here, and a value removed here goes.
TEST_F (StandaloneSettingsFileFixture, ASaveWritesOnlyWhatChangedHere)
{
    // A second writer on the same path stands for the other process; it is given
    // sivorn::usageIdKey as its third argument.
    sivorn::SettingsFile other (path, sivorn::maxProductSettingsBytes, { sivorn::usageIdKey });
    // Seeds the file before the window opens it, so the window starts with these three values.
    ASSERT_TRUE (other.update ([] (juce::PropertySet& values, sivorn::SettingsFileState)
    {
        values.setValue ("windowX", 1);
        values.setValue ("filterState", blockOf (5));
        values.setValue ("posthogDistinctId", "first");
    }));

    {
        StandaloneSettingsFile settings (path, maxStateBytes);

        // Changes made after the window has loaded: the usage id changes and a new key appears.
        ASSERT_TRUE (other.update ([] (juce::PropertySet& values, sivorn::SettingsFileState)
        {
            values.setValue ("posthogDistinctId", "second");
            values.setValue ("someoneElses", "kept");
        }));

        // The window changes windowX and removes filterState; the save must merge these into the
        // file instead of writing back its stale copy, so the usage id stays "second" and
        // someoneElses survives.
        settings.setValue ("windowX", 2);
        settings.removeValue ("filterState");
        ASSERT_TRUE (settings.saveIfNeeded());

        settings.setValue ("windowY", 3);   // saved as the window goes
    }

    // windowY comes from the save made as the settings object is destroyed; filterState is absent
    // because its removal here was written.
    juce::StringPairArray expected;
    expected.set ("windowX", "2");
    expected.set ("posthogDistinctId", "second");
    expected.set ("someoneElses", "kept");
    expected.set ("windowY", "3");
    EXPECT_EQ (readBack(), expected);
}

// What the window writes reads back whole, the largest state a restore takes included.
TEST_F (StandaloneSettingsFileFixture, TheLargestStateSavedReadsBackWhole)
{
    // 2u << 20 is 2,097,152 bytes; it is used both as the state's size and as the cap, so the
    // state sits exactly at the limit.
    const auto state = blockOf (2u << 20);

    {
        StandaloneSettingsFile settings (path, 2u << 20);
        settings.setValue ("filterState", state);
        settings.setValue ("audioSetup", deviceSetup (true));
        ASSERT_TRUE (settings.saveIfNeeded());
    }

    // Reopening with the same cap must return the state unchanged, so nothing was cut or rejected
    // on the way.
    EXPECT_EQ (StandaloneSettingsFile (path, 2u << 20).getValue ("filterState"), state);
}
