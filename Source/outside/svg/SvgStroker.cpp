#include "SvgStroker.h"

#include <algorithm>
#include <utility>

// The outline of a sub-path is one loop: its left side forward, the end cap, its right
// side back, the start cap. Traced so, it adds up to the rectangles of its segments, the
// wedges of its outer joins and its caps, every one wound the same way round, so no point
// of the stroke has a winding of 0 or of the other sign. Where two segments' rectangles
// overlap at an inner corner and the corner lies within both, the outline cuts across the
// overlap (the offset lines' crossing) rather than covering it twice, which would darken
// the pixels along the edge there; elsewhere it goes through the centre point.

namespace sivorn::svg
{

namespace
{
    constexpr double pi = 3.14159265358979323846;

    Point leftNormal (Point unit) noexcept { return { -unit.y, unit.x }; }
    Point rotated (Point v, double cosine, double sine) noexcept { return { cosine * v.x - sine * v.y, sine * v.x + cosine * v.y }; }

    void addDistinct (std::vector<Point>& points, Point p)
    {
        if (points.empty() || points.back() != p)
            points.push_back (p);
    }

    // Without repeated points; a closed line also without the points at its end that equal its start.
    void takeDistinctPoints (const Polyline& line, std::vector<Point>& out)
    {
        out.clear();

        for (const auto p : line.points)
            addDistinct (out, p);

        if (line.closed)
            while (out.size() > 1 && out.back() == out.front())
                out.pop_back();
    }

    /** Each segment's direction and length. */
    struct MeasuredSegments
    {
        std::vector<Point> units;
        std::vector<double> lengths;

        // False when a segment has no length or one past a double's range.
        bool measure (const std::vector<Point>& points)
        {
            units.clear();
            lengths.clear();

            for (size_t i = 1; i < points.size(); ++i)
            {
                const Point d = points[i] - points[i - 1];
                const double l = length (d);

                if (! (l > 0.0) || ! std::isfinite (l))
                    return false;

                units.push_back ({ d.x / l, d.y / l });
                lengths.push_back (l);
            }

            return true;
        }
    };

    /** How a corner of a centre line is drawn, the same on the way forward and back. */
    struct JoinPlan
    {
        int innerSide = 0;          // +1 the left, -1 the right; 0 when the line goes straight on
        bool meetsInside = false;   // the inner side joins where its offset lines cross
        Point crossing;
        double cosTurn = 1.0, sinTurn = 0.0;   // of the angle the line turns by, 0 to pi
    };

    class Stroker
    {
    public:
        Stroker (const StrokeStyle& s, double toleranceToUse, PointBudget& budgetToUse, Polylines& outlineToFill)
            : style (s), halfWidth (s.width * 0.5), budget (budgetToUse), outline (outlineToFill),
              // The most a corner of a polygon round a circle may turn and stay within the tolerance outside it.
              arcHalfStep (std::atan2 (std::sqrt (toleranceToUse * (2.0 * halfWidth + toleranceToUse)), halfWidth)),
              cosOfOneArcPiece (std::cos (std::min (2.0 * arcHalfStep, 2.0 * pi / 3.0)))
        {
            makePattern();

            if (! pattern.empty())
                start = patternStart();
        }

        bool stroke (const Polyline& line)
        {
            takeDistinctPoints (line, points);

            if (points.empty() || ! std::all_of (points.begin(), points.end(), [] (Point p) { return p.isFinite(); }))
                return true;

            if (points.size() == 1)
            {
                if (pattern.empty() || start.first % 2 == 0)
                    putDot (points.front(), { 1.0, 0.0 });
            }
            else if (! pattern.empty())
            {
                if (line.closed)
                    points.push_back (points.front());

                dashAlong (points);
            }
            else if (! line.closed)
            {
                outlineOf (points, false);
            }
            else
            {
                // Begun in the middle of the first segment, so that every corner is a real join.
                loop.clear();
                loop.push_back (points[0] * 0.5 + points[1] * 0.5);

                for (size_t i = 1; i <= points.size(); ++i)
                    addDistinct (loop, points[i % points.size()]);

                addDistinct (loop, loop.front());
                outlineOf (loop, true);
            }

            return ok;
        }

