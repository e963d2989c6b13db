// The built stand-alone application with its settings file, "~/.config/Quavrel.settings",
// hostile or as it wrote it: it starts, shows its window, closes as a user closes it, and
// what it saved reads back.

#include "StandaloneRun.h"

#include "services/SettingsFile.h"
#include "services/StandaloneSettingsFile.h"
#include "support/HostileFiles.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using quavrel::test::StandaloneRun;

namespace
{
    // A JUCE block declaring more than this is not decoded here either.
    constexpr int maxDecodedBytes = 16 << 20;

    // Builds properties-file XML in the layout JUCE writes, with one VALUE element per pair in
    // array order; keys and values go in as given, with no escaping.
    juce::String asJuceWritesIt (const juce::StringPairArray& values)
    {
        juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n");

        for (int i = 0; i < values.size(); ++i)
            text << "  <VALUE name=\"" << values.getAllKeys()[i] << "\" val=\""
                 << values.getAllValues()[i] << "\"/>\n";

        return text + "</PROPERTIES>\n";
    }

    juce::String base64Of (const juce::String& text)
    {
        // Encodes the text's UTF-8 bytes, without a terminator, in JUCE's "size.data" base64 form,
        // which stateIn splits at the dot.
        return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()).toBase64Encoding();
    }

    // The plug-in state a "filterState" holds, as a JSON object; void when it holds none.
    juce::var stateIn (const juce::String& filterState)
    {
        // The part before the first dot is the byte count the block declares. "-1" fails the
        // digits check. "1000000000" fails the eight-digit limit, which also keeps getIntValue
        // within an int. Neither reaches fromBase64Encoding.
        const auto declared = filterState.upToFirstOccurrenceOf (".", false, false);
        juce::MemoryBlock block;

        if (declared.isEmpty() || ! declared.containsOnly ("0123456789") || declared.length() > 8
            || declared.getIntValue() > maxDecodedBytes || ! block.fromBase64Encoding (filterState))
            return {};

        // Only an object counts: an array, a number or text gives void, so hasProperty on the
        // result is false.
        const auto state = juce::JSON::parse (block.toString());
        return state.isObject() ? state : juce::var();
    }

    // The settings a finished run leaves. Base64 of the 2000-character apvts padding makes
    // filterState, set last, most of the text, so cutting the text in half ends inside that value.
    juce::String fileOfTheLastRun()
    {
        juce::StringPairArray values;
        values.set ("posthogDistinctId", "0123456789abcdef0123456789abcdef");
        values.set ("windowX", "259");
        values.set ("windowY", "121");
        values.set ("audioSetup", "");
        values.set ("shouldMuteInput", "1");
        values.set ("filterState", base64Of ("{\"sivorn_state\": {\"bpm\": 120.0, \"template_id\": \"\", \"markers\": []}, \"apvts\": \""
                                             + juce::String::repeatedString ("x", 2000) + "\"}"));
        return asJuceWritesIt (values);
    }

    // A file holding only filterState, with its text as given, so a case can declare a size
    // without a valid block.
    juce::String fileWithState (const juce::String& filterState)
    {
        juce::StringPairArray values;
        values.set ("filterState", filterState);
        return asJuceWritesIt (values);
    }

    class StandaloneSettings : public testing::Test
    {
    protected:
        // Under the fixture's temporary home, which the run is given as HOME, so the application's
        // ~/.config resolves here.
        juce::File settingsFile() const { return home / ".config/Quavrel.settings"; }
        juce::File keptFile() const     { return home / ".config/Quavrel.settings.damaged"; }

        // Started, its window shown, closed with its close button and ended cleanly; its window's bounds.
        std::optional<juce::Rectangle<int>> runOnce (size_t addressSpaceLimit = 0)
        {
            // One run per call; its destructor kills the process if it is still running when this
            // returns early.
            StandaloneRun run (home.get(), addressSpaceLimit);
            const auto window = run.waitForWindow();
            // Kept for the placement check, which clamps the expected position to this area.
            screen = run.getScreenArea();

            if (! window.has_value())
            {
                ADD_FAILURE() << "no window was shown; the application wrote:\n" << run.getOutput();
                // Returns the empty optional so the caller's ASSERT ends the test.
                return window;
            }

            EXPECT_TRUE (run.closeWindow());
            // Only a clean exit with status 0 passes; an exit by signal or by timeout gives no
            // status.
            EXPECT_EQ (run.waitForExit(), std::optional<int> (0)) << "the application wrote:\n" << run.getOutput();
            return window;
        }

        juce::StringPairArray saved() const
        {
            juce::PropertySet values;
            // Uses the product's own reader and size cap, and fails the test unless the file read
            // whole.
            EXPECT_EQ (sivorn::SettingsFile (settingsFile(), sivorn::maxProductSettingsBytes, {}).read (values),
                       sivorn::SettingsFileState::read);
            return values.getAllProperties();
        }

        bool change (const juce::StringPairArray& values) const
        {
            sivorn::SettingsFile file (settingsFile(), sivorn::maxProductSettingsBytes, {});
            // addArray overwrites keys already stored and adds new ones, so values not named in
            // the change stay as they were.
            return file.update ([&] (juce::PropertySet& stored, sivorn::SettingsFileState)
            {
                stored.getAllProperties().addArray (values);
            });
        }

        juce::String log() const
        {
            juce::String text;

            // Joins every .txt file directly in the log folder, in no set order; empty when there
            // are none.
            for (const auto& file : (home / ".config/QuavrelLogs").findChildFiles (juce::File::findFiles, false, "*.txt"))
                text << file.loadFileAsString();

            return text;
        }

        quavrel::test::TempFolder home;
        juce::Rectangle<int> screen;
    };

    struct HostileSettings
    {
        const char* name;
        std::function<bool (const juce::File&)> write;
        bool damaged;                   // kept beside; otherwise read whole, the value left out
        // Zero leaves the address space unlimited; otherwise it is the limit in bytes.
        size_t addressSpaceLimit = 0;
    };

    // Lets gtest show each case by its name in failure messages.
    void PrintTo (const HostileSettings& c, std::ostream* os) { *os << c.name; }

    class StandaloneWithHostileSettings : public StandaloneSettings, public testing::WithParamInterface<HostileSettings> {};

    bool writeText (const juce::File& file, const juce::String& text)
    {
        return quavrel::test::writeBytes (file, text.toStdString());
    }
}

