/*
 * Table-driven tests pin down the guards for JSON and XML text from outside. Nesting deeper than
 * 64 is refused, while brackets inside strings, comments and CDATA are not counted, and XML
 * DOCTYPE and ENTITY declarations are refused. Text over the default size cap fails before any
 * other check. The parse helpers refuse very deep input without recursing and without keeping the
 * old output, and the file readers return nothing for oversized files, missing paths, folders,
 * symbolic links and FIFOs.
 */
#include "platform/OutsideText.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using sivorn::checkOutsideJson;
using sivorn::checkOutsideXml;

namespace
{
    // Preallocating the full byte count first keeps the 100000-deep inputs below from growing the
    // buffer again on each append.
    juce::String repeated (const char* piece, int times)
    {
        juce::String s;
        s.preallocateBytes ((size_t) times * strlen (piece));
        for (int i = 0; i < times; ++i)
            s << piece;
        return s;
    }

    // Gives depth empty levels: depth 2 yields [[]] here and <a><a></a></a> in the XML form.
    juce::String nestedJson (int depth) { return repeated ("[", depth) + repeated ("]", depth); }
    juce::String nestedXml (int depth) { return repeated ("<a>", depth) + repeated ("</a>", depth); }
}

// name becomes the gtest case name, so each must be a unique identifier; accepted is whether the
// guard should pass text.
struct GuardCase
{
    const char* name;
    juce::String text;
    bool accepted;
};

class JsonGuard : public testing::TestWithParam<GuardCase> {};

TEST_P (JsonGuard, CapsDepthOutsideStrings)
{
    EXPECT_EQ (checkOutsideJson (GetParam().text).wasOk(), GetParam().accepted);
}

// ObjectsCountToo shows object openings add depth just as arrays do, and SiblingsDoNotAddUp shows
// depth drops at each closing bracket, so 1000 pairs of depth 2 still pass.
INSTANTIATE_TEST_SUITE_P (Table, JsonGuard, testing::Values (
    GuardCase { "Depth64", nestedJson (64), true },
    GuardCase { "Depth65", nestedJson (65), false },
    GuardCase { "ObjectsCountToo", repeated ("{\"a\":", 65) + "1" + repeated ("}", 65), false },
    GuardCase { "BracketsInStringsIgnored", "[\"" + repeated ("[[[[", 100) + "\"]", true },
    GuardCase { "EscapedQuoteStaysInString", "[\"\\\"" + repeated ("{", 100) + "\"]", true },
    GuardCase { "SiblingsDoNotAddUp", repeated ("[[]]", 1000), true },
    GuardCase { "Empty", "", true }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

class XmlGuard : public testing::TestWithParam<GuardCase> {};

TEST_P (XmlGuard, CapsDepthAndRefusesDeclarations)
{
    EXPECT_EQ (checkOutsideXml (GetParam().text).wasOk(), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P (Table, XmlGuard, testing::Values (
    GuardCase { "Depth64", nestedXml (64), true },
    GuardCase { "Depth65", nestedXml (65), false },
    GuardCase { "SelfClosingDoNotNest", "<r>" + repeated ("<a x=\"1\"/>", 1000) + "</r>", true },
    GuardCase { "QuotedGreaterThanInAttribute", "<r a=\"x>y\" b='/'><c/></r>", true },
    GuardCase { "CommentsAndDataSkipped", "<r><!-- <a><a><a> --><![CDATA[<b><b>]]></r>", true },
    GuardCase { "Declaration", "<?xml version=\"1.0\"?><r/>", true },
    GuardCase { "Doctype", "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"b\">]><r>&a;</r>", false },
    GuardCase { "DoctypeLowerCase", "<!doctype r><r/>", false },
    GuardCase { "BareEntity", "<r><!ENTITY a \"b\"></r>", false }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (OutsideText, SizeIsCappedBeforeAnythingElse)
{
    // One byte past 1 << 20 is refused by both guards, while the last call passes a larger limit
    // and expects the same text to pass, so size alone refused it.
    const auto big = juce::String::repeatedString ("a", (1 << 20) + 1);
    EXPECT_TRUE (checkOutsideJson (big).failed());
    EXPECT_TRUE (checkOutsideXml (big).failed());
    EXPECT_TRUE (checkOutsideJson (big, { 2u << 20, 64 }).wasOk());
}

TEST (OutsideText, HostileTextsAreRefusedWithoutRecursing)
{
    // parsed starts non-void, so its isVoid check after the refused input shows a failure leaves
    // it empty rather than untouched.
    juce::var parsed ("untouched");
    EXPECT_TRUE (sivorn::parseOutsideJson (nestedJson (100000), parsed).failed());
    EXPECT_TRUE (parsed.isVoid());
    EXPECT_EQ (sivorn::parseOutsideXml (nestedXml (100000)), nullptr);

    EXPECT_TRUE (sivorn::parseOutsideJson ("{\"a\": [1, 2]}", parsed).wasOk());
    EXPECT_EQ ((int) parsed["a"][1], 2);
    EXPECT_TRUE (sivorn::parseOutsideJson ("{\"a\": ", parsed).failed());

    const auto xml = sivorn::parseOutsideXml ("<PARAMETERS><x/></PARAMETERS>");
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
}

class OutsideFile : public testing::Test
{
protected:
    juce::TemporaryFile folderHolder;
    juce::File folder = folderHolder.getFile();

    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }
};

TEST_F (OutsideFile, ReadsOnlySmallRegularFiles)
{
    const auto regular = folder.getChildFile ("a.json");
    // readOutsideTextFile is expected to strip the three leading bytes, since the text must equal
    // the JSON alone; sizeof less one drops the terminating null.
    const char bytes[] = "\xef\xbb\xbf{\"x\":1}";
    ASSERT_TRUE (regular.replaceWithData (bytes, sizeof (bytes) - 1));

    const auto text = sivorn::readOutsideTextFile (regular);
    ASSERT_TRUE (text.has_value());
    EXPECT_EQ (*text, "{\"x\":1}");

    EXPECT_FALSE (sivorn::readOutsideFile (regular, 4).has_value());
    EXPECT_FALSE (sivorn::readOutsideFile (folder.getChildFile ("missing.json"), 100).has_value());
    EXPECT_FALSE (sivorn::readOutsideFile (folder, 100).has_value());

    const auto link = folder.getChildFile ("link.json");
    // The link leads to a readable regular file, so refusing it shows the link itself is rejected,
    // not its target.
    ASSERT_EQ (symlink (regular.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    EXPECT_FALSE (sivorn::readOutsideFile (link, 100).has_value());

    // A FIFO with no writer would block a plain open for ever.
    const auto fifo = folder.getChildFile ("x.json");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (sivorn::readOutsideFile (fifo, 100).has_value());
}
