/*
 * Tests StateFileChooser and the free functions that feed it: getChooserStart, getChooserPlaces
 * and listChooserEntries. The ChooserHome fixture points the program's home folder at a fresh
 * temporary folder for each test and undoes this afterwards. Derived fixtures add parameter
 * tables, or a factory whose callback records the chosen file. The cases cover a hostile or
 * redirecting user-dirs file, where the chooser starts, how entries are listed and filtered, and
 * how confirming behaves when saving and loading.
 */
#include "platform/PlatformFolders.h"
#include "support/HostileFiles.h"
#include "support/OddNames.h"
#include "support/TempFolder.h"
#include "support/UiTestSupport.h"
#include "ui/StateFileChooser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace platform = sivorn::platform;
using sivorn::StateFileChooser;

// The stand-alone window's own state choosers: they start in, offer and list only folders
// the program resolves itself, whatever ~/.config/user-dirs.dirs is.
namespace
{
    // Members are built before the constructor body runs, so home already exists when it is
    // installed as the home folder.
    class ChooserHome : public testing::Test
    {
    protected:
        ChooserHome() { platform::overrideFolderForTesting (platform::Folder::home, home.get()); }
        // The destructor body runs before the members are destroyed, so the override is cleared
        // while the temporary folder still exists. Passing {} removes the override so it does not
        // carry into later tests.
        ~ChooserHome() override { platform::overrideFolderForTesting (platform::Folder::home, {}); }

        juce::File userDirs() const { return home / ".config/user-dirs.dirs"; }

        // Returns false as soon as one folder cannot be created; all_of stops at that first
        // failure.
        bool makeFolders (std::initializer_list<const char*> belowHome) const
        {
            return std::all_of (belowHome.begin(), belowHome.end(), [this] (const char* f) { return (home / f).createDirectory().wasOk(); });
        }

        // Reads the place names from the first combo box under the chooser, in item order.
        juce::StringArray placesOffered (StateFileChooser& chooser) const
        {
            juce::StringArray names;
            auto& places = *quavrel::test::findChild<juce::ComboBox> (chooser);

            for (int i = 0; i < places.getNumItems(); ++i)
                names.add (places.getItemText (i));

            return names;
        }

        quavrel::test::TempFolder home;
    };

    struct UserDirsCase
    {
        const char* name;
        // Creates or replaces the user-dirs file and reports whether that worked.
        std::function<bool (const juce::File& userDirs)> plant;
        // The folder below home that the Documents place is expected to resolve to.
        const char* documentsBelowHome;
    };

    class ChooserWithUserDirs : public ChooserHome, public testing::WithParamInterface<UserDirsCase> {};
}

TEST_P (ChooserWithUserDirs, OpensAtOnceOfferingOnlyFoldersTheProgramResolves)
{
    const auto& c = GetParam();
    // .config must exist to plant the user-dirs file, and Papers is there for the
    // NamingAnotherFolder case. Documents is never made here.
    ASSERT_TRUE (makeFolders ({ ".config", "Papers" }));
    ASSERT_TRUE (c.plant (userDirs()));
    const quavrel::test::FifoReleaser releaser (userDirs());

    // A save chooser starting with no previous state file and no callback.
    StateFileChooser chooser (StateFileChooser::Mode::save, sivorn::getChooserStart ({}), {});

    EXPECT_FALSE (releaser.released()) << "the chooser opened the FIFO";
    const auto documents = home / c.documentsBelowHome;
    // For NamingAnotherFolder, Papers exists, so the chooser opens there. For the FIFO and
    // /dev/zero cases, Documents does not exist, so it opens at home.
    EXPECT_EQ (chooser.getFolder(), documents.isDirectory() ? documents : home.get());
    // The first place is labelled Documents even when it resolves to Papers.
    EXPECT_EQ (placesOffered (chooser), juce::StringArray ({ "Documents", "Home folder", "/" }));

    const auto places = sivorn::getChooserPlaces();
    ASSERT_EQ (places.size(), 3u);
    // The Documents place keeps its path even when that folder does not exist, as in the FIFO and
    // link cases.
    EXPECT_EQ (places[0].folder, documents);
    EXPECT_EQ (places[1].folder, home.get());
    EXPECT_EQ (places[2].folder, juce::File ("/"));
}

