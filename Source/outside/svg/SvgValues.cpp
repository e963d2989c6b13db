/*
 * Parses SVG attribute and CSS property values (lengths, number lists, colours, paints, url and
 * href references, transform lists, view boxes, preserveAspectRatio) and builds the map from a
 * view box into a viewport. Each parser wraps its text in a Cursor and reads it with the small
 * helpers in the anonymous namespace: readWord for keywords, readUnit, readColour, readArguments.
 * Most of them succeed only when the whole text is used up. Helpers that can fail part-way read
 * through a copy of the cursor (a "probe") and write it back only on success, so a failed try
 * leaves the caller's position where it was. Paints are built on readColour, adding none,
 * currentColor and url() references with an optional fallback.
 */
#include "SvgValues.h"

#include "SvgColourNames.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace sivorn::svg
{

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double fontSize = 16.0;   // CSS's medium: what em and ex stand on, with no text to size

    // Folds only ASCII A-Z; every other byte, including UTF-8 bytes, passes through unchanged, so
    // the case-insensitive comparisons here ignore case for ASCII letters only.
    char lowerCase (char c) noexcept { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; }

    // A keyword read as far as letters, digits and '-' go.
    std::string_view readWord (Cursor& c) noexcept
    {
        // Gives an empty view and leaves the cursor in place when the first byte is none of those;
        // callers rely on this to see that there is no keyword or unit.
        const auto start = c.p;

        while (! c.atEnd() && (isAsciiLetter (c.peek()) || isDigit (c.peek()) || c.peek() == '-'))
            ++c.p;

        return { start, (size_t) (c.p - start) };
    }

    // '%' is tried first because it is not a word byte. A unit word is read through a probe and
    // taken only when it matches, ignoring case, so "12PX" gives px.
    bool readUnit (Cursor& c, Length::Unit& unit) noexcept
    {
        if (c.skip ('%'))
        {
            unit = Length::Unit::percent;
            return true;
        }

        struct Suffix { std::string_view name; Length::Unit unit; };
        static constexpr Suffix suffixes[] {
            { "px", Length::Unit::px }, { "pt", Length::Unit::pt }, { "pc", Length::Unit::pc },
            { "mm", Length::Unit::mm }, { "cm", Length::Unit::cm }, { "in", Length::Unit::in },
            { "em", Length::Unit::em }, { "ex", Length::Unit::ex },
        };

        auto probe = c;
        const auto word = readWord (probe);

        // No word follows the number, as in "10" or the "10" of "10 20": a unitless length, and
        // the cursor stays where it is.
        if (word.empty())
        {
            unit = Length::Unit::none;
            return true;
        }

        for (const auto& s : suffixes)
        {
            if (equalsIgnoringCase (word, s.name))
            {
                unit = s.unit;
                c = probe;
                return true;
            }
        }

        // A word that is no unit, such as the "deg" of "10deg", makes the length fail; readLength
        // then puts the cursor back to before the number.
        return false;
    }

    int hexValue (char c) noexcept
    {
        // Returns -1 for any non-hex byte; readColour's digit scan stops there, and parseHexColour
        // fails on it.
        if (isDigit (c)) return c - '0';
        c = lowerCase (c);
        return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    }

    bool parseHexColour (std::string_view digits, Colour& colour) noexcept
    {
        // Sized for the longest form, #rrggbbaa. Longer runs of digits are refused before anything
        // is written into it.
        int v[8] {};

        if (digits.size() > std::size (v))
            return false;

        for (size_t i = 0; i < digits.size(); ++i)
            if ((v[i] = hexValue (digits[i])) < 0)
                return false;

        const auto n = digits.size();

        // Short forms double each digit (v * 17 is v * 16 + v), so "#f80" gives 255, 136, 0; a
        // fourth digit sets alpha, and "#0008" has alpha 136 / 255, about 0.53.
        if (n == 3 || n == 4)
        {
            colour = { (uint8_t) (v[0] * 17), (uint8_t) (v[1] * 17), (uint8_t) (v[2] * 17),
                       n == 4 ? v[3] * 17 / 255.0 : 1.0 };
            return true;
        }

        // Long forms pair digits high then low: "#ff000080" is red with alpha 128 / 255, about
        // 0.50. Runs of 1, 2, 5 or 7 digits fall through to false.
        if (n == 6 || n == 8)
        {
            colour = { (uint8_t) (v[0] * 16 + v[1]), (uint8_t) (v[2] * 16 + v[3]), (uint8_t) (v[4] * 16 + v[5]),
                       n == 8 ? (v[6] * 16 + v[7]) / 255.0 : 1.0 };
            return true;
        }

        return false;
    }

    uint8_t channel (double value) noexcept
    {
        // Clamped before rounding, so rgb(300, -5, 0) gives 255, 0, 0 rather than a value that
        // wraps in the uint8_t cast.
        return (uint8_t) std::lround (std::clamp (value, 0.0, 255.0));
    }

    double unitClamp (double value) noexcept { return std::clamp (value, 0.0, 1.0); }

    // The arguments of rgb(), hsl() and their a-forms: three, then perhaps an alpha, apart by
    // commas throughout or by blanks with a '/' before the alpha.
    struct ColourArguments
    {
        // The numbers read, in order; percent[i] records whether '%' followed value i, and count
        // is how many values were read.
        double values[4] {};
        bool percent[4] {};
        int count = 0;
    };

    // Starts just after '('. The byte after the first value settles the style: a ',' there commits
    // every later separator to commas; otherwise blanks part the values and only the alpha needs
    // '/'. So "rgb(255, 0, 0)" and "rgb(255 0 0 / 50%)" both read, while "rgb(1,2 3)" fails.
    bool readColourArguments (Cursor& c, ColourArguments& args) noexcept
    {
        c.skipBlanks();
        bool commas = false;

        for (int i = 0; i < 4; ++i)
        {
            if (i > 0)
            {
                c.skipBlanks();

                // A ')' ends the list early; with fewer than three values read, the final count
                // check fails, as for "rgb(1,2)".
                if (c.skip (')'))
                    break;

                if (i == 1)
                    commas = c.skip (',');
                else if (commas ? ! c.skip (',') : (i == 3 && ! c.skip ('/')))
                    return false;

                c.skipBlanks();
            }

            if (! readNumber (c, args.values[i]))
                return false;

            // hsl's hue may carry "deg".
            if (i == 0 && ! c.atEnd() && isAsciiLetter (c.peek()))
            {
                if (! equalsIgnoringCase (readWord (c), "deg"))
                    return false;
            }

            args.percent[i] = c.skip ('%');
            args.count = i + 1;

            // After a fourth value only blanks and ')' may follow.
            if (i == 3)
            {
                c.skipBlanks();
                if (! c.skip (')'))
                    return false;
            }
        }

        return args.count >= 3;
    }

    // Standard HSL-to-RGB step. t is the hue shifted by a third; since the hue lies in [0, 1), one
    // wrap brings t back into [0, 1]. The result is piecewise linear between p and q.
    double hueToChannel (double p, double q, double t) noexcept
    {
        if (t < 0.0) t += 1.0;
        if (t > 1.0) t -= 1.0;
        if (t < 1.0 / 6.0) return p + (q - p) * 6.0 * t;
        if (t < 0.5) return q;
        if (t < 2.0 / 3.0) return p + (q - p) * (2.0 / 3.0 - t) * 6.0;
        return p;
    }

    bool parseColourFunction (std::string_view name, Cursor& c, Colour& colour) noexcept
    {
        // Both names of each pair behave the same: rgb() may carry an alpha, and rgba() may omit
        // it.
        const bool isRgb = equalsIgnoringCase (name, "rgb") || equalsIgnoringCase (name, "rgba");
        const bool isHsl = equalsIgnoringCase (name, "hsl") || equalsIgnoringCase (name, "hsla");

        if (! (isRgb || isHsl) || ! c.skip ('('))
            return false;

        ColourArguments args;

        if (! readColourArguments (c, args))
            return false;

        // The alpha may be a number or a percentage and is clamped: "50%" gives 0.5, and "2" gives
        // 1.
        const double alpha = args.count == 4 ? unitClamp (args.percent[3] ? args.values[3] / 100.0 : args.values[3]) : 1.0;

        if (isRgb)
        {
            double rgb[3];

            for (int i = 0; i < 3; ++i)
                rgb[i] = args.percent[i] ? args.values[i] * 255.0 / 100.0 : args.values[i];

            colour = { channel (rgb[0]), channel (rgb[1]), channel (rgb[2]), alpha };
            return true;
        }

        // hsl needs a plain hue, with or without deg, and a saturation and lightness each followed
        // by '%'; anything else is no colour.
        if (args.percent[0] || ! args.percent[1] || ! args.percent[2])
            return false;

        // The double fmod wraps negative hues as well: -120 becomes 240, and 240 / 360 is about
        // 0.667.
        const auto hue = std::fmod (std::fmod (args.values[0], 360.0) + 360.0, 360.0) / 360.0;
        const auto saturation = unitClamp (args.values[1] / 100.0);
        const auto lightness = unitClamp (args.values[2] / 100.0);
        // Traced for hsl(0, 100%, 50%): lightness is 0.5, not below 0.5, so q = 0.5 + 1 - 0.5 = 1
        // and p = 0. Red uses t = 1/3, giving q and so 255; green uses t = 0, giving p and so 0;
        // blue's t = -1/3 wraps to 2/3, giving p and so 0.
        const auto q = lightness < 0.5 ? lightness * (1.0 + saturation) : lightness + saturation - lightness * saturation;
        const auto p = 2.0 * lightness - q;

        colour = { channel (255.0 * hueToChannel (p, q, hue + 1.0 / 3.0)),
                   channel (255.0 * hueToChannel (p, q, hue)),
                   channel (255.0 * hueToChannel (p, q, hue - 1.0 / 3.0)), alpha };
        return true;
    }

    // One colour (not currentColor) read from the cursor.
    bool readColour (Cursor& c, Colour& colour) noexcept
    {
        // Takes hex digits as far as they go; a stray byte after them, as in "#fffg", stays for
        // the caller's end check to refuse.
        if (c.skip ('#'))
        {
            const auto start = c.p;

            while (! c.atEnd() && hexValue (c.peek()) >= 0)
                ++c.p;

            return parseHexColour ({ start, (size_t) (c.p - start) }, colour);
        }

        // A word followed directly by '(', with no blank between, is a colour function;
        // parseColourFunction refuses any name other than rgb, rgba, hsl and hsla.
        const auto word = readWord (c);

        if (! c.atEnd() && c.peek() == '(')
            return parseColourFunction (word, c, colour);

        if (equalsIgnoringCase (word, "transparent"))
        {
            colour = { 0, 0, 0, 0.0 };
            return true;
        }

        uint32_t rgb = 0;

        if (! findNamedColour (word, rgb))
            return false;

        // The looked-up value holds red in bits 16-23, green in bits 8-15 and blue in bits 0-7.
        colour = { (uint8_t) (rgb >> 16), (uint8_t) (rgb >> 8), (uint8_t) rgb, 1.0 };
        return true;
    }

    // The kind a keyword or colour at the cursor stands for: none, currentColor or a colour.
    bool readPlainPaint (Cursor& c, Paint::Kind& kind, Colour& colour) noexcept
    {
        // Keywords are tried on a probe, so when neither matches, readColour reads again from the
        // same start. On failure kind is already colour, but the caller rejects the whole value.
        auto probe = c;
        const auto word = readWord (probe);

        if (equalsIgnoringCase (word, "none"))
        {
            kind = Paint::Kind::none;
            c = probe;
            return true;
        }

        if (equalsIgnoringCase (word, "currentcolor"))
        {
            kind = Paint::Kind::currentColour;
            c = probe;
            return true;
        }

        kind = Paint::Kind::colour;
        return readColour (c, colour);
    }

    // Reads a transform function's "(...)" after optional blanks: up to `most` numbers, with the
    // list separator allowed between them. "()" yields zero numbers, which parseTransform then
    // refuses because no function takes none.
    bool readArguments (Cursor& c, double* args, int& count, int most) noexcept
    {
        c.skipBlanks();

        if (! c.skip ('('))
            return false;

        count = 0;
        c.skipBlanks();

        while (! c.skip (')'))
        {
            // One number more than `most` fails here, before it could be written past args.
            if (count == most)
                return false;

            if (count > 0)
                c.skipListSeparator();

            if (! readNumber (c, args[count++]))
                return false;

            c.skipBlanks();
        }

        return true;
    }
}

