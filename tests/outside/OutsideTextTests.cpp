/*
 * Checks the guards that vet outside text before JUCE's JSON and XML readers see it. Parameterised
 * tables feed checkOutsideJson, checkOutsideXml, isValidOutsideUtf8 and textFromOutsideBytes, and
 * each row states only whether the input is accepted. Single tests then cover the limits passed in
 * an OutsideTextLimits (size, depth, value count, distinct names, name length), the parse
 * wrappers, the ValueTree-only refusal of binary attributes, and file reading through
 * readOutsideTextFile and platform::readRegularFile. The last tests build random values from a
 * fixed seed, write them with JUCE's own writers, and require that the guard passes them and the
 * parsers read them back equal.
 */
#include "outside/OutsideText.h"
#include "platform/PlatformFiles.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using sivorn::checkOutsideJson;
using sivorn::checkOutsideXml;

namespace
{
    // Joins piece the given number of times, reserving the full byte count first so the
    // 300000-piece rows do not reallocate repeatedly. With times 0 it returns an empty string.
    juce::String repeated (const char* piece, int times)
    {
        juce::String s;
        s.preallocateBytes ((size_t) times * strlen (piece));
        for (int i = 0; i < times; ++i)
            s << piece;
        return s;
    }

    // Puts depth opening brackets before the same number of closing ones, so nestedJson (2) is
    // "[[]]" and nests exactly depth levels; nestedXml does the same with <a> elements.
    juce::String nestedJson (int depth) { return repeated ("[", depth) + repeated ("]", depth); }
    juce::String nestedXml (int depth) { return repeated ("<a>", depth) + repeated ("</a>", depth); }
}

// One table row. The name generator given to each instantiation turns name into the test's suffix,
// text is what the guard reads, and accepted is the expected wasOk() result.
struct GuardCase
{
    const char* name;
    juce::String text;
    bool accepted;
};

class JsonGuard : public testing::TestWithParam<GuardCase> {};

// Only the verdict is compared; error messages are not checked here.
TEST_P (JsonGuard, CapsDepthOutsideStrings)
{
    EXPECT_EQ (checkOutsideJson (GetParam().text).wasOk(), GetParam().accepted);
}

