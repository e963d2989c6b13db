/*
 * Runs each stored input through the harness of its folder, once: for every harness, the files of
 * the corpus and crashes folders named after it are read in sorted order and passed to its run
 * function. A harness aborts on a broken promise, so a zero exit means every input went through.
 */
#include "FuzzTargets.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstring>

// Every corpus file and every crash input, through the harness of its folder: the normal
// build's check that none of them breaks anything again. No fuzzing happens here.
int main (int argc, char** argv)
{
    // Exit code 2 means a wrong call, and 1 means an unreadable file or a harness without a
    // corpus.
    if (argc != 2)
    {
        std::fprintf (stderr, "Usage: %s <fuzz folder>\n", argv[0]);
        return 2;
    }

    // Comes before any harness runs, since the harnesses write into the scratch folders it sets.
    quavrel::fuzz::setUpProcess();
    const juce::File fuzzFolder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    int replayed = 0;

    for (const auto& harness : quavrel::fuzz::allHarnesses())
    {
        int seeds = 0;

        for (const auto* kind : { "corpus", "crashes" })
        {
            auto files = fuzzFolder.getChildFile (kind).getChildFile (harness.name).findChildFiles (juce::File::findFiles, false);
            files.sort();

            for (const auto& file : files)
            {
                juce::MemoryBlock bytes;

                if (! file.loadFileAsData (bytes))
                {
                    std::fprintf (stderr, "Cannot read %s\n", file.getFullPathName().toRawUTF8());
                    return 1;
                }

                std::printf ("%s: %s\n", harness.name, file.getFileName().toRawUTF8());
                // Flushed before the run, so the input's name is printed even if the harness
                // aborts.
                std::fflush (stdout);
                harness.run (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize());
                ++replayed;
                seeds += std::strcmp (kind, "corpus") == 0 ? 1 : 0;
            }
        }

        // Crash inputs alone do not count: each harness needs at least one corpus file.
        if (seeds == 0)
        {
            std::fprintf (stderr, "The harness %s has no corpus\n", harness.name);
            return 1;
        }
    }

    std::printf ("Replayed %d inputs through %d harnesses\n", replayed, (int) quavrel::fuzz::allHarnesses().size());
    return 0;
}