bool equalsIgnoringCase (std::string_view a, std::string_view b) noexcept
{
    // Sizes are compared first, so the loop never indexes past the shorter text.
    if (a.size() != b.size())
        return false;

    for (size_t i = 0; i < a.size(); ++i)
        if (lowerCase (a[i]) != lowerCase (b[i]))
            return false;

    return true;
}

// Only the view shrinks and nothing is copied; text that is all blanks becomes empty.
std::string_view trimmed (std::string_view text) noexcept
{
    while (! text.empty() && isBlank (text.front()))
        text.remove_prefix (1);

    while (! text.empty() && isBlank (text.back()))
        text.remove_suffix (1);

    return text;
}

// Absolute units use 96 user units per inch: in is 96, pt is 4/3 (72 per inch), pc is 16, and mm
// is 96 / 25.4, about 3.78. em and ex rest on the fixed 16, with ex taken as half an em. As an
// example, 50% with a base of 200 gives 100.
double Length::resolve (double percentBase) const noexcept
{
    switch (unit)
    {
        case Unit::none:
        case Unit::px:      return value;
        case Unit::pt:      return value * 4.0 / 3.0;
        case Unit::pc:      return value * 16.0;
        case Unit::mm:      return value * 96.0 / 25.4;
        case Unit::cm:      return value * 96.0 / 2.54;
        case Unit::in:      return value * 96.0;
        case Unit::em:      return value * fontSize;
        case Unit::ex:      return value * fontSize / 2.0;
        case Unit::percent: return value * percentBase / 100.0;
    }

    // Reached only when unit holds no enumerator; the raw value is returned.
    return value;
}

