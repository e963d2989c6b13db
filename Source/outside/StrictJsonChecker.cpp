/*
 * Checks a JSON text in one pass without recursion. run alternates readValue and endValue, and the
 * vector open holds a bracket for each container not yet closed, so nesting is bounded by maxDepth
 * instead of the call stack. readValue takes a scalar or an empty container whole, or opens a
 * container (reading its first key in an object) and reports that a value follows. endValue closes
 * finished containers and steps past a comma, reading the next key in an object. Values and keys
 * go through countValue and keys through countName, and checkStrictJson turns the outcome into a
 * juce::Result.
 */
#include "StrictJsonChecker.h"

#include "ByteScanner.h"

#include <vector>

namespace sivorn
{

namespace
{
    // JUCE's reader gathers the digits before a point or exponent in an int64 and an
    // exponent in an int, both without an overflow check.
    constexpr const char* largestIntegerPart = "9223372036854775807";
    // Nine significant digits are at most 999999999, which fits in a 32-bit int; leading zeros are
    // skipped before counting, so "1e0000000005" passes.
    constexpr int maxExponentDigits = 9;

    using Outcome = ScanOutcome;

    class JsonScanner : public ByteScanner
    {
    public:
        using ByteScanner::ByteScanner;

        Outcome run()
        {
            skipSpaces();

            if (p == end)
                return Outcome::ok; // nothing but blanks: it parses to nothing

            // Capped at 256 so a large maxDepth allocates nothing up front; deeper nesting still
            // grows the vector.
            open.reserve ((size_t) juce::jlimit (0, 256, maxDepth));

            for (;;)
            {
                // Set when a container was opened with content: its first value is read next, with
                // no comma or closer in between.
                bool valueFollows = false;

                if (const auto value = readValue (valueFollows); value != Outcome::ok)
                    return value;

                if (valueFollows)
                    continue;

                bool finished = false;

                // finished is set once the outermost value has closed, and then only blanks may
                // follow.
                if (const auto next = endValue (finished); next != Outcome::ok || finished)
                    return next;
            }
        }

    private:
        static uint8_t closerOf (uint8_t bracket) noexcept { return bracket == '{' ? '}' : ']'; }

        // A scalar or an empty container; or the opening of a container, up to where its
        // first value follows.
        Outcome readValue (bool& valueFollows)
        {
            skipSpaces();

            if (p == end)
                return Outcome::syntax;

            // Counted before its kind is known, so each scalar and each container, empty or not,
            // is one value.
            if (! countValue())
                return Outcome::tooMany;

            if (*p != '{' && *p != '[')
                return readScalar();

            // Checked for empty containers too: with maxDepth 1, "[[]]" is refused at the inner
            // bracket.
            if ((int) open.size() >= maxDepth)
                return Outcome::tooDeep;

            const auto bracket = *p++;
            skipSpaces();

            // An empty container closes at once and pushes nothing.
            if (p < end && *p == closerOf (bracket))
            {
                ++p;
                return Outcome::ok;
            }

            open.push_back (bracket);
            valueFollows = true;
            return bracket == '{' ? readKey() : Outcome::ok;
        }

        // After a value: the containers it ends are closed, then a comma leads to the next
        // value (after its key in an object); finished once the outermost value has ended.
        Outcome endValue (bool& finished)
        {
            for (;;)
            {
                skipSpaces();

                if (open.empty())
                {
                    finished = true;
                    return p == end ? Outcome::ok : Outcome::syntax;
                }

                if (p == end)
                    return Outcome::syntax;

                if (*p == closerOf (open.back()))
                {
                    ++p;
                    open.pop_back();
                    continue;
                }

                if (*p != ',')
                    return Outcome::syntax;

                ++p;
                // A trailing comma is refused on the next turn: in "[1,]" readValue sees ']',
                // which readScalar matches as no scalar.
                return open.back() == '{' ? readKey() : Outcome::ok;
            }
        }

