#pragma once

#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

/**
    The geometry of a logo read from outside, in doubles: points, affine maps, paths of
    lines and cubic curves, and the polygons they are flattened into. Nothing here knows
    of JUCE's graphics: the reader hands JUCE only the polygons it made.
*/
namespace sivorn::svg
{

struct Point
{
    double x = 0.0, y = 0.0;

    Point operator+ (Point o) const noexcept     { return { x + o.x, y + o.y }; }
    Point operator- (Point o) const noexcept     { return { x - o.x, y - o.y }; }
    Point operator* (double s) const noexcept    { return { x * s, y * s }; }
    bool operator== (Point o) const noexcept     { return x == o.x && y == o.y; }
    bool operator!= (Point o) const noexcept     { return ! operator== (o); }
    bool isFinite() const noexcept               { return std::isfinite (x) && std::isfinite (y); }
};

inline double dot (Point p, Point q) noexcept    { return p.x * q.x + p.y * q.y; }
inline double cross (Point p, Point q) noexcept  { return p.x * q.y - p.y * q.x; }
// The square root of the sum of squares where it neither overflows nor underflows, which is
// the most of them; hypot, several times slower, for the rest.
inline double length (Point p) noexcept
{
    const double squares = p.x * p.x + p.y * p.y;
    return squares > 1.0e-290 && squares < 1.0e290 ? std::sqrt (squares) : std::hypot (p.x, p.y);
}

/** x' = a x + c y + e, y' = b x + d y + f: SVG's matrix(a b c d e f). */
struct Affine
{
    double a = 1.0, b = 0.0, c = 0.0, d = 1.0, e = 0.0, f = 0.0;

    static Affine translation (double tx, double ty) noexcept  { return { 1.0, 0.0, 0.0, 1.0, tx, ty }; }
    static Affine scale (double sx, double sy) noexcept        { return { sx, 0.0, 0.0, sy, 0.0, 0.0 }; }
    static Affine rotation (double radians) noexcept;
    static Affine skewX (double radians) noexcept              { return { 1.0, 0.0, std::tan (radians), 1.0, 0.0, 0.0 }; }
    static Affine skewY (double radians) noexcept              { return { 1.0, std::tan (radians), 0.0, 1.0, 0.0, 0.0 }; }

    Point apply (Point p) const noexcept           { return { a * p.x + c * p.y + e, b * p.x + d * p.y + f }; }
    Point applyToVector (Point v) const noexcept   { return { a * v.x + c * v.y, b * v.x + d * v.y }; }

    /** This map, then the other: other.apply (apply (p)). */
    Affine followedBy (const Affine& other) const noexcept;

    double determinant() const noexcept            { return a * d - b * c; }
    std::optional<Affine> inverted() const noexcept;   // none when singular or not finite

    /** The most and the least the map stretches any vector by (its singular values). */
    double largestStretch() const noexcept;
    double smallestStretch() const noexcept;

    bool isFinite() const noexcept;
    bool isIdentity() const noexcept { return a == 1.0 && b == 0.0 && c == 0.0 && d == 1.0 && e == 0.0 && f == 0.0; }
};

/** Axis-aligned bounds, empty until a point is added. */
struct Bounds
{
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;

    bool isEmpty() const noexcept     { return ! (left <= right && top <= bottom); }
    double width() const noexcept     { return isEmpty() ? 0.0 : right - left; }
    double height() const noexcept    { return isEmpty() ? 0.0 : bottom - top; }
    void add (Point p) noexcept;
    void add (const Bounds& other) noexcept;
};

/** An elliptical arc by its centre, as SVG's implementation notes turn an endpoint arc into one. */
struct CentredArc
{
    Point centre;
    double rx = 0.0, ry = 0.0;                  // made large enough to reach both ends
    double rotation = 0.0;                      // of the ellipse's x axis, in radians
    double startAngle = 0.0, sweepAngle = 0.0;  // radians on the unrotated ellipse; a sweep flag of 1 makes the sweep positive
};

/**
    The centre, radii and angles of SVG's endpoint arc. None when the ends are equal (it
    draws nothing), a radius is zero (it draws a line) or the arc is past a double's range.
*/
std::optional<CentredArc> centreOfArc (Point from, Point to, double rx, double ry, double xAxisRotationDegrees,
                                       bool largeArc, bool sweep) noexcept;

/**
    A path in a user space: sub-paths of lines and cubic curves, each begun by a move.
    Quadratic curves and elliptical arcs are made cubic as they are added (arcs in pieces
    of at most 45 degrees, close enough for any size a logo is drawn at).
*/
class Path
{
public:
    struct Segment
    {
        enum class Kind : unsigned char { move, line, cubic, close };

        Kind kind;
        Point c1, c2, to;   // c1 and c2 only for cubic
    };

    void moveTo (Point p);
    void lineTo (Point p);
    void quadraticTo (Point control, Point to);
    void cubicTo (Point c1, Point c2, Point to);

    /** SVG's endpoint arc from the current point: radii made large enough, a zero radius a line. */
    void arcTo (double rx, double ry, double xAxisRotationDegrees, bool largeArc, bool sweep, Point to);
    void close();

    /** SVG's basic shapes, each a closed sub-path (a rectangle's corners rounded by rx, ry). */
    void addRectangle (double x, double y, double width, double height, double rx, double ry);
    void addEllipse (double cx, double cy, double rx, double ry);

    /** Where the next segment starts: the last point, or after a close the sub-path's start. */
    Point currentPoint() const noexcept   { return current; }
    bool hasCurrentPoint() const noexcept { return ! segments.empty(); }

    const std::vector<Segment>& getSegments() const noexcept { return segments; }
    bool isEmpty() const noexcept { return segments.empty(); }

    /** The exact bounds of what the path covers once mapped (curves by their extremes, not their control points). */
    Bounds boundsAfter (const Affine& transform) const noexcept;

private:
    std::vector<Segment> segments;
    Point current, subPathStart;

    void continueSubPath();
    void addArcPieces (const CentredArc& arc, Point end);
};

/** One flattened sub-path; a closed one joins its last point back to its first. */
struct Polyline
{
    std::vector<Point> points;
    bool closed = false;
};

using Polylines = std::vector<Polyline>;

Bounds boundsOf (const Polylines& polylines) noexcept;

inline size_t pointCount (const Polylines& polylines) noexcept
{
    size_t count = 0;

    for (const auto& polyline : polylines)
        count += polyline.points.size();

    return count;
}

void transformAll (Polylines& polylines, const Affine& transform) noexcept;

/** How many more points one document may make; past it, nothing more is made. */
struct PointBudget
{
    size_t left = 0;

    bool take (size_t n) noexcept
    {
        if (n > left)
        {
            left = 0;
            return false;
        }

        left -= n;
        return true;
    }
};

/**
    Appends the path's sub-paths, mapped by the transform, with every curve cut into lines
    no farther than the tolerance from it (in the mapped space). A move alone makes
    nothing; a sub-path of one point that is closed, or of points all alike, is kept (a
    stroke draws a dot there). False, with what was made so far, when the budget runs out
    or a point mapped is past a double's range.
*/
bool flatten (const Path& path, const Affine& transform, double tolerance, PointBudget& budget, Polylines& out);

/** The points flatten makes of the path where every point is finite, counted without making them. */
double flattenedPointCount (const Path& path, const Affine& transform, double tolerance) noexcept;

} // namespace sivorn::svg
