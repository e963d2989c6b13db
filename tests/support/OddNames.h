#pragma once

#include "LogRecorder.h"
#include "outside/OutsideNames.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <ftw.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace quavrel::test
{

/**
    Names that are not UTF-8 and that JUCE 7's String (CharPointer_UTF8) copies past its
    allocation: a byte that decodes to nothing, or an overlong zero, followed by letters,
    enough of them to pass the few bytes JUCE rounds its allocation up by.
*/
inline const std::vector<std::string>& namesNotUtf8()
{
    static const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    static const std::vector<std::string> names { "\xC0" + letters, "\xE0" + letters, "\xF0" + letters,
                                                  "\xF8" + letters, "\xC0\x80" + letters };
    return names;
}

/** A test's name for each of them, in a table of cases over namesNotUtf8. */
inline std::string nameNotUtf8CaseName (const testing::TestParamInfo<std::string>& caseInfo)
{
    return "Name" + std::to_string (caseInfo.index);
}

/** The path of a name inside a folder, as bytes. */
inline std::string pathIn (const juce::File& folder, const std::string& name)
{
    return folder.getFullPathName().toStdString() + "/" + name;
}

/**
    Files and folders made by their byte paths and removed the same way when it goes:
    JUCE's own recursive delete would list them through the fault. Remove before the
    TempFolder that holds them.
*/
class OddEntries
{
public:
    OddEntries() = default;
    ~OddEntries()
    {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            ::nftw (it->c_str(), [] (const char* path, const struct stat*, int, struct FTW*) { return std::remove (path); },
                    16, FTW_DEPTH | FTW_PHYS);
    }

    bool file (const std::string& path, const std::string& contents = {})
    {
        auto* f = std::fopen (path.c_str(), "wb");

        if (f == nullptr)
            return false;

        made.push_back (path);
        const bool written = std::fwrite (contents.data(), 1, contents.size(), f) == contents.size();
        return std::fclose (f) == 0 && written;
    }

    bool folder (const std::string& path)
    {
        if (::mkdir (path.c_str(), 0755) != 0)
            return false;

        made.push_back (path);
        return true;
    }

    bool link (const std::string& target, const std::string& path)
    {
        if (::symlink (target.c_str(), path.c_str()) != 0)
            return false;

        made.push_back (path);
        return true;
    }

    OddEntries (const OddEntries&) = delete;
    OddEntries& operator= (const OddEntries&) = delete;

private:
    std::vector<std::string> made;
};

/** In the folder for its life, by its byte path; back where it was when it goes. */
class WorkingFolderChange
{
public:
    explicit WorkingFolderChange (const std::string& path)
    {
        char buffer[4096];

        if (::getcwd (buffer, sizeof (buffer)) != nullptr)
            previous = buffer;

        changed = ::chdir (path.c_str()) == 0;
    }

    ~WorkingFolderChange()
    {
        if (changed && ! previous.empty())
            (void) ::chdir (previous.c_str());
    }

    bool succeeded() const noexcept { return changed; }

    WorkingFolderChange (const WorkingFolderChange&) = delete;
    WorkingFolderChange& operator= (const WorkingFolderChange&) = delete;

private:
    std::string previous;
    bool changed = false;
};

/** Takes what reaches the skipped-name log while it lives; the log tells nobody after. */
using SkippedNameRecorder = LogRecorder<sivorn::SkippedNameLog, &sivorn::setSkippedNameLog>;

} // namespace quavrel::test