bool readLength (Cursor& c, Length& length) noexcept
{
    // Any failure restores the cursor: for "10deg", readNumber has already passed "10" before
    // readUnit fails, and the list reader's position must not move.
    const auto start = c;

    if (readNumber (c, length.value) && readUnit (c, length.unit))
        return true;

    c = start;
    return false;
}

bool parseLength (std::string_view text, Length& length) noexcept
{
    Cursor c (trimmed (text));
    // Trimmed first, so " 10px " parses; "10px 5" fails because text is left over.
    return readLength (c, length) && c.atEnd();
}

bool parseNumberList (std::string_view text, std::vector<double>& numbers)
{
    // Cleared first. On failure the list keeps the numbers read before the bad item, so "1,2,x"
    // returns false with {1, 2}. Blank text gives an empty list and true.
    numbers.clear();
    Cursor c (text);
    c.skipBlanks();

    while (! c.atEnd())
    {
        double value = 0.0;

        if (! readNumber (c, value))
            return false;

        numbers.push_back (value);
        c.skipListSeparator();
    }

    return true;
}

bool parseColour (std::string_view text, Colour& colour) noexcept
{
    Cursor c (trimmed (text));
    return readColour (c, colour) && c.atEnd();
}

// Works on a probe, and the caller's cursor moves only once a whole url(...) is read. An unquoted
// target ends at ')' or a blank, a quoted one at its own quote: "url( #a )" is local "a". A
// missing closing quote or ')' gives none, as does text that is not url(...) at all.
ReferenceForm readUrl (Cursor& c, std::string_view& id) noexcept
{
    auto probe = c;

    if (! equalsIgnoringCase (readWord (probe), "url") || ! probe.skip ('('))
        return ReferenceForm::none;

    probe.skipBlanks();
    const char quote = probe.peek() == '"' || probe.peek() == '\'' ? probe.peek() : '\0';

    if (quote != '\0')
        ++probe.p;

    const auto start = probe.p;

    // A quoted target also stops at ')', so "url('a)b')" then lacks its closing quote and reads as
    // none.
    while (! probe.atEnd() && probe.peek() != ')' && probe.peek() != quote && ! (quote == '\0' && isBlank (probe.peek())))
        ++probe.p;

    const std::string_view target (start, (size_t) (probe.p - start));

    if (quote != '\0' && ! probe.skip (quote))
        return ReferenceForm::none;

    probe.skipBlanks();

    if (! probe.skip (')'))
        return ReferenceForm::none;

    // Committed for outside targets as well; parsePaint then refuses those.
    c = probe;

    // A target without '#', or "#" alone, is outside; "url(#)" therefore counts as outside.
    if (target.size() < 2 || target.front() != '#')
        return ReferenceForm::outside;

    id = target.substr (1);
    return ReferenceForm::local;
}