INSTANTIATE_TEST_SUITE_P (Table, ChooserWithUserDirs, testing::Values (
    UserDirsCase { "Fifo", [] (const juce::File& f) { return quavrel::test::makeFifo (f); }, "Documents" },
    UserDirsCase { "LinkToDevZero", [] (const juce::File& f) { return juce::File ("/dev/zero").createSymbolicLink (f, false); }, "Documents" },
    UserDirsCase { "NamingAnotherFolder", [] (const juce::File& f) { return f.replaceWithText ("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n"); },
                   "Papers" }),
    quavrel::test::CaseName());

//==============================================================================
struct StartCase
{
    const char* name;
    const char* lastStateFile;      // "$HOME" stands for the home folder
    // The folder below home where the chooser is expected to start.
    const char* folderBelowHome;
    // The file name expected to be offered; empty means none.
    const char* offeredName;
};

class ChooserStart : public ChooserHome, public testing::WithParamInterface<StartCase> {};

TEST_P (ChooserStart, IsTheLastFilesFolderOrDocuments)
{
    const auto& c = GetParam();
    // Documents and States exist, but Gone does not, so a last file inside Gone falls back to
    // Documents.
    ASSERT_TRUE (makeFolders ({ "Documents", "States" }));

    // Swaps in the real temporary home path, so each table row can name folders under it.
    const auto start = sivorn::getChooserStart (juce::String (c.lastStateFile).replace ("$HOME", home.get().getFullPathName()));
    EXPECT_EQ (start.folder, home / c.folderBelowHome);
    EXPECT_EQ (start.name, c.offeredName);
}

// A file in an existing folder gives that folder and its name. A folder gives itself with no name.
// A missing folder or a relative path falls back to Documents with no name.
INSTANTIATE_TEST_SUITE_P (Table, ChooserStart, testing::Values (
    StartCase { "NoneYet", "", "Documents", "" },
    StartCase { "AFileInAFolderThere", "$HOME/States/loud.state", "States", "loud.state" },
    StartCase { "AFolder", "$HOME/States", "States", "" },
    StartCase { "AFileInAFolderGone", "$HOME/Gone/loud.state", "Documents", "" },
    StartCase { "NotAFullPath", "States/loud.state", "Documents", "" }),
    quavrel::test::CaseName());

TEST_F (ChooserHome, StartsInTheHomeFolderWithoutDocuments)
{
    // No folders are made, so with Documents missing the start falls back to home.
    EXPECT_EQ (sivorn::getChooserStart ({}).folder, home.get());
}

//==============================================================================
TEST_F (ChooserHome, ListsFoldersFirstByNameLeavingOutHiddenAndUnreadableNames)
{
    // A folder outside home, used as the target of the symbolic link.
    const quavrel::test::TempFolder elsewhere;

    // The names check both ordering rules: "A folder" sorts before "b folder" regardless of case,
    // and "folder 9" sorts before "folder 10".
    ASSERT_TRUE (makeFolders ({ "b folder", "A folder", "folder 10", "folder 9", ".hidden folder" }));

    for (const auto* file : { "b.state", "a.state", ".hidden.state" })
        ASSERT_TRUE ((home / file).create().wasOk());

    ASSERT_TRUE (elsewhere.get().createSymbolicLink (home / "linked folder", false));
    // The FIFO is not a folder, so it is listed among the files in name order.
    ASSERT_TRUE (quavrel::test::makeFifo (home / "fifo"));
    quavrel::test::OddEntries odd;
    // This entry's name is not valid UTF-8, so it must not appear in the listing.
    ASSERT_TRUE (odd.file (quavrel::test::pathIn (home.get(), quavrel::test::namesNotUtf8().front())));

    juce::StringArray listed;

    for (const auto& entry : sivorn::listChooserEntries (home.get()))
        listed.add (entry.file.getFileName() + (entry.isFolder ? "/" : ""));

    // Folders come first, including the linked one, then files. The hidden names and the non-UTF-8
    // name are absent.
    EXPECT_EQ (listed, juce::StringArray ({ "A folder/", "b folder/", "folder 9/", "folder 10/", "linked folder/",
                                            "a.state", "b.state", "fifo" }));
}

