/*
 * Exercises TemplateLibrary against real folders: which directory entries load, how links are
 * followed, how duplicate ids and reloads resolve, how summaries sort, what lookups return for
 * unknown ids, and how the per-parameter grid cache behaves. The TemplateFolder fixture makes a
 * fresh temporary directory for each test, writes files into it through write, and loads them with
 * reload; TearDown removes the directory with everything in it. The last test validates and loads
 * the template files kept with the sources.
 */
#include "project/TemplateLibrary.h"
#include "support/OddNames.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using sivorn::GridParams;
using sivorn::TemplateLibrary;

namespace
{
    // Builds a template holding the five required keys; members in more are appended as given, and
    // tests repeat bars or version there to override the defaults written first.
    juce::String templateJson (const juce::String& id, const juce::String& name = "Name", const juce::String& more = {})
    {
        return "{\"template_id\": \"" + id + "\", \"name\": \"" + name + "\", \"version\": \"1.0.0\", \"bpm_ref\": 120, \"bars\": 16"
             + (more.isEmpty() ? juce::String() : ", " + more) + "}";
    }

    // Four four-bar sections, adding up to the 16 bars templateJson declares, so templates using
    // them pass the section-sum check.
    const juce::String fourSections = R"("sections": [{"label": "A", "bars": 4}, {"label": "B", "bars": 4},
                                                     {"label": "C", "bars": 4}, {"label": "D", "bars": 4}])";

    // Sorted so assertions do not depend on the order the library lists templates in.
    std::vector<juce::String> idsOf (const TemplateLibrary& library)
    {
        std::vector<juce::String> ids;

        for (const auto& summary : library.listTemplates())
            ids.push_back (summary.id);

        std::sort (ids.begin(), ids.end());
        return ids;
    }

    class TemplateFolder : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (folder.createDirectory().wasOk());
        }

        void TearDown() override { folder.deleteRecursively(); }

        // Creates any missing parent folder first, so paths such as sub/inner.json can be written
        // directly.
        juce::File write (const juce::String& relativePath, const juce::String& text)
        {
            auto file = folder.getChildFile (relativePath);
            file.getParentDirectory().createDirectory();
            file.replaceWithText (text);
            return file;
        }

        void reload() { library.reloadFromDirectory (folder.getFullPathName()); }

        // createTempFile only yields an unused name; SetUp turns that name into a directory.
        juce::File folder = juce::File::createTempFile ("templates");
        TemplateLibrary library;
    };
}

