/*
 * Checks the sivorn helpers that list a folder, follow links and find the working folder, the
 * executable and the host application when some names are not valid UTF-8. Such a name is skipped
 * rather than listed or followed. The skip is logged as a "[Files]" line that carries the name
 * escaped to printable ASCII, which a SkippedNameRecorder captures for comparison. The
 * parameterised tests create each odd name with OddEntries inside a TempFolder and run once per
 * name from namesNotUtf8. Two plain tests cover an empty File standing for an unread folder and
 * folders that list nothing.
 */
#include "outside/OutsideNames.h"
#include "support/OddNames.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

using quavrel::test::namesNotUtf8;
using quavrel::test::pathIn;

namespace
{
    // Sorted so that comparisons do not depend on the order in which the listing returns files.
    std::vector<std::string> namesOf (const std::vector<juce::File>& files)
    {
        std::vector<std::string> names;

        for (const auto& file : files)
            names.push_back (file.getFileName().toStdString());

        std::sort (names.begin(), names.end());
        return names;
    }

    std::string escapedExample (const std::string& name) { return sivorn::escapeNameBytes (name); }
}

// Printable ASCII, the space included, stays as it is. Any other byte becomes \x with two
// upper-case hex digits, so tab is \x09 and DEL is \x7F. The backslash itself becomes \x5C, so a
// literal \x in a name cannot read as an escape. Valid multi-byte sequences are escaped byte by
// byte too.
TEST (OutsideNames, BytesAreEscapedToPrintableAscii)
{
    EXPECT_EQ (escapedExample ("plain name.txt"), "plain name.txt");
    EXPECT_EQ (escapedExample ("\xC0" "abc"), "\\xC0abc");
    EXPECT_EQ (escapedExample ("\xC0\x80" "a"), "\\xC0\\x80a");
    EXPECT_EQ (escapedExample ("back\\slash\ttab\x7f"), "back\\x5Cslash\\x09tab\\x7F");
    EXPECT_EQ (escapedExample ("\xC3\xA9"), "\\xC3\\xA9");
}

class OddNamedEntry : public testing::TestWithParam<std::string> {};

// The folder holds an odd file, an odd folder, a plain file, a folder with a valid multi-byte
// UTF-8 name and a file starting with a tilde. Only the three readable names are listed, each as a
// direct child of the folder. Exactly two skip lines are logged, one per odd entry, each ending
// with the folder's path.
TEST_P (OddNamedEntry, ListingSkipsAndLogsANameThatIsNotUtf8)
{
    const quavrel::test::TempFolder folder;
    quavrel::test::OddEntries odd;
    const quavrel::test::SkippedNameRecorder skipped;
    const auto& name = GetParam();

    ASSERT_TRUE (odd.file (pathIn (folder.get(), name)));
    ASSERT_TRUE (odd.folder (pathIn (folder.get(), name + ".d")));
    ASSERT_TRUE ((folder / "plain.json").replaceWithText ("{}"));
    ASSERT_TRUE ((folder / juce::String::fromUTF8 ("caf\xC3\xA9")).createDirectory().wasOk());
    ASSERT_TRUE (odd.file (pathIn (folder.get(), "~tilde")));   // a name, not a home folder

    const auto listed = sivorn::listOutsideFolder (folder.get());
    EXPECT_EQ (namesOf (listed), (std::vector<std::string> { "caf\xC3\xA9", "plain.json", "~tilde" }));

    for (const auto& file : listed)
        EXPECT_EQ (file.getParentDirectory(), folder.get());

    const auto where = " in " + folder.get().getFullPathName().toStdString();
    auto lines = skipped.taken();
    std::sort (lines.begin(), lines.end());
    EXPECT_EQ (lines, (std::vector<std::string> { "[Files] Skipped a name that is not UTF-8: " + escapedExample (name) + where,
                                                  "[Files] Skipped a name that is not UTF-8: " + escapedExample (name + ".d") + where }));
}

