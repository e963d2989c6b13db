/*
 * Reads the values of SVG attributes into numbers, transforms, gradient bounds and outlines, each
 * through a Text cursor that a reader moves forward and that says no by returning false.
 * readNumber decides what counts as a number, and every other reader is built on it. readTransform
 * composes its steps into an Affine in floats. readPathData and readPoints drive an Outline, which
 * maps each point through its transform and adds to its bounds and counts. readGradient uses
 * Affine and Box to bound where a gradient's points may fall, given a shape's bounds known only as
 * a range between the points it surely has and all it may have.
 */
#include "OutsideSvgValues.h"

#include <tuple>
#include <utility>

namespace sivorn::svg
{

// Measures the number first and converts it only after that. When the shape itself is refused, the
// cursor stays where it was. When only the value is out of range, the cursor has already moved
// past it.
bool readNumber (Text& t, double& value)
{
    auto q = t.p;

    if (q < t.end && (*q == '+' || *q == '-'))
        ++q;

    // Integer and fraction digits are counted together, so "5", "5." and ".5" pass, while "." or
    // "-" on its own has no digits and fails.
    int digits = 0;

    for (; q < t.end && isDigit (*q); ++q)
        ++digits;

    if (q < t.end && *q == '.')
        for (++q; q < t.end && isDigit (*q); ++q)
            ++digits;

    if (digits == 0)
        return false;

    // An 'e' counts as an exponent only when a sign or a digit follows it. "2em" reads as 2 and
    // leaves "em" unread, while "1e+" or "1e1234" refuses the whole number.
    if (q < t.end && (*q == 'e' || *q == 'E') && q + 1 < t.end && (startsNumber (q[1]) && q[1] != '.'))
    {
        auto e = q + 1;

        if (*e == '+' || *e == '-')
            ++e;

        int exponentDigits = 0;

        for (; e < t.end && isDigit (*e); ++e)
            ++exponentDigits;

        if (exponentDigits == 0 || exponentDigits > 3)
            return false;

        q = e;
    }

    // The cap covers every byte scanned, sign and exponent included.
    if (q - t.p > maxNumberBytes)
        return false;

    auto start = juce::CharPointer_ASCII (t.p);
    value = juce::CharacterFunctions::readDoubleValue (start);
    t.p = q;
    // Values such as "2e7", beyond maxCoordinate, are refused after the cursor has already moved
    // past them.
    return std::isfinite (value) && std::abs (value) <= maxCoordinate;
}

// The suffix loop ends as soon as the text does, so any leading part of the suffix is accepted.
// With "px", the values "5", "5p" and "5px" all pass, but "5pt" fails. The result is written
// before the suffix is checked.
bool isNumberWith (const juce::String& value, const char* suffix, double* result)
{
    Text t (value);
    double number = 0.0;

    if (! readNumber (t, number))
        return false;

    if (result != nullptr)
        *result = number;

    for (auto s = suffix; *s != 0 && ! t.atEnd(); ++s)
        if (! t.skip (*s))
            return false;

    return t.atEnd();
}

// keywords is a list of words separated by spaces, and only a whole word of the same byte length
// matches. With "none inherit", "none" matches but "non" does not. An empty value never matches.
bool isKeyword (const juce::String& value, const char* keywords)
{
    const auto size = value.getNumBytesAsUTF8();

    for (auto k = keywords; *k != 0;)
    {
        auto end = k;

        while (*end != 0 && *end != ' ')
            ++end;

        if ((size_t) (end - k) == size && std::memcmp (k, value.toRawUTF8(), size) == 0)
            return size > 0;

        // Step past the space, or stay on the terminator so the loop ends.
        k = *end == ' ' ? end + 1 : end;
    }

    return false;
}

bool isHexColour (const juce::String& value)
{
    const auto size = value.getNumBytesAsUTF8();
    const auto* p = value.toRawUTF8();

    // Only #rgb or #rrggbb is accepted: "#abcd" has 5 bytes and fails.
    if ((size != 4 && size != 7) || p[0] != '#')
        return false;

    for (size_t i = 1; i < size; ++i)
        if (! (isDigit (p[i]) || (p[i] >= 'a' && p[i] <= 'f') || (p[i] >= 'A' && p[i] <= 'F')))
            return false;

    return true;
}

bool isColour (const juce::String& value)
{
    // Any word made only of lower-case ASCII letters counts as a colour name here; no list of
    // names is checked. "Red", an empty value and "inherit" all fail.
    return isHexColour (value) || (consistsOf (value, isLowerCase) && value != "inherit");
}

std::optional<juce::String> urlTarget (const juce::String& value)
{
    // No spaces are allowed anywhere: "url(#a)" gives "a", while "url( #a)" and "url(#)" give
    // nothing, the last because an empty id fails consistsOf.
    if (! value.startsWith ("url(#") || ! value.endsWithChar (')'))
        return std::nullopt;

    const auto id = value.substring (5, value.length() - 1);
    return consistsOf (id, isIdChar) ? std::optional<juce::String> (id) : std::nullopt;
}

bool readTransform (const juce::String& value, Affine& result)
{
    Text t (value);
    // The result starts as the identity, so it is still the identity whenever the text has no
    // steps.
    result = {};
    int steps = 0;

    while (! t.atEnd())
    {
        // The name is the run of letters just before '('. Text such as "(1)" gives an empty name,
        // which no branch below accepts.
        const auto nameStart = t.p;

        while (! t.atEnd() && isLetter (t.peek()))
            ++t.p;

        const juce::String name (juce::CharPointer_UTF8 (nameStart), juce::CharPointer_UTF8 (t.p));

        // The cap of maxTransformSteps is checked before any arguments are read.
        if (! t.skip ('(') || ++steps > maxTransformSteps)
            return false;

        double n[6] {};
        int count = 0;

        // At most six arguments are read, each ended by a separator or ')'. "1.5.5" stops after
        // "1.5" at a '.' and is refused, and an unclosed list fails when readNumber reaches the
        // end.
        for (t.skipSeparators(); ! t.skip (')'); t.skipSeparators())
        {
            if (count == 6 || ! readNumber (t, n[count++]))
                return false;

            if (! isSeparator (t.peek()) && t.peek() != ')')
                return false;
        }

        // JUCE reads each argument as a float, and makes each step in floats.
        float f[6] {};

        // Arguments not given stay 0, so translate(5) moves by (5, 0), and rotate with one
        // argument turns about the origin.
        for (int i = 0; i < 6; ++i)
            f[i] = (float) n[i];

        const auto radians = juce::degreesToRadians (f[0]);
        Affine step;

        // matrix(a b c d e f) fills the rows (a c e) and (b d f).
        if (name == "matrix" && count == 6)                       step = { f[0], f[2], f[4], f[1], f[3], f[5] };
        else if (name == "translate" && (count == 1 || count == 2)) step = { 1.0f, 0.0f, f[0], 0.0f, 1.0f, f[1] };
        else if (name == "scale" && (count == 1 || count == 2))     step = { f[0], 0.0f, 0.0f, 0.0f, count > 1 ? f[1] : f[0], 0.0f };
        else if (name == "rotate" && (count == 1 || count == 3))
        {
            const auto cos = std::cos (radians), sin = std::sin (radians);
            // Rotation about (f[1], f[2]): the shift is the centre minus the rotated centre.
            step = { cos, -sin, -cos * f[1] + sin * f[2] + f[1], sin, cos, -sin * f[1] + -cos * f[2] + f[2] };
        }
        else if (name == "skewX" && count == 1)                    step = { 1.0f, std::tan (radians), 0.0f, 0.0f, 1.0f, 0.0f };
        else if (name == "skewY" && count == 1)                    step = { 1.0f, 0.0f, 0.0f, std::tan (radians), 1.0f, 0.0f };
        else
            return false;

        // followedBy applies this step first and then the steps already read, so the rightmost
        // step acts first. For "translate(10) scale(2)", the point (1, 0) is scaled to (2, 0) and
        // then moved to (12, 0).
        result = step.followedBy (result);

        // The bound is checked after every step, so a list whose partial product leaves the range
        // is refused even if later steps would bring it back.
        if (! result.isBounded())
            return false;

        // JUCE goes on after the blanks that follow: a comma would end the list for it.
        t.skipBlanks();
    }

    // Empty or blank text reads as no transform and returns false; readGradient depends on that.
    return steps > 0;
}

namespace
{
    // A gradient's coordinate as JUCE reads it: the number, times a hundredth of the size
    // where it ends in '%' and is longer than two characters ("5%" is 5).
    float gradientLength (const juce::String& text, float size)
    {
        double number = 0.0;
        // The success flag is ignored: "5px" still gives 5, and text that is not a number gives 0.
        isNumberWith (text, "%", &number);
        auto length = (float) number;

        // With size 200, "50%" gives 50 × 0.01 × 200 = 100.
        if (text.length() > 2 && text.endsWithChar ('%'))
            length *= 0.01f * size;

        return length;
    }

