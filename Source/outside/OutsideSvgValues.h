#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <optional>

/**
    The values of an SVG document read the way JUCE 7.0.5's SVG parser reads them, so that
    what the check takes is what JUCE draws: numbers, colours, transform lists, path data and
    point lists, with what they make JUCE draw (see Outline).
*/
namespace sivorn::svg
{

constexpr double maxCoordinate = 1.0e7; // of any number, and of any point drawn after every transform: JUCE's geometry overflows its ints far out
constexpr int maxNumberBytes = 32;
constexpr int maxTransformSteps = 8;    // of one transform list

inline bool isDigit (char c) noexcept       { return c >= '0' && c <= '9'; }
inline bool isLetter (char c) noexcept      { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool isBlank (char c) noexcept       { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool isSeparator (char c) noexcept   { return isBlank (c) || c == ','; }
inline bool startsNumber (char c) noexcept  { return isDigit (c) || c == '-' || c == '+' || c == '.'; }
inline bool isRunChar (char c) noexcept     { return isLetter (c) || c == '-'; } // what JUCE takes for part of a property's name

inline bool isIdChar (char c) noexcept        { return isLetter (c) || isDigit (c) || c == '_' || c == '.' || c == ':' || c == '-'; }
inline bool isNameChar (char c) noexcept      { return isLetter (c) || isDigit (c) || c == '_' || c == '-' || c == ' '; }
inline bool isLowerCase (char c) noexcept     { return c >= 'a' && c <= 'z'; }
inline bool isTextChar (char c) noexcept      { return c >= ' ' && c <= '~' && c != ';' && c != '&' && c != '<' && c != '>' && c != '\\'; }

// Bytes of a value, as a cursor.
struct Text
{
    const char* p;
    const char* end;

    explicit Text (const juce::String& s) : p (s.toRawUTF8()), end (p + s.getNumBytesAsUTF8()) {}
    Text (const char* start, const char* stop) : p (start), end (stop) {}

    bool atEnd() const noexcept       { return p == end; }
    char peek() const noexcept        { return p < end ? *p : 0; }
    bool skip (char c) noexcept       { return p < end && *p == c ? (++p, true) : false; }
    void skipBlanks() noexcept        { while (p < end && isBlank (*p)) ++p; }
    void skipSeparators() noexcept    { while (p < end && isSeparator (*p)) ++p; }
};

// A number as every one of JUCE's readers takes it: [+-]? (digits [. digits] | . digits),
// then an exponent of at most three digits. JUCE takes an 'e' followed by a sign or a
// digit as the start of one, and reads a longer exponent into an int without overflow checks.
bool readNumber (Text& t, double& value);

// A whole value that is one number, perhaps followed by a suffix JUCE reads as nothing or as one.
bool isNumberWith (const juce::String& value, const char* suffix, double* result = nullptr);

bool isKeyword (const juce::String& value, const char* keywords);

template <typename Allowed>
inline bool consistsOf (const juce::String& value, Allowed&& allowed)
{
    const Text t (value);

    for (auto p = t.p; p < t.end; ++p)
        if (! allowed (*p))
            return false;

    return ! t.atEnd();
}

bool isHexColour (const juce::String& value);

// A colour JUCE reads as written: #rgb, #rrggbb or a name in lower case (it looks names up
// so); not inherit, which makes it look the property up again in every ancestor.
bool isColour (const juce::String& value);

// The id of url(#id), as JUCE takes it.
std::optional<juce::String> urlTarget (const juce::String& value);

//==============================================================================
// JUCE's AffineTransform in its own floats, composed as JUCE composes it: a few steps can
// take a float past its range where doubles would not, and JUCE then draws with infinities.
struct Affine
{
    float m00 = 1.0f, m01 = 0.0f, m02 = 0.0f, m10 = 0.0f, m11 = 1.0f, m12 = 0.0f;

    Affine followedBy (const Affine& o) const noexcept
    {
        return { o.m00 * m00 + o.m01 * m10, o.m00 * m01 + o.m01 * m11, o.m00 * m02 + o.m01 * m12 + o.m02,
                 o.m10 * m00 + o.m11 * m10, o.m10 * m01 + o.m11 * m11, o.m10 * m02 + o.m11 * m12 + o.m12 };
    }

    double x (double px, double py) const noexcept { return m00 * px + m01 * py + m02; }
    double y (double px, double py) const noexcept { return m10 * px + m11 * py + m12; }

    // What JUCE scales a stroke's width by; and at most what it stretches a step, in x plus y.
    double strokeScale() const noexcept { return std::sqrt (std::abs ((double) m00 * m11 - (double) m01 * m10)); }
    double stretch() const noexcept     { return juce::jmax (std::abs (m00) + std::abs (m10), std::abs (m01) + std::abs (m11)); }

    // The most and the least it stretches a length, in any direction, leaving out the shift.
    double largestScale() const noexcept
    {
        const auto squares = (double) m00 * m00 + (double) m01 * m01 + (double) m10 * m10 + (double) m11 * m11;
        const auto determinant = (double) m00 * m11 - (double) m01 * m10;
        return std::sqrt ((squares + std::sqrt (juce::jmax (0.0, squares * squares - 4.0 * determinant * determinant))) / 2.0);
    }

    double smallestScale() const noexcept
    {
        const auto largest = largestScale();
        return largest > 0.0 ? std::abs ((double) m00 * m11 - (double) m01 * m10) / largest : 0.0;
    }

    // Each entry within maxCoordinate: then no step JUCE composes onto it, nor any point it
    // moves, leaves a float's range.
    bool isBounded() const noexcept
    {
        for (const auto entry : { m00, m01, m02, m10, m11, m12 })
            if (! (std::abs (entry) <= (float) maxCoordinate))
                return false;

        return true;
    }
};

// A transform list as JUCE reads it: each function named by the text at its start, its
// arguments split at spaces and commas, then what follows its ')' after blanks; each step
// made in floats as JUCE makes it, and the list bounded after each one.
bool readTransform (const juce::String& value, Affine& result);

//==============================================================================
// Bounds, empty until a point is put in them.
struct Box
{
    double minX = std::numeric_limits<double>::max(), maxX = -std::numeric_limits<double>::max();
    double minY = minX, maxY = maxX;

    void include (double px, double py) noexcept
    {
        minX = juce::jmin (minX, px); maxX = juce::jmax (maxX, px);
        minY = juce::jmin (minY, py); maxY = juce::jmax (maxY, py);
    }

    // The bounds of every point of this box moved by the transform.
    Box transformedBy (const Affine& t) const noexcept
    {
        Box moved;

        for (const auto px : { minX, maxX })
            for (const auto py : { minY, maxY })
                moved.include (t.x (px, py), t.y (px, py));

        return moved;
    }

    bool isWithin (double reach) const noexcept
    {
        return std::abs (minX) <= reach && std::abs (maxX) <= reach && std::abs (minY) <= reach && std::abs (maxY) <= reach;
    }
};

//==============================================================================
// What one shape draws, in JUCE's coordinates (where it bakes every transform into the
// path): its bounds, control points included, as JUCE counts a path's bounds, and the
// bounds of the points it surely has, which JUCE's bounds hold (an arc's ends and a point
// in its middle, not how far out it may bulge; a circle's four points on its box, not the
// box's corners); the length of its outline, in x plus y; the points JUCE makes of it to fill it and to stroke it;
// its corners, where a stroke joins, and how far it turns at them, control points
// included (a curve turns no more than its control polygon); its ends, where it is capped.
struct Outline
{
    Affine transform;
    Box bounds, sure;
    double x = 0.0, y = 0.0, startX = 0.0, startY = 0.0;
    double length = 0.0, fillPoints = 0.0, strokePoints = 0.0, corners = 0.0, turns = 0.0, ends = 0.0;
    double directionX = 0.0, directionY = 0.0, firstX = 0.0, firstY = 0.0;
    bool started = false, hasDirection = false;

    void turnTo (double dx, double dy) noexcept
    {
        if (dx == 0.0 && dy == 0.0)
            return;

        if (hasDirection)
            turns += std::abs (std::atan2 (directionX * dy - directionY * dx, directionX * dx + directionY * dy));
        else
        {
            firstX = dx;
            firstY = dy;
        }

        directionX = dx;
        directionY = dy;
        hasDirection = true;
    }

    void include (double px, double py, bool surely = true) noexcept
    {
        bounds.include (px, py);

        if (surely)
            sure.include (px, py);
    }

    double stepTo (double px, double py, bool surely = true) noexcept
    {
        include (px, py, surely);
        turnTo (px - x, py - y);
        const auto step = std::hypot (px - x, py - y);
        length += std::abs (px - x) + std::abs (py - y);
        x = px;
        y = py;
        return step;
    }

    void moveTo (double localX, double localY) noexcept
    {
        x = startX = transform.x (localX, localY);
        y = startY = transform.y (localX, localY);
        include (x, y);
        started = true;
        hasDirection = false;
        ends += 2.0;
    }

    void lineTo (double localX, double localY) noexcept
    {
        stepTo (transform.x (localX, localY), transform.y (localX, localY));
        fillPoints += 1.0;
        strokePoints += 1.0;
        corners += 1.0;
    }

    // A curve through its control points and its end, each x then y.
    void curveTo (std::initializer_list<double> local, bool surely = true) noexcept
    {
        double polygon = 0.0;

        for (auto p = local.begin(); p + 1 < local.end(); p += 2)
            polygon += stepTo (transform.x (p[0], p[1]), transform.y (p[0], p[1]), surely);

        // Filled within 256 pixels, JUCE flattens a curve into at most 16 lines; stroked, in
        // steps of 0.15 of its own units.
        fillPoints += 16.0;
        strokePoints += 2.0 * std::sqrt (polygon / 0.15) + 1.0;
        corners += 1.0;
    }

    // An arc from where it starts, whose every point lies within reach of there, around at most
    // the whole ellipse, and whose drawing surely holds a point in its middle.
    void arcTo (double fromX, double fromY, double reach, double middleX, double middleY, double localX, double localY) noexcept
    {
        for (const auto dx : { -reach, reach })
            for (const auto dy : { -reach, reach })
                include (transform.x (fromX + dx, fromY + dy), transform.y (fromX + dx, fromY + dy), false);

        include (transform.x (middleX, middleY), transform.y (middleX, middleY));

        length += 4.0 * reach * transform.stretch();
        stepTo (transform.x (localX, localY), transform.y (localX, localY));
        fillPoints += 128.0;
        strokePoints += 128.0;
        corners += 1.0;
        turns += juce::MathConstants<double>::twoPi; // where it leaves its chord and comes back to it
    }

    void close() noexcept
    {
        stepTo (startX, startY);
        turnTo (firstX, firstY);
        fillPoints += 1.0;
        strokePoints += 1.0;
        corners += 1.0;
    }

    // A closed box of four corners, which holds every curve JUCE makes inside it. JUCE's
    // points of a curved one (rounded, or an ellipse) hold the middles of its sides.
    void box (double left, double top, double width, double height, bool curved) noexcept
    {
        moveTo (left, top);

        for (const auto& [cornerX, cornerY] : { std::make_pair (left + width, top), std::make_pair (left + width, top + height),
                                                std::make_pair (left, top + height), std::make_pair (left, top) })
        {
            if (curved)
                curveTo ({ cornerX, cornerY }, false);
            else
                lineTo (cornerX, cornerY);
        }

        if (curved)
        {
            sure = {};

            for (const auto& [middleX, middleY] : { std::make_pair (left + width / 2.0, top), std::make_pair (left + width, top + height / 2.0),
                                                    std::make_pair (left + width / 2.0, top + height), std::make_pair (left, top + height / 2.0) })
                sure.include (transform.x (middleX, middleY), transform.y (middleX, middleY));
        }
    }
};

//==============================================================================
// A gradient as JUCE 7.0.5 makes it for one shape it paints (getGradientFillType), in its
// floats: its points from the gradient's own numbers, in user space a number or a per cent
// of the view box, else a fraction of the shape's bounds; its transform; a linear one's end
// then moved along the normal that transform gives it, by a length JUCE divides by the
// normal's square. Where JUCE takes the shape's bounds, which the check knows only between
// the points the shape surely has and all it may have, each point is the box it may lie in.
struct GradientPoints
{
    bool linear = false;         // of the two kinds, the one whose end JUCE moves by the square of its normal
    bool solid = false;          // a linear one of two equal points, which JUCE paints in its last colour
    double span = 0.0;           // the least length of its vector, in each direction it has one
    double squash = 1.0;         // how much more its transform stretches one direction than another, and than one
    bool bounded = false;        // every point, before its transform and after, within maxCoordinate of the origin
    Box start, end;              // where JUCE draws it from and to: a linear one's two points; a radial one's centre and a point on its circle
};

GradientPoints readGradient (const juce::XmlElement& gradient, const Box& shape, const Box& sure, double viewBoxWidth, double viewBoxHeight);

// Path data as JUCE reads it, to the same numbers: each command followed by whole groups of
// its arguments, one after another, so that JUCE never steps over what it cannot read.
bool readPathData (const juce::String& data, Outline& outline);

// Pairs of numbers, as JUCE reads a polygon's points.
bool readPoints (const juce::String& points, Outline& outline, bool closed);

// Its width and height, where it is one JUCE takes.
bool readViewBox (const juce::String& value, double* width = nullptr, double* height = nullptr);

} // namespace sivorn::svg
