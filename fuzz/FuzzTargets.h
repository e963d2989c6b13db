#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quavrel::fuzz
{

/**
    The harness bodies: each takes one input and aborts when the code under test breaks
    one of its promises (a sanitizer stops it on its own). The libFuzzer executables and
    the corpus replay of the normal build call the same functions.
*/
struct Harness
{
    const char* name;     // also the name of its corpus and crash folders
    void (*run) (const uint8_t* data, size_t size);
};

/** Once per process, before the first input: JUCE, and a home folder of the process's own. */
void setUpProcess();

/** Every harness, by name. */
const std::vector<Harness>& allHarnesses();

} // namespace quavrel::fuzz