    private:
        const StrokeStyle& style;
        const double halfWidth;
        PointBudget& budget;
        Polylines& outline;
        const double arcHalfStep, cosOfOneArcPiece;

        std::vector<double> pattern;    // even in count: on, off, on...
        double period = 0.0;
        std::pair<size_t, double> start;  // the entry every sub-path starts in, and how much of it is left there

        std::vector<Point> points, loop, dash;
        MeasuredSegments whole, piece;
        std::vector<JoinPlan> joins;
        std::vector<Point>* polygon = nullptr;
        bool ok = true;

        //==============================================================================
        // Room for the points a polygon is expected to take, never more than the budget has left.
        void begin (double expectedPoints)
        {
            outline.emplace_back();
            outline.back().closed = true;
            polygon = &outline.back().points;

            if (expectedPoints < (double) budget.left)
                polygon->reserve ((size_t) expectedPoints);
        }

        void put (Point p)
        {
            if (ok && (ok = budget.take (1)))
                polygon->push_back (p);
        }

        // Only whole outlines are kept, and none past a double's range.
        void finish()
        {
            if (! ok || ! std::all_of (polygon->begin(), polygon->end(), [] (Point p) { return p.isFinite(); }))
                outline.pop_back();

            polygon = nullptr;
        }

        void refuse()
        {
            budget.left = 0;
            ok = false;
        }

        /**
            An arc of half the width around the centre, from the offset given, turned by the
            angle: the corners of a polygon whose sides touch the circle, so that it holds
            the circle and lies within the tolerance outside it. Its first side continues
            the line into the start; the end itself is left to the caller.
        */
        void putArc (Point centre, Point from, double angle)
        {
            const double needed = arcPieces (angle);

            if (! (needed <= (double) budget.left))
                return refuse();

            const auto pieces = (size_t) needed;

            if (! ok || ! (ok = budget.take (pieces)))
                return;

            const double step = angle / (double) pieces;
            const double cosine = std::cos (step), sine = std::sin (step);
            Point corner = rotated (from, std::cos (step * 0.5), std::sin (step * 0.5)) * (1.0 / std::cos (step * 0.5));

            for (size_t i = 0; i < pieces; ++i)
            {
                polygon->push_back (centre + corner);
                corner = rotated (corner, cosine, sine);
            }
        }

        double arcPieces (double angle) const
        {
            return std::max (std::ceil (std::abs (angle) / (2.0 * arcHalfStep)),
                             std::ceil (std::abs (angle) / (2.0 * pi / 3.0)));   // corners within twice the radius
        }

        // From the left end to the right end of a line heading along the unit vector.
        void putEndCap (Point at, Point unit)
        {
            const Point side = leftNormal (unit) * halfWidth, ahead = unit * halfWidth;

            switch (style.cap)
            {
                case LineCap::butt:   break;
                case LineCap::square: put (at + side + ahead); put (at - side + ahead); break;
                case LineCap::round:  putArc (at, side, -pi); break;
            }
        }

        // A line of no length: a circle, or a square along the unit vector.
        void putDot (Point at, Point unit)
        {
            if (style.cap == LineCap::butt)
                return;

            begin (style.cap == LineCap::round ? arcPieces (2.0 * pi) : 4.0);

            if (style.cap == LineCap::round)
            {
                putArc (at, { halfWidth, 0.0 }, -2.0 * pi);
            }
            else
            {
                const Point side = leftNormal (unit) * halfWidth, ahead = unit * halfWidth;
                put (at + side - ahead);
                put (at + side + ahead);
                put (at - side + ahead);
                put (at - side - ahead);
            }

            finish();
        }