ReferenceForm parseHref (std::string_view text, std::string_view& id) noexcept
{
    text = trimmed (text);

    // The same rule without url(): an empty href, or "#" alone, is outside.
    if (text.size() < 2 || text.front() != '#')
        return ReferenceForm::outside;

    id = text.substr (1);
    return ReferenceForm::local;
}

bool parsePaint (std::string_view text, Paint& paint, ReferenceForm& form) noexcept
{
    Cursor c (trimmed (text));
    // Reset so that no field of an earlier paint lingers; the default kind is none.
    paint = {};
    form = readUrl (c, paint.id);

    if (form == ReferenceForm::outside)
        return false;

    // A reference may be followed by a fallback, as in "url(#g) red" or "url(#g) none": its kind
    // goes to fallback and any colour to colour.
    if (form == ReferenceForm::local)
    {
        paint.kind = Paint::Kind::reference;
        c.skipBlanks();

        if (c.atEnd())
            return true;

        return readPlainPaint (c, paint.fallback, paint.colour) && (c.skipBlanks(), c.atEnd());
    }

    // With no url(), the text must be a keyword or a colour. A malformed "url(..." also lands
    // here, and readColour then refuses "url" as a colour function.
    return readPlainPaint (c, paint.kind, paint.colour) && (c.skipBlanks(), c.atEnd());
}

