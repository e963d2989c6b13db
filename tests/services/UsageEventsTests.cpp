/*
 * Checks the usage-event service: the JSON body built for an event, the ISO 8601 local-time stamp
 * under several time zones and a comma-decimal locale, the person id kept in the product settings
 * file (also when that file is damaged or held by the stand-alone window), and posting to a
 * loopback HTTP server in the background. UsageFixture points the product and maker settings
 * folders at fresh temporary folders for each test and clears the overrides afterwards, so every
 * store starts empty. ScopedTimeZone sets TZ for one scope and puts back the earlier value, which
 * the clock tests depend on.
 */
#include "services/UsageEvents.h"
#include "services/StandaloneSettingsFile.h"
#include "services/TelemetryClient.h"
#include "services/PreferencesStore.h"
#include "platform/PlatformFolders.h"
#include "support/HostileFiles.h"
#include "support/JsonKeys.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempFolder.h"
#include "support/Waiting.h"

#include <QuavrelBuildSettings.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>

using quavrel::test::HttpReply;
using quavrel::test::keysOf;
using quavrel::test::LoopbackHttpServer;
using sivorn::CaptureConfig;
namespace platform = sivorn::platform;

namespace
{
    // Caller properties in a fixed insertion order. The body test expects this order to follow
    // distinct_id, so adding or reordering entries here changes its expected key list.
    juce::NamedValueSet openedProperties()
    {
        juce::NamedValueSet properties;
        properties.set ("os_name", "Linux");
        properties.set ("host_binary", "Quavrel");
        properties.set ("plugin_format", "VST3");
        properties.set ("version", "2.2.0");
        return properties;
    }

    // Settings folders of their own, so the stores under test start empty.
    class UsageFixture : public testing::Test
    {
    protected:
        // The overrides are in place before any test body runs, so settings paths for both folders
        // resolve into the temporary folders.
        UsageFixture()
        {
            platform::overrideFolderForTesting (platform::Folder::productSettings, product.get());
            platform::overrideFolderForTesting (platform::Folder::makerSettings, maker.get());
        }

        // An empty File clears each override so later tests in the process see the usual folders
        // again. The TempFolder members are destroyed only after this body, so the folders outlive
        // the overrides.
        ~UsageFixture() override
        {
            platform::overrideFolderForTesting (platform::Folder::productSettings, {});
            platform::overrideFolderForTesting (platform::Folder::makerSettings, {});
        }

        quavrel::test::TempFolder product, maker;
    };

    // Changes the process time zone for one scope. tzset follows each setenv because the C
    // library's local-time functions read the zone it sets up, not TZ directly.
    class ScopedTimeZone
    {
    public:
        explicit ScopedTimeZone (const char* zone)
        {
            // getenv returns null when TZ is unset; previous then stays empty and the destructor
            // unsets TZ rather than restoring a value.
            if (auto* old = std::getenv ("TZ"))
                previous = old;

            setenv ("TZ", zone, 1);
            tzset();
        }

        ~ScopedTimeZone()
        {
            if (previous.empty())
                unsetenv ("TZ");
            else
                setenv ("TZ", previous.c_str(), 1);

            tzset();
        }

    private:
        std::string previous;
    };
}

// The builder emits api_key, event, properties and timestamp in that order, and puts distinct_id
// first in properties, ahead of the caller's keys in their own order.
TEST (UsageEventBody, PersonIdComesFirstAndCallerPropertiesFollowInOrder)
{
    const CaptureConfig config { "phc_key", "http://127.0.0.1:9/capture/", "abc123" };
    auto properties = openedProperties();

    // The timestamp is passed in, so the body is fully determined by the inputs here.
    auto body = juce::JSON::parse (sivorn::buildUsageEventJson (config, "plugin_opened", properties, "2025-03-14T09:26:53.589+01:00"));
    EXPECT_EQ (keysOf (body), juce::StringArray ({ "api_key", "event", "properties", "timestamp" }));
    EXPECT_EQ (body["api_key"].toString(), "phc_key");
    EXPECT_EQ (body["event"].toString(), "plugin_opened");
    EXPECT_EQ (body["timestamp"].toString(), "2025-03-14T09:26:53.589+01:00");
    EXPECT_EQ (keysOf (body["properties"]), juce::StringArray ({ "distinct_id", "os_name", "host_binary", "plugin_format", "version" }));
    EXPECT_EQ (body["properties"]["distinct_id"].toString(), "abc123");

    // A caller's own person id replaces the configured one in its first place.
    properties.set ("distinct_id", "override");
    // Only the properties are checked here. A key count of 5 shows the caller's distinct_id took
    // the configured one's place rather than adding a sixth key.
    body = juce::JSON::parse (sivorn::buildUsageEventJson (config, "plugin_opened", properties, {}));
    EXPECT_EQ (keysOf (body["properties"])[0], "distinct_id");
    EXPECT_EQ (body["properties"]["distinct_id"].toString(), "override");
    EXPECT_EQ (keysOf (body["properties"]).size(), 5);
}

