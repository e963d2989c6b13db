#include "SvgGeometry.h"

#include <algorithm>

namespace sivorn::svg
{

namespace
{
    constexpr double pi = 3.14159265358979323846;

    bool allFinite (std::initializer_list<double> values) noexcept
    {
        return std::all_of (values.begin(), values.end(), [] (double v) { return std::isfinite (v); });
    }

    // The cubic at t as a weighted mean of its points, which cannot overflow where they did not.
    Point cubicAt (Point p0, Point p1, Point p2, Point p3, double t) noexcept
    {
        const double s = 1.0 - t;
        const double w0 = s * s * s, w1 = 3.0 * s * s * t, w2 = 3.0 * s * t * t, w3 = t * t * t;
        return { w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x, w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y };
    }

    // Where one coordinate of a cubic turns: the roots in (0, 1) of its derivative.
    int turningParameters (double p0, double p1, double p2, double p3, double (&roots)[2]) noexcept
    {
        // Scaled to at most 1, so that the discriminant cannot overflow; the roots do not change.
        const double scale = std::max ({ std::abs (p0), std::abs (p1), std::abs (p2), std::abs (p3) });

        if (! (scale > 0.0) || ! std::isfinite (scale))
            return 0;

        p0 /= scale; p1 /= scale; p2 /= scale; p3 /= scale;
        const double a = p3 - 3.0 * p2 + 3.0 * p1 - p0;
        const double b = 2.0 * (p0 - 2.0 * p1 + p2);
        const double c = p1 - p0;
        double found[2];
        int count = 0;

        if (a == 0.0)
        {
            if (b != 0.0)
                found[count++] = -c / b;
        }
        else
        {
            const double discriminant = b * b - 4.0 * a * c;

            if (discriminant < 0.0)
                return 0;

            // The stable pair of formulas: no cancellation when a is tiny beside b.
            const double q = -0.5 * (b + std::copysign (std::sqrt (discriminant), b));
            found[count++] = q / a;

            if (q != 0.0)
                found[count++] = c / q;
        }

        int inside = 0;

        for (int i = 0; i < count; ++i)
            if (found[i] > 0.0 && found[i] < 1.0)
                roots[inside++] = found[i];

        return inside;
    }

    // Within the tolerance of its chord, and no farther along it than its ends: one line will do.
    bool isNearlyStraight (Point p0, Point p1, Point p2, Point p3, double tolerance) noexcept
    {
        const Point chord = p3 - p0;
        const double chordLength = length (chord);

        if (chordLength == 0.0)
            return length (p1 - p0) <= tolerance && length (p2 - p0) <= tolerance;

        for (const auto control : { p1, p2 })
        {
            const Point v = control - p0;
            const double along = dot (chord, v);

            if (! (std::abs (cross (chord, v)) <= tolerance * chordLength) || along < 0.0 || along > chordLength * chordLength)
                return false;
        }

        return true;
    }

