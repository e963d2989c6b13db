/*
 * Parses a whole XML document into an XmlTree of flat element and attribute arrays, refusing what
 * falls outside a strict subset: UTF-8 or ASCII only, no DTD internal subset, only the five
 * predefined entities, checked namespaces, and limits on size, depth, element, attribute and
 * binding counts. readXml copies the text into a buffer the tree owns, beside a second `decoded`
 * buffer of the same size. A Reader then walks the bytes once with pointer p, scanning runs
 * through a 256-entry byte-class table. Elements are linked to their parent, first child and next
 * sibling by index. Names and unchanged values are views into the copy, while changed values and
 * SVG <style> text are written into `decoded`. The first problem stops everything and is reported
 * with its byte offset.
 */
#include "SvgXml.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace sivorn::svg
{

// Scans only this element's slice of the attribute array. The namespace must match as well as the
// local name, so a search for href in the svg namespace does not find xlink:href. Returns null
// when there is no such attribute.
const XmlAttribute* XmlTree::findAttribute (const XmlElement& element, std::string_view name, XmlNamespace ns) const noexcept
{
    const auto* first = attributes.data() + element.firstAttribute;

    for (const auto* a = first; a != first + element.numAttributes; ++a)
        if (a->ns == ns && a->name == name)
            return a;

    return nullptr;
}

namespace
{
    constexpr std::string_view svgUri   = "http://www.w3.org/2000/svg";
    constexpr std::string_view xlinkUri = "http://www.w3.org/1999/xlink";
    constexpr std::string_view xmlUri   = "http://www.w3.org/XML/1998/namespace";
    constexpr std::string_view xmlnsUri = "http://www.w3.org/2000/xmlns/";

    // What each byte is to the reader, as bits.
    enum : unsigned char
    {
        nameStart = 1,      // may start a name (or a name's local part)
        nameChar  = 2,      // may stand in a name
        blank     = 4,      // XML's white space
        textStop  = 8,      // ends a run of plain character data
        valueStop = 16,     // ends a run of plain attribute value
        unusual   = 32      // a control character XML does not allow, or 0xEF (which may start U+FFFE or U+FFFF)
    };

    // Built at compile time. Every byte from 0x80 up counts as a name byte, so UTF-8 names pass
    // without being decoded. ':' may stand in a name but not start one, and readName checks where
    // it stands.
    constexpr std::array<unsigned char, 256> makeClasses()
    {
        std::array<unsigned char, 256> classes {};

        for (int c = 0; c < 256; ++c)
        {
            unsigned char k = 0;
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            const bool digit = c >= '0' && c <= '9';

            if (letter || c == '_' || c >= 0x80)
                k |= nameStart | nameChar;

            if (digit || c == '-' || c == '.' || c == ':')
                k |= nameChar;

            if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
                k |= blank;

            // Both stop bits are set as well, so every scanning loop halts on these bytes and can
            // check them with isAllowedUnusual.
            if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xef)
                k |= unusual | textStop | valueStop;

            if (c == '<' || c == '&')
                k |= textStop | valueStop;

            // ']' halts text so that "]]>" can be caught; '\r' halts text and values so they can
            // rewrite line ends.
            if (c == ']' || c == '\r')
                k |= textStop;

            // Tab and line ends halt a value because they become spaces there; the quotes halt it
            // so its own closing quote is found.
            if (c == '"' || c == '\'' || c == '\t' || c == '\n' || c == '\r')
                k |= valueStop;

            classes[(size_t) c] = k;
        }

        return classes;
    }

    constexpr auto classes = makeClasses();

    // Cast to unsigned char so that bytes from 0x80 up index 128..255 rather than a negative slot.
    inline unsigned char classOf (char c) noexcept { return classes[(unsigned char) c]; }
    inline bool isXmlBlank (char c) noexcept { return (classOf (c) & blank) != 0; }

    // Folds ASCII letters only; used for encoding names and the "xml" target test.
    bool equalsIgnoringCase (std::string_view a, std::string_view b) noexcept
    {
        if (a.size() != b.size())
            return false;

        for (size_t i = 0; i < a.size(); ++i)
        {
            auto x = a[i], y = b[i];

            if (x >= 'A' && x <= 'Z') x = (char) (x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z') y = (char) (y - 'A' + 'a');

            if (x != y)
                return false;
        }

        return true;
    }

    // XML 1.0's Char production: tab, LF and CR among the controls, and no surrogates, U+FFFE or
    // U+FFFF.
    bool isXmlChar (uint32_t c) noexcept
    {
        return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff)
            || (c >= 0xe000 && c <= 0xfffd) || (c >= 0x10000 && c <= 0x10ffff);
    }

    // Writes 1 to 4 bytes by range, e.g. U+00E9 as C3 A9. Callers pass only code points that
    // isXmlChar accepted, so c is at most 0x10FFFF.
    char* appendUtf8 (char* out, uint32_t c) noexcept
    {
        if (c < 0x80)
        {
            *out++ = (char) c;
        }
        else if (c < 0x800)
        {
            *out++ = (char) (0xc0 | (c >> 6));
            *out++ = (char) (0x80 | (c & 0x3f));
        }
        else if (c < 0x10000)
        {
            *out++ = (char) (0xe0 | (c >> 12));
            *out++ = (char) (0x80 | ((c >> 6) & 0x3f));
            *out++ = (char) (0x80 | (c & 0x3f));
        }
        else
        {
            *out++ = (char) (0xf0 | (c >> 18));
            *out++ = (char) (0x80 | ((c >> 12) & 0x3f));
            *out++ = (char) (0x80 | ((c >> 6) & 0x3f));
            *out++ = (char) (0x80 | (c & 0x3f));
        }

        return out;
    }

    XmlNamespace namespaceOfUri (std::string_view uri) noexcept
    {
        // Exact byte comparison; any other URI, including an empty one, maps to other.
        return uri == svgUri ? XmlNamespace::svg : uri == xlinkUri ? XmlNamespace::xlink : XmlNamespace::other;
    }

    // How many of the word's bytes are zero.
    inline size_t numZeroBytes (uint64_t word) noexcept
    {
        // (byte & 0x7f) + 0x7f sets a byte's high bit when its low seven bits are not all zero,
        // and never carries into the next byte because the sum is at most 0xfe; OR-ing in the word
        // catches 0x80. So the high bit stays clear only for a zero byte: 0x00 gives 0x7f, while
        // 0x01 gives 0x80.
        constexpr uint64_t low7 = 0x7f7f7f7f7f7f7f7full, ones = 0x0101010101010101ull;
        const auto highOfNonZero = ((word & low7) + low7) | word;
        // Inverting and masking out the low bits keeps just the clear high bits, and the shift
        // moves each to bit 0 of its byte: one 1 for each zero byte.
        const auto oneForEachZero = (~(highOfNonZero | low7)) >> 7;
        // Multiplying by ones adds every byte's 0 or 1 into the top byte; the sum is at most 8, so
        // it never spills.
        return (size_t) ((oneForEachZero * ones) >> 56);
    }

    // The '<' and '=' of the text, counted eight bytes at a time.
    std::pair<size_t, size_t> countOpeningsAndEquals (const char* p, const char* end) noexcept
    {
        constexpr uint64_t ones = 0x0101010101010101ull;
        size_t openings = 0, equals = 0;

        // XOR with the byte replicated turns each matching byte into zero. memcpy reads the eight
        // bytes whatever their alignment, and the last 0..7 bytes are counted one at a time.
        for (; end - p >= 8; p += 8)
        {
            uint64_t word;
            memcpy (&word, p, sizeof (word));
            openings += numZeroBytes (word ^ (ones * '<'));
            equals += numZeroBytes (word ^ (ones * '='));
        }

        for (; p < end; ++p)
        {
            openings += *p == '<' ? 1 : 0;
            equals += *p == '=' ? 1 : 0;
        }

        return { openings, equals };
    }

    // One pass over the bytes. open is the stack of unclosed elements; bindings is the stack of
    // namespace bindings in force, cut back to an element's mark when it closes; pending and
    // declarations are per-tag scratch; styleText gathers the text of open SVG <style>s. Every
    // read method returns false straight after refuse has recorded why and where, so the first
    // failure unwinds through run().
    class Reader
    {
    public:
        Reader (XmlTree& treeToFill, const XmlLimits& limitsToKeep, size_t size)
            : tree (treeToFill), limits (limitsToKeep),
              begin (tree.source.get()), p (begin), end (begin + size), out (tree.decoded.get())
        {
            // Each element needs a '<' and each attribute a '=': at most that many, and never past the limits.
            const auto [numOpenings, numEquals] = countOpeningsAndEquals (begin, end);
            // Negative limits count as zero. The byte counts are upper bounds, since comments and
            // end tags hold '<' too, so the two arrays are usually sized once: 40 '<' bytes under
            // a limit of 10000 reserve 40 elements.
            const auto maxElements = (size_t) std::max (0, limits.maxElements);
            tree.elements.reserve (std::min (numOpenings, maxElements));
            tree.attributes.reserve (std::min (numEquals, maxElements * (size_t) std::max (0, limits.maxAttributesPerElement)));

            // The scratch stacks get clamped starting sizes; std::vector still grows them beyond
            // these if needed.
            open.reserve ((size_t) std::clamp (limits.maxDepth + 1, 1, 256));
            bindings.reserve ((size_t) std::clamp (limits.maxNamespaceBindings, 1, 64));
            pending.reserve ((size_t) std::clamp (limits.maxAttributesPerElement, 1, 128));
            declarations.reserve (16);
        }

        bool run()
        {
            // The prolog stops at the root's '<' without consuming it, and readStartTag reads the
            // root.
            if (! readProlog() || ! readStartTag())
                return false;

            // A root written as an empty-element tag leaves open empty, so the loop is skipped.
            while (! open.empty())
            {
                if (p == end)
                    return refuse ("an element left unclosed", p);

                if (*p != '<')
                {
                    // Text directly inside an SVG <style> is kept; anywhere else it is only
                    // checked.
                    if (! (open.back().styleMark != noStyle ? readStyleText() : readText()))
                        return false;

                    continue;
                }

                // '\0' stands for "no byte": a '<' that ends the input goes to readStartTag, whose
                // readName refuses it as a malformed name.
                const auto next = p + 1 < end ? p[1] : '\0';
                bool ok = true;

                if (next == '/')
                    ok = readEndTag();
                else if (next == '?')
                    ok = skipProcessingInstruction();
                else if (next != '!')
                    ok = readStartTag();
                else if (startsWith ("<!--"))
                    ok = skipComment();
                else if (startsWith ("<![CDATA["))
                    ok = readCdata();
                else if (startsWith ("<!DOCTYPE"))
                    ok = refuse ("a DOCTYPE that is not before the root element", p);
                else
                    ok = refuse ("a '<!' that starts no comment, CDATA section or DOCTYPE", p);

                if (! ok)
                    return false;
            }

            return readEpilog();
        }

        // The offset counts bytes from 0 at the start of the text, as in "an unterminated comment,
        // at byte 120".
        std::string refusal() const { return why + ", at byte " + std::to_string (at); }

    private:
        // All bits set, which is never a real offset into styleText.
        static constexpr size_t noStyle = ~(size_t) 0;

        struct Open
        {
            // Kept with its prefix, because the end tag must repeat it byte for byte.
            std::string_view qualifiedName;
            // index is the element's slot in tree.elements; lastChild is -1 until the first child
            // arrives and lets each later child be linked in constant time.
            int index;
            int lastChild;
            // The size of bindings before this tag's declarations; restored when the element
            // closes.
            size_t bindingsMark;
            size_t styleMark;       // where its text starts in styleText; noStyle when it is no SVG <style>
            XmlNamespace defaultNs; // of an unprefixed element inside it
        };

        struct Binding
        {
            std::string_view prefix;    // empty for the default namespace
            std::string_view uri;
            XmlNamespace ns;
        };

        // An attribute of the tag being read, until its namespace is known.
        struct Pending
        {
            std::string_view prefix;
            const char* at;
            std::string_view key {};        // what tells namespaces apart: the URI bound, or an unbound prefix itself
            unsigned char kind = 0;         // 0 unprefixed, 1 of a namespace bound, 2 of an unbound prefix
        };

        // A namespace declaration of the tag being read.
        struct Declaration
        {
            std::string_view prefix;    // the one declared; empty for xmlns="..."
            std::string_view uri;
            // Where the declaration starts, for the refusal's offset.
            const char* at;
        };

        XmlTree& tree;
        const XmlLimits& limits;
        const char* const begin;
        const char* p;
        const char* const end;
        // Start of the decoded buffer; each write goes at out + tree.decodedSize.
        char* const out;

        std::vector<Open> open;
        std::vector<Binding> bindings;
        std::vector<Pending> pending;
        std::vector<Declaration> declarations;
        std::string styleText;      // the texts of the <style> elements open, until each one closes

        std::string why;
        size_t at = 0;

        // Always returns false, so callers can write `return refuse (...)`.
        bool refuse (std::string what, const char* where)
        {
            why = std::move (what);
            at = (size_t) (where - begin);
            return false;
        }

        bool refuseLimit (const char* what, int limit, const char* where)
        {
            return refuse (what + std::to_string (limit), where);
        }

        bool startsWith (std::string_view text) const noexcept
        {
            // The length is checked before memcmp so it never reads past end.
            return (size_t) (end - p) >= text.size() && memcmp (p, text.data(), text.size()) == 0;
        }

        void skipBlanks() noexcept
        {
            while (p < end && isXmlBlank (*p))
                ++p;
        }

        // At a byte of the unusual class: false for a control character, U+FFFE or U+FFFF.
        bool isAllowedUnusual (const char* q) const noexcept
        {
            // Only 0xEF passes, and not when followed by BF BE or BF BF, the UTF-8 forms of U+FFFE
            // and U+FFFF (the 0xfe mask matches both). A 0xEF that ends the input passes. A
            // control byte always fails.
            return (unsigned char) *q == 0xef
                && ! (end - q >= 3 && (unsigned char) q[1] == 0xbf && ((unsigned char) q[2] & 0xfe) == 0xbe);
        }

        bool refuseCharacter (const char* where) { return refuse ("a character XML does not allow", where); }

        //==============================================================================
        bool readProlog()
        {
            // The declaration counts only at byte 0 and only when "<?xml" is followed by a blank,
            // '?' or the end, so "<?xml-stylesheet ...?>" is read later as a processing
            // instruction.
            if (startsWith ("<?xml") && (end - p == 5 || isXmlBlank (p[5]) || p[5] == '?') && ! readDeclaration())
                return false;

            // Reads comments, processing instructions and at most one DOCTYPE, returning at the
            // root's start tag without consuming it.
            for (bool sawDoctype = false;;)
            {
                skipBlanks();

                if (p == end)
                    return refuse ("no root element", p);

                if (*p != '<')
                    return refuse ("text outside the root element", p);

                bool ok = true;

                if (startsWith ("<!--"))
                    ok = skipComment();
                else if (startsWith ("<?"))
                    ok = skipProcessingInstruction();
                else if (startsWith ("<!DOCTYPE"))
                {
                    if (sawDoctype)
                        return refuse ("a second DOCTYPE", p);

                    ok = readDoctype();
                    sawDoctype = true;
                }
                else
                {
                    // True at a start tag; CDATA, any other '<!' and an end tag are refused.
                    return checkMarkupOutsideRoot ("");
                }

                if (! ok)
                    return false;
            }
        }

        // After the root: blanks, comments and processing instructions only.
        bool readEpilog()
        {
            for (;;)
            {
                skipBlanks();

                if (p == end)
                    return true;

                if (*p != '<')
                    return refuse ("text after the root element", p);

                bool ok = true;

                if (startsWith ("<!--"))
                    ok = skipComment();
                else if (startsWith ("<?"))
                    ok = skipProcessingInstruction();
                else if (startsWith ("<!DOCTYPE"))
                    ok = refuse ("a DOCTYPE that is not before the root element", p);
                else if (! checkMarkupOutsideRoot ("a second root element"))
                    return false;

                if (! ok)
                    return false;
            }
        }

        // At a '<' outside the root that is no comment, PI or DOCTYPE: true at a start tag when
        // one may stand there (whatSecond empty), a refusal otherwise.
        bool checkMarkupOutsideRoot (const char* whatSecond)
        {
            if (startsWith ("<![CDATA["))
                return refuse ("a CDATA section outside the root element", p);

            if (startsWith ("<!"))
                return refuse ("a '<!' that starts no comment, CDATA section or DOCTYPE", p);

            if (startsWith ("</"))
                return refuse ("an end tag with no start tag", p);

            // Empty whatSecond means a start tag may stand here, as before the root.
            return *whatSecond == '\0' ? true : refuse (whatSecond, p);
        }

        // <?xml version="1.x" [encoding="..."] [standalone="yes|no"] ?>, with p at "<?xml".
        bool readDeclaration()
        {
            // version must come first; encoding and standalone are optional and in that order, and
            // values may hold only letters, digits, '.', '-' and '_'. "<?xml version='1.0'
            // encoding='UTF-8'?>" passes; "version='2.0'" and an encoding after standalone do not.
            const auto start = p;
            p += 5;
            std::string_view name, value;

            // Each pseudo-attribute needs a blank before it, but "?>" may follow at once.
            auto next = [&]
            {
                // 1 for a pseudo-attribute read, 0 at "?>", -1 for anything else.
                const auto before = p;
                skipBlanks();

                if (startsWith ("?>"))
                    return (p += 2, 0);

                if (p == before)
                    return -1;

                const auto nameBegin = p;

                while (p < end && isAsciiLetterByte (*p))
                    ++p;

                name = { nameBegin, (size_t) (p - nameBegin) };
                skipBlanks();

                if (name.empty() || p == end || *p++ != '=')
                    return -1;

                skipBlanks();

                if (p == end || (*p != '"' && *p != '\''))
                    return -1;

                const auto quote = *p++;
                const auto valueBegin = p;

                while (p < end && (isAsciiLetterByte (*p) || (*p >= '0' && *p <= '9') || *p == '.' || *p == '-' || *p == '_'))
                    ++p;

                value = { valueBegin, (size_t) (p - valueBegin) };

                if (p == end || *p++ != quote)
                    return -1;

                return 1;
            };

            auto read = next();
            const auto malformed = [&] { return refuse ("a malformed XML declaration", start); };

            // "1." then at least one digit and digits only: "1.0" and "1.10" pass, "1." and "1.x"
            // fail.
            if (read != 1 || name != "version" || value.size() < 3 || value.substr (0, 2) != "1."
                || value.find_first_not_of ("0123456789", 2) != std::string_view::npos)
                return malformed();

            read = next();

            if (read == 1 && name == "encoding")
            {
                // The bytes are read as UTF-8, so only these names pass; "ISO-8859-1" is refused
                // at the offset of its value.
                if (! (equalsIgnoringCase (value, "utf-8") || equalsIgnoringCase (value, "utf8")
                       || equalsIgnoringCase (value, "us-ascii") || equalsIgnoringCase (value, "ascii")))
                    return refuse ("an encoding other than UTF-8 or ASCII", value.data());

                read = next();
            }

            if (read == 1 && name == "standalone")
            {
                if (value != "yes" && value != "no")
                    return malformed();

                read = next();
            }

            // 0 means "?>" was reached; anything else ends in malformed(), which returns false.
            return read == 0 || malformed();
        }

        static bool isAsciiLetterByte (char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

        // XML 1.0's PubidChar set; tab is not in it.
        static bool isPublicIdChar (char c) noexcept
        {
            return isAsciiLetterByte (c) || (c >= '0' && c <= '9') || c == ' ' || c == '\r' || c == '\n'
                || std::string_view ("-'()+,./:=?;!*#@$_%").find (c) != std::string_view::npos;
        }

        // <!DOCTYPE name [SYSTEM "..." | PUBLIC "..." "..."] >, with p at "<!DOCTYPE".
        bool readDoctype()
        {
            // A name after a blank, then optionally SYSTEM with one literal or PUBLIC with a
            // public-id literal and a system literal; these are only checked, and nothing is
            // loaded. A '[' is refused, so no entity can be declared, and readReference needs to
            // know only the five predefined ones.
            const auto start = p;
            const auto malformed = [&] { return refuse ("a malformed DOCTYPE", start); };
            p += 9;

            // Blanks, then a quoted literal of XML characters; a public identifier's only of those it allows.
            auto literal = [&] (bool isPublicId)
            {
                const auto before = p;
                skipBlanks();

                if (p == before || p == end || (*p != '"' && *p != '\''))
                    return false;

                const auto quote = *p++;

                for (; p < end && *p != quote; ++p)
                {
                    if ((classOf (*p) & unusual) != 0 && ! isAllowedUnusual (p))
                        return false;

                    if (isPublicId && ! isPublicIdChar (*p))
                        return false;
                }

                // True only when the closing quote was found, with p moved past it.
                return p++ != end;
            };

            const auto beforeName = p;
            skipBlanks();

            if (p == beforeName)
                return malformed();

            // The colon is not used here, but readName still refuses a name with two colons.
            if (const char* colon = nullptr; ! readName (colon))
                return false;

            const auto beforeId = p;
            skipBlanks();

            // The keyword needs a blank before it, and literal requires another before each quote.
            if (p != beforeId && (startsWith ("SYSTEM") || startsWith ("PUBLIC")))
            {
                const bool isPublic = *p == 'P';
                p += 6;

                if ((isPublic && ! literal (true)) || ! literal (false))
                    return malformed();

                skipBlanks();
            }

            if (p == end)
                return refuse ("an unterminated DOCTYPE", start);

            if (*p == '[')
                return refuse ("a DOCTYPE with an internal subset (entities)", p);

            if (*p != '>')
                return malformed();

            ++p;
            return true;
        }

        // Where `terminator` next starts from p on, each byte before it checked; null when it is not there.
        const char* find (std::string_view terminator, bool& bad)
        {
            // Checks each byte from p up to the terminator without moving p. bad tells a refusal
            // already recorded apart from plain absence, which callers report as unterminated.
            const auto first = terminator[0];

            for (auto q = p; q < end; ++q)
            {
                if (*q == first && (size_t) (end - q) >= terminator.size() && memcmp (q, terminator.data(), terminator.size()) == 0)
                    return q;

                if ((classOf (*q) & unusual) != 0 && ! isAllowedUnusual (q))
                {
                    bad = true;
                    refuseCharacter (q);
                    return nullptr;
                }
            }

            return nullptr;
        }

        // Passes over <!-- ... -->, with p at "<!--". A "--" inside is let be.
        bool skipComment()
        {
            const auto start = p;
            p += 4;
            bool bad = false;
            const auto close = find ("-->", bad);

            if (close == nullptr)
                return bad ? false : refuse ("an unterminated comment", start);

            p = close + 3;
            return true;
        }

        // Passes over <?target ...?>, with p at "<?".
        bool skipProcessingInstruction()
        {
            const auto start = p;
            p += 2;
            // The target must be a name, and "xml" in any case is refused because the declaration
            // belongs only at byte 0.
            const auto target = p;

            if (p == end || (classOf (*p) & nameStart) == 0)
                return refuse ("a malformed processing instruction", start);

            while (p < end && (classOf (*p) & nameChar) != 0)
                ++p;

            if (equalsIgnoringCase ({ target, (size_t) (p - target) }, "xml"))
                return refuse ("an XML declaration not at the very start", start);

            // The target must be followed by a blank or "?>": "<?foo?>" passes, "<?foo=1?>" is
            // refused.
            if (p < end && ! isXmlBlank (*p) && ! startsWith ("?>"))
                return refuse ("a malformed processing instruction", start);

            bool bad = false;
            const auto close = find ("?>", bad);

            if (close == nullptr)
                return bad ? false : refuse ("an unterminated processing instruction", start);

            p = close + 2;
            return true;
        }

        // <![CDATA[ ... ]]>, with p at "<![CDATA[": kept for a <style>, passed over otherwise.
        bool readCdata()
        {
            const auto start = p;
            p += 9;
            bool bad = false;
            const auto close = find ("]]>", bad);

            if (close == nullptr)
                return bad ? false : refuse ("an unterminated CDATA section", start);

            // CDATA is kept verbatim, with no references decoded, apart from line ends. open is
            // never empty here, because CDATA outside the root is refused earlier.
            if (open.back().styleMark != noStyle)
                appendLines (p, close);

            p = close + 3;
            return true;
        }

        // Text into styleText with each "\r\n" and lone '\r' as '\n'.
        void appendLines (const char* from, const char* to)
        {
            // memchr finds each '\r' so the runs between them are appended whole: "a\r\nb\rc"
            // becomes "a\nb\nc".
            while (from < to)
            {
                const auto cr = static_cast<const char*> (memchr (from, '\r', (size_t) (to - from)));

                if (cr == nullptr)
                {
                    styleText.append (from, (size_t) (to - from));
                    return;
                }

                styleText.append (from, (size_t) (cr - from));
                styleText.push_back ('\n');
                from = cr + 1 < to && cr[1] == '\n' ? cr + 2 : cr + 1;
            }
        }

        //==============================================================================
        // A name, with p at its start; colon is where its one ':' is, or null.
        bool readName (const char*& colon)
        {
            // The first byte must be able to start a name and the rest must stand in one. At most
            // one ':' is allowed, and a name-start byte must follow it, so "a:" and "a:1b" are
            // refused; ':' can never come first.
            const auto start = p;
            colon = nullptr;

            if (p == end || (classOf (*p) & nameStart) == 0)
                return refuse ("a malformed name", p);

            while (++p < end && (classOf (*p) & nameChar) != 0)
            {
                if (*p == ':')
                {
                    if (colon != nullptr)
                        return refuse ("a name with more than one ':'", start);

                    colon = p;
                }
            }

            if (colon != nullptr && (colon + 1 == p || (classOf (colon[1]) & nameStart) == 0))
                return refuse ("a malformed name", start);

            return true;
        }

        // A reference, with p at its '&'; what it stands for is written at o (when not null), and o moved past it.
        bool readReference (char*& o)
        {
            // Numeric references take decimal or a lowercase 'x' for hex: "&#X41;" stops at 'X'
            // with no digits and is refused.
            const auto start = p++;

            if (p < end && *p == '#')
            {
                const bool hex = ++p < end && *p == 'x';
                p += hex ? 1 : 0;
                const auto digits = p;
                uint32_t c = 0;

                for (; p < end; ++p)
                {
                    const auto d = *p;
                    uint32_t digit = 0;

                    if (d >= '0' && d <= '9')             digit = (uint32_t) (d - '0');
                    else if (hex && d >= 'a' && d <= 'f') digit = (uint32_t) (d - 'a' + 10);
                    else if (hex && d >= 'A' && d <= 'F') digit = (uint32_t) (d - 'A' + 10);
                    else break;

                    // The clamp keeps a long run of digits from overflowing, and a clamped value
                    // fails isXmlChar: "&#99999999999;" is refused.
                    c = std::min (c * (hex ? 16u : 10u) + digit, 0x110000u);
                }

                if (p == digits || p == end || *p != ';')
                    return refuse ("a malformed character reference", start);

                ++p;

                // "&#0;" and "&#xD800;" are refused here.
                if (! isXmlChar (c))
                    return refuse ("a character reference to a character XML does not allow", start);

                // o is null when the text is only being checked.
                if (o != nullptr)
                    o = appendUtf8 (o, c);

                return true;
            }

            const auto name = p;

            while (p < end && (classOf (*p) & nameChar) != 0)
                ++p;

            if (p == name || p == end || *p != ';')
                return refuse ("a '&' that starts no reference", start);

            const std::string_view entity (name, (size_t) (p++ - name));
            // Names match by exact case, so "&AMP;" is refused.
            const char c = entity == "amp" ? '&' : entity == "lt" ? '<' : entity == "gt" ? '>'
                         : entity == "quot" ? '"' : entity == "apos" ? '\'' : '\0';

            if (c == '\0')
                return refuse ("an entity other than the five XML defines", start);

            if (o != nullptr)
                *o++ = c;

            return true;
        }

        // Character data outside a <style>: checked, and passed over. Stops at a '<' or the end.
        bool readText()
        {
            // Runs of plain bytes are passed over in one scan, and each stop byte is then handled
            // on its own. Nothing is stored, so '\r' needs no rewriting.
            for (;;)
            {
                while (p < end && (classOf (*p) & textStop) == 0)
                    ++p;

                if (p == end || *p == '<')
                    return true;

                if (*p == '&')
                {
                    char* none = nullptr;

                    if (! readReference (none))
                        return false;
                }
                else if (*p == ']')
                {
                    // XML forbids "]]>" in character data; a lone ']' passes.
                    if (end - p >= 3 && p[1] == ']' && p[2] == '>')
                        return refuse ("a ']]>' in text", p);

                    ++p;
                }
                else if (*p == '\r' || isAllowedUnusual (p))
                {
                    ++p;
                }
                else
                {
                    // Only a control byte, or 0xEF starting U+FFFE or U+FFFF, reaches here.
                    return refuseCharacter (p);
                }
            }
        }

        // Character data directly inside an SVG <style>: decoded into styleText.
        bool readStyleText()
        {
            // Makes the same checks as readText, but each plain run is appended to styleText,
            // references are decoded, and "\r\n" or a lone '\r' becomes '\n'.
            for (;;)
            {
                const auto run = p;

                while (p < end && (classOf (*p) & textStop) == 0)
                    ++p;

                styleText.append (run, (size_t) (p - run));

                if (p == end || *p == '<')
                    return true;

                if (*p == '&')
                {
                    // Four bytes, the longest sequence appendUtf8 writes.
                    char decoded[4];
                    auto o = decoded;

                    if (! readReference (o))
                        return false;

                    styleText.append (decoded, (size_t) (o - decoded));
                }
                else if (*p == ']')
                {
                    if (end - p >= 3 && p[1] == ']' && p[2] == '>')
                        return refuse ("a ']]>' in text", p);

                    styleText.push_back (*p++);
                }
                else if (*p == '\r')
                {
                    styleText.push_back ('\n');
                    p += end - p >= 2 && p[1] == '\n' ? 2 : 1;
                }
                else if (isAllowedUnusual (p))
                {
                    styleText.push_back (*p++);
                }
                else
                {
                    return refuseCharacter (p);
                }
            }
        }

        // A quoted attribute value, with p at its quote: a view of the source when nothing in it
        // changes, decoded into the tree's buffer otherwise.
        bool readValue (std::string_view& value)
        {
            // The first loop only scans: when the value reaches its quote with no reference, line
            // end, tab or '<' on the way, it is returned as a view of the source and nothing is
            // copied. The other quote kind and allowed 0xEF bytes change nothing, so the scan goes
            // on past them.
            const auto quote = *p;
            const auto start = ++p;

            for (;;)
            {
                while (p < end && (classOf (*p) & valueStop) == 0)
                    ++p;

                if (p == end)
                    return refuse ("an unterminated attribute value", start - 1);

                if (*p == quote)
                {
                    value = { start, (size_t) (p++ - start) };
                    return true;
                }

                // A control byte or a refused 0xEF breaks out here too, and the second loop
                // refuses it.
                if (*p == '"' || *p == '\'' || ((classOf (*p) & unusual) != 0 && isAllowedUnusual (p)))
                {
                    ++p;
                    continue;
                }

                break;
            }

            // Something changes: what came before is copied, and the rest decoded after it.
            auto o = out + tree.decodedSize;
            const auto decodedStart = o;
            memcpy (o, start, (size_t) (p - start));
            o += p - start;

            for (;;)
            {
                // The bytes already scanned are copied as they are, and decoding goes on from the
                // first byte that changes: "a&amp;b" becomes "a&b".
                while (p < end && (classOf (*p) & valueStop) == 0)
                    *o++ = *p++;

                if (p == end)
                    return refuse ("an unterminated attribute value", start - 1);

                const auto c = *p;

                if (c == quote)
                {
                    ++p;
                    break;
                }

                if (c == '&')
                {
                    if (! readReference (o))
                        return false;
                }
                else if (c == '<')
                {
                    // XML allows no '<' in an attribute value.
                    return refuse ("a '<' in an attribute value", p);
                }
                else if (c == '\t' || c == '\n' || c == '\r')
                {
                    *o++ = ' ';
                    // Tab, LF and CR each become one space, and "\r\n" becomes one space too:
                    // "x\r\ny" becomes "x y".
                    p += c == '\r' && end - p >= 2 && p[1] == '\n' ? 2 : 1;
                }
                else if ((classOf (c) & unusual) != 0 && ! isAllowedUnusual (p))
                {
                    return refuseCharacter (p);
                }
                else
                {
                    *o++ = *p++;
                }
            }

            value = { decodedStart, (size_t) (o - decodedStart) };
            tree.decodedSize += (size_t) (o - decodedStart);
            return true;
        }

        const Binding* findBinding (std::string_view prefix) const noexcept
        {
            // Searched from the newest binding, so an inner declaration hides an outer one; an
            // empty prefix finds the default binding.
            for (auto i = bindings.size(); i-- > 0;)
                if (bindings[i].prefix == prefix)
                    return &bindings[i];

            return nullptr;
        }

        // A start tag or an empty-element tag, with p at its '<'.
        bool readStartTag()
        {
            // Limits are checked before any attribute is read. Attributes go straight into
            // tree.attributes, with a pending entry beside each. Namespace declarations are set
            // apart and bound once the tag ends, and only then are the element's and its
            // attributes' namespaces resolved. Finally the element is linked into the tree and
            // pushed onto open unless it is an empty-element tag.
            const auto start = p++;
            const auto nameBegin = p;
            const char* colon = nullptr;

            if (! readName (colon))
                return false;

            const std::string_view qualifiedName (nameBegin, (size_t) (p - nameBegin));
            const auto depth = (int) open.size();

            // depth counts the open ancestors, so the root has depth 0; with maxDepth 0 the root's
            // first child is already refused.
            if (depth > limits.maxDepth)
                return refuseLimit ("an element nested deeper than ", limits.maxDepth, start);

            // Checked before this element is added, so exactly maxElements elements fit.
            if (tree.elements.size() >= (size_t) std::max (0, limits.maxElements))
                return refuseLimit ("more elements than ", limits.maxElements, start);

            const auto firstAttribute = tree.attributes.size();
            pending.clear();
            declarations.clear();
            bool empty = false;

            for (int numWritten = 0;;)
            {
                const auto beforeBlanks = p;
                skipBlanks();

                if (p == end)
                    return refuse ("an unterminated tag", start);

                if (*p == '>' || (*p == '/' && end - p >= 2 && p[1] == '>'))
                {
                    empty = *p == '/';
                    p += empty ? 2 : 1;
                    break;
                }

                // A blank must part the name from each attribute and each attribute from the next:
                // "<a b='1'c='2'>" is refused.
                if (p == beforeBlanks)
                    return refuse ("a malformed tag", p);

                // Namespace declarations count toward this limit too.
                if (++numWritten > limits.maxAttributesPerElement)
                    return refuseLimit ("more attributes on one element than ", limits.maxAttributesPerElement, p);

                const auto attributeBegin = p;
                const char* attributeColon = nullptr;

                if (! readName (attributeColon))
                    return false;

                const std::string_view attributeName (attributeBegin, (size_t) (p - attributeBegin));
                skipBlanks();

                if (p == end || *p != '=')
                    return refuse ("an attribute without '='", attributeBegin);

                ++p;
                skipBlanks();

                if (p == end || (*p != '"' && *p != '\''))
                    return refuse ("an attribute value without quotes", p);

                std::string_view value;

                if (! readValue (value))
                    return false;

                const auto prefixLength = attributeColon == nullptr ? 0 : (size_t) (attributeColon - attributeBegin);
                const auto prefix = attributeName.substr (0, prefixLength);
                const auto local = attributeColon == nullptr ? attributeName : attributeName.substr (prefixLength + 1);

                // xmlns and xmlns:p declare namespaces and do not become attributes in the tree.
                if (attributeName == "xmlns")
                    declarations.push_back ({ {}, value, attributeBegin });
                else if (prefix == "xmlns")
                    declarations.push_back ({ local, value, attributeBegin });
                else
                {
                    // Its namespace is filled in later by resolveAttributes, since a declaration
                    // may follow the attribute using it, as in <a p:x="1" xmlns:p="...">.
                    // pending[i] pairs with tree.attributes[firstAttribute + i].
                    auto& attribute = tree.attributes.emplace_back();
                    attribute.name = local;
                    attribute.value = value;
                    auto& identity = pending.emplace_back();
                    identity.prefix = prefix;
                    identity.at = attributeBegin;
                }
            }

            const auto bindingsMark = bindings.size();

            if (! declarations.empty() && ! bind())
                return false;

            // The element's namespace, then its attributes'.
            const auto prefix = colon == nullptr ? std::string_view() : qualifiedName.substr (0, (size_t) (colon - nameBegin));
            const auto local = colon == nullptr ? qualifiedName : qualifiedName.substr (prefix.size() + 1);
            XmlNamespace ns = XmlNamespace::other;

            // An unprefixed element's: the parent's for it, unless this tag binds the default namespace.
            auto defaultNs = open.empty() ? XmlNamespace::svg : open.back().defaultNs;

            // When this tag bound anything, the default is looked up again: the newest default
            // binding wins, and xmlns="" (empty URI) or no default binding at all gives svg.
            if (bindings.size() > bindingsMark)
            {
                const auto* binding = findBinding ({});
                defaultNs = binding == nullptr || binding->uri.empty() ? XmlNamespace::svg : binding->ns;
            }

            // Only the element uses the default namespace; an unprefixed attribute gets svg in
            // resolveAttributes. An unbound element prefix is not refused and leaves the namespace
            // as other.
            if (prefix.empty())
                ns = defaultNs;
            else if (prefix == "xml")
                ns = XmlNamespace::xml;
            else if (prefix == "xmlns")
                return refuse ("an element of the xmlns prefix", start);
            else if (const auto* binding = findBinding (prefix))
                ns = binding->ns;

            // Resolved after bind, so this tag's own declarations apply to its attributes.
            if (! resolveAttributes (firstAttribute))
                return false;

            const auto index = (int) tree.elements.size();
            auto& element = tree.elements.emplace_back();
            element.name = local;
            element.ns = ns;
            element.depth = depth;
            element.firstAttribute = (int) firstAttribute;
            // The count leaves out the namespace declarations, which were never added.
            element.numAttributes = (int) (tree.attributes.size() - firstAttribute);

            if (! open.empty())
            {
                auto& parent = open.back();
                element.parent = parent.index;
                (parent.lastChild < 0 ? tree.elements[(size_t) parent.index].firstChild
                                      : tree.elements[(size_t) parent.lastChild].nextSibling) = index;
                parent.lastChild = index;
            }

            // An empty-element tag closes at once: its bindings are dropped here and no Open is
            // pushed, so an empty <style/> gets no text.
            if (empty)
                bindings.resize (bindingsMark);
            else
                open.push_back ({ qualifiedName, index, -1, bindingsMark,
                                  ns == XmlNamespace::svg && local == "style" ? styleText.size() : noStyle, defaultNs });

            return true;
        }

        // The tag's namespace declarations, put in force.
        bool bind()
        {
            // A prefix declared twice on one tag is refused as a duplicate attribute. The xml
            // prefix may be declared only with its own namespace and adds no binding. The xmlns
            // prefix and the two reserved namespaces may never be bound, and a prefix may not be
            // bound to an empty URI. The limit counts every binding in force, ancestors' included.
            for (size_t i = 0; i < declarations.size(); ++i)
            {
                const auto& d = declarations[i];

                for (size_t j = 0; j < i; ++j)
                    if (declarations[j].prefix == d.prefix)
                        return refuse ("a duplicate attribute", d.at);

                if (d.prefix == "xml")
                {
                    if (d.uri != xmlUri)
                        return refuse ("the xml prefix bound to another namespace", d.at);

                    continue;
                }

                if (d.prefix == "xmlns" || d.uri == xmlUri || d.uri == xmlnsUri)
                    return refuse ("a binding of a namespace XML reserves", d.at);

                if (! d.prefix.empty() && d.uri.empty())
                    return refuse ("a prefix bound to no namespace", d.at);

                if (bindings.size() >= (size_t) std::max (0, limits.maxNamespaceBindings))
                    return refuseLimit ("more namespace bindings in force than ", limits.maxNamespaceBindings, d.at);

                bindings.push_back ({ d.prefix, d.uri, namespaceOfUri (d.uri) });
            }

            return true;
        }

        // The namespaces of the tag's attributes, and no two of the same namespace and name.
        bool resolveAttributes (size_t firstAttribute)
        {
            // A bound prefix is compared by the URI it is bound to, so p:x and q:x with p and q
            // bound to the same URI are duplicates. Unprefixed attributes compare by name alone,
            // and unbound prefixes by the prefix text.
            for (size_t i = 0; i < pending.size(); ++i)
            {
                auto& attribute = tree.attributes[firstAttribute + i];
                auto& identity = pending[i];

                if (identity.prefix.empty())
                    attribute.ns = XmlNamespace::svg;
                else if (identity.prefix == "xml")
                    attribute.ns = XmlNamespace::xml, identity.key = xmlUri, identity.kind = 1;
                else if (const auto* binding = findBinding (identity.prefix))
                    attribute.ns = binding->ns, identity.key = binding->uri, identity.kind = 1;
                else
                    attribute.ns = XmlNamespace::other, identity.key = identity.prefix, identity.kind = 2;

                // Quadratic in the tag's attributes, which maxAttributesPerElement caps.
                for (size_t j = 0; j < i; ++j)
                    if (pending[j].kind == identity.kind && tree.attributes[firstAttribute + j].name == attribute.name
                        && pending[j].key == identity.key)
                        return refuse ("a duplicate attribute", identity.at);
            }

            return true;
        }

        // An end tag, with p at "</".
        bool readEndTag()
        {
            // The name must repeat the start tag's qualified name byte for byte and must not run
            // on: "</abc>" does not close "<ab>". Blanks may come before '>'. run calls this only
            // while open is non-empty.
            const auto start = p;
            const auto& top = open.back();
            const auto length = top.qualifiedName.size();
            p += 2;

            if ((size_t) (end - p) < length || memcmp (p, top.qualifiedName.data(), length) != 0
                || (end - p > (ptrdiff_t) length && (classOf (p[length]) & nameChar) != 0))
                return refuse ("an end tag that does not match its start tag", start);

            p += length;
            skipBlanks();

            if (p == end)
                return refuse ("an unterminated end tag", start);

            if (*p++ != '>')
                return refuse ("a malformed end tag", start);

            // The closing <style>'s text moves from styleText into the decoded buffer and becomes
            // the element's text. styleText is cut back so an enclosing <style> goes on where it
            // was, without the inner text.
            if (top.styleMark != noStyle)
            {
                const auto size = styleText.size() - top.styleMark;
                const auto text = out + tree.decodedSize;
                memcpy (text, styleText.data() + top.styleMark, size);
                tree.elements[(size_t) top.index].text = { text, size };
                tree.decodedSize += size;
                styleText.resize (top.styleMark);
            }

            // The bindings this element declared leave scope before it is popped.
            bindings.resize (top.bindingsMark);
            open.pop_back();
            return true;
        }
    };
}

XmlReadResult readXml (std::string_view text, const XmlLimits& limits)
{
    XmlReadResult result;

    // Checked before anything is allocated; the refusal gives the limit itself as the byte offset.
    if (text.size() > limits.maxBytes)
    {
        result.refusal = "a document longer than the " + std::to_string (limits.maxBytes) + " bytes allowed, at byte "
                       + std::to_string (limits.maxBytes);
        return result;
    }

    auto tree = std::make_unique<XmlTree>();
    // Both buffers belong to the tree, so every view into them lasts as long as the tree. Decoding
    // never writes more bytes than it reads, as "&amp;" (5 bytes) becomes 1 and "&#65536;" (8
    // bytes) becomes 4, so decoded values and <style> text stay within text.size().
    tree->source.reset (new char[text.size() + 1]);
    tree->decoded.reset (new char[text.size() + 1]);
    memcpy (tree->source.get(), text.data(), text.size());
    tree->source[text.size()] = '\0';

    Reader reader (*tree, limits, text.size());

    if (! reader.run())
    {
        result.refusal = reader.refusal();
        return result;
    }

    // A tree is handed out only when the whole document was read; on refusal it is discarded.
    result.tree = std::move (tree);
    return result;
}

} // namespace sivorn::svg