bool parseTransform (std::string_view text, Affine& transform) noexcept
{
    Cursor c (text);
    // Starts at the identity, so empty or blank text gives the identity and true.
    transform = {};
    c.skipBlanks();

    while (! c.atEnd())
    {
        // Function names are compared by exact case, unlike colours, so "Translate(1)" fails.
        const auto name = readWord (c);
        double args[6] {};
        int n = 0;

        if (name.empty() || ! readArguments (c, args, n, 6))
            return false;

        // Arity decides each function: a missing translate y is 0, a missing scale y equals x, and
        // rotate with a centre moves the centre to the origin, rotates, then moves it back. With
        // one rotate argument, args[1] and args[2] stay 0, so both translations are zero.
        Affine step;

        if (name == "matrix" && n == 6)
            step = { args[0], args[1], args[2], args[3], args[4], args[5] };
        else if (name == "translate" && (n == 1 || n == 2))
            step = Affine::translation (args[0], n == 2 ? args[1] : 0.0);
        else if (name == "scale" && (n == 1 || n == 2))
            step = Affine::scale (args[0], n == 2 ? args[1] : args[0]);
        else if (name == "rotate" && (n == 1 || n == 3))
            step = Affine::translation (-args[1], -args[2])
                       .followedBy (Affine::rotation (args[0] * pi / 180.0))
                       .followedBy (Affine::translation (args[1], args[2]));
        else if (name == "skewX" && n == 1)
            step = Affine::skewX (args[0] * pi / 180.0);
        else if (name == "skewY" && n == 1)
            step = Affine::skewY (args[0] * pi / 180.0);
        else
            return false;

        // The list applies from its right: the last step maps the element's own points first.
        transform = step.followedBy (transform);

        // Checked after each step, so a product that reaches infinity or NaN, as scale(1e200)
        // written twice does, stops the reading.
        if (! transform.isFinite())
            return false;

        c.skipListSeparator();
    }

    return true;
}