        //==============================================================================
        void planJoins (const std::vector<Point>& line)
        {
            const auto& units = piece.units;
            const auto& lengths = piece.lengths;
            joins.assign (line.size(), {});
            double usedLeft = 0.0, usedRight = 0.0;   // of this segment's inner edges, from its start, by the crossing before

            for (size_t j = 1; j + 1 < line.size(); ++j)
            {
                auto& join = joins[j];
                const double turnSine = cross (units[j - 1], units[j]);
                join.cosTurn = dot (units[j - 1], units[j]);
                join.sinTurn = std::abs (turnSine);
                join.innerSide = turnSine > 0.0 ? 1 : turnSine < 0.0 ? -1 : (join.cosTurn > 0.0 ? 0 : 1);
                double used = 0.0;

                if (join.innerSide != 0 && join.cosTurn > -1.0)
                {
                    // The crossing lies this far along both segments; the other segment's offset end
                    // this far along each: all of it within both segments' rectangles, or no crossing.
                    const double along = halfWidth * std::abs (turnSine) / (1.0 + join.cosTurn);
                    const double reach = std::max (along, halfWidth * std::abs (turnSine));
                    const double usedBefore = join.innerSide > 0 ? usedLeft : usedRight;
                    join.meetsInside = along <= lengths[j - 1] - usedBefore && reach <= lengths[j - 1] && reach <= lengths[j];

                    if (join.meetsInside)
                    {
                        const double offset = join.innerSide * halfWidth / (1.0 + join.cosTurn);
                        join.crossing = line[j] + (leftNormal (units[j - 1]) + leftNormal (units[j])) * offset;
                        used = along;
                    }
                }

                usedLeft = join.innerSide > 0 ? used : 0.0;
                usedRight = join.innerSide < 0 ? used : 0.0;
            }
        }

        // One side of the join at corner j: the left side (+1) traced forward, the right (-1) back.
        void putJoin (Point at, size_t j, int side)
        {
            const auto& join = joins[j];
            const Point before = leftNormal (piece.units[j - 1]), after = leftNormal (piece.units[j]);
            const Point first = (side > 0 ? before : after) * (side * halfWidth);
            const Point second = (side > 0 ? after : before) * (side * halfWidth);

            if (join.innerSide == 0)
                return put (at + first);

            if (join.innerSide == side)
            {
                if (join.meetsInside)
                    return put (join.crossing);

                put (at + first);
                put (at);
                return put (at + second);
            }

            // Where the outer offset lines meet: a miter's tip, and the one corner of a round join of one piece.
            const auto meeting = [&] { return at + (first + second) * (1.0 / (1.0 + join.cosTurn)); };
            put (at + first);

            switch (style.join)
            {
                case LineJoin::miter:
                    // SVG's miter ratio 1/sin(theta/2), theta the angle between the segments, is 1/cos(turn/2).
                    if (style.miterLimit * style.miterLimit * (1.0 + join.cosTurn) >= 2.0)
                        put (meeting());
                    break;

                case LineJoin::round:
                    if (join.cosTurn >= cosOfOneArcPiece)
                        put (meeting());
                    else
                        putArc (at, first, -std::atan2 (join.sinTurn, join.cosTurn));
                    break;

                case LineJoin::bevel: break;
            }

            put (at + second);
        }

        // A loop begins and ends at the same point in the middle of a segment, and its two sides are loops of their own.
        void outlineOf (const std::vector<Point>& line, bool isLoop)
        {
            if (line.size() < 2 || ! piece.measure (line))
                return;

            planJoins (line);
            const size_t last = line.size() - 1;
            const Point startSide = leftNormal (piece.units.front()) * halfWidth;
            const Point endSide = leftNormal (piece.units.back()) * halfWidth;

            // A point a corner on each side, and the caps' (more where a side goes through the centre or round).
            const double capPoints = style.cap == LineCap::square ? 2.0 : style.cap == LineCap::round ? arcPieces (pi) : 0.0;
            const double expected = isLoop ? (double) line.size() : 2.0 * ((double) line.size() + capPoints);
            begin (expected);
            put (line.front() + startSide);

            for (size_t j = 1; j < last; ++j)
                putJoin (line[j], j, 1);

            if (isLoop)
            {
                finish();
                begin (expected);
            }
            else
            {
                put (line.back() + endSide);
                putEndCap (line.back(), piece.units.back());
            }

            put (line.back() - endSide);

            for (size_t j = last - 1; j >= 1; --j)
                putJoin (line[j], j, -1);

            if (! isLoop)
            {
                put (line.front() - startSide);
                putEndCap (line.front(), piece.units.front() * -1.0);
            }

            finish();
        }

