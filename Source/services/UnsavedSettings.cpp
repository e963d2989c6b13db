/*
 * Keeps a process-wide record, per full file path, of how saved settings differ from what the file
 * holds: keys set to other values and keys removed. keep records the difference after a save,
 * applyTo lays it over a later read, and forget drops it once the file holds it all. One mutex
 * guards the map for all four functions.
 */
#include "UnsavedSettings.h"

#include <map>
#include <mutex>

namespace sivorn::unsaved
{

namespace
{
    struct Changes
    {
        juce::StringPairArray set { false };    // keys are case-sensitive, as in the files
        juce::StringArray removed;
    };

    std::mutex lock;

    // A function-local static, so the map is built on first use whatever the order of static
    // initialisation.
    std::map<juce::String, Changes>& changesByPath()
    {
        static std::map<juce::String, Changes> changes;
        return changes;
    }
}

void applyTo (const juce::File& file, juce::StringPairArray& values)
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto found = changesByPath().find (file.getFullPathName());

    if (found == changesByPath().end())
        return;

    // Kept values replace any read under the same key; kept removals then drop keys the file still
    // has.
    values.addArray (found->second.set);

    for (const auto& key : found->second.removed)
        values.remove (juce::StringRef (key));
}

void keep (const juce::File& file, const juce::StringPairArray& inFile, const juce::StringPairArray& values)
{
    Changes changes;

    for (int i = 0; i < values.size(); ++i)
    {
        const auto& key = values.getAllKeys()[i];

        // A key counts as changed when the file lacks it or holds other text; file {a=1, b=2} and
        // values {a=1, c=4} keep set {c=4} and removed {b}.
        if (! inFile.containsKey (key) || inFile[key] != values.getAllValues()[i])
            changes.set.set (key, values.getAllValues()[i]);
    }

    for (const auto& key : inFile.getAllKeys())
        if (! values.containsKey (key))
            changes.removed.add (key);

    const std::lock_guard<std::mutex> guard (lock);

    // When nothing differs the entry is erased, so anyFor turns false after a save that matched
    // the file.
    if (changes.set.size() == 0 && changes.removed.isEmpty())
        changesByPath().erase (file.getFullPathName());
    else
        changesByPath()[file.getFullPathName()] = std::move (changes);
}

void forget (const juce::File& file)
{
    const std::lock_guard<std::mutex> guard (lock);
    changesByPath().erase (file.getFullPathName());
}

bool anyFor (const juce::File& file)
{
    const std::lock_guard<std::mutex> guard (lock);
    return changesByPath().count (file.getFullPathName()) > 0;
}

} // namespace sivorn::unsaved