// The default limit admits 64 levels and refuses 65, and object keys count toward depth as arrays
// do. Depth counts only containers that are open at the same time, so a thousand shallow siblings
// pass. Brackets inside strings are ignored. Empty or blank text is accepted. Numbers are held to
// the int64 integer part and int exponent ranges given in the comment inside the table.
INSTANTIATE_TEST_SUITE_P (Table, JsonGuard, testing::Values (
    GuardCase { "Depth64", nestedJson (64), true },
    GuardCase { "Depth65", nestedJson (65), false },
    GuardCase { "ObjectsCountToo", repeated ("{\"a\":", 65) + "1" + repeated ("}", 65), false },
    GuardCase { "BracketsInStringsIgnored", "[\"" + repeated ("[[[[", 100) + "\"]", true },
    GuardCase { "EscapedQuoteStaysInString", "[\"\\\"" + repeated ("{", 100) + "\"]", true },
    GuardCase { "SiblingsDoNotAddUp", "[" + repeated ("[[]], ", 999) + "[[]]]", true },
    GuardCase { "Empty", "", true },
    GuardCase { "OnlyBlanks", " \r\n\t", true },
    // JUCE's reader also takes single-quoted strings: a quote inside one must not hide brackets.
    GuardCase { "SingleQuotedString", "['a']", false },
    GuardCase { "SingleQuoteHidesNesting", "['\"', " + repeated ("[", 300000), false },
    GuardCase { "TextAfterTheValue", "{} x", false },
    GuardCase { "TwoValues", "{}{}", false },
    GuardCase { "KeyWithoutQuotes", "{a: 1}", false },
    GuardCase { "KeyWithoutValue", "{\"a\"}", false },
    GuardCase { "MissingComma", "[1 2]", false },
    GuardCase { "TrailingComma", "[1, ]", false },
    GuardCase { "CapitalisedWord", "[True]", false },
    GuardCase { "CutWord", "[nul]", false },
    GuardCase { "Words", "[true, false, null]", true },
    GuardCase { "StandardEscapes", "[\"\\\" \\\\ \\/ \\b \\f \\n \\r \\t \\u00e9\"]", true },
    GuardCase { "BellEscapeThatJuceWrites", "[\"\\a\"]", true },
    GuardCase { "UnknownEscape", "[\"\\x\"]", false },
    GuardCase { "ShortUnicodeEscape", "[\"\\u12\"]", false },
    GuardCase { "RawControlInString", "[\"a\tb\"]", false },
    GuardCase { "UnterminatedString", "[\"abc", false },
    GuardCase { "NumberForms", "[0, -0, 12, -3.25, 1e5, 1E+5, 2.5e-3]", true },
    GuardCase { "LeadingZero", "[01]", false },
    GuardCase { "PointWithoutDigits", "[1.]", false },
    GuardCase { "MinusAlone", "[-]", false },
    GuardCase { "MinusThenBlank", "[- 1]", false },
    // JUCE gathers an integer part in an int64 and an exponent in an int, unchecked.
    GuardCase { "LargestInt64", "[9223372036854775807, -9223372036854775807]", true },
    GuardCase { "IntegerPast2To63", "[9223372036854775808]", false },
    GuardCase { "NegativeIntegerOf2To63", "[-9223372036854775808]", false },
    GuardCase { "TwentyDigitIntegerPart", "[12345678901234567890.5]", false },
    GuardCase { "LongFraction", "[0." + repeated ("7", 5000) + "]", true },
    GuardCase { "NineDigitExponent", "[1e999999999, 1e-999999999]", true },
    GuardCase { "TenDigitExponent", "[1e1234567890]", false },
    GuardCase { "ExponentLeadingZeros", "[1e" + repeated ("0", 100) + "5]", true }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// Uses the same GuardCase rows as JsonGuard, but against checkOutsideXml.
class XmlGuard : public testing::TestWithParam<GuardCase> {};

TEST_P (XmlGuard, CapsDepthAndRefusesDeclarations)
{
    EXPECT_EQ (checkOutsideXml (GetParam().text).wasOk(), GetParam().accepted);
}

// Depth behaves as for JSON, and self-closing elements add no depth. Comments, CDATA, DOCTYPE and
// entity declarations are refused, while an XML declaration is taken only at the very start. Only
// the five named entities and character references with in-range code points pass. Unlike JSON,
// empty text is refused because a document needs one root element.
INSTANTIATE_TEST_SUITE_P (Table, XmlGuard, testing::Values (
    GuardCase { "Depth64", nestedXml (64), true },
    GuardCase { "Depth65", nestedXml (65), false },
    GuardCase { "SelfClosingDoNotNest", "<r>" + repeated ("<a x=\"1\"/>", 1000) + "</r>", true },
    GuardCase { "QuotedGreaterThanInAttribute", "<r a=\"x>y\" b='/'><c/></r>", true },
    GuardCase { "CommentsAndDataRefused", "<r><!-- <a><a><a> --><![CDATA[<b><b>]]></r>", false },
    GuardCase { "Declaration", "<?xml version=\"1.0\"?><r/>", true },
    GuardCase { "Doctype", "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"b\">]><r>&a;</r>", false },
    GuardCase { "DoctypeLowerCase", "<!doctype r><r/>", false },
    GuardCase { "BareEntity", "<r><!ENTITY a \"b\"></r>", false },
    GuardCase { "WhatTheWriterMakes", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PARAMETERS>\r\n  <spectrogram quality=\"hq\"\r\n      other='2'/>\r\n  <t>text &amp; more</t >\r\n</PARAMETERS>\r\n", true },
    GuardCase { "References", "<r a=\"&amp;&lt;&gt;&quot;&apos;&#233;&#x1F389;&#10;\">&#9;x</r>", true },
    GuardCase { "RawGreaterThan", "<r a=\">\">></r>", true },
    // Each of these kept JUCE 7.0.5's parser looping, reading out of bounds or recursing.
    GuardCase { "ProcessingInstructionInElement", "<PARAMETERS><?" "?>r</PARAMETERS>", false },
    GuardCase { "EntityStartingWithTag", "<s v=\"\">&<c>&#x;", false },
    GuardCase { "QuoteInClosingTag", "<b></b '>" + nestedXml (1000), false },
    GuardCase { "CommentOpenedAndClosedAtOnce", "<a><!--> <x y=\"-->" + nestedXml (1000) + "\"/></a>", false },
    GuardCase { "DeclarationEndInAValue", "<?xml version=\"1.?>0\"?><r/>", false },
    GuardCase { "DeclarationAfterTheStart", "<r><?xml version=\"1.0\"?></r>", false },
    GuardCase { "StrayAmpersand", "<r>a & b</r>", false },
    GuardCase { "StrayLessThan", "<r>a < b</r>", false },
    GuardCase { "LessThanInAttribute", "<r a=\"<\"/>", false },
    GuardCase { "UnknownEntity", "<r>&nbsp;</r>", false },
    GuardCase { "UpperCaseEntity", "<r>&AMP;</r>", false },
    GuardCase { "EmptyHexReference", "<r>&#x;</r>", false },
    GuardCase { "ReferenceToZero", "<r>&#0;</r>", false },
    GuardCase { "ReferenceToSurrogate", "<r>&#xD800;</r>", false },
    GuardCase { "ReferencePastTheLastCodePoint", "<r>&#x110000;</r>", false },
    GuardCase { "ReferenceWithEightDigits", "<r>&#00000065;</r>", false },
    GuardCase { "RawControlCharacter", "<r>\x01</r>", false },
    GuardCase { "ClosingTagOfAnotherName", "<a></b>", false },
    GuardCase { "AttributesWithoutSpace", "<r a=\"1\"b=\"2\"/>", false },
    GuardCase { "AttributeWithoutQuotes", "<r a=1/>", false },
    GuardCase { "NameStartingWithDigit", "<1r/>", false },
    GuardCase { "Unclosed", "<r><a>", false },
    GuardCase { "TextAfterTheRoot", "<r/>x", false },
    GuardCase { "SecondRoot", "<r/><r/>", false },
    GuardCase { "NoElement", "<?xml version=\"1.0\"?>", false },
    GuardCase { "Empty", "", false }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// bytes is a std::string so that a row can hold an embedded zero byte and an exact length.
struct Utf8Case
{
    const char* name;
    std::string bytes;
    bool valid;
};

class Utf8Guard : public testing::TestWithParam<Utf8Case> {};

// Both entry points must agree on every row: textFromOutsideBytes yields a value exactly when
// isValidOutsideUtf8 accepts the bytes. The 4096 limit is well above the largest row, the
// 1039-byte long run, so size never decides here.
TEST_P (Utf8Guard, OnlyWellFormedUtf8BecomesText)
{
    const auto& bytes = GetParam().bytes;
    EXPECT_EQ (sivorn::isValidOutsideUtf8 (bytes.data(), bytes.size()), GetParam().valid);
    EXPECT_EQ (sivorn::textFromOutsideBytes (bytes.data(), bytes.size(), 4096).has_value(), GetParam().valid);
}

// Valid rows span each sequence length up to the last code point, and one places a multibyte
// character after a long ASCII run. Invalid rows are named for the fault in their bytes, including
// a zero byte among plain ASCII.
INSTANTIATE_TEST_SUITE_P (Table, Utf8Guard, testing::Values (
    Utf8Case { "Ascii", "{\"a\": 1}", true },
    Utf8Case { "TwoThreeAndFourBytes", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x89", true },
    Utf8Case { "LastCodePoint", "\xf4\x8f\xbf\xbf", true },
    Utf8Case { "LongAsciiRun", std::string (1000, 'x') + "\xc3\xa9" + std::string (37, 'y'), true },
    Utf8Case { "TruncatedAtTheEnd", "{\"a\":\"\xc3", false },
    Utf8Case { "TruncatedThreeBytes", "\xe2\x82", false },
    Utf8Case { "OverlongQuote", "[\"\xc0\xa2\"]", false },
    Utf8Case { "OverlongInThreeBytes", "\xe0\x80\xa2", false },
    Utf8Case { "Surrogate", "\xed\xa0\x80", false },
    Utf8Case { "PastTheLastCodePoint", "\xf4\x90\x80\x80", false },
    Utf8Case { "FiveByteForm", "\xf8\x88\x80\x80\x80", false },
    Utf8Case { "LoneContinuation", "a\x80", false },
    Utf8Case { "Latin1", "caf\xe9!", false },
    Utf8Case { "ZeroByteAmongAscii", std::string ("abcdefgh\0ijklmnop", 17), false }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// The byte order mark is dropped from the result, but the limit applies to the raw bytes: the
// input is 5 bytes, so a limit of 4 refuses it even though only 2 characters would remain. A null
// pointer with length 0 gives an empty string, not an empty optional.
TEST (OutsideText, TextFromBytesDropsAByteOrderMarkAndKeepsToTheLimit)
{
    const std::string bom = "\xef\xbb\xbf{}";
    EXPECT_EQ (sivorn::textFromOutsideBytes (bom.data(), bom.size(), 100), juce::String ("{}"));
    EXPECT_FALSE (sivorn::textFromOutsideBytes (bom.data(), bom.size(), 4).has_value());
    EXPECT_EQ (sivorn::textFromOutsideBytes (nullptr, 0, 100), juce::String());
}

TEST (OutsideText, ValuesAreCountedKeysIncluded)
{
    // Every scalar, container and key counts toward the limit of 5. [1, 2, 3, 4] is the array plus
    // four numbers, 5, and a fifth number makes 6. The object is one container, two keys and two
    // values, 5, and a third pair makes 7. In XML each element and attribute counts: r, a, b, c, d
    // is 5, and e makes 6.
    const sivorn::OutsideTextLimits limits { 1u << 20, 64, 5 };
    EXPECT_TRUE (checkOutsideJson ("[1, 2, 3, 4]", limits).wasOk());
    EXPECT_TRUE (checkOutsideJson ("[1, 2, 3, 4, 5]", limits).failed());
    EXPECT_TRUE (checkOutsideJson ("{\"a\": 1, \"b\": 2}", limits).wasOk());
    EXPECT_TRUE (checkOutsideJson ("{\"a\": 1, \"b\": 2, \"c\": 3}", limits).failed());
    EXPECT_TRUE (checkOutsideXml ("<r a=\"1\"><b/><c d=\"2\"/></r>", limits).wasOk());
    EXPECT_TRUE (checkOutsideXml ("<r a=\"1\"><b/><c d=\"2\"/><e/></r>", limits).failed());
}

// JUCE keeps each key and attribute name in a pool that inserts a new one into a sorted array.
TEST (OutsideText, DifferentNamesAreCounted)
{
    // The fourth limit allows 3 distinct names. The first JSON text reuses a, b and c, so it has
    // three. The second adds d, making four. In XML, tags and attributes share one count: r and a
    // each appear as both, which is still two names, while r, a, b, c makes four.
    const sivorn::OutsideTextLimits limits { 1u << 20, 64, 100, 3 };
    EXPECT_TRUE (checkOutsideJson ("[{\"a\": 1, \"b\": 2}, {\"a\": 3, \"c\": {\"b\": 4}}]", limits).wasOk());
    EXPECT_TRUE (checkOutsideJson ("[{\"a\": 1, \"b\": 2}, {\"c\": 3, \"d\": 4}]", limits).failed());
    EXPECT_TRUE (checkOutsideXml ("<r a=\"1\"><a a=\"2\" r=\"3\"/></r>", limits).wasOk());
    EXPECT_TRUE (checkOutsideXml ("<r a=\"1\"><b c=\"2\"/></r>", limits).failed());
}

// JUCE compares a new name with a dozen pooled ones character by character.
TEST (OutsideText, NamesAreCappedInLengthAsWritten)
{
    const sivorn::OutsideTextLimits limits { 1u << 20, 64, 100, 10, 4 };
    EXPECT_TRUE (checkOutsideJson ("{\"abcd\": \"a value may be longer\"}", limits).wasOk());
    EXPECT_EQ (checkOutsideJson ("{\"abcde\": 1}", limits).getErrorMessage(), "Text holds a name that is too long (at byte 8)");
    EXPECT_TRUE (checkOutsideJson ("{\"\\u0061\": 1}", limits).failed());
    EXPECT_TRUE (checkOutsideXml ("<abcd abcd=\"a value may be longer\"/>", limits).wasOk());
    EXPECT_TRUE (checkOutsideXml ("<r abcde=\"1\"/>", limits).failed());
    EXPECT_TRUE (checkOutsideXml ("<abcde/>", limits).failed());
}

TEST (OutsideText, SizeIsCappedBeforeAnythingElse)
{
    // The quoted string is 2^20 + 1 bytes, one over the default 1 MiB, so both checks refuse it.
    // With the limit raised to 2 MiB, the same text passes as JSON.
    const auto big = "\"" + juce::String::repeatedString ("a", (1 << 20) - 1) + "\"";
    EXPECT_TRUE (checkOutsideJson (big).failed());
    EXPECT_TRUE (checkOutsideXml (big).failed());
    EXPECT_TRUE (checkOutsideJson (big, { 2u << 20, 64 }).wasOk());
}

TEST (OutsideText, HostileTextsAreRefusedWithoutRecursing)
{
    // parsed starts out non-void so the test can see that a refused parse clears it to void rather
    // than leaving the old value.
    juce::var parsed ("untouched");
    // 100000 levels would overrun the stack of a recursive reader; the guard refuses the text at
    // level 65 before any parsing.
    EXPECT_TRUE (sivorn::parseOutsideJson (nestedJson (100000), parsed).failed());
    EXPECT_TRUE (parsed.isVoid());
    EXPECT_EQ (sivorn::parseOutsideXml (nestedXml (100000)), nullptr);

    // The same var is reused, so this success replaces the void left by the refusal above.
    EXPECT_TRUE (sivorn::parseOutsideJson ("{\"a\": [1, 2]}", parsed).wasOk());
    EXPECT_EQ ((int) parsed["a"][1], 2);
    EXPECT_TRUE (sivorn::parseOutsideJson ("{\"a\": ", parsed).failed());

    // parseOutsideXml returns null when the guard or the parse refuses, and otherwise an element
    // whose tag can be read directly.
    const auto xml = sivorn::parseOutsideXml ("<PARAMETERS><x/></PARAMETERS>");
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
}

// ValueTree::fromXml takes an attribute named "base64:..." for binary of the size its value
// declares; JUCE reads every other name, and every value, as text.
TEST (OutsideText, XmlForATreeHoldsNoBinaryAttribute)
{
    // Both texts pass the general XML guard, so the null results come only from the tree-specific
    // parser. Each is refused whether the prefixed attribute is on the root or nested deeper, and
    // even when nothing follows the prefix.
    for (const auto* refused : { "<r base64:a=\"1000000000.\"/>", "<r><a/><b><c base64:=\"\"/></b></r>" })
    {
        EXPECT_TRUE (checkOutsideXml (refused).wasOk()) << refused;
        EXPECT_EQ (sivorn::parseOutsideValueTreeXml (refused), nullptr) << refused;
    }

    // Only the exact lower-case prefix at the start of an attribute name is refused. A capitalised
    // prefix, the prefix inside a longer name, the prefix in a value and an element named with it
    // all parse.
    EXPECT_NE (sivorn::parseOutsideValueTreeXml ("<r Base64:a=\"1.\" xbase64:a=\"1.\" a=\"base64:1.\"><base64:x/></r>"), nullptr);
}

// Gives each test a fresh folder. The TemporaryFile only supplies a unique path, SetUp creates a
// directory there, and TearDown removes it with everything inside.
class OutsideFile : public testing::Test
{
protected:
    juce::TemporaryFile folderHolder;
    // Members are initialised in declaration order, so folderHolder already exists when getFile()
    // is called here.
    juce::File folder = folderHolder.getFile();

    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }
};

TEST_F (OutsideFile, RefusesAFileThatIsNotUtf8)
{
    // Made into a juce::String, the cut sequence sends every reader past the terminator.
    const auto file = folder.getChildFile ("cut.json");
    // sizeof counts the terminating zero, so one is subtracted to write exactly the cut bytes.
    const char bytes[] = "{\"a\":\"\xc3";
    ASSERT_TRUE (file.replaceWithData (bytes, sizeof (bytes) - 1));

    EXPECT_FALSE (sivorn::readOutsideTextFile (file).has_value());
    // The raw read succeeds, so the refusal above comes from the UTF-8 check in
    // readOutsideTextFile, not from the file layer.
    EXPECT_TRUE (sivorn::platform::readRegularFile (file, 100).has_value());
}

TEST_F (OutsideFile, ReadsOnlySmallRegularFiles)
{
    const auto regular = folder.getChildFile ("a.json");
    const char bytes[] = "\xef\xbb\xbf{\"x\":1}";
    ASSERT_TRUE (regular.replaceWithData (bytes, sizeof (bytes) - 1));

    // The 10-byte file is a 3-byte byte order mark plus 7 bytes of JSON, and only the JSON remains
    // in the text.
    const auto text = sivorn::readOutsideTextFile (regular);
    ASSERT_TRUE (text.has_value());
    EXPECT_EQ (*text, "{\"x\":1}");

    // The 10-byte file is over the limit of 4, so it is refused whole rather than cut. A missing
    // path and a directory are refused too.
    EXPECT_FALSE (sivorn::platform::readRegularFile (regular, 4).has_value());
    EXPECT_FALSE (sivorn::platform::readRegularFile (folder.getChildFile ("missing.json"), 100).has_value());
    EXPECT_FALSE (sivorn::platform::readRegularFile (folder, 100).has_value());

    const auto link = folder.getChildFile ("link.json");
    // The link points at the readable file above, so being a link is the only reason it is
    // refused.
    ASSERT_EQ (symlink (regular.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    EXPECT_FALSE (sivorn::platform::readRegularFile (link, 100).has_value());

    // A FIFO with no writer would block a plain open for ever.
    const auto fifo = folder.getChildFile ("x.json");
    // 0600 gives the owner read and write. The check passes only if readRegularFile returns
    // without waiting for a writer.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (sivorn::platform::readRegularFile (fifo, 100).has_value());
}

//==============================================================================
// What JUCE's writers make, the guard passes and the parsers read back unchanged.
namespace
{
    // Builds 0 to 11 characters, each drawn from one of four pools: ASCII from 1 to 0x7f,
    // characters that need escaping or quoting in JSON or XML, code points from 0xa0 to 0xd09f,
    // and either astral code points or the range 0xe000 to 0xfffc. Every range avoids the
    // surrogates 0xd800 to 0xdfff, so the text is always valid Unicode.
    juce::String randomText (juce::Random& random, bool astral)
    {
        juce::String text;

        for (int i = random.nextInt (12); --i >= 0;)
        {
            switch (random.nextInt (4))
            {
                case 0:  text << juce::String::charToString ((juce::juce_wchar) (1 + random.nextInt (0x7f))); break;
                case 1:  text << juce::String::charToString ((juce::juce_wchar) juce::String ("\"'<>&\\/\r\n\t ").getCharPointer()[random.nextInt (12)]); break;
                case 2:  text << juce::String::charToString ((juce::juce_wchar) (0xa0 + random.nextInt (0xd000))); break;
                default: text << juce::String::charToString ((juce::juce_wchar) (astral ? 0x10000 + random.nextInt (0xfffff) : 0xe000 + random.nextInt (0x1ffd))); break;
            }
        }

        return text;
    }

    // At depth 0 or below, only the five scalar kinds are drawn. Above it, arrays and objects with
    // up to four members, each one level shallower, may also appear, so nesting stops after depth
    // levels. Keys come from 100 names, and a repeated key overwrites the earlier property.
    juce::var randomJson (juce::Random& random, int depth)
    {
        switch (depth <= 0 ? random.nextInt (5) : random.nextInt (7))
        {
            case 0:  return random.nextInt();
            case 1:  return random.nextInt64();
            // Scales by a power of ten from -300 to 299, so doubles of very different magnitudes
            // are written and read back.
            case 2:  return (random.nextDouble() - 0.5) * std::pow (10.0, random.nextInt (600) - 300);
            case 3:  return random.nextBool();
            case 4:  return randomText (random, true);
            case 5:
            {
                juce::Array<juce::var> list;
                for (int i = random.nextInt (5); --i >= 0;)
                    list.add (randomJson (random, depth - 1));
                return list;
            }
            default:
            {
                auto* object = new juce::DynamicObject();
                for (int i = random.nextInt (5); --i >= 0;)
                    object->setProperty ("k" + juce::String (random.nextInt (100)), randomJson (random, depth - 1));
                return juce::var (object);
            }
        }
    }

    // Adds up to three properties, named p0 to p2 so they never clash, and while depth remains up
    // to three children one level down. Tag names repeat among n0 to n4.
    juce::ValueTree randomTree (juce::Random& random, int depth)
    {
        juce::ValueTree tree ("n" + juce::String (random.nextInt (5)));

        for (int i = random.nextInt (4); --i >= 0;)
            tree.setProperty ("p" + juce::String (i), randomText (random, true), nullptr);

        for (int i = depth > 0 ? random.nextInt (4) : 0; --i >= 0;)
            tree.appendChild (randomTree (random, depth - 1), nullptr);

        return tree;
    }
}

TEST (OutsideText, WhatJuceWritesAsJsonPassesAndReadsBack)
{
    // The fixed seed makes the 300 cases the same on every run.
    juce::Random random (14);

    for (int i = 0; i < 300; ++i)
    {
        // Wrapping in one array and nesting at most 6 more levels keeps every text well inside the
        // default depth of 64.
        auto value = juce::var (juce::Array<juce::var> { randomJson (random, 6) });
        // Half the texts are written on one line and half indented; 15 is the number of decimal
        // places JUCE writes for doubles.
        const auto text = juce::JSON::toString (value, random.nextBool(), 15);

        juce::var parsed;
        ASSERT_TRUE (sivorn::parseOutsideJson (text, parsed).wasOk()) << text;
        // Both sides are written again with the same settings, so doubles are compared after the
        // same rounding to 15 places.
        EXPECT_EQ (juce::JSON::toString (parsed, true, 15), juce::JSON::toString (value, true, 15));
    }
}

TEST (OutsideText, ACharacterPastTheBasicPlaneReadsBackWhole)
{
    const auto party = juce::String::fromUTF8 ("Drop \xf0\x9f\x8e\x89 now");
    const auto written = juce::JSON::toString (juce::Array<juce::var> { party });
    // JUCE writes a code point past the basic plane as a pair of surrogate escapes, so the reader
    // must join the two halves back into one character.
    ASSERT_TRUE (written.contains ("\\ud83c\\udf89"));

    juce::var parsed;
    ASSERT_TRUE (sivorn::parseOutsideJson (written, parsed).wasOk());
    EXPECT_EQ (parsed[0].toString(), party);

    // A lone surrogate stays as JUCE reads it, and writes back the same.
    ASSERT_TRUE (sivorn::parseOutsideJson ("[\"a\\ud800b\"]", parsed).wasOk());
    EXPECT_EQ (juce::JSON::toString (parsed, true), "[\"a\\ud800b\"]");
}

TEST (OutsideText, WhatJuceWritesAsXmlPassesAndReadsBack)
{
    juce::Random random (14);

    for (int i = 0; i < 300; ++i)
    {
        // Depth 4 keeps the tree far below the 64-level limit, so only the text's contents can
        // cause a refusal.
        const auto tree = randomTree (random, 4);
        const auto xml = tree.createXml();
        // Alternates between the default indented layout and a single line, so both kinds of
        // whitespace between elements are checked.
        const auto format = random.nextBool() ? juce::XmlElement::TextFormat() : juce::XmlElement::TextFormat().singleLine();
        const auto text = xml->toString (format);

        const auto parsed = sivorn::parseOutsideXml (text);
        // On failure the guard's own message is printed, showing which rule refused the text.
        ASSERT_NE (parsed, nullptr) << text << "\n" << checkOutsideXml (text).getErrorMessage();
        // Converting back through ValueTree::fromXml and testing equivalence checks types,
        // properties and children, independent of the text's layout.
        EXPECT_TRUE (juce::ValueTree::fromXml (*parsed).isEquivalentTo (tree)) << text;
    }
}