// Crash reports and usage events go to different endpoints: TelemetryConfig defaults to the crash
// URL and makeCaptureConfig to the usage capture URL. The fixture matters because
// makeCaptureConfig also loads or creates the person id.
TEST_F (UsageFixture, BuildSettingsGiveTheEndpoints)
{
    EXPECT_TRUE (juce::String (sivorn::buildSettings::crashEventUrl).endsWith ("/i/v0/e/"));
    EXPECT_TRUE (juce::String (sivorn::buildSettings::usageCaptureUrl).endsWith ("/capture/"));
    EXPECT_EQ (sivorn::TelemetryConfig().captureUrl, juce::String (sivorn::buildSettings::crashEventUrl));
    EXPECT_EQ (sivorn::makeCaptureConfig().captureUrl, juce::String (sivorn::buildSettings::usageCaptureUrl));
}

// One table row: the test's name, a local clock time whose last field is its offset from UTC in
// seconds, and the exact string expected.
struct OffsetCase
{
    const char* name;
    sivorn::LocalClockTime time;
    const char* expected;
};

class Iso8601 : public testing::TestWithParam<OffsetCase> {};

TEST_P (Iso8601, FormatsLocalTimeWithItsOffset)
{
    EXPECT_EQ (sivorn::formatIso8601 (GetParam().time), juce::String (GetParam().expected));
}