TEST_P (StandaloneWithHostileSettings, StartsShowsItsWindowAndQuitsKeepingWhatItFound)
{
    const auto& c = GetParam();
    ASSERT_TRUE (c.write (settingsFile()));
    // A FIFO's content is not loaded, since opening it to read would wait for a writer.
    const bool fifo = quavrel::test::isFifo (settingsFile());
    const auto before = fifo ? juce::String() : settingsFile().loadFileAsString();

    ASSERT_TRUE (runOnce (c.addressSpaceLimit).has_value());

    // What it saved as it closed reads whole: its usage id and its plug-in state.
    const auto values = saved();
    EXPECT_EQ (values["posthogDistinctId"].length(), 32);
    EXPECT_TRUE (stateIn (values["filterState"]).hasProperty ("sivorn_state")) << values["filterState"].substring (0, 40);

    // A damaged file must be kept beside it unchanged, a FIFO kept as a FIFO. Otherwise no copy
    // may exist, and the log must name filterState as left out.
    if (c.damaged)
    {
        EXPECT_TRUE (fifo ? quavrel::test::isFifo (keptFile()) : keptFile().existsAsFile() && keptFile().loadFileAsString() == before);
        EXPECT_TRUE (log().contains ("[Settings] Kept the damaged Quavrel.settings as Quavrel.settings.damaged")) << log();
    }
    else
    {
        EXPECT_FALSE (keptFile().exists());
        EXPECT_TRUE (log().contains ("[Settings] Left out \"filterState\" of Quavrel.settings")) << log();
    }
}

