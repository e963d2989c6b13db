/*
 * Tests for the platform layer check that settings folders derive from overridable user folders,
 * and that entry inspection and empty-file writes do not follow symbolic links and refuse FIFOs
 * and directories. OwnFile must make a file only at a free name and reopen it only while the path
 * still names that same file. The desktop launcher must hand a path or URL to the opener without a
 * shell reading it. Folder listings and system paths must come back as raw bytes, including names
 * that are not valid UTF-8.
 */
#include "platform/DesktopLauncher.h"
#include "platform/FolderListing.h"
#include "platform/OwnFile.h"
#include "platform/PlatformFiles.h"
#include "platform/PlatformFolders.h"
#include "support/OddNames.h"
#include "support/RecordingOpener.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace platform = sivorn::platform;
using platform::EntryKind;

TEST (PlatformFolders, SettingsFoldersFollowTheUserFolders)
{
    quavrel::test::TempFolder appData, home;
    // These overrides outlast the test, as the check after clearing shows, so they are reset
    // before it ends.
    platform::overrideFolderForTesting (platform::Folder::applicationData, appData.get());
    platform::overrideFolderForTesting (platform::Folder::home, home.get());

    EXPECT_EQ (platform::getFolder (platform::Folder::makerSettings), appData / "Pelmora Works/Quavrel");
    // Where JUCE's stand-alone wrapper keeps "Quavrel.settings" on Linux.
    EXPECT_EQ (platform::getFolder (platform::Folder::productSettings), home / ".config");

    // An override on makerSettings itself wins over the path derived from applicationData.
    platform::overrideFolderForTesting (platform::Folder::makerSettings, home / "elsewhere");
    EXPECT_EQ (platform::getFolder (platform::Folder::makerSettings), home / "elsewhere");

    for (auto which : { platform::Folder::applicationData, platform::Folder::home, platform::Folder::makerSettings })
        platform::overrideFolderForTesting (which, {});

    // Passing an empty File clears each override, so makerSettings no longer lands under the
    // temporary application-data folder.
    EXPECT_NE (platform::getFolder (platform::Folder::makerSettings), appData / "Pelmora Works/Quavrel");
}

TEST (PlatformFiles, EntriesAreInspectedWithoutFollowingLinks)
{
    quavrel::test::TempFolder folder;
    const auto file = folder / "file";
    ASSERT_TRUE (file.replaceWithText ("x"));
    ASSERT_TRUE (file.createSymbolicLink (folder / "link", true));
    ASSERT_TRUE (folder.get().createSymbolicLink (folder / "folderLink", true));
    ASSERT_EQ (::mkfifo ((folder / "fifo").getFullPathName().toRawUTF8(), 0644), 0);

    EXPECT_EQ (platform::inspectEntry (file).kind, EntryKind::regularFile);
    EXPECT_EQ (platform::inspectEntry (folder.get()).kind, EntryKind::directory);
    // Links count as other even when they lead to a regular file or a directory, so a link's
    // target is never reported as the entry.
    EXPECT_EQ (platform::inspectEntry (folder / "link").kind, EntryKind::other);
    EXPECT_EQ (platform::inspectEntry (folder / "folderLink").kind, EntryKind::other);
    EXPECT_EQ (platform::inspectEntry (folder / "fifo").kind, EntryKind::other);
    EXPECT_EQ (platform::inspectEntry (folder / "missing").kind, EntryKind::missing);

    ASSERT_TRUE (file.setLastModificationTime (juce::Time (1700000000000)));
    EXPECT_EQ (platform::inspectEntry (file).modificationMs, 1700000000000);
}

