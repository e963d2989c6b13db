// Logs one breadcrumb, leaves the writer a moment, then dies without any clean-up.
// Usage: quavrel_debuglog_child <detail>; the log goes under the application-data folder of HOME.

#include "engine/log/DebugLog.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <thread>

int main (int argc, char** argv)
{
    if (argc < 2)
        return 2;

    const rlimit noCoreFile { 0, 0 };
    setrlimit (RLIMIT_CORE, &noCoreFile);

    sivorn::DebugLog::initialise();
    sivorn::DebugLog::breadcrumb ("CHILD_BEFORE_ABORT", argv[1]);
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    std::abort();
}