        // A key and its colon; the key counts as a value, as the parser makes an Identifier of it.
        Outcome readKey()
        {
            skipSpaces();

            if (p == end || *p != '"')
                return Outcome::syntax;

            if (! countValue())
                return Outcome::tooMany;

            const auto* keyStart = p;

            if (! readString())
                return Outcome::syntax;

            // The name is the bytes between the quotes as written, with escapes not decoded.
            if (const auto name = countName (keyStart + 1, p - 1); name != Outcome::ok)
                return name;

            skipSpaces();

            if (p == end || *p != ':')
                return Outcome::syntax;

            ++p;
            return Outcome::ok;
        }

        Outcome readScalar()
        {
            const auto c = *p;

            if (c == '"')
                return readString() ? Outcome::ok : Outcome::syntax;

            if (c == '-' || isDigit (c))
                return readNumber();

            return readWord ("true") || readWord ("false") || readWord ("null") ? Outcome::ok : Outcome::syntax;
        }

        bool readWord (const char* word) noexcept
        {
            if (! startsWith (word))
                return false;

            p += strlen (word);
            return true;
        }

        bool readString() noexcept
        {
            ++p; // the opening quote

            while (p < end)
            {
                const auto c = *p++;

                if (c == '"')
                    return true;

                // Raw control characters are refused as RFC 8259 requires; bytes from 0x80 on
                // pass, since the text is already valid UTF-8.
                if (c < 0x20)
                    return false;

                if (c != '\\')
                    continue;

                if (p == end)
                    return false;

                const auto escaped = *p++;

                if (escaped == 'u')
                {
                    // Exactly four hex digits must follow the u.
                    for (int i = 0; i < 4; ++i, ++p)
                        if (p == end || ! isHexDigit (*p))
                            return false;
                }
                else if (strchr ("\"\\/bfnrta", escaped) == nullptr || escaped == 0)
                {
                    return false;
                }
            }

            return false;
        }

        // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
        Outcome readNumber() noexcept
        {
            if (*p == '-')
                ++p;

            if (p == end || ! isDigit (*p))
                return Outcome::syntax;

            const auto* integerStart = p;

            // A leading zero stands alone: in "01" the number ends after the 0, and endValue
            // refuses the 1.
            if (*p == '0')
                ++p;
            else
                while (p < end && isDigit (*p))
                    ++p;

            // The sign is not among these digits.
            const auto integerDigits = (size_t) (p - integerStart);
            const auto largestDigits = strlen (largestIntegerPart);

            if (integerDigits > largestDigits
                 || (integerDigits == largestDigits && memcmp (integerStart, largestIntegerPart, largestDigits) > 0))
                return Outcome::outOfRange;

            if (p < end && *p == '.')
            {
                ++p;

                if (p == end || ! isDigit (*p))
                    return Outcome::syntax;

                while (p < end && isDigit (*p))
                    ++p;
            }

            if (p < end && (*p == 'e' || *p == 'E'))
            {
                ++p;

                if (p < end && (*p == '+' || *p == '-'))
                    ++p;

                if (p == end || ! isDigit (*p))
                    return Outcome::syntax;

                // Leading zeros of the exponent add nothing to its value, so they are not counted.
                while (p < end && *p == '0')
                    ++p;

                const auto* significantStart = p;

                while (p < end && isDigit (*p))
                    ++p;

                if (p - significantStart > maxExponentDigits)
                    return Outcome::outOfRange;
            }

            return Outcome::ok;
        }

        std::vector<uint8_t> open; // '{' or '[' for each container not yet closed
    };
}

juce::Result checkStrictJson (const char* bytes, size_t size, const OutsideTextLimits& limits)
{
    JsonScanner scanner (bytes, size, limits);
    const auto outcome = scanner.run();
    return scanner.toResult (outcome, "Text is not standard JSON");
}

} // namespace sivorn