    // Where JUCE puts a fraction of the way across a shape's bounds, from their low edge
    // (between low and sureLow) to their high one (between sureHigh and high).
    std::pair<double, double> across (double low, double sureLow, double sureHigh, double high, double fraction)
    {
        // The point is linear in each of its two edges, so its extremes lie among these four
        // pairs. Low 0, sure low 2, sure high 8, high 10 and fraction 0.5 give 4, 5, 5 and 6, so
        // the result is [4, 6].
        double least = std::numeric_limits<double>::max(), most = -least;

        for (const auto from : { low, sureLow })
            for (const auto to : { sureHigh, high })
            {
                least = juce::jmin (least, from + (to - from) * fraction);
                most = juce::jmax (most, from + (to - from) * fraction);
            }

        return { least, most };
    }
}

GradientPoints readGradient (const juce::XmlElement& gradient, const Box& shape, const Box& sure, double viewBoxWidth, double viewBoxHeight)
{
    GradientPoints result;
    // Only the exact text userSpaceOnUse means user space. A missing or different value takes the
    // shape's bounds.
    const bool userSpace = gradient.getStringAttribute ("gradientUnits") == "userSpaceOnUse";
    Affine transform;
    readTransform (gradient.getStringAttribute ("gradientTransform"), transform); // none is no transform

    // With a size of 1, "50%" reads as 0.5, and so does a plain "0.5".
    const auto fractions = [&gradient] (const char* name, const char* byDefault) { return gradientLength (gradient.getStringAttribute (name, byDefault), 1.0f); };

    const auto point = [&] (const char* xName, const char* xDefault, const char* yName, const char* yDefault)
    {
        // In user space a point is exact, a box of one point; otherwise each coordinate is the
        // range that across gives.
        Box box;

        if (userSpace)
        {
            box.include (gradientLength (gradient.getStringAttribute (xName, xDefault), (float) viewBoxWidth),
                         gradientLength (gradient.getStringAttribute (yName, yDefault), (float) viewBoxHeight));
        }
        else
        {
            std::tie (box.minX, box.maxX) = across (shape.minX, sure.minX, sure.maxX, shape.maxX, fractions (xName, xDefault));
            std::tie (box.minY, box.maxY) = across (shape.minY, sure.minY, sure.maxY, shape.maxY, fractions (yName, yDefault));
        }

        return box;
    };

    if (gradient.hasTagName ("radialGradient"))
    {
        const auto centre = point ("cx", "50%", "cy", "50%");
        // A radius in per cent is of the view box in user space, else of the shape's width,
        // which lies between what the bounds surely have and all they may have.
        const auto radiusText = gradient.getStringAttribute ("r", "50%");
        // Outside user space the two readings differ only for a per cent, which is of the sure
        // width for the least and of the whole width for the most.
        const auto least = gradientLength (radiusText, (float) (userSpace ? viewBoxWidth : sure.maxX - sure.minX));
        const auto most = gradientLength (radiusText, (float) (userSpace ? viewBoxWidth : shape.maxX - shape.minX));
        auto onCircle = centre;
        // jmin and jmax keep the box ordered even when the radius is negative.
        onCircle.minX += juce::jmin (least, most);
        onCircle.maxX += juce::jmax (least, most);

        result.start = centre.transformedBy (transform);
        result.end = onCircle.transformedBy (transform);
        result.bounded = centre.isWithin (maxCoordinate) && onCircle.isWithin (maxCoordinate)
                      && result.start.isWithin (maxCoordinate) && result.end.isWithin (maxCoordinate);
        return result;
    }

    result.linear = true;
    // By default a linear gradient runs horizontally across its box, from 0% to 100% in x.
    const auto from = point ("x1", "0%", "y1", "0%"), to = point ("x2", "100%", "y2", "0%");
    double acrossX = 0.0, acrossY = 0.0; // the most the vector may have in x and in y

    if (userSpace)
    {
        // Both points are exact, as JUCE has them: equal, JUCE paints a colour.
        const auto x = (float) to.minX - (float) from.minX, y = (float) to.minY - (float) from.minY;
        result.solid = x == 0.0f && y == 0.0f;
        result.span = std::hypot ((double) x, (double) y);
        acrossX = std::abs (x);
        acrossY = std::abs (y);
    }
    else
    {
        // With the defaults, fractionX is 1 - 0 = 1 and fractionY is 0.
        const auto fractionX = (double) fractions ("x2", "100%") - fractions ("x1", "0%");
        const auto fractionY = (double) fractions ("y2", "0%") - fractions ("y1", "0%");
        result.solid = fractionX == 0.0 && fractionY == 0.0;
        // The span starts at the largest double so that a side with no part of the vector does not
        // bound it. When both parts are 0, it stays there and solid is set.
        result.span = std::numeric_limits<double>::max();

        // Its part along each side is at least the side's sure width times its fraction, and
        // JUCE's floats may round either part away: each must be long enough on its own.
        if (fractionX != 0.0) result.span = juce::jmin (result.span, std::abs (fractionX) * (sure.maxX - sure.minX));
        if (fractionY != 0.0) result.span = juce::jmin (result.span, std::abs (fractionY) * (sure.maxY - sure.minY));

        acrossX = std::abs (fractionX) * (shape.maxX - shape.minX);
        acrossY = std::abs (fractionY) * (shape.maxY - shape.minY);
    }

    const auto smallest = transform.smallestScale();
    // For scale(4, 1) the squash is 4 / 1 = 4. For scale(0.5) it is 1 / 0.5 = 2, because the
    // largest scale counts as at least 1. A singular transform gives infinity.
    result.squash = smallest > 0.0 ? juce::jmax (1.0, transform.largestScale()) / smallest : std::numeric_limits<double>::infinity();
    result.start = from.transformedBy (transform);

    // JUCE moves the end along the transformed normal, by at most the transformed vector.
    result.end = to.transformedBy (transform);
    // The vector's parts lie within (acrossX, acrossY), so the linear part of the transform moves
    // the end by at most these amounts in each axis.
    const auto reachX = std::abs (transform.m00) * acrossX + std::abs (transform.m01) * acrossY;
    const auto reachY = std::abs (transform.m10) * acrossX + std::abs (transform.m11) * acrossY;
    result.end.minX -= reachX; result.end.maxX += reachX;
    result.end.minY -= reachY; result.end.maxY += reachY;

    result.bounded = from.isWithin (maxCoordinate) && to.isWithin (maxCoordinate)
                  && result.start.isWithin (maxCoordinate) && result.end.isWithin (maxCoordinate);
    return result;
}

bool readPathData (const juce::String& data, Outline& outline)
{
    Text t (data);
    t.skipBlanks();

    // Empty or blank data is an empty path and passes. Any other data must begin with a move.
    if (t.atEnd())
        return true;

    if (t.peek() != 'M' && t.peek() != 'm')
        return false;

    // last is the current point, last2 is the control point that S and T reflect, and sub is the
    // start of the subpath, to which Z returns.
    double lastX = 0.0, lastY = 0.0, last2X = 0.0, last2Y = 0.0, subX = 0.0, subY = 0.0;
    char previous = 0;

    const auto number = [&t] (double& value)
    {
        t.skipSeparators();
        return readNumber (t, value);
    };

    const auto flag = [&t] (bool& value)
    {
        t.skipSeparators();

        if (t.peek() != '0' && t.peek() != '1')
            return false;

        // A flag is a single character, so packed flags such as "11" read as two flags.
        value = *t.p++ == '1';
        return true;
    };

    while (true)
    {
        t.skipBlanks();

        if (t.atEnd())
            return true;

        auto command = *t.p++;

        if (juce::CharPointer_ASCII ("MmLlHhVvCcSsQqTtAaZz").indexOf ((juce::juce_wchar) (uint8_t) command) < 0)
            return false;

        const bool relative = command >= 'a';
        auto upper = (char) (relative ? command - 'a' + 'A' : command);

        if (upper == 'Z')
        {
            outline.close();
            lastX = last2X = subX;
            lastY = last2Y = subY;
            // Marking the previous command as a move stops a following S or T from reflecting
            // across the close.
            previous = 'M';

            // JUCE takes what follows a close but blanks as a move.
            t.skipBlanks();

            // After a close, only another command letter or the end may follow: "Z 5" is refused.
            if (! t.atEnd() && ! isLetter (t.peek()))
                return false;

            continue;
        }

        int groups = 0;

        for (;; ++groups)
        {
            t.skipSeparators();

            // A group starts only where a number does, so a letter ends the run of groups for this
            // command.
            if (t.atEnd() || ! startsNumber (t.peek()))
                break;

            // The offsets are fixed at the start of each group, so every point of a relative C
            // group is measured from the same current point.
            const auto offsetX = relative ? lastX : 0.0, offsetY = relative ? lastY : 0.0;
            double n[7] {};

            switch (upper)
            {
                case 'M': case 'L': case 'T':
                    if (! (number (n[0]) && number (n[1]))) return false;
                    break;
                case 'H': case 'V':
                    if (! number (n[0])) return false;
                    break;
                case 'C':
                    for (int i = 0; i < 6; ++i) if (! number (n[i])) return false;
                    break;
                case 'S': case 'Q':
                    for (int i = 0; i < 4; ++i) if (! number (n[i])) return false;
                    break;
                case 'A':
                {
                    bool large = false, sweep = false;
                    if (! (number (n[0]) && number (n[1]) && number (n[2]) && flag (large) && flag (sweep) && number (n[5]) && number (n[6])))
                        return false;
                    n[3] = large ? 1.0 : 0.0;
                    n[4] = sweep ? 1.0 : 0.0;
                    break;
                }
                default:
                    return false;
            }

            switch (upper)
            {
                case 'M':
                    lastX = last2X = subX = n[0] + offsetX;
                    lastY = last2Y = subY = n[1] + offsetY;
                    outline.moveTo (lastX, lastY);
                    // After a move, the pairs that follow are lines, relative when the move was:
                    // "m 0 0 10 10" moves to (0, 0) and then draws a line by (10, 10).
                    command = 'l'; // as JUCE goes on, relative or not as the move was
                    upper = 'L';
                    break;

                case 'L':
                    lastX = last2X = n[0] + offsetX;
                    lastY = last2Y = n[1] + offsetY;
                    outline.lineTo (lastX, lastY);
                    break;

                case 'H':
                    last2X = lastX;
                    lastX = n[0] + offsetX;
                    outline.lineTo (lastX, lastY);
                    break;

                case 'V':
                    last2Y = lastY;
                    lastY = n[0] + offsetY;
                    outline.lineTo (lastX, lastY);
                    break;

                case 'C':
                    outline.curveTo ({ n[0] + offsetX, n[1] + offsetY, n[2] + offsetX, n[3] + offsetY, n[4] + offsetX, n[5] + offsetY });
                    last2X = n[2] + offsetX; last2Y = n[3] + offsetY;
                    lastX = n[4] + offsetX;  lastY = n[5] + offsetY;
                    break;

                case 'S':
                {
                    // The first control point is the reflection of the previous one only after C
                    // or S; otherwise it is the current point.
                    const bool reflects = juce::CharPointer_ASCII ("CcSs").indexOf ((juce::juce_wchar) (uint8_t) previous) >= 0;
                    outline.curveTo ({ lastX + (reflects ? lastX - last2X : 0.0), lastY + (reflects ? lastY - last2Y : 0.0),
                                       n[0] + offsetX, n[1] + offsetY, n[2] + offsetX, n[3] + offsetY });
                    last2X = n[0] + offsetX; last2Y = n[1] + offsetY;
                    lastX = n[2] + offsetX;  lastY = n[3] + offsetY;
                    break;
                }

                case 'Q':
                    outline.curveTo ({ n[0] + offsetX, n[1] + offsetY, n[2] + offsetX, n[3] + offsetY });
                    last2X = n[0] + offsetX; last2Y = n[1] + offsetY;
                    lastX = n[2] + offsetX;  lastY = n[3] + offsetY;
                    break;

                case 'T':
                {
                    const bool reflects = juce::CharPointer_ASCII ("QqTt").indexOf ((juce::juce_wchar) (uint8_t) previous) >= 0;
                    const auto controlX = lastX + (reflects ? lastX - last2X : 0.0), controlY = lastY + (reflects ? lastY - last2Y : 0.0);
                    outline.curveTo ({ controlX, controlY, n[0] + offsetX, n[1] + offsetY });
                    // The reflected control point is kept, so a chain of T commands keeps
                    // reflecting.
                    last2X = controlX; last2Y = controlY;
                    lastX = n[0] + offsetX; lastY = n[1] + offsetY;
                    break;
                }

                case 'A':
                {
                    // JUCE draws an arc of radii too small to reach its end scaled up until they
                    // do, and one of a radius of 0 as the line alone. Every point of the arc is
                    // then within twice the larger radius of its start.
                    if (n[0] < 0.0 || n[1] < 0.0)
                        return false;

                    const auto endX = n[5] + offsetX, endY = n[6] + offsetY;

                    // An arc whose end equals its start, or whose radius is 0, becomes a straight
                    // line.
                    if ((endX != lastX || endY != lastY) && n[0] > 0.0 && n[1] > 0.0)
                    {
                        const auto angle = juce::degreesToRadians (n[2]);
                        const auto midX = (lastX - endX) * 0.5, midY = (lastY - endY) * 0.5;
                        const auto xp = std::cos (angle) * midX + std::sin (angle) * midY;
                        const auto yp = std::cos (angle) * midY - std::sin (angle) * midX;
                        // s above 1 means the radii are too small to reach the end. With both
                        // radii 1 and the end 4 away along x: xp = -2, s = 4, the radii scale by
                        // 2, and reach = 2 × 1 × 2 = 4.
                        const auto s = (xp * xp) / (n[0] * n[0]) + (yp * yp) / (n[1] * n[1]);
                        const auto reach = 2.0 * juce::jmax (n[0], n[1]) * juce::jmax (1.0, std::sqrt (s));

                        if (! std::isfinite (reach) || reach > maxCoordinate)
                            return false;

                        // The arc's centre and its sweep as JUCE finds them (endpointToCentreParameters),
                        // for a point its drawing surely holds: the middle of the arc, drawn in to the
                        // chords of the steps of 0.05 radians JUCE draws it in, or to its own chord.
                        const auto rx = n[0] * juce::jmax (1.0, std::sqrt (s)), ry = n[1] * juce::jmax (1.0, std::sqrt (s));
                        const auto squares = rx * rx * yp * yp + ry * ry * xp * xp;
                        // Radii that were scaled up just reach the end, so c is 0 and the centre
                        // sits at the midpoint of the ends.
                        auto c = s <= 1.0 && squares > 0.0 ? std::sqrt (juce::jmax (0.0, (rx * rx * ry * ry - squares) / squares)) : 0.0;

                        // When the large-arc and sweep flags are equal, the centre lies on the
                        // other side of the chord.
                        if ((n[3] != 0.0) == (n[4] != 0.0))
                            c = -c;

                        const auto cx = rx * yp / ry * c, cy = -ry * xp / rx * c;
                        const auto ux = (xp - cx) / rx, uy = (yp - cy) / ry, vx = (-xp - cx) / rx, vy = (-yp - cy) / ry;
                        auto sweep = std::atan2 (ux * vy - uy * vx, ux * vx + uy * vy);

                        // The sweep is forced to the direction the sweep flag gives, taking a full
                        // turn from it or adding one as needed.
                        if (n[4] != 0.0 && sweep < 0.0)  sweep += juce::MathConstants<double>::twoPi;
                        if (n[4] == 0.0 && sweep > 0.0)  sweep -= juce::MathConstants<double>::twoPi;

                        const auto middle = std::atan2 (uy, ux) + sweep / 2.0;
                        // The middle point is pulled in toward the centre by the cosine of the
                        // smaller of half the sweep and 0.03; for a half circle that factor is cos
                        // 0.03, about 0.99955.
                        const auto inside = std::cos (juce::jmin (std::abs (sweep) / 2.0, 0.03));
                        const auto px = rx * inside * std::cos (middle), py = ry * inside * std::sin (middle);
                        // The point is rotated back by the ellipse's angle and shifted to the
                        // midpoint of the ends.
                        const auto middleX = (lastX + endX) * 0.5 + std::cos (angle) * (cx + px) - std::sin (angle) * (cy + py);
                        const auto middleY = (lastY + endY) * 0.5 + std::sin (angle) * (cx + px) + std::cos (angle) * (cy + py);

                        outline.arcTo (lastX, lastY, reach, middleX, middleY, endX, endY);
                    }
                    else
                    {
                        outline.lineTo (endX, endY);
                    }

                    // After an arc, the control point for reflection is the arc's own start.
                    last2X = lastX; last2Y = lastY;
                    lastX = endX;   lastY = endY;
                    break;
                }

                default:
                    return false;
            }

            // This records the letter actually used, which after a move is 'l'.
            previous = command;
        }

        // A command other than Z that has no arguments, such as the L in "M 0 0 L", is refused.
        if (groups == 0)
            return false;
    }
}

// Each number must be followed by a separator or the end, so an odd count fails when there is no y
// to read. Empty text passes and draws nothing. A closed shape gets a line back to its first
// point.
bool readPoints (const juce::String& points, Outline& outline, bool closed)
{
    Text t (points);
    double firstX = 0.0, firstY = 0.0;
    int pairs = 0;

    for (t.skipSeparators(); ! t.atEnd(); t.skipSeparators(), ++pairs)
    {
        double px = 0.0, py = 0.0;

        if (! readNumber (t, px))
            return false;

        t.skipSeparators();

        if (! readNumber (t, py) || ! (t.atEnd() || isSeparator (t.peek())))
            return false;

        if (pairs == 0)
        {
            firstX = px;
            firstY = py;
            outline.moveTo (px, py);
        }
        else
        {
            outline.lineTo (px, py);
        }
    }

    if (closed && pairs > 0)
        outline.lineTo (firstX, firstY);

    return true;
}

// "0 0 100 50" gives 100 and 50. Width and height are written even when the box is refused, which
// happens when either is 0 or less or anything follows the fourth number.
bool readViewBox (const juce::String& value, double* width, double* height)
{
    Text t (value);
    double n[4] {};

    for (int i = 0; i < 4; ++i)
    {
        t.skipSeparators();

        if (! readNumber (t, n[i]) || ! (t.atEnd() || isSeparator (t.peek())))
            return false;
    }

    t.skipSeparators();

    if (width != nullptr)  *width = n[2];
    if (height != nullptr) *height = n[3];

    return t.atEnd() && n[2] > 0.0 && n[3] > 0.0;
}

} // namespace sivorn::svg
