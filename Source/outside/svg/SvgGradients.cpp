/*
 * Turns a gradient element, with what its href chain lends it, into one JUCE fill for one painted
 * element. readGradient walks the chain once and collects the attributes and stops into a
 * GradientDefinition. makeGradientFill then composes gradient space to device pixels and finds the
 * range of the gradient's t that the element's device box reaches. layOut turns that range into
 * stops along [0, 1], writing reflect and repeat out period by period, since JUCE's gradients only
 * pad. Every fill charges its laid-out stops to the caller's budget and answers tooCostly when the
 * budget or the stop and radius limits are passed.
 */
#include "SvgGradients.h"

#include <algorithm>
#include <cmath>

namespace sivorn::svg
{

namespace
{
    // Also sizes the visited array, so a chain longer than this is cut off rather than followed.
    constexpr int maxLinks = 16;                // gradients along one href chain
    constexpr size_t maxStopsRead = 1024;       // stops of one gradient element
    constexpr size_t maxStopsFilled = 512;      // stops JUCE gets for one fill, repeats laid out
    constexpr double shortestLinear = 0.05;     // pixels: JUCE's linear filler steps in ints along it
    constexpr double longestRadius = 1.0e6;     // pixels: JUCE sizes its table from the radius, in an int
    constexpr double flattest = 1.0e-6;         // least stretch over most, for a radial gradient's transform

    // Colour channels (0 to 255) scaled by alpha (0 to 1), so a transparent end adds none of its
    // hue to the mix.
    struct Premultiplied
    {
        double r, g, b, a;
    };

    Premultiplied premultiply (const Colour& c) noexcept
    {
        return { c.red * c.alpha, c.green * c.alpha, c.blue * c.alpha, c.alpha };
    }

    Colour unpremultiply (const Premultiplied& p) noexcept
    {
        // No alpha leaves no colour to recover, and dividing by it is avoided.
        if (p.a <= 0.0)
            return { 0, 0, 0, 0.0 };

        // For example r 100 at alpha 0.5 comes back as 200; rounding and the clamp keep each
        // channel a byte.
        const auto channel = [&p] (double v) { return (uint8_t) std::lround (std::clamp (v / p.a, 0.0, 255.0)); };
        return { channel (p.r), channel (p.g), channel (p.b), std::clamp (p.a, 0.0, 1.0) };
    }

    // The colour at t along the stops (t in [0, 1]), mixed premultiplied as JUCE mixes its table.
    Colour colourAt (const std::vector<GradientStop>& stops, double t) noexcept
    {
        if (t <= stops.front().offset)
            return stops.front().colour;

        for (size_t i = 1; i < stops.size(); ++i)
        {
            if (t <= stops[i].offset)
            {
                const auto span = stops[i].offset - stops[i - 1].offset;

                if (span <= 0.0)
                    return stops[i].colour;

                // For example stops at 0.2 and 0.6 with t 0.5 give f 0.75, three quarters of the
                // way to the later stop.
                const auto f = (t - stops[i - 1].offset) / span;
                const auto p = premultiply (stops[i - 1].colour), q = premultiply (stops[i].colour);
                return unpremultiply ({ p.r + (q.r - p.r) * f, p.g + (q.g - p.g) * f, p.b + (q.b - p.b) * f, p.a + (q.a - p.a) * f });
            }
        }

        return stops.back().colour;
    }

    // Where t falls within one period of the pattern.
    double wrap (double t, Spread spread) noexcept
    {
        if (spread == Spread::pad)
            return std::clamp (t, 0.0, 1.0);

        // For example t -0.25 has period -1 and within 0.75; with reflect, -1 is odd, so it gives
        // 0.25; t 2.3 gives 0.3 either way.
        const auto period = std::floor (t);
        const auto within = t - period;

        // fmod of the absolute period, so negative periods count odd and even as positive ones do.
        if (spread == Spread::reflect && std::fmod (std::abs (period), 2.0) == 1.0)
            return 1.0 - within;

        return within;
    }

    struct LaidOutStop
    {
        double position;    // in [0, 1] along what JUCE draws
        Colour colour;
    };

