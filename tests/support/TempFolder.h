#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace quavrel::test
{

/** A fresh folder that is deleted with everything in it when the object goes. */
class TempFolder
{
public:
    TempFolder() : folder (makeUniqueFolder()) {}

    ~TempFolder() { folder.deleteRecursively (false); }

    const juce::File& get() const noexcept { return folder; }
    juce::File operator/ (const juce::String& relative) const { return folder.getChildFile (relative); }

private:
    // mkdtemp names and creates the folder in one step: test processes run side by side,
    // and a name merely free when looked at can be taken by another before it is made.
    static juce::File makeUniqueFolder()
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("quavrel-test-XXXXXX").getFullPathName().toStdString();

        if (mkdtemp (pattern.data()) == nullptr)
        {
            std::perror ("mkdtemp");
            std::abort();
        }

        return juce::File (pattern);
    }

    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (TempFolder)
};

/** Writes the text as it is: File::replaceWithText would turn every "\n" into "\r\n". */
inline bool writeExactly (const juce::File& file, const juce::String& text)
{
    return file.replaceWithText (text, false, false, nullptr);
}

} // namespace quavrel::test
