/*
 * Validates a JSON text in one pass without recursion: run walks the values with an explicit stack
 * of open brackets, alternating between expecting a value and handling what follows one. readKey,
 * readString and readNumber each consume one token from the shared cursor p. Every value and
 * object key is counted through countValue, and the stack size bounds the depth, so the limits
 * checked here match what a parse would reach. The first failure ends the scan, and its outcome
 * becomes the Result.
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
    // Nine significant digits keep an exponent below 10^9; leading zeros are skipped first and do
    // not count toward the nine.
    constexpr int maxExponentDigits = 9;

    using Outcome = ScanOutcome;

    class JsonScanner : public ByteScanner
    {
    public:
        using ByteScanner::ByteScanner;

        Outcome run()
        {
            skipSpaces();

            // Empty or all-whitespace text passes as ok here, before any value is counted.
            if (p == end)
                return Outcome::ok;

            std::vector<uint8_t> open; // '{' or '[' for each container not yet closed
            // The reservation is capped at 256, so a huge maxDepth allocates nothing large up
            // front; deeper nesting grows the vector as needed.
            open.reserve ((size_t) juce::jlimit (0, 256, maxDepth));

            for (;;)
            {
                // A value is expected here.
                skipSpaces();

                if (p == end)
                    return Outcome::syntax;

                // A false from countValue is reported as tooMany before the value is read, so each
                // bracket counts as a value too.
                if (! countValue())
                    return Outcome::tooMany;

                if (*p == '{' || *p == '[')
                {
                    // With maxDepth 0 any container is refused, while a lone scalar still passes.
                    if ((int) open.size() >= maxDepth)
                        return Outcome::tooDeep;

                    const auto bracket = *p++;
                    open.push_back (bracket);
                    skipSpaces();

                    // An empty container closes at once and falls through to the code after a
                    // value; otherwise an object needs its first key, and the loop comes back
                    // expecting that key's value.
                    if (p < end && *p == closerOf (bracket))
                    {
                        ++p;
                        open.pop_back();
                    }
                    else
                    {
                        if (bracket == '{')
                            if (const auto keyOutcome = readKey(); keyOutcome != Outcome::ok)
                                return keyOutcome;

                        continue;
                    }
                }
                else if (const auto scalar = readScalar(); scalar != Outcome::ok)
                {
                    return scalar;
                }

                // A value has ended: close what it ends, or move on to the next one.
                for (;;)
                {
                    skipSpaces();

                    // With every container closed, only trailing whitespace may remain, so "1 2"
                    // fails here as syntax.
                    if (open.empty())
                        return p == end ? Outcome::ok : Outcome::syntax;

                    if (p == end)
                        return Outcome::syntax;

                    if (*p == closerOf (open.back()))
                    {
                        ++p;
                        open.pop_back();
                        continue;
                    }

                    // After a comma the outer loop expects a value, so a trailing comma as in
                    // "[1,]" fails when ']' reaches readScalar.
                    if (*p != ',')
                        return Outcome::syntax;

                    ++p;

                    if (open.back() == '{')
                        if (const auto keyOutcome = readKey(); keyOutcome != Outcome::ok)
                            return keyOutcome;

                    break;
                }
            }
        }

    private:
        static uint8_t closerOf (uint8_t bracket) noexcept { return bracket == '{' ? '}' : ']'; }

        // A key and its colon; the key counts as a value, as the parser makes an Identifier of it.
        Outcome readKey()
        {
            skipSpaces();

            if (p == end || *p != '"')
                return Outcome::syntax;

            if (! countValue())
                return Outcome::tooMany;

            if (! readString())
                return Outcome::syntax;

            skipSpaces();

            if (p == end || *p != ':')
                return Outcome::syntax;

            ++p;
            return Outcome::ok;
        }

        Outcome readScalar()
        {
            // The caller has already checked that p is not at end.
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

                // Raw control bytes below 0x20 are refused inside a string; bytes at or above 0x80
                // pass, since the input is already valid UTF-8.
                if (c < 0x20)
                    return false;

                if (c != '\\')
                    continue;

                if (p == end)
                    return false;

                const auto escaped = *p++;

                if (escaped == 'u')
                {
                    for (int i = 0; i < 4; ++i, ++p)
                        if (p == end || ! isHexDigit (*p))
                            return false;
                }
                else if (strchr ("\"\\/bfnrta", escaped) == nullptr || escaped == 0)
                {
                    // strchr also matches the terminating zero of its set, which is why a zero
                    // byte after the backslash needs its own test.
                    return false;
                }
            }

            // Reaching the end without a closing quote fails.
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

            // A leading 0 takes just that digit, so "012" stops after the 0 and the leftover
            // digits fail as syntax back in run.
            if (*p == '0')
                ++p;
            else
                while (p < end && isDigit (*p))
                    ++p;

            const auto integerDigits = (size_t) (p - integerStart);
            const auto largestDigits = strlen (largestIntegerPart);

            // Equal-length digit strings without leading zeros compare like the numbers they
            // spell, so memcmp orders them; "9223372036854775808" is refused as out of range. The
            // minus sign is not counted, so the same magnitude is refused when negative too.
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

                // Leading exponent zeros are skipped, so "1e0000000002" passes, while
                // "1e1000000000", with ten significant digits, is out of range.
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
    };
}

juce::Result checkStrictJson (const char* bytes, size_t size, int maxDepth, int maxValues)
{
    // Each call uses its own scanner, so no state carries over between checks.
    JsonScanner scanner (bytes, size, maxDepth, maxValues);
    const auto outcome = scanner.run();
    return scanner.toResult (outcome, "Text is not standard JSON");
}

} // namespace sivorn