TEST (PlatformFiles, EmptyFileIsWrittenOnlyAsARegularFile)
{
    quavrel::test::TempFolder folder;
    const auto precious = folder / "precious";
    ASSERT_TRUE (precious.replaceWithText ("keep me"));
    ASSERT_TRUE (precious.createSymbolicLink (folder / "link", true));
    ASSERT_EQ (::mkfifo ((folder / "fifo").getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_TRUE ((folder / "dir").createDirectory());
    ASSERT_TRUE ((folder / "full").replaceWithText ("old contents"));

    // The link leads to precious, so writing through it would empty that file; precious keeping
    // its text shows the link was refused without being followed.
    EXPECT_FALSE (platform::writeEmptyFile (folder / "link"));
    EXPECT_EQ (precious.loadFileAsString(), "keep me");
    EXPECT_FALSE (platform::writeEmptyFile (folder / "fifo"));   // returns at once, no reader needed
    EXPECT_FALSE (platform::writeEmptyFile (folder / "dir"));

    EXPECT_TRUE (platform::writeEmptyFile (folder / "new"));
    EXPECT_TRUE ((folder / "new").existsAsFile());
    // An existing regular file is accepted and truncated to zero bytes.
    EXPECT_TRUE (platform::writeEmptyFile (folder / "full"));
    EXPECT_EQ ((folder / "full").getSize(), 0);
}

// A file is made only where its name is free, and opened again only while the name still
// leads to that very file: not to a link to it, a copy in its place, or a FIFO.
TEST (PlatformFiles, OwnFileIsMadeAndOpenedAgainOnlyAsItself)
{
    quavrel::test::TempFolder folder;
    const auto precious = folder / "precious";
    ASSERT_TRUE (precious.replaceWithText ("keep me"));
    ASSERT_TRUE (precious.createSymbolicLink (folder / "link", true));
    ASSERT_EQ (::mkfifo ((folder / "fifo").getFullPathName().toRawUTF8(), 0644), 0);

    // Each taken name is refused, whether a plain file, a link to one or a FIFO, and none of them
    // is opened or emptied.
    for (const auto* taken : { "precious", "link", "fifo" })
        EXPECT_EQ (platform::OwnFile::createNew (folder / taken), nullptr) << taken;

    EXPECT_EQ (precious.loadFileAsString(), "keep me");

    const auto own = folder / "own";
    auto made = platform::OwnFile::createNew (own);
    ASSERT_NE (made, nullptr);
    ASSERT_TRUE (made->write ("one ", 4));
    // The identity is taken while the file is open, and reopen checks the path against it later;
    // reset closes the handle first.
    const auto identity = made->getIdentity();
    made.reset();

    auto again = platform::OwnFile::reopen (own, identity);
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (again->getSize(), 4);
    ASSERT_TRUE (again->write ("two", 3));
    again.reset();
    EXPECT_EQ (own.loadFileAsString(), "one two");

    const auto setAside = folder / "setAside";
    ASSERT_TRUE (own.moveFileTo (setAside));

    // Each replacement first removes whatever stands at own, so setAside, holding the original
    // file, stays intact while own becomes a link to it, a copy with the same text, or a FIFO.
    const auto putInPlace = [&] (const char* what)
    {
        own.deleteFile();

        if (juce::String (what) == "link")    return setAside.createSymbolicLink (own, true);
        if (juce::String (what) == "fifo")    return ::mkfifo (own.getFullPathName().toRawUTF8(), 0644) == 0;
        return own.replaceWithText ("one two");
    };

    for (const auto* what : { "link", "copy", "fifo" })
    {
        ASSERT_TRUE (putInPlace (what));
        // Even the copy with identical contents is refused, so reopen goes by the file's identity,
        // not its contents.
        EXPECT_EQ (platform::OwnFile::reopen (own, identity), nullptr) << what;
    }

    EXPECT_EQ (setAside.loadFileAsString(), "one two");
}

// The opener gets the path or address as one argument, and no shell ever reads it.
TEST (DesktopLauncher, TargetReachesTheOpenerAsOneArgument)
{
    quavrel::test::RecordingOpener opener;
    const auto& scratch = opener.scratch();

    // The folder name holds command substitutions, backquotes, quotes and an ampersand; had any
    // shell read the path, a pwned file would appear in scratch or the working folder, which the
    // closing loop checks.
    const auto hostile = scratch.getChildFile ("report $(touch pwned); `touch pwned2` 'q\" & x");
    ASSERT_TRUE (hostile.createDirectory());

    EXPECT_TRUE (platform::revealFolder (hostile));
    EXPECT_EQ (opener.awaitArguments(), "1\n" + hostile.getFullPathName() + "\n");

    EXPECT_FALSE (platform::revealFolder (scratch.getChildFile ("not there")));

    const juce::URL url ("https://example.com/updates?a=1&b=$(touch pwned3)");
    EXPECT_TRUE (platform::openUrl (url));
    // toString (true) keeps the query, so the whole URL, substitution text included, must arrive
    // as a single argument.
    EXPECT_EQ (opener.awaitArguments(), "1\n" + url.toString (true) + "\n");

    for (auto* name : { "pwned", "pwned2", "pwned3" })
    {
        EXPECT_FALSE (scratch.getChildFile (name).exists());
        EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile (name).exists());
    }
}

// Names and paths come as the system's bytes, whatever they hold; the check is the caller's.
TEST (FolderListing, NamesAndPathsAreTheSystemsBytes)
{
    quavrel::test::TempFolder folder;
    quavrel::test::OddEntries odd;
    // One non-UTF-8 name serves as a folder name, a link target and the working folder, so
    // listing, link reading and the working-folder path are all checked against the same raw
    // bytes.
    const auto& name = quavrel::test::namesNotUtf8().front();
    const auto oddPath = quavrel::test::pathIn (folder.get(), name);

    ASSERT_TRUE (odd.folder (oddPath));
    ASSERT_TRUE (odd.link (name, quavrel::test::pathIn (folder.get(), "link")));
    ASSERT_TRUE ((folder / "plain").replaceWithText ("x"));

    auto names = platform::listFolderNames (folder.get());
    ASSERT_TRUE (names.has_value());
    std::sort (names->begin(), names->end());
    // The sort is needed because listing order is not relied on; exactly three names are expected,
    // with no dot entries.
    EXPECT_EQ (*names, (std::vector<std::string> { "link", "plain", name }));
    EXPECT_FALSE (platform::listFolderNames (folder / "missing").has_value());

    // The link stores the odd name as its target, so readLinkTarget must return those stored bytes
    // unchanged.
    EXPECT_EQ (platform::readLinkTarget (folder / "link"), std::optional<std::string> (name));
    EXPECT_FALSE (platform::readLinkTarget (folder / "plain").has_value());

    {
        const quavrel::test::WorkingFolderChange inside (oddPath);
        ASSERT_TRUE (inside.succeeded());
        EXPECT_EQ (platform::readWorkingFolderPath(), std::optional<std::string> (oddPath));
    }

    EXPECT_TRUE (platform::readExecutablePath().has_value());
    EXPECT_EQ (platform::readHostApplicationPath(),
               std::optional<std::string> (juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFullPathName().toStdString()));
}
