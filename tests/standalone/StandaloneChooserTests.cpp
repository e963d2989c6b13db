// The built stand-alone application's "Save current state..." and "Load a saved state...",
// opened as a user opens them, with ~/.config/user-dirs.dirs hostile: JUCE's own choosers
// read that file with a blocking open and no size limit, so a FIFO there stopped the window
// for good and a link to /dev/zero read it until the application aborted.

#include "StandaloneRun.h"

#include "support/HostileFiles.h"
#include "support/TempFolder.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <thread>

using quavrel::test::StandaloneRun;

namespace
{
    // A chooser opens, and goes, within a second (in about a tenth of one, the key's own
    // press and release included); the old reading held a FIFO until a writer came (the
    // releaser below, after ten seconds) and read /dev/zero until the application aborted.
    constexpr int answersWithinMs = 1000;

    struct UserDirsCase
    {
        const char* name;
        std::function<bool (const juce::File& userDirs)> plant;
    };

    void PrintTo (const UserDirsCase& c, std::ostream* os) { *os << c.name; }

    struct ChooserCase
    {
        const char* title;
        int itemsBelowTheFirst;     // in the Options menu
    };

    const ChooserCase choosers[] { { "Save current state", 1 }, { "Load a saved state", 2 } };

    class StandaloneChoosersRealInput : public testing::TestWithParam<UserDirsCase>
    {
    protected:
        quavrel::test::TempFolder home;
    };
}

TEST_P (StandaloneChoosersRealInput, OpenAndTheWindowKeepsAnswering)
{
    const auto userDirs = home / ".config/user-dirs.dirs";
    ASSERT_TRUE ((home / ".config").createDirectory().wasOk());
    ASSERT_TRUE (GetParam().plant (userDirs));
    const quavrel::test::FifoReleaser releaser (userDirs, 10000);

    StandaloneRun run (home.get());
    const auto window = run.waitForWindow();
    ASSERT_TRUE (window.has_value()) << run.getOutput();

    for (const auto& chooser : choosers)
    {
        SCOPED_TRACE (chooser.title);

        // The Options button sits at the left of the title bar JUCE draws.
        run.click (window->getPosition() + juce::Point<int> (30, 14));
        std::optional<juce::Rectangle<int>> menu;
        ASSERT_TRUE (quavrel::test::waitFor ([&] { return (menu = run.findMenu()).has_value(); }));

        // The pointer on the first item highlights it, as a user's would; the keys go on from there.
        run.moveTo (menu->getPosition() + juce::Point<int> (20, 10));
        std::this_thread::sleep_for (std::chrono::milliseconds (300));

        for (int i = 0; i < chooser.itemsBelowTheFirst; ++i)
            run.pressKey ("Down");

        const auto start = std::chrono::steady_clock::now();
        run.pressKey ("Return");
        EXPECT_TRUE (run.waitForWindowTitled (chooser.title, answersWithinMs)) << run.getOutput();
        RecordProperty (juce::String (chooser.title).replaceCharacter (' ', '_').toStdString() + "_ms",
                        (int) std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count());

        run.pressKey ("Escape");
        EXPECT_TRUE (quavrel::test::waitFor ([&] { return ! run.showsWindowTitled (chooser.title); }, answersWithinMs));
    }

    EXPECT_FALSE (releaser.released()) << "something opened the FIFO";
    EXPECT_TRUE (run.closeWindow());
    EXPECT_EQ (run.waitForExit(), std::optional<int> (0)) << run.getOutput();
}

INSTANTIATE_TEST_SUITE_P (Table, StandaloneChoosersRealInput, testing::Values (
    UserDirsCase { "Fifo", [] (const juce::File& f) { return quavrel::test::makeFifo (f); } },
    UserDirsCase { "LinkToDevZero", [] (const juce::File& f) { return juce::File ("/dev/zero").createSymbolicLink (f, false); } }),
    quavrel::test::CaseName());