    // The stops over [from, to] of the gradient's t, as positions along [0, 1]. False when too many.
    bool layOut (const GradientDefinition& gradient, double from, double to, std::vector<LaidOutStop>& out)
    {
        // Callers pass from below to, more than 1e-9 apart, so span is never zero.
        const auto span = to - from;
        const auto& stops = gradient.stops;
        // The ends always get the exact colours at from and to; only stops strictly between are
        // added, in rising position.
        out.push_back ({ 0.0, colourAt (stops, wrap (from, gradient.spread)) });

        if (gradient.spread == Spread::pad)
        {
            for (const auto& s : stops)
                if (s.offset > from && s.offset < to)
                    out.push_back ({ (s.offset - from) / span, s.colour });
        }
        else
        {
            // Whole periods that together cover [from, to].
            const auto first = std::floor (from), last = std::ceil (to);

            // Checked before the loop so a wide range is refused without being walked; for example
            // from -0.5 to 3.2 is 5 periods, and 3 stops make 5 × 4 = 20.
            if ((last - first) * (double) (stops.size() + 1) > (double) maxStopsFilled)
                return false;

            for (auto period = first; period < last; period += 1.0)
            {
                // A reflected period runs its stops backward, so walking them in reverse keeps the
                // positions rising.
                const bool reflected = gradient.spread == Spread::reflect && std::fmod (std::abs (period), 2.0) == 1.0;

                for (size_t i = 0; i < stops.size(); ++i)
                {
                    const auto& s = reflected ? stops[stops.size() - 1 - i] : stops[i];
                    const auto t = period + (reflected ? 1.0 - s.offset : s.offset);

                    if (t > from && t < to)
                        out.push_back ({ (t - from) / span, s.colour });
                }

                // Where one period meets the next, the colour jumps.
                if (period + 1.0 > from && period + 1.0 < to && gradient.spread == Spread::repeat)
                    out.push_back ({ (period + 1.0 - from) / span, stops.front().colour });
            }
        }

        out.push_back ({ 1.0, colourAt (stops, wrap (to, gradient.spread)) });
        // Pad adds at most the stops themselves, which may still be more than maxStopsFilled.
        return out.size() <= maxStopsFilled;
    }

    juce::ColourGradient makeGradient (const std::vector<LaidOutStop>& stops, double opacity,
                                       juce::Point<float> from, juce::Point<float> to, bool radial)
    {
        // JUCE's constructor takes the first and last colours, so only the ones between are added.
        juce::ColourGradient gradient (toJuceColour (stops.front().colour, opacity), from,
                                       toJuceColour (stops.back().colour, opacity), to, radial);

        for (size_t i = 1; i + 1 < stops.size(); ++i)
            gradient.addColour (std::clamp (stops[i].position, 0.0, 1.0), toJuceColour (stops[i].colour, opacity));

        return gradient;
    }

    juce::AffineTransform toJuce (const Affine& m) noexcept
    {
        // JUCE's order is the x row (a, c, e), then the y row (b, d, f).
        return { (float) m.a, (float) m.c, (float) m.e, (float) m.b, (float) m.d, (float) m.f };
    }

    double readCoordinate (const Length& length, bool userSpace, double percentBase) noexcept
    {
        // In user space a percentage is of the viewport's width, height or diagonal; in
        // bounding-box units it is a fraction of the box, as is a plain number.
        if (userSpace)
            return length.resolve (percentBase);

        return length.unit == Length::Unit::percent ? length.value / 100.0 : length.resolve (1.0);
    }