// A link whose target name is not UTF-8 resolves to an empty File and logs one line holding the
// escaped name. A link to a plain file resolves to that file.
TEST_P (OddNamedEntry, LinkToANameThatIsNotUtf8IsNotFollowed)
{
    const quavrel::test::TempFolder folder;
    quavrel::test::OddEntries odd;
    const quavrel::test::SkippedNameRecorder skipped;

    ASSERT_TRUE (odd.file (pathIn (folder.get(), GetParam()), "{}"));
    ASSERT_TRUE (odd.link (GetParam(), pathIn (folder.get(), "link.json")));
    ASSERT_TRUE ((folder / "plain.json").createSymbolicLink (folder / "good.json", true));

    EXPECT_EQ (sivorn::followOutsideLinks (folder / "link.json", 8), juce::File());
    EXPECT_EQ (sivorn::followOutsideLinks (folder / "good.json", 8), folder / "plain.json");
    ASSERT_EQ (skipped.taken().size(), 1u);
    EXPECT_NE (skipped.taken()[0].find (escapedExample (GetParam())), std::string::npos);
}

// Inside a folder whose name is not UTF-8, the working folder comes back empty and one line names
// its escaped path. The executable may come back found or empty, but the host application must
// still be found. Once in a plain folder, each helper must match JUCE's own answer.
TEST_P (OddNamedEntry, WorkingFolderThatIsNotUtf8IsPassedOver)
{
    const quavrel::test::TempFolder folder;
    quavrel::test::OddEntries odd;
    const auto path = pathIn (folder.get(), GetParam());
    ASSERT_TRUE (odd.folder (path));

    {
        const quavrel::test::WorkingFolderChange inside (path);
        ASSERT_TRUE (inside.succeeded());
        // Created after the folder change, so what it takes comes from the calls below it.
        const quavrel::test::SkippedNameRecorder skipped;

        EXPECT_EQ (sivorn::getOutsideWorkingFolder(), juce::File());
        EXPECT_EQ (skipped.taken(), (std::vector<std::string> { "[Files] Skipped the working folder, not UTF-8: "
                                                                + escapedExample (path) }));

        // Found without the working folder when the loader gave a full path, else none.
        const auto executable = sivorn::getRunningExecutableFile();
        EXPECT_TRUE (executable == juce::File() || executable.existsAsFile());
        EXPECT_TRUE (sivorn::getHostApplicationFile().existsAsFile());
    }

    // Where JUCE reads them safely, the same files as JUCE's.
    const quavrel::test::WorkingFolderChange inPlainFolder (folder.get().getFullPathName().toStdString());
    EXPECT_EQ (sivorn::getOutsideWorkingFolder(), folder.get());
    EXPECT_EQ (sivorn::getRunningExecutableFile(), juce::File::getSpecialLocation (juce::File::currentExecutableFile));
    EXPECT_EQ (sivorn::getHostApplicationFile(), juce::File::getSpecialLocation (juce::File::hostApplicationPath));
}

// Every non-UTF-8 name runs all three tests above, and nameNotUtf8CaseName names the cases.
INSTANTIATE_TEST_SUITE_P (Table, OddNamedEntry, testing::ValuesIn (namesNotUtf8()),
                          quavrel::test::nameNotUtf8CaseName);

// An empty File stands for an unread folder. childOfFolder keeps it empty instead of making a path
// below the root, and JUCE's empty File is its own parent, so walking up never reaches a real
// folder.
TEST (OutsideNames, NothingIsLookedForBelowAnUnreadFolder)
{
    EXPECT_EQ (sivorn::childOfFolder ({}, "templates"), juce::File());
    EXPECT_EQ (sivorn::childOfFolder (juce::File ("/tmp/a"), "templates"), juce::File ("/tmp/a/templates"));
    EXPECT_EQ (juce::File().getParentDirectory(), juce::File());
}

// A missing folder and an existing empty one both list as empty, so the result alone does not tell
// them apart.
TEST (OutsideNames, AFolderThatCannotBeListedGivesNothing)
{
    const quavrel::test::TempFolder folder;
    EXPECT_TRUE (sivorn::listOutsideFolder (folder / "missing").empty());
    EXPECT_TRUE (sivorn::listOutsideFolder (folder.get()).empty());
}
