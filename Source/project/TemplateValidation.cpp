/*
 * Validates template JSON text for TemplateLibrary and collects (field, message) errors instead of
 * stopping at the first one. parseValidated parses under templateTextLimits, requires a top-level
 * object and then runs validateTemplateObject; any exception becomes a single "json" error.
 * validateTemplateObject first checks that five required keys exist and returns if any is missing.
 * Otherwise it checks their types, the energy profile against bars, the visual colour, and that
 * the section bars sum to the total. The kebab-case, X.Y.Z and #RRGGBB checks scan the raw UTF-8
 * bytes by hand.
 */
#include "TemplateLibrary.h"

#include "outside/JsonValues.h"
#include "outside/OutsideText.h"

// The three patterns are matched by hand over the UTF-8 bytes: std::regex recurses per
// character and overflows the stack on a long value.

namespace sivorn
{

namespace
{
    bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }
    bool isLowerOrDigit (char c) noexcept { return isDigit (c) || (c >= 'a' && c <= 'z'); }
    bool isHexDigit (char c) noexcept { return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

    bool isNumber (const juce::var& value) noexcept { return value.isInt() || value.isDouble(); }

    // One or more characters of the class, then the position after them (begin when none).
    template <typename Predicate>
    const char* skipRun (const char* p, const char* end, Predicate inClass) noexcept
    {
        while (p < end && inClass (*p))
            ++p;

        return p;
    }
}

// ^[a-z0-9]+(-[a-z0-9]+)*$
bool TemplateLibrary::isKebabCase (const juce::String& text)
{
    // Any byte outside a-z, 0-9 and '-' fails the run test, and that includes every byte of a
    // multi-byte UTF-8 character, so ids with non-ASCII text are rejected.
    const auto* p = text.toRawUTF8();
    const auto* end = p + text.getNumBytesAsUTF8();

    for (;;)
    {
        const auto* afterRun = skipRun (p, end, isLowerOrDigit);

        // An empty run rejects an empty string, a leading dash, "a--b" and a trailing dash: after
        // "a-", p sits at end and skipRun returns it unchanged.
        if (afterRun == p)
            return false;

        if (afterRun == end)
            return true;

        if (*afterRun != '-')
            return false;

        p = afterRun + 1;
    }
}

// ^\d+\.\d+\.\d+$
bool TemplateLibrary::isSemver (const juce::String& text)
{
    const auto* p = text.toRawUTF8();
    const auto* end = p + text.getNumBytesAsUTF8();

    for (int part = 0; part < 3; ++part)
    {
        if (part > 0)
        {
            if (p == end || *p != '.')
                return false;

            ++p;
        }

        const auto* afterDigits = skipRun (p, end, isDigit);

        if (afterDigits == p)
            return false;

        p = afterDigits;
    }

    return p == end;
}

// ^#([0-9A-Fa-f]{6})$
bool TemplateLibrary::isHexColour (const juce::String& text)
{
    const auto* p = text.toRawUTF8();
    const auto* end = p + text.getNumBytesAsUTF8();

    // The seven-byte length test comes first, so *p is readable, and a non-ASCII character
    // anywhere makes the byte count or the hex scan fail.
    return end - p == 7 && *p == '#' && skipRun (p + 1, end, isHexDigit) == end;
}

//==============================================================================
ValidationResult TemplateLibrary::validateTemplateJson (const juce::String& text)
{
    ValidationResult result;
    // The parsed value returned here is dropped; only the errors matter to this caller.
    parseValidated (text, result);
    return result;
}

juce::var TemplateLibrary::parseValidated (const juce::String& text, ValidationResult& result)
{
    juce::var parsed;

    try
    {
        // A parse failure and a valid but non-object document, such as an array or a number, both
        // give the same error.
        const auto* object = parseOutsideJson (text, parsed, templateTextLimits).wasOk() && isJsonObject (parsed)
                           ? parsed.getDynamicObject() : nullptr;

        if (object == nullptr)
            result.errors.emplace_back ("json", "parse error or not object");
        else
            validateTemplateObject (*object, result);
    }
    catch (...)
    {
        result.errors.emplace_back ("json", "parse error");
    }

    result.ok = result.errors.empty();
    // A void var is returned whenever any error was recorded, so callers never receive a document
    // that only partly passed.
    return result.ok ? parsed : juce::var();
}

void TemplateLibrary::validateTemplateObject (const juce::DynamicObject& object, ValidationResult& result)
{
    const auto add = [&result] (const char* field, const char* message) { result.errors.emplace_back (field, message); };

    bool anyMissing = false;

    for (const auto* key : { "template_id", "name", "version", "bpm_ref", "bars" })
    {
        if (! object.hasProperty (key))
        {
            add (key, "missing");
            anyMissing = true;
        }
    }

    // Returning here keeps the type checks below from reporting again on keys already listed as
    // missing.
    if (anyMissing)
        return;

    if (const auto id = object.getProperty ("template_id"); ! id.isString())
        add ("template_id", "must be string");
    else if (! isKebabCase (id.toString()))
        add ("template_id", "must be kebab-case");

    if (! object.getProperty ("name").isString())
        add ("name", "must be string");

    if (const auto version = object.getProperty ("version"); ! version.isString() || ! isSemver (version.toString()))
        add ("version", "must be semver X.Y.Z");

    if (! isNumber (object.getProperty ("bpm_ref")))
        add ("bpm_ref", "must be number");

    const auto bars = object.getProperty ("bars");

    if (! bars.isInt())
        add ("bars", "must be integer");
    else if ((int) bars < 1)
        add ("bars", "must be >= 1");

    // Both the energy profile length and the section sum compare against this value, even when
    // bars itself was reported above. Either check can therefore add errors of its own.
    const auto totalBars = toInt32 (bars);

    if (object.hasProperty ("energy_profile"))
    {
        const auto* energy = object.getProperty ("energy_profile").getArray();

        if (energy == nullptr)
        {
            add ("energy_profile", "must be array");
        }
        else
        {
            // A wrong length is reported but the values are still checked. Each loop exit below is
            // a break, so at most one value error is added.
            if (energy->size() != totalBars)
                add ("energy_profile", "length must equal bars");

            for (const auto& value : *energy)
            {
                if (! isNumber (value))
                {
                    add ("energy_profile", "values must be numeric");
                    break;
                }

                if (const auto d = (double) value; d < 0.0 || d > 1.0)
                {
                    add ("energy_profile", "values must be in [0,1]");
                    break;
                }
            }
        }
    }

    // A visual value that is not an object is ignored. The colour is checked through its text
    // form, so a non-string colour is judged by whatever toText makes of it.
    if (const auto* visual = object.getProperty ("visual").getDynamicObject())
        if (visual->hasProperty ("color") && ! isHexColour (toText (visual->getProperty ("color"))))
            add ("visual.color", "must be hex #RRGGBB");

    if (object.hasProperty ("sections"))
    {
        const auto* sections = object.getProperty ("sections").getArray();

        if (sections == nullptr)
        {
            add ("sections", "must be array");
        }
        else
        {
            // The sum uses int64 so that many large section bar counts cannot overflow before the
            // comparison.
            int64_t sum = 0;

            for (const auto& element : *sections)
            {
                const auto* section = isJsonObject (element) ? element.getDynamicObject() : nullptr;

                if (section == nullptr)
                {
                    // The loop stops at the first non-object item, but the partial sum is still
                    // compared below, which can also add the total-bars error.
                    add ("sections", "items must be object");
                    break;
                }

                if (! section->getProperty ("label").isString())
                    add ("sections.label", "missing or not string");

                // A non-integer section contributes nothing to the sum. With bars 8 and section
                // bars [4, "4"], this gives both a section type error and the total error.
                if (const auto sectionBars = section->getProperty ("bars"); ! sectionBars.isInt())
                    add ("sections.bars", "missing or not integer");
                else
                    sum += (int) sectionBars;
            }

            if (sum != totalBars)
                add ("bars", "total bars must equal sum of section bars");
        }
    }
}

} // namespace sivorn