// Exactly four numbers; box is written only on success. "0 0 100 50" parses, while "0 0 0 50" and
// "0 0 100" fail.
bool parseViewBox (std::string_view text, ViewBox& box) noexcept
{
    Cursor c (text);
    double v[4] {};
    c.skipBlanks();

    for (int i = 0; i < 4; ++i)
    {
        if (i > 0)
            c.skipListSeparator();

        if (! readNumber (c, v[i]))
            return false;
    }

    c.skipBlanks();

    // Written as ! (v > 0), so a NaN width or height fails as well.
    if (! c.atEnd() || ! (v[2] > 0.0) || ! (v[3] > 0.0))
        return false;

    box = { v[0], v[1], v[2], v[3] };
    return true;
}

// An optional "defer" is read and ignored. Keywords match by exact case, and empty text fails
// because it is neither none nor an eight-byte align. ratio is written only on success.
bool parseAspectRatio (std::string_view text, AspectRatio& ratio) noexcept
{
    Cursor c (text);
    c.skipBlanks();
    auto word = readWord (c);

    if (word == "defer")
    {
        c.skipBlanks();
        word = readWord (c);
    }

    AspectRatio parsed;

    if (word == "none")
    {
        parsed.x = parsed.y = AspectRatio::Align::none;
    }
    else
    {
        // xMinYMin ... xMaxYMax
        if (word.size() != 8 || word[0] != 'x' || word[4] != 'Y')
            return false;

        const auto align = [] (std::string_view part, AspectRatio::Align& a)
        {
            if (part == "Min") a = AspectRatio::Align::min;
            else if (part == "Mid") a = AspectRatio::Align::mid;
            else if (part == "Max") a = AspectRatio::Align::max;
            else return false;
            return true;
        };

        if (! align (word.substr (1, 3), parsed.x) || ! align (word.substr (5, 3), parsed.y))
            return false;
    }

    c.skipBlanks();
    const auto mode = readWord (c);

    // No mode word means meet.
    if (mode == "slice")
        parsed.slice = true;
    else if (! mode.empty() && mode != "meet")
        return false;

    c.skipBlanks();

    if (! c.atEnd())
        return false;

    ratio = parsed;
    return true;
}

// Moves the box's origin to zero, scales it, then places it in the viewport. With none, each axis
// stretches on its own; otherwise one scale is used, the smaller for meet (the whole box fits) and
// the larger for slice (the viewport is covered). Box 0 0 100 50 into 200 x 200 at 0, 0 with
// xMidYMid meet gives sx = 2 and sy = 4, hence 2; y room is 200 - 100 = 100, so ty = 50. With
// slice the scale is 4, x room is -200, and tx = -100.
Affine viewBoxTransform (const ViewBox& box, const AspectRatio& ratio, double x, double y, double width, double height) noexcept
{
    auto sx = width / box.width;
    auto sy = height / box.height;

    if (ratio.x == AspectRatio::Align::none)
        return Affine::translation (-box.x, -box.y).followedBy (Affine::scale (sx, sy)).followedBy (Affine::translation (x, y));

    sx = sy = ratio.slice ? std::max (sx, sy) : std::min (sx, sy);

    const auto offset = [] (AspectRatio::Align a, double room) noexcept
    {
        return a == AspectRatio::Align::min ? 0.0 : a == AspectRatio::Align::mid ? room / 2.0 : room;
    };

    const auto tx = x + offset (ratio.x, width - box.width * sx);
    const auto ty = y + offset (ratio.y, height - box.height * sy);
    return Affine::translation (-box.x, -box.y).followedBy (Affine::scale (sx, sy)).followedBy (Affine::translation (tx, ty));
}

} // namespace sivorn::svg
