#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace sivorn
{

struct TemplateSection
{
    juce::String label;
    int32_t bars = 0;
    juce::String role;
};

struct TemplateVisual
{
    std::optional<juce::String> color; // written #RRGGBB
    std::optional<juce::String> text;
};

struct TemplateMarker
{
    juce::String name;
    int32_t barOffset = 0;
};

/** One song-structure template as read from its file. */
struct TemplateDef
{
    juce::String templateId;
    juce::String name;
    juce::String version;
    std::optional<juce::String> genre;
    double bpmRef = 0.0;
    std::pair<int32_t, int32_t> timeSig { 4, 4 };
    double swing = 0.0;
    std::vector<TemplateSection> sections;
    juce::String label;
    int32_t bars = 0;
    std::optional<TemplateVisual> visual;
    std::map<juce::String, juce::String> roleExpectations;
    std::vector<double> energyProfile;
    std::vector<TemplateMarker> markersOptional;
    std::optional<juce::String> notes;
};

/** One entry of the template list. */
struct TemplateSummary
{
    juce::String id;
    juce::String name;
    juce::String version;
    std::optional<juce::String> genre;
    int32_t bars = 0;
    int32_t sectionCount = 0;
};

/** The outcome of validating one template text: (field, message) pairs in the order found. */
struct ValidationResult
{
    bool ok = true;
    std::vector<std::pair<juce::String, juce::String>> errors;
};

} // namespace sivorn
