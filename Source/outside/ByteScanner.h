#pragma once

#include "OutsideText.h"

#include <string_view>
#include <unordered_set>

namespace sivorn
{

/** How a grammar check of outside text ended. */
enum class ScanOutcome { ok, syntax, tooDeep, tooMany, tooManyNames, nameTooLong, outOfRange };

/**
    The cursor and counters that the grammar checkers of outside text share: a position
    in a byte range, the limits, the count of values so far and the names met.
*/
class ByteScanner
{
public:
    ByteScanner (const char* bytes, size_t size, const OutsideTextLimits& limits)
        : p (reinterpret_cast<const uint8_t*> (bytes)), start (p), end (p + size),
          maxDepth (limits.maxDepth), maxValues (limits.maxValues), maxNames (limits.maxNames),
          maxNameBytes (limits.maxNameBytes)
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
            case ScanOutcome::tooManyNames: return juce::Result::fail ("Text holds too many different names" + where);
            case ScanOutcome::nameTooLong: return juce::Result::fail ("Text holds a name that is too long" + where);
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

    /**
        A name that the parser keeps in JUCE's process-wide pool of identifiers (a JSON key,
        an XML attribute name, a tag that becomes a ValueTree type), which inserts each new
        one into a sorted array: refused when it is longer than the limit, or once there are
        more different ones than the limit. Names are measured and compared as written, so
        an escape counts its bytes and two spellings of one name count twice.
    */
    ScanOutcome countName (const uint8_t* nameStart, const uint8_t* nameEnd)
    {
        const auto length = (size_t) (nameEnd - nameStart);

        if (length > maxNameBytes)
            return ScanOutcome::nameTooLong;

        const std::string_view name (reinterpret_cast<const char*> (nameStart), length);

        if (names.insert (name).second && names.size() > (size_t) maxNames)
            return ScanOutcome::tooManyNames;

        return ScanOutcome::ok;
    }

    const uint8_t* p;
    const uint8_t* const start;
    const uint8_t* const end;
    const int maxDepth, maxValues, maxNames;
    const size_t maxNameBytes;

private:
    int numValues = 0;
    std::unordered_set<std::string_view> names;
};

} // namespace sivorn
