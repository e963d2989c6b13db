#pragma once

#include <charconv>
#include <string_view>

/** The numbers of SVG's attributes, path data and styles, read from bytes. */
namespace sivorn::svg
{

inline bool isDigit (char c) noexcept    { return c >= '0' && c <= '9'; }
inline bool isAsciiLetter (char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool isBlank (char c) noexcept    { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

/** A cursor over a value's bytes. */
struct Cursor
{
    const char* p = nullptr;
    const char* end = nullptr;

    Cursor() = default;
    explicit Cursor (std::string_view text) noexcept : p (text.data()), end (text.data() + text.size()) {}

    bool atEnd() const noexcept          { return p == end; }
    char peek() const noexcept           { return p < end ? *p : '\0'; }
    bool skip (char c) noexcept          { return p < end && *p == c ? (++p, true) : false; }
    void skipBlanks() noexcept           { while (p < end && isBlank (*p)) ++p; }

    /** Blanks, then at most one comma, then blanks: what may stand between two numbers of a list. */
    void skipListSeparator() noexcept    { skipBlanks(); if (skip (',')) skipBlanks(); }

    std::string_view rest() const noexcept { return { p, (size_t) (end - p) }; }
};

/**
    One number: [+-]? (digits [. digits?] | . digits) ([eE] [+-]? digits)?, read as far as
    it goes ("1.5.5" is 1.5, then .5; "1e-3-2" is 0.001, then -2). An 'e' not followed by
    an exponent is left unread ("2em" is 2, then "em"). False, with the cursor where it
    was, when there is no number there or it is past a double's range.
*/
inline bool readNumber (Cursor& c, double& value) noexcept
{
    auto p = c.p;
    const auto sign = p;

    if (p < c.end && (*p == '+' || *p == '-'))
        ++p;

    const auto digits = p;

    while (p < c.end && isDigit (*p))
        ++p;

    bool any = p != digits;

    if (p < c.end && *p == '.')
    {
        const auto fraction = ++p;

        while (p < c.end && isDigit (*p))
            ++p;

        if (p == fraction && ! any)
            return false;

        any = true;
    }

    if (! any)
        return false;

    if (p < c.end && (*p == 'e' || *p == 'E'))
    {
        auto q = p + 1;

        if (q < c.end && (*q == '+' || *q == '-'))
            ++q;

        if (q < c.end && isDigit (*q))
        {
            while (q < c.end && isDigit (*q))
                ++q;

            p = q;
        }
    }

    // from_chars takes no '+'.
    const auto first = *sign == '+' ? sign + 1 : sign;
    double parsed = 0.0;
    const auto [ptr, error] = std::from_chars (first, p, parsed, std::chars_format::general);

    if (error != std::errc() || ptr != p)
        return false;

    value = parsed;
    c.p = p;
    return true;
}

/** A value that is one number and nothing else but blanks around it. */
inline bool parseNumber (std::string_view text, double& value) noexcept
{
    Cursor c (text);
    c.skipBlanks();

    if (! readNumber (c, value))
        return false;

    c.skipBlanks();
    return c.atEnd();
}

} // namespace sivorn::svg
