/*
 * Checks that platform::getFolder works out the documents, application-data and maker-settings
 * folders from a user-dirs.dirs file under a temporary home folder. For its whole lifetime the
 * fixture points Folder::home at a temporary folder. Each table case first creates the folders it
 * names below home, then puts a plain file, FIFO, folder or symbolic link at the config path, or
 * nothing. It then compares the resolved folder with the expected path below home. A last test
 * covers an unquoted absolute path and the maker-settings folder.
 */
#include "platform/PlatformFolders.h"
#include "support/TempFolder.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace platform = sivorn::platform;

// The documents and application-data folders as xdg-user-dirs names them in
// ~/.config/user-dirs.dirs, read the way JUCE's special locations read it, but never
// blocking on what is there and taking only text JUCE can hold.
namespace
{
    // Kind of file-system entry a case puts at home/.config/user-dirs.dirs; none leaves the path
    // empty.
    enum class Entry { none, text, fifo, folder, link };

    // One table row: what to put at the config path, which folders must exist, which folder to ask
    // for and where it must resolve.
    struct UserDirsCase
    {
        const char* name;
        Entry entry;
        std::string text;                   // of the file, "$HOME" standing for the home folder where it is written
        std::vector<const char*> folders;   // made below the home folder first
        // The folder passed to platform::getFolder.
        platform::Folder folder;
        // Path below the temporary home the answer must equal; "Documents" or ".config" in the
        // rows where the file gives no usable answer.
        const char* expectedBelowHome;
    };

    // The constructor overrides Folder::home with the temporary home before a test body runs, and
    // the destructor overrides it again with an empty File.
    class UserDirsFixture : public testing::Test
    {
    protected:
        UserDirsFixture() { platform::overrideFolderForTesting (platform::Folder::home, home.get()); }
        ~UserDirsFixture() override { platform::overrideFolderForTesting (platform::Folder::home, {}); }

        juce::File userDirsFile() const { return home / ".config/user-dirs.dirs"; }

        // Creates .config first, because replaceWithData does not make parent folders. It then
        // writes the bytes unchanged, so the rows with bytes that are not UTF-8 reach the file
        // exactly as given. Returns false if either step fails.
        bool write (const std::string& bytes) const
        {
            return (home / ".config").createDirectory().wasOk()
                && userDirsFile().replaceWithData (bytes.data(), bytes.size());
        }

        // home is the overridden home folder; elsewhere is a second temporary folder outside it,
        // used as the link target and as the absolute path.
        quavrel::test::TempFolder home, elsewhere;
    };

    class UserDirs : public UserDirsFixture, public testing::WithParamInterface<UserDirsCase> {};

    // Prefixes the line with a comment line of "# " plus toBytes 'x' characters and a newline. For
    // 70000 the file grows past 70003 bytes while its last line stays valid, and the matching row
    // expects the default folder.
    std::string padded (std::string line, size_t toBytes)
    {
        return "# " + std::string (toBytes, 'x') + "\n" + line;
    }
}

TEST_P (UserDirs, AreFoundAsJuceFindsThemWithoutBlocking)
{
    const auto& c = GetParam();

    // The folders are made before the entry so they exist when getFolder checks them; the
    // NamedFolderMissing row leaves the list empty to see the fallback.
    for (auto* folder : c.folders)
        ASSERT_TRUE ((home / juce::String::fromUTF8 (folder)).createDirectory().wasOk());

    // .config is made even for Entry::none, so only the file itself differs between rows.
    ASSERT_TRUE ((home / ".config").createDirectory().wasOk());

    switch (c.entry)
    {
        case Entry::none:   break;
        case Entry::text:   ASSERT_TRUE (write (c.text)); break;
        // A FIFO with no writer: a blocking open for reading would never return, so the row only
        // passes if the reader does not wait on it.
        case Entry::fifo:   ASSERT_EQ (::mkfifo (userDirsFile().getFullPathName().toRawUTF8(), 0644), 0); break;
        case Entry::folder: ASSERT_TRUE (userDirsFile().createDirectory().wasOk()); break;
        case Entry::link:
            // The real text lives in elsewhere and user-dirs.dirs becomes a symbolic link to it;
            // overwriting is allowed because .config already exists.
            ASSERT_TRUE ((elsewhere / "dirs").replaceWithText (juce::String (c.text)));
            ASSERT_TRUE ((elsewhere / "dirs").createSymbolicLink (userDirsFile(), true));
            break;
    }

    EXPECT_EQ (platform::getFolder (c.folder), home / juce::String::fromUTF8 (c.expectedBelowHome));
}