TEST_F (TemplateFolder, OnlyRegularJsonFilesThatValidateLoad)
{
    write ("good.json", templateJson ("good"));
    write (".hidden.json", templateJson ("hidden"));
    write ("bom.json", juce::String::fromUTF8 ("\xef\xbb\xbf") + templateJson ("bom"));
    write ("bad.json", templateJson ("Bad Id"));
    write ("T.JSON", templateJson ("upper-case-extension"));
    write ("notes.txt", templateJson ("text-file"));
    write ("a.json.bak", templateJson ("backup"));
    write (".json", templateJson ("extension-only"));
    write ("sub/inner.json", templateJson ("in-subfolder"));
    write ("big.json", templateJson ("too-large", "Name", "\"notes\": \"" + juce::String::repeatedString ("x", 1100000) + "\""));
    ASSERT_TRUE (folder.getChildFile ("folder.json").createDirectory().wasOk());

    // The target's own name ends in .txt and it sits in a subfolder, so it can only load through
    // link.json.
    const auto target = write ("sub/target.txt", templateJson ("through-link"));
    ASSERT_EQ (symlink (target.getFullPathName().toRawUTF8(), folder.getChildFile ("link.json").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (mkfifo (folder.getChildFile ("x.json").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (symlink (folder.getChildFile ("x.json").getFullPathName().toRawUTF8(), folder.getChildFile ("y.json").getFullPathName().toRawUTF8()), 0);

    // Of the entries above, a hidden name, a leading byte-order mark and a .json link to a .txt
    // file still load. Skipped are an id that fails kebab-case, an upper-case or trailing
    // extension, a name that is only the extension, a file in a subfolder, a file over a million
    // bytes, a directory, a FIFO and a link to a FIFO.
    reload();

    EXPECT_EQ (idsOf (library), (std::vector<juce::String> { "bom", "good", "hidden", "through-link" }));
}

TEST_F (TemplateFolder, ALinkCountsAsWhatItPointsToThroughAShortChain)
{
    const auto link = [this] (const juce::String& target, const juce::String& name)
    {
        return symlink (target.toRawUTF8(), folder.getChildFile (name).getFullPathName().toRawUTF8());
    };

    // Three hops, relative and absolute, to a file outside the listing.
    const auto target = write ("sub/chained.txt", templateJson ("through-chain"));
    // Relative targets resolve from the link's own folder: chain.json points to sub/hop1, whose
    // target hop2 means sub/hop2, which holds the text file's absolute path.
    ASSERT_EQ (link (target.getFullPathName(), "sub/hop2"), 0);
    ASSERT_EQ (link ("hop2", "sub/hop1"), 0);
    ASSERT_EQ (link ("sub/hop1", "chain.json"), 0);

    // A loop, a chain too long to follow, and a chain that ends in a FIFO are skipped.
    ASSERT_EQ (link ("loop-b.json", "loop-a.json"), 0);
    ASSERT_EQ (link ("loop-a.json", "loop-b.json"), 0);

    const auto far = write ("sub/far.txt", templateJson ("too-far"));
    ASSERT_EQ (link (far.getFullPathName(), "sub/far0"), 0);

    // far.json reaches far.txt only after 14 links (far.json, then far12 down to far0), while the
    // three-link chain loads, so the loader's hop limit lies between those two lengths.
    for (int i = 1; i <= 12; ++i)
        ASSERT_EQ (link ("far" + juce::String (i - 1), "sub/far" + juce::String (i)), 0);

    ASSERT_EQ (link ("sub/far12", "far.json"), 0);
    ASSERT_EQ (mkfifo (folder.getChildFile ("sub/pipe").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (link ("sub/pipe", "sub/to-pipe"), 0);
    ASSERT_EQ (link ("sub/to-pipe", "pipe.json"), 0);

    reload();

    EXPECT_EQ (idsOf (library), (std::vector<juce::String> { "through-chain" }));
}

// A name that is not UTF-8, of a template or of where a link points, is passed over.
class OddNamedTemplates : public TemplateFolder,
                          public testing::WithParamInterface<std::string> {};

TEST_P (OddNamedTemplates, NameThatIsNotUtf8IsPassedOver)
{
    // Set up before anything is written; three skipped entries are expected by the end, matching
    // the odd-named file and the two links to it.
    const quavrel::test::SkippedNameRecorder skipped;
    quavrel::test::OddEntries odd;
    write ("good.json", templateJson ("good"));

    const auto name = GetParam() + ".json";
    ASSERT_TRUE (odd.file (quavrel::test::pathIn (folder, name), templateJson ("odd").toStdString()));
    // One link stores the odd name as a relative target and the other stores its absolute path, so
    // both forms of the name are covered.
    ASSERT_TRUE (odd.link (name, quavrel::test::pathIn (folder, "link.json")));
    ASSERT_TRUE (odd.link (quavrel::test::pathIn (folder, name), quavrel::test::pathIn (folder, "absolute.json")));

    reload();
    EXPECT_EQ (idsOf (library), (std::vector<juce::String> { "good" }));
    EXPECT_EQ (skipped.taken().size(), 3u);
}

INSTANTIATE_TEST_SUITE_P (Table, OddNamedTemplates, testing::ValuesIn (quavrel::test::namesNotUtf8()),
                          quavrel::test::nameNotUtf8CaseName);

TEST_F (TemplateFolder, OfTwoFilesWithOneIdTheFirstByFileNameWins)
{
    // Written in the opposite order, so the directory's own order would pick the other.
    write ("b-second.json", templateJson ("same", "Second"));
    // a-first.json sorts before b-second.json by file name, so the name First must win even though
    // its file was written last.
    write ("a-first.json", templateJson ("same", "First"));
    write ("c-other.json", templateJson ("other"));

    reload();

    // The shared id leaves one entry for same and one for other.
    ASSERT_EQ (library.listTemplates().size(), 2u);
    EXPECT_EQ (library.findTemplate ("same")->name, "First");
}

TEST_F (TemplateFolder, ReloadReplacesTheTemplates)
{
    write ("one.json", templateJson ("one"));
    reload();
    EXPECT_EQ (idsOf (library), (std::vector<juce::String> { "one" }));

    // second lies inside folder but is written after the first reload, so only the second reload
    // can see two.json.
    const auto second = folder.getChildFile ("second");
    write ("second/two.json", templateJson ("two"));
    library.reloadFromDirectory (second.getFullPathName());
    EXPECT_EQ (idsOf (library), (std::vector<juce::String> { "two" }));

    // A missing folder and an empty path both clear the templates instead of keeping the previous
    // set.
    library.reloadFromDirectory (folder.getChildFile ("missing").getFullPathName());
    EXPECT_TRUE (library.listTemplates().empty());

    library.reloadFromDirectory ({});
    EXPECT_TRUE (library.listTemplates().empty());
}

TEST_F (TemplateFolder, SummariesSortByNameThenVersionAsBytes)
{
    write ("1.json", templateJson ("house", "beta", "\"genre\": \"house\", \"bars\": 16, " + fourSections));
    write ("2.json", templateJson ("upper", "Alpha"));
    write ("3.json", templateJson ("lower", "alpha"));
    write ("4.json", templateJson ("zed", "Zed"));
    write ("5.json", templateJson ("old", "beta", "\"version\": \"1.9.0\""));
    write ("6.json", templateJson ("new", "beta", "\"version\": \"1.10.0\""));

    reload();
    const auto list = library.listTemplates();

    std::vector<juce::String> order;
    for (const auto& s : list)
        order.push_back (s.id);

    // Names compare as bytes, so Alpha and Zed, starting with capitals, come before alpha. The
    // three beta templates then order by version text: 1.0.0, 1.10.0, 1.9.0, because at the third
    // character '0' < '1' < '9'.
    EXPECT_EQ (order, (std::vector<juce::String> { "upper", "zed", "lower", "house", "new", "old" }));

    const auto& house = list[3];
    EXPECT_EQ (house.name, "beta");
    EXPECT_EQ (house.version, "1.0.0");
    // genre is set only when the file has one; list[0], the upper template, has none.
    EXPECT_EQ (house.genre, std::optional<juce::String> ("house"));
    EXPECT_EQ (house.bars, 16);
    EXPECT_EQ (house.sectionCount, 4);
    EXPECT_FALSE (list[0].genre.has_value());
}

TEST_F (TemplateFolder, LookUps)
{
    write ("a.json", templateJson ("with-energy", "A", "\"bars\": 2, \"energy_profile\": [0.2, 0.4], \"sections\": [{\"label\": \"A\", \"bars\": 2}]"));
    write ("b.json", templateJson ("plain"));
    reload();

    EXPECT_EQ (library.getTemplateBars ("with-energy"), 2);
    EXPECT_EQ (library.getTemplateSections ("with-energy").size(), 1u);
    EXPECT_TRUE (library.hasEnergyProfile ("with-energy"));
    EXPECT_FALSE (library.hasEnergyProfile ("plain"));

    // An unknown id gives empty or zero results from each lookup here, and asking for its spans
    // must not add a grid cache entry.
    EXPECT_FALSE (library.findTemplate ("unknown").has_value());
    EXPECT_EQ (library.getTemplateBars ("unknown"), 0);
    EXPECT_TRUE (library.getTemplateSections ("unknown").empty());
    EXPECT_FALSE (library.hasEnergyProfile ("unknown"));
    EXPECT_TRUE (library.getSectionSpans ("unknown", GridParams {}).empty());
    EXPECT_EQ (library.getGridCacheSizeForTesting(), 0u);
}

TEST_F (TemplateFolder, GridsAndSpansAreCachedPerParams)
{
    write ("a.json", templateJson ("song", "Song", fourSections));
    reload();

    GridParams params;
    // Room for twenty bars; at these parameters a bar spans 96000 samples, so the sixteen section
    // bars end at 96000 * 16.
    params.totalSamples = 96000 * 20;

    const auto first = library.getSectionSpans ("song", params);
    ASSERT_EQ (first.size(), 4u);
    EXPECT_EQ (first[3].endSample, 96000 * 16);

    // Held by reference; after the loop below grows the cache, it must still read the same twenty
    // ranges.
    const auto& ranges = library.getBarRanges (params);
    EXPECT_EQ (ranges.size(), 20u);
    // Spans and bar ranges for equal params share one cache entry.
    EXPECT_EQ (library.getGridCacheSizeForTesting(), 1u);

    const auto again = library.getSectionSpans ("song", params);
    EXPECT_EQ (again.size(), first.size());
    EXPECT_EQ (again[2].startSample, first[2].startSample);
    EXPECT_EQ (library.getGridCacheSizeForTesting(), 1u);

    auto other = params;
    other.sampleRate = 44100.0;
    // At 44100 Hz a bar spans 88200 samples, so section B, after four bars, starts at 4 * 88200,
    // and the changed rate adds a second entry.
    EXPECT_EQ (library.getSectionSpans ("song", other)[1].startSample, 4 * 88200);
    EXPECT_EQ (library.getGridCacheSizeForTesting(), 2u);

    // Many more entries move the cache around; the ranges handed out earlier stay put.
    for (int i = 0; i < 100; ++i)
    {
        auto p = params;
        p.totalSamples += i + 1;
        library.getBarRanges (p);
    }

    EXPECT_EQ (ranges.size(), 20u);
    EXPECT_EQ (ranges.back(), sivorn::BarRange (96000 * 19, 96000 * 20));
}

TEST_F (TemplateFolder, EverySpanTakesTheTemplateColour)
{
    // visual.color is copied unchanged onto every span; a template with no visual, or whose visual
    // has no color, gives spans without a colour.
    write ("a.json", templateJson ("coloured", "A", "\"visual\": {\"color\": \"#FF8800\"}, " + fourSections));
    write ("b.json", templateJson ("no-visual", "B", fourSections));
    write ("c.json", templateJson ("no-colour", "C", "\"visual\": {\"text\": \"C\"}, " + fourSections));
    reload();

    GridParams params;
    params.totalSamples = 96000 * 16;

    for (const auto& span : library.getSectionSpans ("coloured", params))
        EXPECT_EQ (span.colour, std::optional<std::string> ("#FF8800"));

    for (const auto* id : { "no-visual", "no-colour" })
    {
        const auto spans = library.getSectionSpans (id, params);
        EXPECT_EQ (spans.size(), 4u);

        for (const auto& span : spans)
            EXPECT_FALSE (span.colour.has_value()) << id;
    }
}

TEST (ShippedTemplates, EveryFileLoadsWithItsOwnId)
{
    // QUAVREL_TEMPLATES_SOURCE_DIR is a build-time macro naming the folder of templates kept with
    // the sources; only its top level is searched.
    const juce::File folder (QUAVREL_TEMPLATES_SOURCE_DIR);
    const auto files = folder.findChildFiles (juce::File::findFiles, false, "*.json");
    ASSERT_GE (files.size(), 5);

    for (const auto& file : files)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        // A file of three or more bytes whose first byte is 0xef is taken to start with a UTF-8
        // byte-order mark.
        EXPECT_FALSE (bytes.getSize() >= 3 && (uint8_t) bytes[0] == 0xef) << file.getFileName() << " starts with a byte-order mark";
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (static_cast<const char*> (bytes.getData()), (int) bytes.getSize()));

        const auto result = TemplateLibrary::validateTemplateJson (bytes.toString());
        // On failure, the first reported error message is printed after the file name.
        EXPECT_TRUE (result.ok) << file.getFileName() << ": " << (result.errors.empty() ? "" : result.errors[0].second);
    }

    TemplateLibrary library;
    library.reloadFromDirectory (folder.getFullPathName());
    // Equal counts mean the loader rejected no shipped file and no two shipped files share an id,
    // since a repeated id keeps only one template.
    EXPECT_EQ ((int) library.listTemplates().size(), files.size());
}