        //==============================================================================
        void makePattern()
        {
            const auto& dashes = style.dashes;
            double sum = 0.0;

            for (const auto length : dashes)
            {
                if (! (length >= 0.0) || ! std::isfinite (length))
                    return;

                sum += length;
            }

            // An odd count is repeated to make it even, so that on and off take turns.
            const size_t repeats = dashes.size() % 2 == 0 ? 1 : 2;

            if (! (sum > 0.0) || ! std::isfinite (sum * (double) repeats))
                return;

            for (size_t i = 0; i < repeats; ++i)
                pattern.insert (pattern.end(), dashes.begin(), dashes.end());

            period = sum * (double) repeats;
        }

        // The entry of the pattern the line starts in, and how much of it is left there.
        std::pair<size_t, double> patternStart() const
        {
            double phase = std::fmod (style.dashOffset, period);

            if (phase < 0.0)
                phase += period;

            if (! (phase < period))
                phase = 0.0;

            for (size_t i = 0; i < pattern.size(); ++i)
            {
                // A dash of no length where the line starts is a dot there.
                if (phase < pattern[i] || (phase == 0.0 && i % 2 == 0))
                    return { i, pattern[i] - phase };

                phase -= pattern[i];
            }

            return { 0, pattern[0] };
        }

        Point pointAt (const std::vector<Point>& line, size_t segment, double segmentStart, double position) const
        {
            const double t = std::clamp ((position - segmentStart) / whole.lengths[segment], 0.0, 1.0);
            return line[segment] + (line[segment + 1] - line[segment]) * t;
        }

        // Each dash an open line of its own, with the caps; each charged to the budget before it is made.
        void dashAlong (const std::vector<Point>& line)
        {
            if (! whole.measure (line))
                return;

            double total = 0.0;

            for (const auto length : whole.lengths)
                total += length;

            if (! std::isfinite (total))
                return;

            // Every period makes a dash of each on-length: more than the budget holds is refused before any is made.
            if (! (std::floor (total / period) * (double) (pattern.size() / 2) <= (double) budget.left))
                return refuse();

            auto [entry, left] = start;
            const size_t segments = whole.lengths.size();
            size_t segment = 0;
            double segmentStart = 0.0, position = 0.0;

            while (ok && position < total)
            {
                const double end = std::min (total, position + left);

                if (entry % 2 == 0)
                {
                    if (! (ok = budget.take (1)))
                        return;

                    while (segment + 1 < segments && segmentStart + whole.lengths[segment] <= position)
                        segmentStart += whole.lengths[segment++];

                    dash.clear();
                    dash.push_back (pointAt (line, segment, segmentStart, position));

                    while (segment + 1 < segments && segmentStart + whole.lengths[segment] < end)
                    {
                        segmentStart += whole.lengths[segment++];
                        addDistinct (dash, line[segment]);
                    }

                    addDistinct (dash, pointAt (line, segment, segmentStart, end));

                    if (dash.size() == 1)
                        putDot (dash.front(), whole.units[segment]);
                    else
                        outlineOf (dash, false);
                }

                position = end;
                entry = (entry + 1) % pattern.size();
                left = pattern[entry];
            }
        }
    };
}

bool strokeOutline (const Polylines& centreLines, const StrokeStyle& style, double tolerance,
                    PointBudget& budget, Polylines& outline)
{
    if (! (style.width > 0.0) || ! std::isfinite (style.width))
        return true;

    Stroker stroker (style, tolerance, budget, outline);

    for (const auto& line : centreLines)
        if (! stroker.stroke (line))
            return false;

    return true;
}

} // namespace sivorn::svg