//==============================================================================
namespace
{
    class ChooserUse : public ChooserHome
    {
    protected:
        // Each chooser starts at home with the given name offered. Its callback stores the file in
        // chosen, which stays empty until a file is chosen.
        std::unique_ptr<StateFileChooser> make (StateFileChooser::Mode mode, const juce::String& name = {})
        {
            return std::make_unique<StateFileChooser> (mode, sivorn::ChooserStart { home.get(), name },
                                                       [this] (const juce::File& file) { chosen = file; });
        }

        // Returns the first text editor found under the chooser, which is taken as the name field.
        static juce::TextEditor& nameField (StateFileChooser& chooser) { return *quavrel::test::findChild<juce::TextEditor> (chooser); }
        static juce::ListBox& entryList (StateFileChooser& chooser) { return *quavrel::test::findChild<juce::ListBox> (chooser); }

        std::optional<juce::File> chosen;
    };
}

TEST_F (ChooserUse, SavingNamesANewFileAndEntersAFolderTyped)
{
    ASSERT_TRUE ((home / "States").createDirectory().wasOk());
    auto chooser = make (StateFileChooser::Mode::save, "offered.state");
    EXPECT_EQ (nameField (*chooser).getText(), "offered.state");

    // Confirming with the name of an existing folder enters that folder instead of choosing it.
    nameField (*chooser).setText ("States");
    chooser->confirm();
    EXPECT_FALSE (chosen.has_value());
    EXPECT_EQ (chooser->getFolder(), home / "States");

    // The surrounding spaces are trimmed, and the name is joined to the folder just entered.
    nameField (*chooser).setText ("  new.state ");
    chooser->confirm();
    EXPECT_EQ (chosen, std::optional<juce::File> (home / "States/new.state"));
}

TEST_F (ChooserUse, SavingOverAFileAsksFirst)
{
    ASSERT_TRUE ((home / "old.state").replaceWithText ("kept"));
    auto chooser = make (StateFileChooser::Mode::save, "old.state");
    // The file already exists, so confirming opens a modal alert instead of choosing.
    chooser->confirm();

    EXPECT_FALSE (chosen.has_value());
    auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "File already exists");

    quavrel::test::findButton<juce::TextButton> (*alert, "Overwrite")->triggerClick();
    // The check comes after pumping, so the alert's answer has had a chance to reach the callback.
    quavrel::test::pump();
    EXPECT_EQ (chosen, std::optional<juce::File> (home / "old.state"));
}

TEST_F (ChooserUse, LoadingTakesTheEntrySelectedAndNothingThatIsNotThere)
{
    ASSERT_TRUE ((home / "a.state").create().wasOk());
    ASSERT_TRUE ((home / "b.state").create().wasOk());
    auto chooser = make (StateFileChooser::Mode::load);

    // When loading, a name absent from the folder chooses nothing.
    nameField (*chooser).setText ("missing.state");
    chooser->confirm();
    EXPECT_FALSE (chosen.has_value());

    // The entries are sorted by name, so row 1 is b.state; selecting a row copies its name into
    // the field.
    entryList (*chooser).selectRow (1);
    EXPECT_EQ (nameField (*chooser).getText(), "b.state");
    chooser->confirm();
    EXPECT_EQ (chosen, std::optional<juce::File> (home / "b.state"));
}
