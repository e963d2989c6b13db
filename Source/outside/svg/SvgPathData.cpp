#include "SvgPathData.h"

#include "SvgNumbers.h"

namespace sivorn::svg
{

namespace
{
    char lowerCase (char c) noexcept { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; }

    // How many numbers one segment of the command takes; -1 for a letter that is no command.
    int argumentCount (char command) noexcept
    {
        switch (lowerCase (command))
        {
            case 'z': return 0;
            case 'h': case 'v': return 1;
            case 'm': case 'l': case 't': return 2;
            case 's': case 'q': return 4;
            case 'c': return 6;
            case 'a': return 7;
            default: return -1;
        }
    }

    // An arc's flags are one character each, so "0150" is the flags 0 and 1, then 50.
    bool readFlag (Cursor& c, double& value) noexcept
    {
        if (c.peek() != '0' && c.peek() != '1')
            return false;

        value = c.peek() == '1' ? 1.0 : 0.0;
        ++c.p;
        return true;
    }

    bool readArguments (Cursor& c, char command, int count, double (&arguments)[7]) noexcept
    {
        const bool isArc = lowerCase (command) == 'a';

        for (int i = 0; i < count; ++i)
        {
            if (i > 0)
                c.skipListSeparator();

            const bool read = isArc && (i == 3 || i == 4) ? readFlag (c, arguments[i]) : readNumber (c, arguments[i]);

            if (! read)
                return false;
        }

        return true;
    }

    // Blanks after a segment, and a comma only where more numbers follow.
    bool skipSegmentSeparator (Cursor& c) noexcept
    {
        c.skipBlanks();

        if (! c.skip (','))
            return true;

        c.skipBlanks();
        return ! c.atEnd() && ! isAsciiLetter (c.peek());
    }

    /** One segment, its numbers read, made absolute and checked before anything is added. */
    class SegmentMaker
    {
    public:
        explicit SegmentMaker (Path& p) noexcept : path (p) {}

        bool isFirst() const noexcept { return previousKind == 0; }

        bool add (char command, const double (&n)[7])
        {
            const char kind = lowerCase (command);
            const Point base = command == kind ? current : Point {};
            const auto at = [&] (int i) { return base + Point { n[i], n[i + 1] }; };
            const bool afterCubic = previousKind == 'c' || previousKind == 's';
            const bool afterQuadratic = previousKind == 'q' || previousKind == 't';

            switch (kind)
            {
                case 'm': if (! finite ({ at (0) })) return false; path.moveTo (at (0)); break;
                case 'l': if (! finite ({ at (0) })) return false; path.lineTo (at (0)); break;

                case 'h':
                case 'v':
                {
                    const double value = command == kind ? (kind == 'h' ? current.x : current.y) + n[0] : n[0];
                    const Point to = kind == 'h' ? Point { value, current.y } : Point { current.x, value };

                    if (! finite ({ to })) return false;

                    path.lineTo (to);
                    break;
                }

                case 'c':
                case 's':
                {
                    const int first = kind == 'c' ? 2 : 0;
                    const Point c1 = kind == 'c' ? at (0) : (afterCubic ? reflected() : current);

                    if (! finite ({ c1, at (first), at (first + 2) })) return false;

                    path.cubicTo (c1, at (first), at (first + 2));
                    lastControl = at (first);
                    break;
                }

                case 'q':
                case 't':
                {
                    const int last = kind == 'q' ? 2 : 0;
                    const Point control = kind == 'q' ? at (0) : (afterQuadratic ? reflected() : current);

                    if (! finite ({ control, at (last) })) return false;

                    path.quadraticTo (control, at (last));
                    lastControl = control;
                    break;
                }

                case 'a':
                    if (! finite ({ at (5) })) return false;
                    path.arcTo (n[0], n[1], n[2], n[3] != 0.0, n[4] != 0.0, at (5));
                    break;

                default:
                    path.close();
                    break;
            }

            previousKind = kind;
            current = path.currentPoint();
            return true;
        }

    private:
        Path& path;
        Point current;      // before the first move, the origin a relative move starts from
        Point lastControl;  // the last curve's control point next to its end, for S and T
        char previousKind = 0;

        // Reflected through the current point; a curve of the other kind before leaves none to reflect.
        Point reflected() const noexcept { return current + (current - lastControl); }

        static bool finite (std::initializer_list<Point> points) noexcept
        {
            for (const auto p : points)
                if (! p.isFinite())
                    return false;

            return true;
        }
    };
}

bool readPathData (std::string_view d, Path& path)
{
    Cursor c (d);
    SegmentMaker maker (path);
    char command = 0;
    c.skipBlanks();

    while (! c.atEnd())
    {
        if (isAsciiLetter (c.peek()))
        {
            command = *c.p++;

            if (argumentCount (command) < 0 || (maker.isFirst() && lowerCase (command) != 'm'))
                return false;

            c.skipBlanks();
        }
        else if (command == 0 || lowerCase (command) == 'z')
        {
            return false;
        }
        else if (lowerCase (command) == 'm')
        {
            // Pairs after a move's first are lines, relative if the move was.
            command = command == 'm' ? 'l' : 'L';
        }

        double arguments[7] {};

        if (! readArguments (c, command, argumentCount (command), arguments)
            || ! maker.add (command, arguments)
            || ! skipSegmentSeparator (c))
            return false;
    }

    return true;
}

} // namespace sivorn::svg
