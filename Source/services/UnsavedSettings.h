#pragma once

#include <juce_core/juce_core.h>

namespace sivorn
{

/**
    What the process's saves of a settings file changed and could not write there (a folder
    the user cannot write, a full disk, a lock not had), kept for the life of the process:
    every read of the file in the process shows it, and the next save that writes the file
    writes it too. So a choice the program could not save holds for the rest of the session,
    in every editor the process opens, and no later read quietly undoes it.
*/
namespace unsaved
{
    /** Puts what is kept for the file over the values read from it. */
    void applyTo (const juce::File& file, juce::StringPairArray& values);

    /** Keeps, for the file, every way the values differ from what the file holds. */
    void keep (const juce::File& file, const juce::StringPairArray& inFile, const juce::StringPairArray& values);

    /** The file holds it all now. */
    void forget (const juce::File& file);

    bool anyFor (const juce::File& file);
}

} // namespace sivorn
