/*
 * Loads song-structure templates from one folder and answers lookups by id. A reload clears the
 * templates and summaries, lists the folder and sorts it by file name. It then reads each ".json"
 * file through link following and size limits, parses and validates it, and keeps the first
 * template for each id together with its summary. Lookups return copies. Section spans are cached
 * per GridParams: each cache entry holds a grid built once, shared through a shared_ptr, and a map
 * from template id to spans that are filled on first request.
 */
#include "TemplateLibrary.h"

#include "TemplateReading.h"
#include "outside/OutsideNames.h"
#include "outside/OutsideText.h"

#include <algorithm>

namespace sivorn
{

namespace
{
    constexpr int maxLinkHops = 8;

    // The part of the name from its last dot, compared exactly; ".json" alone has no extension.
    bool hasJsonExtension (const juce::String& fileName)
    {
        // For example, "a.json" has its dot at 1 and passes, ".json" has it at 0 and fails, and
        // "a.JSON" fails because the comparison is exact.
        const auto dot = fileName.lastIndexOfChar ('.');
        return dot > 0 && fileName.substring (dot) == ".json";
    }
}

void TemplateLibrary::reloadFromDirectory (const juce::String& folderPath)
{
    // Both maps are cleared first, so an empty path or a missing folder leaves an empty library.
    templates.clear();
    summaries.clear();

    if (folderPath.isEmpty())
        return;

    const juce::File folder (folderPath);

    if (! folder.isDirectory())
        return;

    // Sorted by name, so which of two files with one id wins is the same everywhere.
    auto files = listOutsideFolder (folder);
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        return a.getFileName().compare (b.getFileName()) < 0;
    });

    for (const auto& file : files)
    {
        if (! hasJsonExtension (file.getFileName()))
            continue;

        // A link counts as the file it points to, through a short chain of links; only a
        // regular file is read, so a FIFO or a device never blocks the reload.
        const auto text = readOutsideTextFile (followOutsideLinks (file, maxLinkHops), templateTextLimits.maxBytes);

        // A file that cannot be read within the limits is skipped without a report.
        if (! text.has_value())
            continue;

        ValidationResult validation;
        // Invalid text yields a void var, which has no DynamicObject and is skipped below.
        const auto parsed = parseValidated (*text, validation);
        const auto* object = parsed.getDynamicObject();

        if (object == nullptr)
            continue;

        auto templateDef = readTemplateDef (*object);

        // The first file by name that carries an id wins, and later files with the same id are
        // ignored.
        if (templates.find (templateDef.templateId) != templates.end())
            continue;

        addSummary (templateDef);
        // The id is copied before the definition is moved into the map.
        const auto id = templateDef.templateId;
        templates.emplace (id, std::move (templateDef));
    }
}

void TemplateLibrary::addSummary (const TemplateDef& t)
{
    summaries.emplace (t.templateId, TemplateSummary { t.templateId, t.name, t.version, t.genre, t.bars,
                                                       (int32_t) t.sections.size() });
}

std::vector<TemplateSummary> TemplateLibrary::listTemplates() const
{
    std::vector<TemplateSummary> list;
    list.reserve (summaries.size());

    for (const auto& entry : summaries)
        list.push_back (entry.second);

    // juce::String compares code points, which orders UTF-8 text as its bytes do.
    std::sort (list.begin(), list.end(), [] (const TemplateSummary& a, const TemplateSummary& b)
    {
        // Ordered by name first; only equal names fall back to comparing versions.
        if (const auto byName = a.name.compare (b.name); byName != 0)
            return byName < 0;

        return a.version.compare (b.version) < 0;
    });

    return list;
}

//==============================================================================
std::optional<TemplateDef> TemplateLibrary::findTemplate (const juce::String& templateId) const
{
    // Returns a copy of the stored definition, not a reference into the map.
    if (const auto found = templates.find (templateId); found != templates.end())
        return found->second;

    return std::nullopt;
}

int32_t TemplateLibrary::getTemplateBars (const juce::String& templateId) const
{
    const auto t = findTemplate (templateId);
    return t.has_value() ? t->bars : 0;
}

std::vector<TemplateSection> TemplateLibrary::getTemplateSections (const juce::String& templateId) const
{
    auto t = findTemplate (templateId);
    // t is a local copy, so its sections can be moved out.
    return t.has_value() ? std::move (t->sections) : std::vector<TemplateSection>();
}

bool TemplateLibrary::hasEnergyProfile (const juce::String& templateId) const
{
    const auto t = findTemplate (templateId);
    return t.has_value() && ! t->energyProfile.empty();
}

//==============================================================================
GridCacheEntry TemplateLibrary::makeGridCacheEntry (const GridParams& params)
{
    // Spans start empty and are computed only when getSectionSpans first asks for a template under
    // these params.
    return { params, std::make_shared<const grid::Grid> (params), {} };
}

GridCacheEntry& TemplateLibrary::findOrMakeGridCacheEntry (const GridParams& params)
{
    // A linear search by params equality over a list that only grows.
    for (auto& entry : gridCache)
        if (entry.params == params)
            return entry;

    gridCache.push_back (makeGridCacheEntry (params));
    // A later push_back may reallocate the vector, so callers use this reference straight away.
    return gridCache.back();
}

std::vector<SectionSpan> TemplateLibrary::computeSpans (const TemplateDef& t, const grid::Grid& grid, const GridParams& params)
{
    std::vector<std::pair<std::string, int32_t>> sections;
    sections.reserve (t.sections.size());

    for (const auto& section : t.sections)
        sections.emplace_back (section.label.toStdString(), section.bars);

    std::optional<std::string> colour;

    // Every section gets the template's one colour, or none when the template has no visual
    // colour.
    if (t.visual.has_value() && t.visual->color.has_value())
        colour = t.visual->color->toStdString();

    return grid.mapSections (sections, params, std::vector<std::optional<std::string>> (sections.size(), colour));
}

std::vector<SectionSpan> TemplateLibrary::getSectionSpans (const juce::String& templateId, const GridParams& params)
{
    const auto found = templates.find (templateId);

    if (found == templates.end())
        return {};

    auto& entry = findOrMakeGridCacheEntry (params);
    auto cached = entry.spans.find (templateId);

    // Computed on the first request for this id under these params, then served from the cache.
    if (cached == entry.spans.end())
        cached = entry.spans.emplace (templateId, computeSpans (found->second, *entry.grid, params)).first;

    return cached->second;
}

const std::vector<BarRange>& TemplateLibrary::getBarRanges (const GridParams& params)
{
    return findOrMakeGridCacheEntry (params).grid->getBarRanges();
}

} // namespace sivorn
