// Logs one breadcrumb, waits until the writer has handed it to the system, then dies
// without any clean-up. A writer that kept its lines in the process would never get there
// and the child would die, after the waiting limit, with the line lost.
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

    const auto file = sivorn::DebugLog::instance().getCurrentFile();
    const auto line = "[CRASH] site=CHILD_BEFORE_ABORT detail=" + juce::String (argv[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

    while (! file.loadFileAsString().contains (line) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    std::abort();
}
