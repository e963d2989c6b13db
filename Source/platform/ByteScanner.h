#pragma once

#include <juce_core/juce_core.h>

namespace sivorn
{

/** How a grammar check of outside text ended. */
enum class ScanOutcome { ok, syntax, tooDeep, tooMany, outOfRange };

/**
    The cursor and counters that the grammar checkers of outside text share: a position
    in a byte range, the depth and value limits, and the count of values so far.
*/
class ByteScanner
{
public:
    ByteScanner (const char* bytes, size_t size, int maxDepthToUse, int maxValuesToUse) noexcept
        : p (reinterpret_cast<const uint8_t*> (bytes)), start (p), end (p + size),
          maxDepth (maxDepthToUse), maxValues (maxValuesToUse)
    {
    }

    size_t offset() const noexcept { return (size_t) (p - start); }

    /** The outcome as a result; a syntax error is described by the grammar's own words. */
    juce::Result toResult (ScanOutcome outcome, const juce::String& syntaxError) const
    {
        const auto where = " (at byte " + juce::String ((juce::int64) offset()) + ")";

        switch (outcome)
        {
            case ScanOutcome::ok:          return juce::Result::ok();
            case ScanOutcome::tooDeep:     return juce::Result::fail ("Text is nested too deeply" + where);
            case ScanOutcome::tooMany:     return juce::Result::fail ("Text holds too many values" + where);
            case ScanOutcome::outOfRange:  return juce::Result::fail ("Number out of range" + where);
            case ScanOutcome::syntax:      break;
        }

        return juce::Result::fail (syntaxError + where);
    }

protected:
    static bool isDigit (uint8_t c) noexcept      { return c >= '0' && c <= '9'; }
    static bool isHexDigit (uint8_t c) noexcept   { return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
    static bool isSpace (uint8_t c) noexcept      { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    bool startsWith (const char* text) const noexcept
    {
        const auto length = strlen (text);
        return (size_t) (end - p) >= length && memcmp (p, text, length) == 0;
    }

    void skipSpaces() noexcept
    {
        while (p < end && isSpace (*p))
            ++p;
    }

    bool countValue() noexcept { return ++numValues <= maxValues; }

    const uint8_t* p;
    const uint8_t* const start;
    const uint8_t* const end;
    const int maxDepth, maxValues;

private:
    int numValues = 0;
};

} // namespace sivorn