// Offsets in seconds become ±hh:mm: 3600 gives +01:00, 19800 (5.5 h) +05:30, 20700 (5.75 h)
// +05:45, -12600 -03:30. Zero gives Z, an offset under an hour keeps its sign (-1800 gives
// -00:30), milliseconds are padded to three digits (7 gives .007) and the year to four (999 gives
// 0999).
INSTANTIATE_TEST_SUITE_P (Table, Iso8601, testing::Values (
    OffsetCase { "Utc", { 2025, 3, 14, 8, 26, 53, 589, 0 }, "2025-03-14T08:26:53.589Z" },
    OffsetCase { "CentralEurope", { 2025, 3, 14, 9, 26, 53, 589, 3600 }, "2025-03-14T09:26:53.589+01:00" },
    OffsetCase { "NewYork", { 2025, 12, 1, 23, 5, 7, 0, -5 * 3600 }, "2025-12-01T23:05:07.000-05:00" },
    OffsetCase { "India", { 2024, 2, 29, 0, 0, 0, 7, 19800 }, "2024-02-29T00:00:00.007+05:30" },
    OffsetCase { "Nepal", { 2024, 1, 1, 12, 0, 59, 999, 20700 }, "2024-01-01T12:00:59.999+05:45" },
    OffsetCase { "Newfoundland", { 2024, 7, 4, 6, 30, 0, 50, -12600 }, "2024-07-04T06:30:00.050-03:30" },
    OffsetCase { "HalfHourWest", { 999, 1, 2, 3, 4, 5, 6, -1800 }, "0999-01-02T03:04:05.006-00:30" }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// One fixed instant is converted under three TZ settings, so the offset must come from the zone
// rules in force at that instant.
TEST (Iso8601Clock, CurrentTimeIsLocalWallClockWithTheZoneOffset)
{
    // 2025-03-14 08:26:53.589 UTC
    const juce::Time instant (1741940813589);

    {
        ScopedTimeZone zone ("UTC0");
        EXPECT_EQ (sivorn::formatIso8601 (sivorn::toLocalClockTime (instant)), "2025-03-14T08:26:53.589Z");
        EXPECT_TRUE (sivorn::currentTimeIso8601().endsWith ("Z"));
    }
    {
        // POSIX TZ signs are inverted: IST-5:30 is five and a half hours east of UTC, so 08:26 UTC
        // reads 13:56 with +05:30.
        ScopedTimeZone zone ("IST-5:30");
        EXPECT_EQ (sivorn::formatIso8601 (sivorn::toLocalClockTime (instant)), "2025-03-14T13:56:53.589+05:30");
        EXPECT_TRUE (sivorn::currentTimeIso8601().endsWith ("+05:30"));
    }
    {
        ScopedTimeZone zone ("EST5EDT,M3.2.0,M11.1.0");   // daylight saving began on 9 March 2025
        EXPECT_EQ (sivorn::formatIso8601 (sivorn::toLocalClockTime (instant)), "2025-03-14T04:26:53.589-04:00");
        // 1739521613589 is exactly 28 days (2,419,200,000 ms) earlier, before the switch, so the
        // same UTC clock time less five hours reads 03:26 with -05:00.
        EXPECT_EQ (sivorn::formatIso8601 (sivorn::toLocalClockTime (juce::Time (1739521613589))), "2025-02-14T03:26:53.589-05:00");
    }
}

// A host running with a comma-decimal locale must still get a valid time.
TEST (Iso8601Clock, IndependentOfTheProcessLocale)
{
    // A null argument only queries the locale. The name is copied into a std::string because the
    // returned buffer may be overwritten by the next setlocale call.
    const std::string previous = std::setlocale (LC_ALL, nullptr);
    // The same locale is named with UTF-8 or utf8 on different systems, so both spellings are
    // tried; the first that setlocale accepts is kept.
    const char* commaLocales[] = { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "ru_RU.UTF-8", "nl_NL.UTF-8" };
    const char* chosen = nullptr;

    for (auto* name : commaLocales)
        if (std::setlocale (LC_ALL, name) != nullptr)
        {
            chosen = name;
            break;
        }

    // No such locale installed: compile one into a folder of the test's own.
    const juce::File localeFolder = juce::File::createTempFile ("locales");
    // localedef compiles the locale into the temporary folder and LOCPATH makes the C library look
    // there. The 30 second wait bounds a localedef that stalls.
    if (chosen == nullptr && localeFolder.createDirectory().wasOk())
    {
        juce::ChildProcess localedef;

        if (localedef.start (juce::StringArray { "localedef", "-i", "de_DE", "-f", "UTF-8",
                                                 localeFolder.getChildFile ("de_DE.UTF-8").getFullPathName() }))
            localedef.waitForProcessToFinish (30000);

        // LOCPATH is set even if localedef failed; setlocale below decides whether the locale is
        // usable.
        setenv ("LOCPATH", localeFolder.getFullPathName().toRawUTF8(), 1);

        if (std::setlocale (LC_ALL, "de_DE.UTF-8") != nullptr)
            chosen = "de_DE.UTF-8 (compiled for the test)";
    }

    // GTEST_SKIP returns from the test, so LOCPATH and the folder are removed first.
    if (chosen == nullptr)
    {
        unsetenv ("LOCPATH");
        localeFolder.deleteRecursively();
        GTEST_SKIP() << "no comma-decimal locale is installed and localedef could not make one";
    }

    // Confirms the chosen locale really uses a comma, so a time formatted through the locale would
    // differ from the expected text.
    ASSERT_EQ (std::string (localeconv()->decimal_point), ",");

    ScopedTimeZone zone ("UTC0");
    const auto text = sivorn::formatIso8601 (sivorn::toLocalClockTime (juce::Time (1741940813589)));
    // The locale, LOCPATH and folder are restored before the expectation, so a failing check still
    // leaves later tests in the original locale.
    std::setlocale (LC_ALL, previous.c_str());
    unsetenv ("LOCPATH");
    localeFolder.deleteRecursively();

    EXPECT_EQ (text, "2025-03-14T08:26:53.589Z") << "under " << chosen;
}

// The id is 32 lowercase hex characters, written to the product settings file on the first call
// and returned unchanged by later calls and by makeCaptureConfig.
TEST_F (UsageFixture, PersonIdIsMadeOnceAndKeptAsStored)
{
    const auto settings = sivorn::getProductSettingsFile();
    EXPECT_EQ (settings, product / "Quavrel.settings");
    EXPECT_FALSE (settings.exists());

    const auto id = sivorn::loadOrCreateDistinctId();
    EXPECT_EQ (id.length(), 32);
    EXPECT_TRUE (id.containsOnly ("0123456789abcdef"));
    EXPECT_TRUE (settings.loadFileAsString().contains (id));
    EXPECT_EQ (sivorn::loadOrCreateDistinctId(), id);
    EXPECT_EQ (sivorn::makeCaptureConfig().distinctId, id);

    // The stand-alone window's own keys in the same file are left alone; an odd id is used as it is.
    juce::PropertiesFile::Options options;
    // The PropertiesFile's scope ends before the next read, and JUCE saves it on destruction, so
    // both values are on disk when the id is loaded.
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    {
        juce::PropertiesFile file (settings, options);
        file.setValue ("windowX", 40);
        file.setValue ("posthogDistinctId", "  spaced id ");
    }

    // A stored id is returned as it is, spaces included, without checking its form or replacing
    // it.
    EXPECT_EQ (sivorn::loadOrCreateDistinctId(), "  spaced id ");
    EXPECT_TRUE (settings.loadFileAsString().contains ("windowX"));
}

// The stand-alone window holds the same file in memory and saves it as it goes: an id that
// went through its copy is in the file at once, and still after the window's next save.
TEST_F (UsageFixture, PersonIdSurvivesTheStandaloneWrappersOwnSave)
{
    const auto settings = sivorn::getProductSettingsFile();
    // wrapperCopy stands for the stand-alone window's in-memory copy of the same file; its first
    // save puts windowX on disk before any id exists.
    sivorn::StandaloneSettingsFile wrapperCopy (settings, 2u << 20);
    wrapperCopy.setValue ("windowX", 40);
    ASSERT_TRUE (wrapperCopy.saveIfNeeded());

    // Given the wrapper's copy, the id is created through it and is on disk at once, not only
    // after the wrapper's next save.
    const auto id = sivorn::loadOrCreateDistinctId (&wrapperCopy);
    EXPECT_EQ (id.length(), 32);
    EXPECT_TRUE (settings.loadFileAsString().contains (id));   // written at once
    EXPECT_EQ (sivorn::loadOrCreateDistinctId (&wrapperCopy), id);

    // The wrapper's next save must keep both the id and its own earlier key.
    wrapperCopy.setValue ("windowY", 50);
    ASSERT_TRUE (wrapperCopy.saveIfNeeded());

    const auto saved = settings.loadFileAsString();
    EXPECT_TRUE (saved.contains (id));
    EXPECT_TRUE (saved.contains ("windowX"));

    // No wrapper in a test: the file itself is read.
    EXPECT_EQ (sivorn::loadOrCreateDistinctId(), id);
}

// Outside the stand-alone application the file is read here: a FIFO there would block
// the editor opening, deep nesting overflow JUCE's parser.
using quavrel::test::DamagedSettingsCase;

// Combines the temporary settings folders with the damaged-file table below.
class PersonIdWithDamagedFile : public UsageFixture, public testing::WithParamInterface<DamagedSettingsCase> {};

TEST_P (PersonIdWithDamagedFile, IsMadeAndSavedBesideIt)
{
    const auto settings = sivorn::getProductSettingsFile();
    // plantAt puts the damaged content, or a FIFO, where the settings file belongs.
    ASSERT_TRUE (GetParam().plantAt (settings));

    // released reports whether the FIFO was opened; the expectation after the call requires that
    // it was not.
    const quavrel::test::FifoReleaser releaser (settings);
    const auto id = sivorn::loadOrCreateDistinctId();

    EXPECT_FALSE (releaser.released()) << "the id was read through the FIFO";
    EXPECT_EQ (id.length(), 32);
    EXPECT_EQ (sivorn::loadOrCreateDistinctId(), id);
    // The unreadable file is set aside as Quavrel.settings.damaged and a new id saved, so the
    // second call returns the same id.
    EXPECT_TRUE (settings.getSiblingFile ("Quavrel.settings.damaged").exists());
}

// Cases: a FIFO in the file's place, settings text nested 50,000 levels deep, and a value of 9u <<
// 20 bytes (9 MiB) that makes the file too large.
INSTANTIATE_TEST_SUITE_P (Table, PersonIdWithDamagedFile, testing::Values (
    DamagedSettingsCase { "Fifo", true, {} },
    DamagedSettingsCase { "FiftyThousandLevels", false, quavrel::test::nestedSettingsText (50000) },
    DamagedSettingsCase { "TooLarge", false, "<PROPERTIES><VALUE name=\"filterState\" val=\"" + std::string (9u << 20, 'A') + "\"/></PROPERTIES>" }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

class UsageThreads : public UsageFixture {};

// Each of two events goes out once, from the background: captureEvent returns before the server
// answers, and a 500 reply brings no second attempt.
TEST_F (UsageThreads, EventIsPostedOnceInTheBackground)
{
    LoopbackHttpServer server;
    // Replies are held until stopHoldingReplies and then answered with the 500 fallback.
    server.setFallback (HttpReply::respond (500, "error", quavrel::test::generousLimitMs));

    sivorn::PreferencesStore preferences;
    const CaptureConfig config { "phc_key", server.url ("/capture/"), sivorn::loadOrCreateDistinctId() };

    // The answer is held back until both calls are back: they neither waited for it nor gave up on it.
    EXPECT_TRUE (sivorn::captureEvent (config, "plugin_opened", openedProperties(), preferences));
    EXPECT_TRUE (sivorn::captureEvent (config, "plugin_opened", openedProperties(), preferences));
    // Zero answered and zero abandoned shows both calls returned while their requests were still
    // waiting, and no client gave up on them.
    EXPECT_EQ (server.getNumAnswered(), 0);
    EXPECT_EQ (server.getNumAbandoned(), 0);
    server.stopHoldingReplies();

    ASSERT_TRUE (server.waitForRequests (2, quavrel::test::generousLimitMs));
    // The pause leaves time for any further request after the 500 to arrive before the count is
    // taken.
    juce::Thread::sleep (300);
    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 2u);   // one request per event, even after a 500

    for (const auto& request : requests)
    {
        EXPECT_EQ (request.method, "POST");
        EXPECT_EQ (request.path, "/capture/");
        EXPECT_EQ (request.headers.getValue ("Content-Type", {}), "application/json");

        const auto body = juce::JSON::parse (request.body);
        EXPECT_EQ (body["api_key"].toString(), "phc_key");
        EXPECT_EQ (body["event"].toString(), "plugin_opened");
        EXPECT_EQ (body["properties"]["distinct_id"].toString(), config.distinctId);
        EXPECT_EQ (body["properties"]["plugin_format"].toString(), "VST3");
        // The length is that of a date and time with milliseconds plus 1 for Z or 6 for an offset
        // such as +01:00, so the check holds in whatever zone the machine is in.
        EXPECT_EQ (body["timestamp"].toString().length(), juce::String ("2025-03-14T09:26:53.589").length() + (body["timestamp"].toString().endsWith ("Z") ? 1 : 6));
    }
}

// Each gate is checked on its own: an empty API key, an empty event name, then telemetry turned
// off in the preferences.
TEST_F (UsageThreads, NothingIsPostedWithoutKeyNameOrConsent)
{
    LoopbackHttpServer server;
    sivorn::PreferencesStore preferences;
    CaptureConfig config { "", server.url ("/capture/"), "id" };

    EXPECT_FALSE (sivorn::captureEvent (config, "plugin_opened", openedProperties(), preferences));

    config.apiKey = "phc_key";
    EXPECT_FALSE (sivorn::captureEvent (config, {}, openedProperties(), preferences));

    preferences.setTelemetryEnabled (false, false);
    EXPECT_FALSE (sivorn::captureEvent (config, "plugin_opened", openedProperties(), preferences));

    // No request within 300 ms shows nothing was posted in the background either.
    EXPECT_FALSE (server.waitForRequests (1, 300));
}
