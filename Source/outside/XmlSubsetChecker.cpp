/*
 * Checks an XML text in one pass without recursion. run may first read an XML declaration through
 * readAttributes with "?>" as its end, then steps through the root one piece at a time (a byte of
 * text or a reference, an end tag, or a start tag) until no element is open, and after that allows
 * only blanks. The vector open keeps the name of each unclosed element as a pointer and length
 * into the input, so end tags are matched by comparing bytes without copying. Each tag and
 * attribute name, those of the declaration included, goes through readCountedName, which counts it
 * as a value and as a name.
 */
#include "XmlSubsetChecker.h"

#include "ByteScanner.h"

#include <vector>

namespace sivorn
{

namespace
{
    using Outcome = ScanOutcome;

    // A name as a pointer into the scanned bytes and its length; nothing is copied, so a Name is
    // usable only while those bytes live.
    struct Name
    {
        const uint8_t* start;
        size_t length;
    };

    class XmlScanner : public ByteScanner
    {
    public:
        using ByteScanner::ByteScanner;

        Outcome run()
        {
            skipSpaces();

            // The declaration needs a blank or '?' after "<?xml", so "<?xml-stylesheet" is not one
            // and later fails as a start tag with an empty name; p + 5 < end keeps p[5] in range.
            if (startsWith ("<?xml") && p + 5 < end && (isSpace (p[5]) || p[5] == '?'))
            {
                p += 5;

                // selfClosing has no meaning for a declaration.
                bool ignored = false;

                if (const auto declaration = readAttributes ("?>", ignored); declaration != Outcome::ok)
                    return declaration;

                skipSpaces();
            }

            // Text or any other construct before the root is refused here.
            if (p == end || *p != '<')
                return Outcome::syntax;

            // From the root's start tag to its end tag.
            open.reserve ((size_t) juce::jlimit (0, 256, maxDepth));

            do
            {
                // A '<' not followed by '/' is always taken as a start tag, so "<!--" or "< a"
                // fails there on an empty name.
                const auto step = *p != '<'                    ? readText()
                                : p + 1 < end && p[1] == '/'   ? readEndTag()
                                                               : readStartTag();
                if (step != Outcome::ok)
                    return step;

                // This stops before the next turn would read *p at the end while elements are
                // still open; with none open the loop ends, so "<a/>" is a whole document.
                if (! open.empty() && p == end)
                    return Outcome::syntax;
            }
            while (! open.empty());

            // Only blanks may follow the root; a second element or a comment after it is refused.
            skipSpaces();
            return p == end ? Outcome::ok : Outcome::syntax;
        }

