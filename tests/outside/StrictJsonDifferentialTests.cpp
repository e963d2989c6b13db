/*
 * Generates twenty thousand texts and asks both guardAccepts and ReferenceReader for a verdict on
 * each, asserting that the two agree. guardAccepts passes the bytes through textFromOutsideBytes
 * and then checkOutsideJson, with the same small depth and value limits that ReferenceReader uses.
 * Each text is either a random run of tokens or a generated value with a few random edits.
 */
#include "outside/OutsideText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

// The JSON guard against a reader written the plain way, by recursive descent over the
// standard grammar, with its own UTF-8 decoder: over generated texts with both quote
// kinds, escapes, deep nesting, long numbers and broken bytes, both must agree.
namespace
{
    // Kept small so that generated values, which nest up to two levels past maxDepth, often reach
    // both the depth limit and the value count.
    constexpr int maxDepth = 4;
    constexpr int maxValues = 40;

    // Holds a reference to the text, so the string must outlive the reader. pos only moves
    // forward, and values counts every value and key read so far in the whole text.
    class ReferenceReader
    {
    public:
        explicit ReferenceReader (const std::string& textToRead) : text (textToRead) {}

        // Empty or blank text is accepted, as in the guard's Empty and OnlyBlanks rows. Otherwise
        // the text must hold exactly one value with only blanks around it.
        bool accepts()
        {
            if (! isUtf8())
                return false;

            blanks();

            if (pos == text.size())
                return true;

            if (! value (0))
                return false;

            blanks();
            return pos == text.size();
        }

