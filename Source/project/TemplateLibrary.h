#pragma once

#include "BarGrid.h"
#include "TemplateTypes.h"
#include "outside/OutsideText.h"

#include <memory>

namespace sivorn
{

/**
    What a template file may be. Its format names some twenty keys, and a template adds a
    role name for each role it expects: room for a hundred or so short names, and no more.
*/
inline constexpr OutsideTextLimits templateTextLimits { 1u << 20, 64, 1 << 16, 128, 128 };

/** A grid for one GridParams and the section spans already placed on it, by template id. */
struct GridCacheEntry
{
    GridParams params;
    std::shared_ptr<const grid::Grid> grid;
    std::map<juce::String, std::vector<SectionSpan>> spans;
};

/**
    The song-structure templates of one folder, by id, with summaries for the editor's
    list and section spans cached per grid setting. Used on the message thread only.
*/
class TemplateLibrary
{
public:
    TemplateLibrary() = default;

    /** Replaces the templates with the valid ".json" files of the folder, in file-name order. */
    void reloadFromDirectory (const juce::String& folderPath);

    /** All summaries, by name and then version, compared as UTF-8 bytes. */
    std::vector<TemplateSummary> listTemplates() const;

    std::optional<TemplateDef> findTemplate (const juce::String& templateId) const;
    int32_t getTemplateBars (const juce::String& templateId) const;
    std::vector<TemplateSection> getTemplateSections (const juce::String& templateId) const;
    bool hasEnergyProfile (const juce::String& templateId) const;

    std::vector<SectionSpan> getSectionSpans (const juce::String& templateId, const GridParams& params);

    /** Stays valid while the library lives: grids are shared and cache entries never removed. */
    const std::vector<BarRange>& getBarRanges (const GridParams& params);

    /** Checks one template file's text; reads no state and can be called from any thread. */
    static ValidationResult validateTemplateJson (const juce::String& text);

    size_t getGridCacheSizeForTesting() const noexcept { return gridCache.size(); }

private:
    void addSummary (const TemplateDef& templateDef);
    GridCacheEntry& findOrMakeGridCacheEntry (const GridParams& params);
    static GridCacheEntry makeGridCacheEntry (const GridParams& params);
    static std::vector<SectionSpan> computeSpans (const TemplateDef& templateDef, const grid::Grid& grid, const GridParams& params);

    /** The parsed template object when the text is valid, otherwise void. */
    static juce::var parseValidated (const juce::String& text, ValidationResult& result);
    static void validateTemplateObject (const juce::DynamicObject& object, ValidationResult& result);
    static bool isKebabCase (const juce::String& text);
    static bool isSemver (const juce::String& text);
    static bool isHexColour (const juce::String& text);

    std::map<juce::String, TemplateDef> templates;
    std::map<juce::String, TemplateSummary> summaries;
    std::vector<GridCacheEntry> gridCache;

    JUCE_LEAK_DETECTOR (TemplateLibrary)
};

} // namespace sivorn