    void readStops (Document& document, int gradient, std::vector<GradientStop>& stops)
    {
        const auto& pool = document.getPool();

        // Reads at most maxStopsRead stops; children that are not stops are passed over.
        for (auto child = document.element (gradient).firstChild; child >= 0 && stops.size() < maxStopsRead;
             child = document.element (child).nextSibling)
        {
            if (document.kind (child) != ElementKind::stop)
                continue;

            GradientStop stop;
            Cursor c (trimmed (document.attribute (child, "offset")));
            double offset = 0.0;

            // An offset that cannot be read stays 0; a '%' after it makes it a fraction.
            if (readNumber (c, offset))
                stop.offset = c.skip ('%') ? offset / 100.0 : offset;

            // Never before the stop before it and never past 1: offsets 0.5 then 0.3 read as 0.5
            // and 0.5; a first offset of -1 reads as 0.
            stop.offset = std::clamp (stop.offset, stops.empty() ? 0.0 : stops.back().offset, 1.0);

            double opacity = 1.0;
            size_t count = 0;
            const auto* declared = document.declarationsOf (child, count);

            // Declarations in order, so a later stop-color or stop-opacity overrides an earlier
            // one; inherit is skipped.
            for (size_t k = 0; k < count; ++k)
            {
                const auto& d = pool[(size_t) declared[k]];

                if (d.inherit)
                    continue;

                if (d.property == Property::stopColor)
                    stop.colour = d.paint.kind == Paint::Kind::currentColour ? document.colourOf (child) : d.paint.colour;
                else if (d.property == Property::stopOpacity)
                    opacity = d.number;
            }

            // stop-opacity goes into the alpha, so mixing between stops blends it too.
            stop.colour.alpha *= opacity;
            stops.push_back (stop);
        }
    }

    GradientFill fillLinear (const GradientDefinition& gradient, const GradientUse& use, const Affine& toDevice,
                             const Affine& fromDevice, size_t& stopBudget, juce::FillType& fill)
    {
        const Point p1 { readCoordinate (gradient.x1, gradient.userSpace, use.viewportWidth), readCoordinate (gradient.y1, gradient.userSpace, use.viewportHeight) };
        const Point p2 { readCoordinate (gradient.x2, gradient.userSpace, use.viewportWidth), readCoordinate (gradient.y2, gradient.userSpace, use.viewportHeight) };
        const auto v = p2 - p1;
        const auto vv = dot (v, v);

        // A vector of no length, or one past range, paints the last stop's colour.
        if (! (vv > 0.0) || ! std::isfinite (vv))
        {
            fill = juce::FillType (toJuceColour (gradient.stops.back().colour, use.opacity));
            return GradientFill::filled;
        }

        // t (q) = dot (q - q1, w) in the drawing's pixels.
        const auto q1 = toDevice.apply (p1);
        // t is dot (p - p1, v) / vv in gradient space; with p = fromDevice (q), that equals dot (q
        // - q1, Lᵀ v) / vv, where L is fromDevice's linear part, so w is Lᵀ v / vv.
        const Point w { (fromDevice.a * v.x + fromDevice.b * v.y) / vv, (fromDevice.c * v.x + fromDevice.d * v.y) / vv };
        const auto ww = dot (w, w);

        if (! q1.isFinite() || ! (ww > 0.0) || ! std::isfinite (ww))
            return GradientFill::none;

        const auto& box = use.deviceBounds;
        double low = INFINITY, high = -INFINITY;

        // t is linear, so its least and most over the box fall at the box's corners.
        for (const auto corner : { Point { box.left, box.top }, Point { box.right, box.top },
                                   Point { box.left, box.bottom }, Point { box.right, box.bottom } })
        {
            const auto t = dot (corner - q1, w);
            low = std::min (low, t);
            high = std::max (high, t);
        }

        // Under pad, t past either end is that end's colour, so the range is cut to [0, 1].
        if (gradient.spread == Spread::pad)
        {
            low = std::clamp (low, 0.0, 1.0);
            high = std::clamp (high, 0.0, 1.0);
        }

        // The element sees too little of the gradient to tell apart, so it gets one colour.
        if (! (high - low > 1.0e-9))
        {
            fill = juce::FillType (toJuceColour (colourAt (gradient.stops, wrap (low, gradient.spread)), use.opacity));
            return GradientFill::filled;
        }

        std::vector<LaidOutStop> stops;

        // Refused when it would take more stops than the budget has left, and then nothing is
        // charged.
        if (! layOut (gradient, low, high, stops) || stops.size() > stopBudget)
            return GradientFill::tooCostly;

        stopBudget -= stops.size();

        // Moving t / ww along w changes t by exactly t, so from and to are where the range starts
        // and ends.
        auto from = q1 + w * (low / ww);
        auto to = q1 + w * (high / ww);

        // A step sharper than JUCE's filler can count is drawn a little softer.
        if (const auto span = length (to - from); span < shortestLinear)
        {
            const auto middle = (from + to) * 0.5;
            const auto direction = w * (1.0 / std::sqrt (ww));
            from = middle - direction * (shortestLinear / 2.0);
            to = middle + direction * (shortestLinear / 2.0);
        }

        fill = juce::FillType (makeGradient (stops, use.opacity, { (float) from.x, (float) from.y }, { (float) to.x, (float) to.y }, false));
        return GradientFill::filled;
    }