// Three damaged files and two states that stateIn refuses. The gigabyte case also caps the address
// space at 900 << 20 bytes, which is 900 MiB.
INSTANTIATE_TEST_SUITE_P (Table, StandaloneWithHostileSettings, testing::Values (
    HostileSettings { "Fifo", quavrel::test::makeFifo, true },
    HostileSettings { "FiftyThousandLevels",
                      [] (const juce::File& f) { return quavrel::test::writeBytes (f, quavrel::test::nestedSettingsText (50000)); }, true },
    HostileSettings { "CutOffMidWrite",
                      [] (const juce::File& f) { const auto text = fileOfTheLastRun(); return writeText (f, text.substring (0, text.length() / 2)); }, true },
    HostileSettings { "StateDeclaringANegativeSize",
                      [] (const juce::File& f) { return writeText (f, fileWithState ("-1.ABCDEF")); }, false },
    // A gigabyte does not fit in the address space given, so JUCE's allocation of it would fail.
    HostileSettings { "StateDeclaringAGigabyte",
                      [] (const juce::File& f) { return writeText (f, fileWithState ("1000000000.ABCDEF")); }, false, 900u << 20 }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// The first run writes its settings from nothing. The file is then changed as a user would leave
// it, and the second run must start from those values and save them back.
TEST_F (StandaloneSettings, WhatItWroteReadsBackAtTheNextStart)
{
    const auto first = runOnce();
    ASSERT_TRUE (first.has_value());

    const auto written = saved();

    for (const auto* key : { "posthogDistinctId", "windowX", "windowY", "audioSetup", "shouldMuteInput", "filterState" })
        EXPECT_TRUE (written.containsKey (key)) << key;

    auto state = stateIn (written["filterState"]);
    ASSERT_TRUE (state.hasProperty ("sivorn_state"));
    // Checks that 97 is not already the tempo, so the later check shows the changed value was
    // read.
    EXPECT_NE ((double) state["sivorn_state"]["bpm"], 97.0);

    // Moved, unmuted and at another tempo, as a user leaves it.
    state["sivorn_state"].getDynamicObject()->setProperty ("bpm", 97.0);
    // posthogDistinctId and audioSetup are not in the change, so change() keeps them as the first
    // run wrote them; the end of the test compares them.
    juce::StringPairArray changed;
    changed.set ("windowX", "40");
    changed.set ("windowY", "30");
    changed.set ("shouldMuteInput", "0");
    changed.set ("filterState", base64Of (juce::JSON::toString (state)));
    ASSERT_TRUE (change (changed));

    const auto second = runOnce();
    ASSERT_TRUE (second.has_value());

    // The input is no longer muted, so the window has no notice above the editor.
    EXPECT_EQ (second->getHeight(), first->getHeight() - 30);

    // Where the file said, as far as the screen lets the whole window show, as JUCE places it.
    const juce::Point<int> placed { juce::jlimit (0, juce::jmax (0, screen.getWidth() - second->getWidth()), 40),
                                    juce::jlimit (0, juce::jmax (0, screen.getHeight() - second->getHeight()), 30) };
    // On a 1920 by 1080 screen with a 600 by 400 window, placed stays (40, 30); a window wider
    // than the screen is put at x 0.
    EXPECT_EQ (second->getPosition(), placed);

    const auto again = saved();
    EXPECT_EQ (again["posthogDistinctId"], written["posthogDistinctId"]);
    // The saved position must be where the window actually was, so a clamped window saves its
    // clamped values.
    EXPECT_EQ (again["windowX"], juce::String (placed.x));
    EXPECT_EQ (again["windowY"], juce::String (placed.y));
    EXPECT_EQ (again["shouldMuteInput"], "0");
    EXPECT_EQ (again["audioSetup"], written["audioSetup"]);
    EXPECT_EQ ((double) stateIn (again["filterState"])["sivorn_state"]["bpm"], 97.0);
    // No value was dropped while reading the changed file, so the rewritten filterState read
    // whole.
    EXPECT_FALSE (log().contains ("Left out")) << log();
}
