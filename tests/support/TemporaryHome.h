#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace quavrel::test
{

/**
    Points HOME and the XDG folders at a fresh temporary folder for the life of the process,
    so no test or benchmark reads or writes the real user's settings, logs or crash reports.
    Create it first thing in main, before anything asks for a special folder.
*/
class TemporaryHome
{
public:
    TemporaryHome()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quavrel-test-XXXXXX").string();

        if (mkdtemp (pattern.data()) == nullptr)
        {
            std::perror ("mkdtemp");
            std::exit (2);
        }

        home = pattern;
        std::filesystem::create_directories (home + "/.config");
        setenv ("HOME", home.c_str(), 1);
        setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv ("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        setenv ("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    }

    ~TemporaryHome()
    {
        if (std::getenv ("QUAVREL_KEEP_TEST_HOME") == nullptr)
        {
            std::error_code ignored;
            std::filesystem::remove_all (home, ignored);
        }
    }

    const std::string& getPath() const noexcept { return home; }

    TemporaryHome (const TemporaryHome&) = delete;
    TemporaryHome& operator= (const TemporaryHome&) = delete;

private:
    std::string home;
};

} // namespace quavrel::test
