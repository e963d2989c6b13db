/*
 * Tests the free helpers behind the editor's services, each fed its inputs directly so that no
 * real environment, install folder or home folder is involved. The helpers covered are API key
 * lookup through an injected variable reader, the templates folder search order, home-relative
 * path rendering, and the property set sent when the plugin opens. Table cases run through the
 * same test body once per row.
 */
#include "support/TempFolder.h"
#include "support/UiTestSupport.h"
#include "ui/EditorServices.h"

#include <gtest/gtest.h>

#include <map>

using quavrel::test::TempFolder;

// One table row: the variables that exist, and the key expected back. A name missing from the map
// reads as unset.
struct ApiKeyCase
{
    std::string name;
    std::map<std::string, juce::String> environment;
    juce::String expected;
};

class PosthogApiKey : public testing::TestWithParam<ApiKeyCase> {};

// The key comes from QUAVREL_POSTHOG_API_KEY, or from POSTHOG_API_KEY when the first is unset or
// only whitespace, and either way is trimmed. For example, in BlankOwnFallsBackTrimmed "   " trims
// to nothing, so "  phc_second \n" is used and becomes "phc_second".
TEST_P (PosthogApiKey, FirstVariableThatIsNotBlankTrimmed)
{
    const auto& c = GetParam();
    const auto key = sivorn::readPosthogApiKey ([&c] (const char* name)
    {
        // An unset name reads as an empty string, so an unset variable and a blank one must both
        // be skipped.
        const auto found = c.environment.find (name);
        return found != c.environment.end() ? found->second : juce::String();
    });

    EXPECT_EQ (key, c.expected);
}

INSTANTIATE_TEST_SUITE_P (Table, PosthogApiKey, testing::Values (
    ApiKeyCase { "BothUnset", {}, "" },
    ApiKeyCase { "BothBlank", { { "QUAVREL_POSTHOG_API_KEY", " \t" }, { "POSTHOG_API_KEY", "\n " } }, "" },
    ApiKeyCase { "OwnVariableWins", { { "QUAVREL_POSTHOG_API_KEY", "phc_own" }, { "POSTHOG_API_KEY", "phc_other" } }, "phc_own" },
    ApiKeyCase { "BlankOwnFallsBackTrimmed", { { "QUAVREL_POSTHOG_API_KEY", "   " }, { "POSTHOG_API_KEY", "  phc_second \n" } }, "phc_second" },
    ApiKeyCase { "OnlyTheSecond", { { "POSTHOG_API_KEY", "phc_second" } }, "phc_second" },
    ApiKeyCase { "OwnTrimmed", { { "QUAVREL_POSTHOG_API_KEY", "\tphc_own  " } }, "phc_own" }),
    quavrel::test::CaseName());

//==============================================================================
TEST (TemplatesFolder, BesideTheExecutableThenOneUpThenTheWorkingFolder)
{
    // Each step adds a candidate that outranks the last, so the expected answer moves each time.
    // The order traced is nothing found, then the working folder, then Resources one level above
    // the executable's folder, then Resources beside it.
    TempFolder root;
    const auto exe = root / "app/bin";
    const auto cwd = root / "work";
    ASSERT_TRUE (exe.createDirectory().wasOk());
    ASSERT_TRUE (cwd.createDirectory().wasOk());

    // With no candidate present the search returns a default juce::File, not an error.
    EXPECT_EQ (sivorn::findTemplatesDirectoryIn (exe, cwd), juce::File());

    // A file of the name is not a folder.
    ASSERT_TRUE (cwd.getChildFile ("templates").replaceWithText ("not a folder"));
    EXPECT_EQ (sivorn::findTemplatesDirectoryIn (exe, cwd), juce::File());

    ASSERT_TRUE (cwd.getChildFile ("templates").deleteFile());
    ASSERT_TRUE (cwd.getChildFile ("templates").createDirectory().wasOk());
    EXPECT_EQ (sivorn::findTemplatesDirectoryIn (exe, cwd), cwd.getChildFile ("templates"));

    // exe is app/bin, so one level up is app, and app/Resources/templates now outranks the working
    // folder's copy.
    ASSERT_TRUE ((root / "app/Resources/templates").createDirectory().wasOk());
    EXPECT_EQ (sivorn::findTemplatesDirectoryIn (exe, cwd), root / "app/Resources/templates");

    ASSERT_TRUE (exe.getChildFile ("Resources/templates").createDirectory().wasOk());
    EXPECT_EQ (sivorn::findTemplatesDirectoryIn (exe, cwd), exe.getChildFile ("Resources/templates"));
}

//==============================================================================
struct UsagePathCase
{
    std::string name;
    juce::String file, home, expected;
};

class UsageDataPath : public testing::TestWithParam<UsagePathCase> {};

TEST_P (UsageDataPath, HomeFolderIsWrittenAsTilde)
{
    const auto& c = GetParam();
    // An empty home string becomes a default juce::File, which is the NoHomeKnown row where the
    // path comes back unchanged.
    EXPECT_EQ (sivorn::pathForUsageData (juce::File (c.file), c.home.isEmpty() ? juce::File() : juce::File (c.home)), c.expected);
}

// The home prefix is replaced only when it ends at a path separator or at the end of the path. A
// sibling with a longer name stays whole, and "/" as home changes nothing.
INSTANTIATE_TEST_SUITE_P (Table, UsageDataPath, testing::Values (
    UsagePathCase { "InsideHome", "/home/alice/daws/Host/host.bin", "/home/alice", "~/daws/Host/host.bin" },
    UsagePathCase { "HomeItself", "/home/alice", "/home/alice", "~" },
    UsagePathCase { "OutsideHome", "/usr/bin/host", "/home/alice", "/usr/bin/host" },
    // A name that merely starts like the home folder lies outside it.
    UsagePathCase { "SiblingWithLongerName", "/home/alice2/host", "/home/alice", "/home/alice2/host" },
    UsagePathCase { "NoHomeKnown", "/home/alice/host", "", "/home/alice/host" },
    UsagePathCase { "RootAsHome", "/usr/bin/host", "/", "/usr/bin/host" }),
    quavrel::test::CaseName());

TEST (PluginOpenedProperties, InOrderWithTheExecutableForAMissingHost)
{
    TempFolder home;
    const auto host = home / "Hosts/RealHost";
    const auto exe = home / "Quavrel";
    ASSERT_TRUE (host.create().wasOk());
    ASSERT_TRUE (exe.create().wasOk());

    // The temp folder is passed as the home, so host_path is expected in its "~/" form.
    auto properties = sivorn::makePluginOpenedProperties (host, exe, home.get());
    // Names are checked by index below, so both the count and the insertion order are part of the
    // contract.
    ASSERT_EQ (properties.size(), 5);

    const char* const names[] = { "os_name", "host_binary", "host_path", "plugin_format", "version" };

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (properties.getName (i).toString(), names[i]);

    EXPECT_EQ (properties["os_name"].toString(), juce::SystemStats::getOperatingSystemName());
    EXPECT_EQ (properties["host_binary"].toString(), "RealHost");
    EXPECT_EQ (properties["host_path"].toString(), "~/Hosts/RealHost");
    EXPECT_EQ (properties["plugin_format"].toString(), "VST3");
    EXPECT_EQ (properties["version"].toString(), "2.2.0");

    // This host does not exist, so host_binary and host_path describe the executable instead.
    properties = sivorn::makePluginOpenedProperties (home / "Hosts/Gone", exe, home.get());
    EXPECT_EQ (properties["host_binary"].toString(), "Quavrel");
    EXPECT_EQ (properties["host_path"].toString(), "~/Quavrel");
}
