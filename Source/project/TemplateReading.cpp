/*
 * Turns an already parsed template object into a TemplateDef by reading each key through the
 * outside JSON conversion helpers. Keys the validator requires are read directly, while optional
 * keys are read only when present, so their defaults survive when absent: 4/4 time, zero swing and
 * empty optionals. Nested arrays or objects of the wrong JSON type are skipped without any report,
 * and so are non-object items inside them. parseTimeSignature reads the "time_sig" text with a
 * strtol-like integer reader that rejects overflow.
 */
#include "TemplateReading.h"

#include "outside/JsonValues.h"

namespace sivorn
{

namespace
{
    bool isBlank (char c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }

    // Works on the range [p, end) and needs no terminator, so the numerator can stop at the slash.
    // It gives nullopt when no digit follows the optional sign, as in " -" or "x4".
    std::optional<int32_t> readLeadingInteger (const char* p, const char* end) noexcept
    {
        while (p < end && isBlank (*p))
            ++p;

        bool negative = false;

        if (p < end && (*p == '+' || *p == '-'))
            negative = *p++ == '-';

        if (p == end || *p < '0' || *p > '9')
            return std::nullopt;

        int64_t value = 0;

        for (; p < end && *p >= '0' && *p <= '9'; ++p)
        {
            value = value * 10 + (*p - '0');

            // The bound is INT32_MAX + 1 so that "-2147483648" still fits. The check runs after
            // every digit, so a long run of digits stops well before the int64 accumulator could
            // overflow.
            if (value > (int64_t) std::numeric_limits<int32_t>::max() + 1)
                return std::nullopt;
        }

        value = negative ? -value : value;

        // A positive 2147483648 passes the loop bound but is rejected here, so "2147483648/4"
        // falls back to 4/4. Its negation is INT32_MIN and is kept.
        if (value > std::numeric_limits<int32_t>::max())
            return std::nullopt;

        return (int32_t) value;
    }

    std::optional<juce::String> textIfPresent (const juce::DynamicObject& object, const juce::Identifier& key)
    {
        if (! object.hasProperty (key))
            return std::nullopt;

        return toText (object.getProperty (key));
    }
}

std::pair<int32_t, int32_t> parseTimeSignature (const juce::String& text)
{
    const auto* begin = text.toRawUTF8();
    const auto* end = begin + text.getNumBytesAsUTF8();
    // Only the first slash splits the text. For "6/8/2" the denominator is read from "8/2", which
    // stops at the second slash and gives 8.
    const auto* slash = std::find (begin, end, '/');

    if (slash == end)
        return { 4, 4 };

    const auto numerator = readLeadingInteger (begin, slash);
    const auto denominator = readLeadingInteger (slash + 1, end);

    if (! numerator.has_value() || ! denominator.has_value())
        return { 4, 4 };

    return { *numerator, *denominator };
}

TemplateDef readTemplateDef (const juce::DynamicObject& object)
{
    TemplateDef t;

    t.templateId = toText (object.getProperty ("template_id"));
    t.name = toText (object.getProperty ("name"));
    t.version = toText (object.getProperty ("version"));
    t.genre = textIfPresent (object, "genre");
    t.bpmRef = (double) object.getProperty ("bpm_ref");

    if (object.hasProperty ("time_sig"))
        t.timeSig = parseTimeSignature (toText (object.getProperty ("time_sig")));

    if (object.hasProperty ("swing"))
        t.swing = toDouble (object.getProperty ("swing"));

    if (const auto* sections = object.getProperty ("sections").getArray())
    {
        for (const auto& element : *sections)
        {
            if (const auto* section = element.getDynamicObject())
            {
                TemplateSection s;
                s.label = toText (section->getProperty ("label"));
                s.bars = toInt32 (section->getProperty ("bars"));
                // An absent role becomes an empty string, because TemplateSection::role is not
                // optional.
                s.role = textIfPresent (*section, "role").value_or (juce::String());
                t.sections.push_back (s);
            }
        }
    }

    t.label = toText (object.getProperty ("label"));
    t.bars = toInt32 (object.getProperty ("bars"));

    if (const auto* visual = object.getProperty ("visual").getDynamicObject())
        t.visual = TemplateVisual { textIfPresent (*visual, "color"), textIfPresent (*visual, "text") };

    // roleExpectations is a std::map, so its entries end up sorted by role name whatever order the
    // object held them in.
    if (auto* roles = object.getProperty ("role_expectations").getDynamicObject())
        for (const auto& property : roles->getProperties())
            t.roleExpectations[property.name.toString()] = toText (property.value);

    if (const auto* energy = object.getProperty ("energy_profile").getArray())
        for (const auto& value : *energy)
            t.energyProfile.push_back ((double) value);

    if (const auto* markers = object.getProperty ("markers_optional").getArray())
        for (const auto& element : *markers)
            if (const auto* marker = element.getDynamicObject())
                t.markersOptional.push_back ({ toText (marker->getProperty ("name")),
                                               toInt32 (marker->getProperty ("bar_offset")) });

    t.notes = textIfPresent (object, "notes");
    return t;
}

} // namespace sivorn
