/*
 * Binds libFuzzer's two entry points to one harness. Initialization sets the process up once and
 * keeps the harness whose name equals QUAVREL_FUZZ_HARNESS, aborting when none matches; each input
 * then goes straight to it.
 */
#include "FuzzTargets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// One libFuzzer executable for each harness: QUAVREL_FUZZ_HARNESS names it.
namespace
{
    void (*harness) (const uint8_t*, size_t) = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    quavrel::fuzz::setUpProcess();

    for (const auto& h : quavrel::fuzz::allHarnesses())
        if (std::strcmp (h.name, QUAVREL_FUZZ_HARNESS) == 0)
            harness = h.run;

    if (harness == nullptr)
    {
        std::fprintf (stderr, "No harness named %s\n", QUAVREL_FUZZ_HARNESS);
        std::abort();
    }

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    harness (data, size);
    return 0;
}
