/*
 * Supplies the crash and usage endpoints, returning a test override when one is set and the build
 * settings otherwise. A single mutex guards the override, so any thread may read it while a test
 * replaces or clears it.
 */
#include "AnalyticsEndpoints.h"

#include <QuavrelBuildSettings.h>

#include <mutex>

namespace sivorn
{

namespace
{
    std::mutex overrideLock;
    std::optional<AnalyticsEndpoints> endpointsOverride;
}

AnalyticsEndpoints getAnalyticsEndpoints()
{
    {
        const std::lock_guard<std::mutex> lock (overrideLock);

        // The override is copied out while the lock is held, so a concurrent replacement cannot
        // change it midway through the read.
        if (endpointsOverride.has_value())
            return *endpointsOverride;
    }

    return { buildSettings::crashEventUrl, buildSettings::usageCaptureUrl, buildSettings::usageEventKey };
}

void overrideAnalyticsEndpointsForTesting (std::optional<AnalyticsEndpoints> replacement)
{
    const std::lock_guard<std::mutex> lock (overrideLock);
    endpointsOverride = std::move (replacement);
}

} // namespace sivorn