    // The lines a cubic is cut into to stay within the tolerance; a double, as it may be past any count.
    double piecesOfCubic (Point p0, Point p1, Point p2, Point p3, double tolerance) noexcept
    {
        if (isNearlyStraight (p0, p1, p2, p3, tolerance))
            return 1.0;

        // A cubic strays from its chords by at most 3/4 of its largest second difference over n².
        const double bend = 2.0 * std::max (length (p0 * 0.5 - p1 + p2 * 0.5), length (p1 * 0.5 - p2 + p3 * 0.5));
        return std::max (std::ceil (std::sqrt (0.75 * bend / tolerance)), 1.0);
    }
}

//==============================================================================
Affine Affine::rotation (double radians) noexcept
{
    const double cosine = std::cos (radians), sine = std::sin (radians);
    return { cosine, sine, -sine, cosine, 0.0, 0.0 };
}

Affine Affine::followedBy (const Affine& o) const noexcept
{
    return { o.a * a + o.c * b, o.b * a + o.d * b,
             o.a * c + o.c * d, o.b * c + o.d * d,
             o.a * e + o.c * f + o.e, o.b * e + o.d * f + o.f };
}

std::optional<Affine> Affine::inverted() const noexcept
{
    const double det = determinant();

    if (! isFinite() || det == 0.0 || ! std::isfinite (det))
        return std::nullopt;

    const Affine inverse { d / det, -b / det, -c / det, a / det, (c * f - d * e) / det, (b * e - a * f) / det };

    if (! inverse.isFinite())
        return std::nullopt;

    return inverse;
}

// The singular values of [a c; b d], from its rotation-like and reflection-like halves.
double Affine::largestStretch() const noexcept
{
    return 0.5 * (std::hypot (a + d, c - b) + std::hypot (a - d, b + c));
}

double Affine::smallestStretch() const noexcept
{
    return 0.5 * std::abs (std::hypot (a + d, c - b) - std::hypot (a - d, b + c));
}

bool Affine::isFinite() const noexcept
{
    return allFinite ({ a, b, c, d, e, f });
}

//==============================================================================
void Bounds::add (Point p) noexcept
{
    if (p.x < left)   left = p.x;
    if (p.x > right)  right = p.x;
    if (p.y < top)    top = p.y;
    if (p.y > bottom) bottom = p.y;
}

void Bounds::add (const Bounds& other) noexcept
{
    if (other.isEmpty())
        return;

    add (Point { other.left, other.top });
    add (Point { other.right, other.bottom });
}

//==============================================================================
std::optional<CentredArc> centreOfArc (Point from, Point to, double rx, double ry, double xAxisRotationDegrees,
                                       bool largeArc, bool sweep) noexcept
{
    rx = std::abs (rx);
    ry = std::abs (ry);

    if (from == to || ! (rx > 0.0 && ry > 0.0) || ! allFinite ({ rx, ry, xAxisRotationDegrees }))
        return std::nullopt;

    const double rotation = std::fmod (xAxisRotationDegrees, 360.0) * (pi / 180.0);
    const double cosine = std::cos (rotation), sine = std::sin (rotation);

    // Halves first, so that ends far apart cannot overflow.
    const Point half { from.x * 0.5 - to.x * 0.5, from.y * 0.5 - to.y * 0.5 };
    const Point middle { from.x * 0.5 + to.x * 0.5, from.y * 0.5 + to.y * 0.5 };

    // The start in the ellipse's own frame, divided by the radii: the ellipse becomes the unit circle.
    double u = (cosine * half.x + sine * half.y) / rx;
    double v = (-sine * half.x + cosine * half.y) / ry;
    const double reach = std::hypot (u, v);
    Point centre;   // in the same frame, from the middle of the ends

    if (reach >= 1.0)
    {
        // Radii too small to reach: scaled up until they just do, centred between the ends.
        rx *= reach;
        ry *= reach;
        u /= reach;
        v /= reach;
    }
    else
    {
        const double offset = std::sqrt (1.0 - reach * reach) / reach * (largeArc != sweep ? 1.0 : -1.0);
        centre = { offset * v, -offset * u };
    }

    const Point start { u - centre.x, v - centre.y };
    const Point end { -u - centre.x, -v - centre.y };
    double sweepAngle = std::atan2 (cross (start, end), dot (start, end));

    if (! sweep && sweepAngle > 0.0)
        sweepAngle -= 2.0 * pi;
    else if (sweep && sweepAngle < 0.0)
        sweepAngle += 2.0 * pi;

    const Point scaled { centre.x * rx, centre.y * ry };
    const CentredArc arc { { middle.x + cosine * scaled.x - sine * scaled.y, middle.y + sine * scaled.x + cosine * scaled.y },
                           rx, ry, rotation, std::atan2 (start.y, start.x), sweepAngle };

    if (! arc.centre.isFinite() || ! allFinite ({ arc.rx, arc.ry, arc.startAngle, arc.sweepAngle }))
        return std::nullopt;

    return arc;
}

//==============================================================================
void Path::continueSubPath()
{
    // After a close, the next segment starts a new sub-path where the last one began.
    if (segments.empty() || segments.back().kind == Segment::Kind::close)
        moveTo (current);
}

void Path::moveTo (Point p)
{
    // A move straight after a move would make nothing: it takes the earlier one's place.
    if (! segments.empty() && segments.back().kind == Segment::Kind::move)
        segments.back().to = p;
    else
        segments.push_back ({ Segment::Kind::move, {}, {}, p });

    current = subPathStart = p;
}

void Path::lineTo (Point p)
{
    continueSubPath();
    segments.push_back ({ Segment::Kind::line, {}, {}, p });
    current = p;
}

void Path::quadraticTo (Point control, Point to)
{
    continueSubPath();
    const Point from = current;
    cubicTo (from + (control - from) * (2.0 / 3.0), to + (control - to) * (2.0 / 3.0), to);
}

void Path::cubicTo (Point c1, Point c2, Point to)
{
    continueSubPath();
    segments.push_back ({ Segment::Kind::cubic, c1, c2, to });
    current = to;
}

void Path::arcTo (double rx, double ry, double xAxisRotationDegrees, bool largeArc, bool sweep, Point to)
{
    if (const auto arc = centreOfArc (current, to, rx, ry, xAxisRotationDegrees, largeArc, sweep))
        addArcPieces (*arc, to);
    else if (current != to)
        lineTo (to);
}

void Path::addArcPieces (const CentredArc& arc, Point end)
{
    const double quarterTurn = pi / 4.0;
    const int pieces = (int) std::clamp (std::ceil (std::abs (arc.sweepAngle) / quarterTurn - 1e-9), 1.0, 8.0);
    const double step = arc.sweepAngle / pieces;
    const double handle = 4.0 / 3.0 * std::tan (step / 4.0);
    const double cosine = std::cos (arc.rotation), sine = std::sin (arc.rotation);

    const auto rotated = [&] (double x, double y) { return Point { cosine * x - sine * y, sine * x + cosine * y }; };

    // Each angle's point and tangent from its cosine and sine, the next angle's by turning
    // them a step: two sines and cosines an arc rather than four a piece.
    struct OnArc { Point point, tangent; };
    const auto at = [&] (double c, double s)
    {
        return OnArc { arc.centre + rotated (arc.rx * c, arc.ry * s), rotated (-arc.rx * s, arc.ry * c) };
    };

    const double stepCosine = std::cos (step), stepSine = std::sin (step);
    double c = std::cos (arc.startAngle), s = std::sin (arc.startAngle);

    Segment made[8];
    auto from = at (c, s);

    for (int i = 0; i < pieces; ++i)
    {
        const double turnedCosine = c * stepCosine - s * stepSine;
        s = s * stepCosine + c * stepSine;
        c = turnedCosine;
        const auto to = at (c, s);
        made[i] = { Segment::Kind::cubic, from.point + from.tangent * handle, to.point - to.tangent * handle,
                    i == pieces - 1 ? end : to.point };
        from = to;

        if (! made[i].c1.isFinite() || ! made[i].c2.isFinite() || ! made[i].to.isFinite())
        {
            lineTo (end);
            return;
        }
    }

    continueSubPath();
    segments.insert (segments.end(), made, made + pieces);
    current = end;
}

void Path::close()
{
    if (segments.empty() || segments.back().kind == Segment::Kind::close)
        return;

    segments.push_back ({ Segment::Kind::close, {}, {}, subPathStart });
    current = subPathStart;
}

void Path::addRectangle (double x, double y, double width, double height, double rx, double ry)
{
    if (! (width > 0.0 && height > 0.0))
        return;

    rx = rx > 0.0 ? std::min (rx, width * 0.5) : 0.0;
    ry = ry > 0.0 ? std::min (ry, height * 0.5) : 0.0;
    const double right = x + width, bottom = y + height;

    if (rx == 0.0 || ry == 0.0)
    {
        moveTo ({ x, y });
        lineTo ({ right, y });
        lineTo ({ right, bottom });
        lineTo ({ x, bottom });
        close();
        return;
    }

    // Clockwise on the screen from the top edge, as SVG draws a rect; a side of no length is left out.
    const auto side = [this] (Point to) { if (current != to) lineTo (to); };
    const auto corner = [this, rx, ry] (Point centre, double startAngle, Point end)
    {
        addArcPieces ({ centre, rx, ry, 0.0, startAngle, pi / 2.0 }, end);
    };

    moveTo ({ x + rx, y });
    side ({ right - rx, y });
    corner ({ right - rx, y + ry }, -pi / 2.0, { right, y + ry });
    side ({ right, bottom - ry });
    corner ({ right - rx, bottom - ry }, 0.0, { right - rx, bottom });
    side ({ x + rx, bottom });
    corner ({ x + rx, bottom - ry }, pi / 2.0, { x, bottom - ry });
    side ({ x, y + ry });
    corner ({ x + rx, y + ry }, pi, { x + rx, y });
    close();
}

void Path::addEllipse (double cx, double cy, double rx, double ry)
{
    if (! (rx > 0.0 && ry > 0.0))
        return;

    const Point start { cx + rx, cy };
    moveTo (start);
    addArcPieces ({ { cx, cy }, rx, ry, 0.0, 0.0, 2.0 * pi }, start);
    close();
}

Bounds Path::boundsAfter (const Affine& transform) const noexcept
{
    Bounds bounds;
    Point start, last;
    bool drawing = false;   // a lone move covers nothing

    for (const auto& segment : segments)
    {
        if (segment.kind == Segment::Kind::move)
        {
            start = last = transform.apply (segment.to);
            drawing = false;
            continue;
        }

        if (! drawing)
            bounds.add (start);

        drawing = true;

        if (segment.kind == Segment::Kind::close)
        {
            last = start;
            continue;
        }

        const Point to = transform.apply (segment.to);

        if (segment.kind == Segment::Kind::cubic)
        {
            // An affine map keeps a Bézier curve: its mapped control points make the mapped curve.
            const Point c1 = transform.apply (segment.c1), c2 = transform.apply (segment.c2);
            double roots[2];

            for (const bool alongX : { true, false })
            {
                const int count = alongX ? turningParameters (last.x, c1.x, c2.x, to.x, roots)
                                         : turningParameters (last.y, c1.y, c2.y, to.y, roots);

                for (int i = 0; i < count; ++i)
                    bounds.add (cubicAt (last, c1, c2, to, roots[i]));
            }
        }

        bounds.add (to);
        last = to;
    }

    return bounds;
}

//==============================================================================
Bounds boundsOf (const Polylines& polylines) noexcept
{
    Bounds bounds;

    for (const auto& polyline : polylines)
        for (const auto point : polyline.points)
            bounds.add (point);

    return bounds;
}

void transformAll (Polylines& polylines, const Affine& transform) noexcept
{
    for (auto& polyline : polylines)
        for (auto& point : polyline.points)
            point = transform.apply (point);
}

bool flatten (const Path& path, const Affine& transform, double tolerance, PointBudget& budget, Polylines& out)
{
    using Kind = Path::Segment::Kind;
    Point start, last;
    bool drawing = false;   // out.back() is the sub-path being made

    for (const auto& segment : path.getSegments())
    {
        if (segment.kind == Kind::move)
        {
            start = last = transform.apply (segment.to);
            drawing = false;

            if (! start.isFinite())
                return false;

            continue;
        }

        if (! drawing)
        {
            if (! budget.take (1))
                return false;

            out.push_back ({ { start }, false });
            drawing = true;
            last = start;
        }

        auto& polyline = out.back();

        if (segment.kind == Kind::close)
        {
            polyline.closed = true;
            drawing = false;
            last = start;
            continue;
        }

        const Point to = transform.apply (segment.to);

        if (! to.isFinite())
            return false;

        if (segment.kind == Kind::cubic)
        {
            const Point c1 = transform.apply (segment.c1), c2 = transform.apply (segment.c2);

            if (! c1.isFinite() || ! c2.isFinite())
                return false;

            const double needed = piecesOfCubic (last, c1, c2, to, tolerance);

            if (! (needed <= (double) budget.left))
            {
                budget.left = 0;
                return false;
            }

            const auto pieces = (size_t) needed;

            if (! budget.take (pieces))
                return false;

            for (size_t i = 1; i < pieces; ++i)
                polyline.points.push_back (cubicAt (last, c1, c2, to, (double) i / (double) pieces));
        }
        else if (! budget.take (1))
        {
            return false;
        }

        polyline.points.push_back (to);
        last = to;
    }

    return true;
}

} // namespace sivorn::svg

namespace sivorn::svg
{

double flattenedPointCount (const Path& path, const Affine& transform, double tolerance) noexcept
{
    using Kind = Path::Segment::Kind;
    Point start, last;
    bool drawing = false;
    double count = 0.0;

    for (const auto& segment : path.getSegments())
    {
        if (segment.kind == Kind::move)
        {
            start = last = transform.apply (segment.to);
            drawing = false;
            continue;
        }

        if (! drawing)
        {
            count += 1.0;
            drawing = true;
            last = start;
        }

        if (segment.kind == Kind::close)
        {
            drawing = false;
            last = start;
            continue;
        }

        const Point to = transform.apply (segment.to);
        count += segment.kind == Kind::cubic ? piecesOfCubic (last, transform.apply (segment.c1), transform.apply (segment.c2), to, tolerance)
                                             : 1.0;
        last = to;
    }

    return count;
}

} // namespace sivorn::svg
