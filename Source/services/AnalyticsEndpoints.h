#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace sivorn
{

/** Where crash summaries and usage events are posted, and the usage events' project key. */
struct AnalyticsEndpoints
{
    juce::String crashEventUrl;
    juce::String usageCaptureUrl;
    juce::String usageEventKey;
};

/** The build's settings, unless tests have put others in their place. Any thread. */
AnalyticsEndpoints getAnalyticsEndpoints();

/** Tests and benchmarks only: endpoints used in place of the build's; an empty optional restores them. */
void overrideAnalyticsEndpointsForTesting (std::optional<AnalyticsEndpoints> replacement);

} // namespace sivorn