    private:
        // Returns -1 past the end, so comparisons with any character fail there. Bytes are read
        // unsigned so that high bytes are not negative.
        int peek() const { return pos < text.size() ? (unsigned char) text[pos] : -1; }
        bool eat (char c) { if (peek() != (unsigned char) c) return false; ++pos; return true; }
        void blanks() { while (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r') ++pos; }
        static bool digit (int c) { return c >= '0' && c <= '9'; }
        // Increments before comparing, so the 41st value or key fails with maxValues at 40.
        bool counted() { return ++values <= maxValues; }

        // Decodes each sequence and asks that it was the shortest one for its code point.
        bool isUtf8() const
        {
            for (size_t i = 0; i < text.size();)
            {
                const auto lead = (unsigned char) text[i];
                // The length comes from the lead byte's high bits: 110xxxxx gives 2, 1110xxxx
                // gives 3 and 11110xxx gives 4. Any other high byte, including a continuation byte
                // 10xxxxxx or the five-byte form, gives 0 and fails.
                const int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;

                // A zero byte is refused, as in the guard's ZeroByteAmongAscii row. A sequence
                // that would run past the end fails instead of reading beyond the string.
                if (lead == 0 || length == 0 || i + (size_t) length > text.size())
                    return false;

                // 0x7f >> length keeps the lead byte's payload bits: 0x1f for 2 bytes, 0x0f for 3
                // and 0x07 for 4.
                uint32_t codePoint = length == 1 ? lead : (uint32_t) (lead & (0x7f >> length));

                for (int k = 1; k < length; ++k)
                {
                    const auto next = (unsigned char) text[i + (size_t) k];

                    if ((next >> 6) != 2)
                        return false;

                    codePoint = (codePoint << 6) | (next & 0x3f);
                }

                // Indexed by length, each entry is the smallest code point that length may encode.
                // Entries 0 and 1 are never tested against.
                const uint32_t shortest[] = { 0, 0, 0x80, 0x800, 0x10000 };

                if (codePoint < shortest[length] || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
                    return false;

                i += (size_t) length;
            }

            return true;
        }

        // enclosing is the number of containers already open. Opening one more must stay within
        // maxDepth, so a fifth nested bracket fails. Every value, scalar or container, is counted
        // first.
        bool value (int enclosing)
        {
            if (! counted())
                return false;

            blanks();

            if (eat ('['))
                return enclosing + 1 <= maxDepth && members (enclosing + 1, ']', false);

            if (eat ('{'))
                return enclosing + 1 <= maxDepth && members (enclosing + 1, '}', true);

            if (peek() == '"')
                return string();

            if (peek() == '-' || digit (peek()))
                return number();

            // The match compares a prefix, so "nul" fails. For "truex", "true" matches and the
            // caller then fails on the x.
            for (const std::string word : { "true", "false", "null" })
                if (text.compare (pos, word.size(), word) == 0)
                    return (pos += word.size()), true;

            return false;
        }

        // Reads comma-separated members until close. After a comma, value() or the key check meets
        // close instead of a member, so a trailing comma fails. Each object key counts as a value
        // and must be double-quoted, so unquoted or single-quoted keys fail.
        bool members (int depth, char close, bool keyed)
        {
            blanks();

            if (eat (close))
                return true;

            for (;;)
            {
                if (keyed)
                {
                    blanks();

                    if (! counted() || peek() != '"' || ! string())
                        return false;

                    blanks();

                    if (! eat (':'))
                        return false;
                }

                if (! value (depth))
                    return false;

                blanks();

                if (eat (close))
                    return true;

                if (! eat (','))
                    return false;
            }
        }

        // Begins just past the opening double quote. The end of the text or any raw byte below
        // 0x20 fails. A single quote is ordinary text here, so it can never hide brackets. Escapes
        // are the standard ones plus a, which the guard also takes.
        bool string()
        {
            ++pos;

            for (;;)
            {
                const int c = peek();
                ++pos;

                if (c < 0 || (c < 0x20))
                    return false;

                if (c == '"')
                    return true;

                if (c == '\\')
                {
                    const int e = peek();
                    ++pos;

                    if (e == 'u')
                    {
                        for (int k = 0; k < 4; ++k, ++pos)
                            if (! isxdigit (peek()))
                                return false;
                    }
                    else if (std::string ("\"\\/bfnrta").find ((char) e) == std::string::npos || e < 0)
                    {
                        return false;
                    }
                }
            }
        }

        // A leading zero may only stand alone. For 01, the 0 is taken and the caller then fails on
        // the 1, since no comma or close comes first.
        bool number()
        {
            eat ('-');
            const auto integerStart = pos;

            if (eat ('0')) {}
            else if (digit (peek()) && peek() != '0') while (digit (peek())) ++pos;
            else return false;

            // The integer part must fit in an int64, as JUCE's reader gathers it there.
            const auto integer = text.substr (integerStart, pos - integerStart);

            // For strings of equal length, comparison matches numeric order: 9223372036854775808
            // is 19 digits and sorts above the int64 maximum, so it fails. The minus sign does not
            // widen the range.
            if (integer.size() > 19 || (integer.size() == 19 && integer > "9223372036854775807"))
                return false;

            if (eat ('.'))
            {
                if (! digit (peek()))
                    return false;

                while (digit (peek()))
                    ++pos;
            }

            // Leading zeros in the exponent are skipped before counting, so 1e0000000000005 has
            // one significant digit. More than nine significant digits fail, as in the guard's
            // exponent rows.
            if (eat ('e') || eat ('E'))
            {
                if (! eat ('+'))
                    eat ('-');

                if (! digit (peek()))
                    return false;

                while (peek() == '0')
                    ++pos;

                int significant = 0;

                while (digit (peek()))
                    ++pos, ++significant;

                if (significant > 9)
                    return false;
            }

            return true;
        }

        const std::string& text;
        size_t pos = 0;
        int values = 0;
    };

    // Bytes that are not UTF-8 never reach the JSON check. The 1 MiB size is far above any
    // generated text, so only depth and value count are tightened, to the reader's own limits.
    bool guardAccepts (const std::string& bytes)
    {
        const auto text = sivorn::textFromOutsideBytes (bytes.data(), bytes.size(), 1u << 20);
        return text.has_value() && sivorn::checkOutsideJson (*text, { 1u << 20, maxDepth, maxValues }).wasOk();
    }

    // Chosen to sit on each boundary the readers test: both quote kinds, good and bad escapes,
    // int64 and exponent edges, cut words, and multibyte sequences both well formed and broken.
    // Brackets and commas appear twice so they are drawn more often.
    const char* const tokens[] = {
        "{", "}", "[", "]", "[", "{", "\"", "\"", "'", "\\", "\\\"", "\\u00e9", "\\u12", "\\a", "\\x", ",", ",", ":",
        " ", "\n", "\t", "0", "7", "-", ".", "e", "E", "+", "01", "12", "9223372036854775807", "9223372036854775808",
        "1e999999999", "1e1234567890", "1e0000000000005", "true", "false", "null", "nul", "a",
        "\xc3", "\xc3\xa9", "\xc0\xa2", "\x01", "\xe2\x82\xac", "\xf0\x9f\x8e\x89", "\xed\xa0\x80", "\xf4\x90\x80\x80"
    };

    std::string randomToken (std::mt19937& random)
    {
        return tokens[random() % std::size (tokens)];
    }

    // A standard JSON text, nested up to two levels past the limit, with both kinds of token in its strings.
    std::string randomValue (std::mt19937& random, int depth)
    {
        // Past maxDepth + 1, only the first four cases, all scalars, are drawn, which ends the
        // recursion.
        switch (random() % (depth > maxDepth + 1 ? 4 : 6))
        {
            case 0:  return std::to_string ((int) (random() % 2000) - 1000);
            case 1:  return random() % 2 == 0 ? "-0.5e3" : "true";
            case 2:
            {
                std::string s = "\"";
                for (int i = (int) (random() % 4); --i >= 0;)
                    s += random() % 3 == 0 ? "\\\"" : random() % 2 == 0 ? "'" : "x\xc3\xa9";
                return s + "\"";
            }
            case 3:  return "null";
            case 4:
            {
                std::string s = "[";
                for (int i = (int) (random() % 4); --i >= 0;)
                    s += randomValue (random, depth + 1) + (i > 0 ? ", " : "");
                return s + "]";
            }
            default:
            {
                std::string s = "{";
                for (int i = (int) (random() % 3); --i >= 0;)
                    s += "\"k" + std::to_string (i) + "\": " + randomValue (random, depth + 1) + (i > 0 ? "," : "");
                return s + "}";
            }
        }
    }

    // Applies zero to two edits at random positions: inserting a token, deleting one to three
    // bytes, or replacing one byte with a token. Deletion and replacement are skipped at the end
    // position, and std::string clamps a deletion that reaches past the end.
    std::string mutated (std::string text, std::mt19937& random)
    {
        for (int i = (int) (random() % 3); --i >= 0;)
        {
            const auto at = text.empty() ? 0 : random() % (text.size() + 1);

            switch (random() % 3)
            {
                case 0:  text.insert (at, randomToken (random)); break;
                case 1:  if (at < text.size()) text.erase (at, 1 + random() % 3); break;
                default: if (at < text.size()) text.replace (at, 1, randomToken (random)); break;
            }
        }

        return text;
    }

    // Writes each byte outside printable ASCII as \x and hex, so a failing text shows its exact
    // bytes. Because char may be signed, high bytes fail the first test and are escaped too.
    std::string printable (const std::string& text)
    {
        std::string out;

        for (const auto c : text)
            out += (c >= 0x20 && c < 0x7f) ? std::string (1, c) : "\\x" + juce::String::toHexString ((int) (unsigned char) c).toStdString();

        return out;
    }
}

TEST (StrictJsonDifferential, GuardAgreesWithARecursiveReader)
{
    // The fixed seed makes each run produce the same texts.
    std::mt19937 random (14);
    int accepted = 0, refused = 0;

    for (int i = 0; i < 20000; ++i)
    {
        std::string text;

        // Every fourth text is a random run of tokens and is mostly refused. The rest start from a
        // well-formed value, so after mutation many still pass or break at a single point.
        if (i % 4 == 0)
            for (int n = (int) (random() % 12); --n >= 0;)
                text += randomToken (random);
        else
            text = mutated (randomValue (random, 0), random);

        const auto expected = ReferenceReader (text).accepts();
        // ASSERT stops at the first disagreement and prints that text.
        ASSERT_EQ (guardAccepts (text), expected) << printable (text);
        ++(expected ? accepted : refused);
    }

    // Both outcomes are well represented, so the comparison says something.
    EXPECT_GT (accepted, 3000);
    EXPECT_GT (refused, 3000);
}