// In FirstExistingOfTwoLines the first documents line names Gone, which is never created. The
// second line, with blanks around "=" and before the key, then gives Papiere, and the music line
// is not used for documents. A relative value falls back to Documents even though home/Dokumente
// exists.
INSTANTIATE_TEST_SUITE_P (Table, UserDirs, testing::Values (
    UserDirsCase { "NoFile", Entry::none, {}, { "Dokumente" }, platform::Folder::documents, "Documents" },
    UserDirsCase { "HomeRelativeAndQuoted", Entry::text, "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", { "Dokumente" },
                   platform::Folder::documents, "Dokumente" },
    UserDirsCase { "NamedFolderMissing", Entry::text, "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", {},
                   platform::Folder::documents, "Documents" },
    UserDirsCase { "FirstExistingOfTwoLines", Entry::text,
                   "# comment\nXDG_MUSIC_DIR=\"$HOME/Musik\"\nXDG_DOCUMENTS_DIR=\"$HOME/Gone\"\n  XDG_DOCUMENTS_DIR = \"$HOME/Papiere\"\n",
                   { "Musik", "Papiere" }, platform::Folder::documents, "Papiere" },
    UserDirsCase { "WindowsLineEnds", Entry::text, "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\r\n", { "Dokumente" },
                   platform::Folder::documents, "Dokumente" },
    UserDirsCase { "NonAsciiName", Entry::text, "XDG_DOCUMENTS_DIR=\"$HOME/\xd0\x94\xd0\xbe\xd0\xba\"\n", { "\xd0\x94\xd0\xbe\xd0\xba" },
                   platform::Folder::documents, "\xd0\x94\xd0\xbe\xd0\xba" },
    UserDirsCase { "LineNotUtf8IsPassedOver", Entry::text,
                   "XDG_DOCUMENTS_DIR=\"$HOME/Dok\xff\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", { "Dokumente" },
                   platform::Folder::documents, "Dokumente" },
    UserDirsCase { "TruncatedCharacterAtTheEnd", Entry::text, "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_DOCUMENTS_DIR=\xd0",
                   { "Dokumente" }, platform::Folder::documents, "Dokumente" },
    UserDirsCase { "RelativePathIsNotReadAgainstTheWorkingFolder", Entry::text, "XDG_DOCUMENTS_DIR=\"Dokumente\"\n",
                   { "Dokumente" }, platform::Folder::documents, "Documents" },
    UserDirsCase { "FifoDoesNotBlock", Entry::fifo, {}, {}, platform::Folder::documents, "Documents" },
    UserDirsCase { "FolderInItsPlace", Entry::folder, {}, {}, platform::Folder::documents, "Documents" },
    UserDirsCase { "LinkIsTheUsers", Entry::link, "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", { "Dokumente" },
                   platform::Folder::documents, "Dokumente" },
    UserDirsCase { "TooLargeToBeTheirs", Entry::text, padded ("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", 70000),
                   { "Dokumente" }, platform::Folder::documents, "Documents" },
    UserDirsCase { "ApplicationDataAsJuceReadsIt", Entry::text, "XDG_CONFIG_HOME=\"$HOME/conf\"\n", { "conf" },
                   platform::Folder::applicationData, "conf" },
    UserDirsCase { "ApplicationDataDefault", Entry::text, "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", { "Dokumente" },
                   platform::Folder::applicationData, ".config" }),
    quavrel::test::CaseName());

// The value has no quotes and no $HOME; the maker-settings folder is still expected below
// home/.config, not below the documents folder.
TEST_F (UserDirsFixture, AbsolutePathIsTakenAsItStands)
{
    ASSERT_TRUE (write ("XDG_DOCUMENTS_DIR=" + elsewhere.get().getFullPathName().toStdString() + "\n"));
    EXPECT_EQ (platform::getFolder (platform::Folder::documents), elsewhere.get());
    EXPECT_EQ (platform::getFolder (platform::Folder::makerSettings), home / ".config/Pelmora Works/Quavrel");
}