    GradientFill fillRadial (const GradientDefinition& gradient, const GradientUse& use, const Affine& toDevice,
                             const Affine& fromDevice, size_t& stopBudget, juce::FillType& fill)
    {
        // SVG's normalised diagonal, the base for a radius given in percent.
        const auto diagonal = std::sqrt ((use.viewportWidth * use.viewportWidth + use.viewportHeight * use.viewportHeight) / 2.0);
        const Point centre { readCoordinate (gradient.cx, gradient.userSpace, use.viewportWidth), readCoordinate (gradient.cy, gradient.userSpace, use.viewportHeight) };
        const auto radius = readCoordinate (gradient.r, gradient.userSpace, diagonal);

        // A negative radius paints nothing; a zero radius paints the last stop's colour.
        if (radius < 0.0 || ! std::isfinite (radius))
            return GradientFill::none;

        if (radius == 0.0)
        {
            fill = juce::FillType (toJuceColour (gradient.stops.back().colour, use.opacity));
            return GradientFill::filled;
        }

        // A map that nearly flattens the circle is treated as flattening it, and nothing is
        // painted.
        if (toDevice.smallestStretch() < flattest * toDevice.largestStretch())
            return GradientFill::none;

        const auto& box = use.deviceBounds;
        double high = 0.0;

        // Radial t is distance from the centre over the radius, in gradient space; the farthest
        // corner gives the most. The layout starts from 0, since JUCE's radial fill starts at the
        // centre.
        for (const auto corner : { Point { box.left, box.top }, Point { box.right, box.top },
                                   Point { box.left, box.bottom }, Point { box.right, box.bottom } })
            high = std::max (high, length (fromDevice.apply (corner) - centre) / radius);

        if (! std::isfinite (high))
            return GradientFill::none;

        if (gradient.spread == Spread::pad)
            high = std::min (high, 1.0);

        // The box reaches no further than the centre, so the first colour fills it.
        if (! (high > 1.0e-9))
        {
            fill = juce::FillType (toJuceColour (gradient.stops.front().colour, use.opacity));
            return GradientFill::filled;
        }

        std::vector<LaidOutStop> stops;

        if (! layOut (gradient, 0.0, high, stops) || stops.size() > stopBudget)
            return GradientFill::tooCostly;

        stopBudget -= stops.size();

        // JUCE gets a unit circle at the origin and the map from there, so its floats stay small.
        const auto unitToDevice = Affine::scale (radius * high, radius * high)
                                      .followedBy (Affine::translation (centre.x, centre.y))
                                      .followedBy (toDevice);

        // Its stretch is the largest device radius JUCE would size its table from.
        if (! unitToDevice.isFinite() || unitToDevice.largestStretch() > longestRadius)
            return GradientFill::tooCostly;

        fill = juce::FillType (makeGradient (stops, use.opacity, { 0.0f, 0.0f }, { 1.0f, 0.0f }, true));
        fill.transform = toJuce (unitToDevice);
        return GradientFill::filled;
    }
}

juce::Colour toJuceColour (const Colour& colour, double opacity) noexcept
{
    // The alpha, times the opacity, is clamped to [0, 1]; the channels pass as they are.
    return juce::Colour (colour.red, colour.green, colour.blue, (float) std::clamp (colour.alpha * opacity, 0.0, 1.0));
}

GradientDefinition readGradient (Document& document, int element)
{
    GradientDefinition gradient;
    gradient.radial = document.kind (element) == ElementKind::radialGradient;

    // Each attribute is taken from the first gradient along the chain that has it.
    bool haveUnits = false, haveTransform = false, haveSpread = false, haveStops = false;
    bool have[7] {};    // x1, y1, x2, y2, cx, cy, r
    Length* coordinates[7] { &gradient.x1, &gradient.y1, &gradient.x2, &gradient.y2, &gradient.cx, &gradient.cy, &gradient.r };
    static constexpr std::string_view names[7] { "x1", "y1", "x2", "y2", "cx", "cy", "r" };

    // Gradients already walked, so a chain that loops back ends there.
    int visited[maxLinks];
    int numVisited = 0;

    for (auto current = element; current >= 0 && numVisited < maxLinks;)
    {
        const auto kind = document.kind (current);

        // A link to anything but a gradient ends the chain without reading it.
        if (kind != ElementKind::linearGradient && kind != ElementKind::radialGradient)
            break;

        visited[numVisited++] = current;

        if (! haveUnits && document.hasAttribute (current, "gradientUnits"))
        {
            haveUnits = true;
            // Any other value, including one that cannot be read, leaves bounding-box units.
            gradient.userSpace = trimmed (document.attribute (current, "gradientUnits")) == "userSpaceOnUse";
        }

        if (! haveTransform && document.hasAttribute (current, "gradientTransform"))
            haveTransform = parseTransform (document.attribute (current, "gradientTransform"), gradient.transform);

        if (! haveSpread && document.hasAttribute (current, "spreadMethod"))
        {
            haveSpread = true;
            const auto spread = trimmed (document.attribute (current, "spreadMethod"));
            gradient.spread = spread == "reflect" ? Spread::reflect : spread == "repeat" ? Spread::repeat : Spread::pad;
        }

        // Coordinates come only from gradients of the same kind.
        if ((kind == ElementKind::radialGradient) == gradient.radial)
        {
            // Indices 4 to 6 are a radial gradient's cx, cy and r; 0 to 3 are a linear one's x1 to
            // y2.
            for (int i = gradient.radial ? 4 : 0; i < (gradient.radial ? 7 : 4); ++i)
                if (! have[i] && document.hasAttribute (current, names[i]))
                    have[i] = parseLength (document.attribute (current, names[i]), *coordinates[i]);
        }

        if (! haveStops)
        {
            readStops (document, current, gradient.stops);
            // A gradient with no stops leaves the list empty, so the next one along the chain may
            // supply them.
            haveStops = ! gradient.stops.empty();
        }

        std::string_view id;
        // Only a reference within the document is followed; anything else gives -1, which ends the
        // loop.
        const auto next = parseHref (document.href (current), id) == ReferenceForm::local ? document.findId (id) : -1;

        if (std::find (visited, visited + numVisited, next) != visited + numVisited)
            break;

        current = next;
    }

    return gradient;
}

GradientFill makeGradientFill (const GradientDefinition& gradient, const GradientUse& use, size_t& stopBudget, juce::FillType& fill)
{
    if (gradient.stops.empty())
        return GradientFill::none;

    if (gradient.stops.size() == 1)
    {
        fill = juce::FillType (toJuceColour (gradient.stops.front().colour, use.opacity));
        return GradientFill::filled;
    }

    Affine boxMap;

    // In bounding-box units the unit square is mapped onto the box: with left 10, top 20, width
    // 100 and height 50, the point (0.5, 0.5) lands at (60, 45).
    if (! gradient.userSpace)
    {
        if (! (use.userBounds.width() > 0.0) || ! (use.userBounds.height() > 0.0))
            return GradientFill::none;

        boxMap = Affine::scale (use.userBounds.width(), use.userBounds.height())
                     .followedBy (Affine::translation (use.userBounds.left, use.userBounds.top));
    }

    // gradientTransform is applied first, then the box, then the user space to pixels, as SVG
    // orders them.
    const auto toDevice = gradient.transform.followedBy (boxMap).followedBy (use.userToDevice);
    const auto fromDevice = toDevice.inverted();

    // Both fills need the way back from pixels, and an empty device box leaves nothing to reach.
    if (! fromDevice.has_value() || use.deviceBounds.isEmpty())
        return GradientFill::none;

    return gradient.radial ? fillRadial (gradient, use, toDevice, *fromDevice, stopBudget, fill)
                       : fillLinear (gradient, use, toDevice, *fromDevice, stopBudget, fill);
}

} // namespace sivorn::svg
