#pragma once

#include <juce_core/juce_core.h>

namespace quavrel::test
{

/** A fresh folder that is deleted with everything in it when the object goes. */
class TempFolder
{
public:
    TempFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("quavrel-test", {}, false))
    {
        folder.createDirectory();
    }

    ~TempFolder() { folder.deleteRecursively (false); }

    const juce::File& get() const noexcept { return folder; }
    juce::File operator/ (const juce::String& relative) const { return folder.getChildFile (relative); }

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (TempFolder)
};

/** Writes the text as it is: File::replaceWithText would turn every "\n" into "\r\n". */
inline bool writeExactly (const juce::File& file, const juce::String& text)
{
    return file.replaceWithText (text, false, false, nullptr);
}

} // namespace quavrel::test