    private:
        // ASCII only: a name that starts with a byte from 0x80 on is refused.
        static bool isNameStart (uint8_t c) noexcept  { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'; }
        static bool isNameChar (uint8_t c) noexcept   { return isNameStart (c) || isDigit (c) || c == '-' || c == '.'; }

        // Raw control characters other than tab, line feed and carriage return are not XML.
        static bool isForbiddenControl (uint8_t c) noexcept { return c < 0x20 && ! isSpace (c); }

        // One character of text, or a reference.
        Outcome readText() noexcept
        {
            if (*p == '&')
                return readReference() ? Outcome::ok : Outcome::syntax;

            // Text advances one byte at a time; bytes from 0x80 on and '>' pass.
            return isForbiddenControl (*p++) ? Outcome::syntax : Outcome::ok;
        }

        Outcome readEndTag() noexcept
        {
            // An end tag with nothing open, such as a root that begins with "</", is refused.
            if (open.empty())
                return Outcome::syntax;

            p += 2;
            const auto closing = readName();

            // An empty or different name fails here, since each open name has at least one byte.
            if (closing.length != open.back().length || memcmp (closing.start, open.back().start, closing.length) != 0)
                return Outcome::syntax;

            skipSpaces();

            if (p == end || *p != '>')
                return Outcome::syntax;

            ++p;
            open.pop_back();
            return Outcome::ok;
        }

        // At the depth it would have as a child of what is open; a self-closing tag opens nothing.
        Outcome readStartTag()
        {
            // With maxDepth 2, the tag c in "<a><b><c/></b></a>" is refused even though it opens
            // nothing.
            if ((int) open.size() >= maxDepth)
                return Outcome::tooDeep;

            ++p;
            Name name {};

            if (const auto read = readCountedName (name); read != Outcome::ok)
                return read;

            bool selfClosing = false;

            if (const auto attributes = readAttributes (nullptr, selfClosing); attributes != Outcome::ok)
                return attributes;

            // Only an element that is not self-closing waits for its end tag.
            if (! selfClosing)
                open.push_back (name);

            return Outcome::ok;
        }

        // A tag or attribute name, counted as a value and as a name: JUCE makes an
        // element or attribute and pools the name as an identifier.
        Outcome readCountedName (Name& name)
        {
            name = readName();

            if (name.length == 0)
                return Outcome::syntax;

            if (! countValue())
                return Outcome::tooMany;

            return countName (name.start, name.start + name.length);
        }

        Name readName() noexcept
        {
            const auto* nameStart = p;

            // The name is empty unless its first byte may start one.
            if (p < end && isNameStart (*p))
                while (++p < end && isNameChar (*p)) {}

            return { nameStart, (size_t) (p - nameStart) };
        }

        // (S attribute)* S? and then the end of the tag: "/>" or ">" for an element, or the
        // given end of the XML declaration. Leaves p after the end.
        Outcome readAttributes (const char* declarationEnd, bool& selfClosing)
        {
            for (;;)
            {
                const auto* beforeSpaces = p;
                skipSpaces();

                // A declaration ends only at declarationEnd; "/>" and ">" do not end it.
                if (declarationEnd != nullptr && startsWith (declarationEnd))
                {
                    p += strlen (declarationEnd);
                    return Outcome::ok;
                }

                if (declarationEnd == nullptr && (startsWith ("/>") || startsWith (">")))
                {
                    selfClosing = *p == '/';
                    p += selfClosing ? 2 : 1;
                    return Outcome::ok;
                }

                // Nothing but blanks was skipped and no end was found, so an attribute must follow
                // at least one blank: in <a b="1"c="2"> the c is refused.
                if (p == beforeSpaces)
                    return Outcome::syntax;

                Name name {};

                if (const auto read = readCountedName (name); read != Outcome::ok)
                    return read;

                skipSpaces();

                if (p == end || *p != '=')
                    return Outcome::syntax;

                ++p;
                skipSpaces();

                if (p == end || (*p != '"' && *p != '\''))
                    return Outcome::syntax;

                // Element values may hold references; declaration values may hold only name
                // characters.
                if (! (declarationEnd == nullptr ? readQuoted() : readDeclarationValue()))
                    return Outcome::syntax;
            }
        }

        // JUCE ends the declaration at the first "?>", in a value or not: its values are
        // plain words ("1.0", "UTF-8", "yes").
        bool readDeclarationValue() noexcept
        {
            const auto quote = *p++;

            while (p < end && isNameChar (*p))
                ++p;

            // version="1 0" fails at the blank, which is neither a name character nor the quote.
            return p < end && *p++ == quote;
        }

        bool readQuoted() noexcept
        {
            const auto quote = *p++;

            while (p < end)
            {
                const auto c = *p;

                // Only the kind of quote that opened the value closes it; the other kind may
                // appear inside.
                if (c == quote)
                {
                    ++p;
                    return true;
                }

                if (c == '&')
                {
                    if (! readReference())
                        return false;

                    // readReference has already moved p past the reference, so p is not advanced
                    // again.
                    continue;
                }

                // A raw '<' in a value is refused, as XML requires.
                if (c == '<' || isForbiddenControl (c))
                    return false;

                ++p;
            }

            return false;
        }

        bool readReference() noexcept
        {
            ++p; // the ampersand

            // Each entity is matched with its semicolon: "&amp" without one falls through to the
            // '#' test and is refused.
            for (const auto* entity : { "amp;", "lt;", "gt;", "quot;", "apos;" })
            {
                if (startsWith (entity))
                {
                    p += strlen (entity);
                    return true;
                }
            }

            if (p == end || *p != '#')
                return false;

            ++p;
            // Only a lowercase x opens a hex reference; "&#X41;" is refused at the X, with no
            // digits read.
            const bool hex = p < end && *p == 'x';
            p += hex ? 1 : 0;

            // Six hex or seven decimal digits reach 0x10ffff (1114111) yet stay at most 0xffffff
            // or 9999999, well inside uint32_t; leading zeros count as digits.
            const int maxDigits = hex ? 6 : 7;
            uint32_t value = 0;
            int digits = 0;

            for (; p < end && (hex ? isHexDigit (*p) : isDigit (*p)); ++p)
            {
                if (++digits > maxDigits)
                    return false;

                // OR-ing with 0x20 lowers 'A' to 'F' to 'a' to 'f'.
                const auto digit = isDigit (*p) ? (uint32_t) (*p - '0') : (uint32_t) ((*p | 0x20) - 'a' + 10);
                value = value * (hex ? 16u : 10u) + digit;
            }

            if (digits == 0 || p == end || *p != ';')
                return false;

            ++p;
            // Zero, surrogates and values past U+10FFFF are refused: "&#x110000;" has only six
            // digits but fails here.
            return value >= 1 && value <= 0x10ffff && ! (value >= 0xd800 && value <= 0xdfff);
        }

        // The innermost open element is last; end tags are matched against back().
        std::vector<Name> open; // the elements not yet closed
    };
}

juce::Result checkXmlSubset (const char* bytes, size_t size, const OutsideTextLimits& limits)
{
    XmlScanner scanner (bytes, size, limits);
    const auto outcome = scanner.run();
    return scanner.toResult (outcome, "Text is not in the XML subset the plug-in writes");
}

} // namespace sivorn
