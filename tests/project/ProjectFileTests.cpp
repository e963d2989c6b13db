/*
 * Tests ProjectFileIO saving a ProjectModel to a JSON file and loading one back. It checks that
 * missing folders are created and the output is one line without a byte-order mark. It fixes the
 * exact error message for each failing save or load and checks the limits in projectTextLimits.
 * Marker bar values must give the same bits and the same text across save, load and save again. A
 * failed load must leave the model as it was.
 */
#include "project/ProjectFileIO.h"
#include "support/DoubleSweep.h"
#include "support/ManyNames.h"
#include "support/ProjectAtCapacity.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using sivorn::ProjectFileIO;
using sivorn::ProjectModel;

namespace
{
    // folder is a not-yet-existing temporary path; tests create it as a folder or as a file's
    // parent, and TearDown deletes whatever is there.
    class ProjectFiles : public testing::Test
    {
    protected:
        void TearDown() override { folder.deleteRecursively(); }

        juce::File folder = juce::File::createTempFile ("project-files");
        ProjectFileIO io;
    };
}

TEST_F (ProjectFiles, SaveCreatesMissingFoldersAndWritesOneLine)
{
    ProjectModel model;
    model.setBpm (126.0);
    // The note's line break must be escaped in the JSON, and the a/b folders do not exist yet, so
    // the save must create them.
    model.addMarker (9.0, "Drop", "line\nbreak");

    const auto file = folder.getChildFile ("a/b/song.json");
    ASSERT_TRUE (io.saveProjectFile (model, file).wasOk());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();

    // Fails on either a carriage return or a line feed, including a line break in the note that
    // was not escaped.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_TRUE (text.startsWith ("{") && text.endsWith ("}"));
    // 0xef would start a UTF-8 byte-order mark; the file must start directly with "{".
    EXPECT_FALSE ((uint8_t) bytes[0] == 0xef); // no byte-order mark

    ProjectModel loaded;
    ASSERT_TRUE (io.loadProjectFile (loaded, file).wasOk());
    // The models are compared through their JSON text, key order included.
    EXPECT_EQ (juce::JSON::toString (loaded.toJson()), juce::JSON::toString (model.toJson()));
}

TEST_F (ProjectFiles, ACharacterPastTheBasicPlaneSurvivesASaveAndLoad)
{
    // juce::JSON writes it as a surrogate pair, which its reader splits into two characters.
    ProjectModel model;
    model.addMarker (9.0, juce::String::fromUTF8 ("Drop \xf0\x9f\x8e\x89"), juce::String::fromUTF8 ("\xf0\x9d\x84\x9e"));

    const auto file = folder.getChildFile ("song.json");
    ASSERT_TRUE (io.saveProjectFile (model, file).wasOk());

    ProjectModel loaded;
    ASSERT_TRUE (io.loadProjectFile (loaded, file).wasOk());
    // The label must come back as given, so the load has to join the pair again before it reaches
    // the model.
    EXPECT_EQ (loaded.findMarkers().getChild (0).getProperty ("label").toString(), juce::String::fromUTF8 ("Drop \xf0\x9f\x8e\x89"));
    EXPECT_EQ (juce::JSON::toString (loaded.toJson()), juce::JSON::toString (model.toJson()));
}

TEST_F (ProjectFiles, SaveReportsWhatFailed)
{
    ProjectModel model;
    ASSERT_TRUE (folder.createDirectory().wasOk());

    // A plain file sits where a folder must go, so creating sub/ fails; the message must carry the
    // prefix and then some detail after it.
    const auto blocker = folder.getChildFile ("plain-file");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    const auto underFile = io.saveProjectFile (model, blocker.getChildFile ("sub/song.json"));
    EXPECT_TRUE (underFile.getErrorMessage().startsWith ("Unable to create destination folder: ")) << underFile.getErrorMessage();
    EXPECT_GT (underFile.getErrorMessage().length(), juce::String ("Unable to create destination folder: ").length());

    // A folder that holds something cannot be replaced by the file.
    const auto ontoFolder = folder.getChildFile ("is-a-folder");
    ASSERT_TRUE (ontoFolder.createDirectory().wasOk());
    ASSERT_TRUE (ontoFolder.getChildFile ("inside").replaceWithText ("x"));
    EXPECT_EQ (io.saveProjectFile (model, ontoFolder).getErrorMessage(), "Failed to write project file");
}

// One load table row; make creates the entry to load inside the test folder and returns its path.
struct LoadCase
{
    const char* name;
    std::function<juce::File (const juce::File& folder)> make;
    const char* message; // empty: loads
};

class ProjectFileLoads : public testing::TestWithParam<LoadCase>
{
protected:
    void TearDown() override { folder.deleteRecursively(); }
    juce::File folder = juce::File::createTempFile ("project-loads");
};

// The test folder is created first so make can put files in it.
TEST_P (ProjectFileLoads, Outcome)
{
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto file = GetParam().make (folder);

    ProjectModel model;
    // A tempo that no row's file gives, so a failed load can be seen to keep it.
    model.setBpm (77.0);
    const auto result = ProjectFileIO().loadProjectFile (model, file);

    // A load that works has an empty error message, which the "" rows match.
    EXPECT_EQ (result.getErrorMessage(), GetParam().message);

    if (result.failed())
    {
        EXPECT_EQ (model.getBpm(), 77.0);
    }
}

namespace
{
    // Returns a maker that writes text to p.json; the result of replaceWithText is not checked, so
    // a row fails only through the load's outcome.
    auto withText (juce::String text)
    {
        return [text] (const juce::File& folder)
        {
            auto file = folder.getChildFile ("p.json");
            file.replaceWithText (text);
            return file;
        };
    }

    // "bpm" and other keys: as many different ones as given, or one of the given length.
    auto withKeys (int count, size_t bytes = 8)
    {
        // "bpm" plus count - 1 other names, so count names in all.
        return withText ("{\"bpm\": 140" + quavrel::test::jsonMembers (quavrel::test::differentNames (count - 1, bytes)) + "}");
    }

    constexpr auto limits = sivorn::projectTextLimits;
}

// A leading byte-order mark is accepted. "null" and empty text fail to parse, while an array
// parses but is not an object. Exactly maxNames keys or a name of maxNameBytes loads, and one more
// of either fails. 100000 open brackets count as a parse failure. A missing file and a folder both
// read as not found. A template_id of maxBytes characters plus its wrapper is past maxBytes. A
// FIFO must give a parse failure instead of waiting for a writer, and the return value of mkfifo
// is not checked.
INSTANTIATE_TEST_SUITE_P (Table, ProjectFileLoads, testing::Values (
    LoadCase { "Object", withText (R"({"bpm": 140})"), "" },
    LoadCase { "ByteOrderMark", withText (juce::String::fromUTF8 ("\xef\xbb\xbf{\"bpm\": 140}")), "" },
    LoadCase { "NullLiteral", withText ("null"), "Failed to parse project JSON" },
    LoadCase { "Empty", withText (""), "Failed to parse project JSON" },
    LoadCase { "NotJson", withText ("bpm = 120"), "Failed to parse project JSON" },
    LoadCase { "Array", withText ("[1, 2, 3]"), "Project JSON must be an object" },
    LoadCase { "KeysAtTheCap", withKeys (limits.maxNames), "" },
    LoadCase { "OneKeyTooMany", withKeys (limits.maxNames + 1), "Failed to parse project JSON" },
    LoadCase { "KeyAtTheLongest", withKeys (2, limits.maxNameBytes), "" },
    LoadCase { "KeyOneByteTooLong", withKeys (2, limits.maxNameBytes + 1), "Failed to parse project JSON" },
    LoadCase { "NestedTooDeeply", withText (juce::String::repeatedString ("[", 100000)), "Failed to parse project JSON" },
    LoadCase { "Missing", [] (const juce::File& f) { return f.getChildFile ("none.json"); }, "Project file not found" },
    LoadCase { "Folder", [] (const juce::File& f) { return f; }, "Project file not found" },
    LoadCase { "TooLarge", [] (const juce::File& f)
    {
        auto file = f.getChildFile ("big.json");
        file.replaceWithText ("{\"template_id\": \"" + juce::String::repeatedString ("x", (int) sivorn::projectTextLimits.maxBytes) + "\"}");
        return file;
    }, "Failed to parse project JSON" },
    LoadCase { "Fifo", [] (const juce::File& f)
    {
        auto file = f.getChildFile ("pipe.json");
        mkfifo (file.getFullPathName().toRawUTF8(), 0600);
        return file;
    }, "Failed to parse project JSON" }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST_F (ProjectFiles, AFileOfMoreValuesThanTheReaderTakesIsRefused)
{
    // A third of a million empty markers in 1 MiB: read whole, they took seconds to load.
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto file = folder.getChildFile ("many.json");
    // 2 + 349000 × 3 = 1,047,002 bytes of objects plus the wrapper stays under 1 MiB, so the
    // refusal comes from the value count, not from the file size.
    ASSERT_TRUE (file.replaceWithText ("{\"markers\": [{}" + juce::String::repeatedString (",{}", 349000) + "]}"));

    ProjectModel model;
    EXPECT_EQ (io.loadProjectFile (model, file).getErrorMessage(), "Failed to parse project JSON");
    // The refused load must add no markers.
    EXPECT_EQ (model.findMarkers().getNumChildren(), 0);
}

TEST_F (ProjectFiles, AProjectAtTheModelsCapacityIsSavedAndLoadedWhole)
{
    ProjectModel model;
    // projectAtCapacity fills the model to maxMarkers, which fromJson must take whole.
    ASSERT_TRUE (model.fromJson (quavrel::test::projectAtCapacity()).wasOk());
    ASSERT_EQ (model.findMarkers().getNumChildren(), ProjectModel::maxMarkers);

    const auto file = folder.getChildFile ("full.json");
    ASSERT_TRUE (io.saveProjectFile (model, file).wasOk());
    // A full model's file must fit within maxBytes, or the loader would refuse what the saver
    // wrote.
    EXPECT_LE ((size_t) file.getSize(), sivorn::projectTextLimits.maxBytes);

    ProjectModel loaded;
    ASSERT_TRUE (io.loadProjectFile (loaded, file).wasOk());
    EXPECT_EQ (juce::JSON::toString (loaded.toJson()), juce::JSON::toString (model.toJson()));
}

//==============================================================================
namespace
{
    // Builds {"markers": [{"bar": b}, …]} as a var; the DynamicObjects are owned by the vars that
    // hold them.
    juce::var projectWithBars (const double* bars, size_t count)
    {
        juce::Array<juce::var> markers;

        for (size_t i = 0; i < count; ++i)
        {
            auto* marker = new juce::DynamicObject();
            marker->setProperty ("bar", bars[i]);
            markers.add (juce::var (marker));
        }

        auto* project = new juce::DynamicObject();
        project->setProperty ("markers", markers);
        return juce::var (project);
    }

    // Bar of the marker at index, read as a double from the model's markers tree.
    double barOf (const ProjectModel& model, int index)
    {
        return (double) model.findMarkers().getChild (index)["bar"];
    }
}

TEST_F (ProjectFiles, BarsAcrossTheWholeRangeSaveLoadAndSaveTheSame)
{
    using quavrel::test::bitsOf;

    const auto bars = quavrel::test::doublesAcrossTheRange();
    const auto first = folder.getChildFile ("first.json");
    const auto second = folder.getChildFile ("second.json");

    // The sweep goes in batches of maxMarkers, because the model leaves out markers past that
    // count.
    for (size_t start = 0; start < bars.size(); start += (size_t) ProjectModel::maxMarkers)
    {
        const auto count = juce::jmin ((size_t) ProjectModel::maxMarkers, bars.size() - start);

        ProjectModel model;
        ASSERT_TRUE (model.fromJson (projectWithBars (bars.data() + start, count)).wasOk());
        ASSERT_TRUE (io.saveProjectFile (model, first).wasOk());

        ProjectModel loaded;
        ASSERT_TRUE (io.loadProjectFile (loaded, first).wasOk());

        for (int i = 0; i < (int) count; ++i)
            ASSERT_EQ (bitsOf (barOf (loaded, i)), bitsOf (barOf (model, i)))
                << juce::String (bars[start + (size_t) i], 17, true) << " held as " << juce::String (barOf (model, i), 17, true);

        ASSERT_TRUE (io.saveProjectFile (loaded, second).wasOk());
        // Saving the loaded model must give the first file's text exactly.
        ASSERT_TRUE (second.loadFileAsString() == first.loadFileAsString());
    }
}

TEST_F (ProjectFiles, BarsThatJuceWritesButCannotReadBackAreHeldSoThatItCan)
{
    // Near the largest double, JUCE writes 1.797693134862316e308 and reads infinity; with 19
    // or 20 decimals it drops the last digits.
    const auto file = folder.getChildFile ("bars.json");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    ASSERT_TRUE (file.replaceWithText (R"({"markers": [{"bar": 1.7976931348623157e308}, {"bar": -1.7976931348623157e308},
                                                      {"bar": 0.00012345678901234567}, {"bar": 0.000012345678901234567}]})"));

    ProjectModel model;
    ASSERT_TRUE (io.loadProjectFile (model, file).wasOk());
    // Both extremes are held as ±1e15 and both long fractions as 0, values JUCE can write and read
    // back, so the two saves below give the same text.
    EXPECT_EQ (barOf (model, 0), 1.0e15);
    EXPECT_EQ (barOf (model, 1), -1.0e15);
    EXPECT_EQ (barOf (model, 2), 0.0);
    EXPECT_EQ (barOf (model, 3), 0.0);

    ASSERT_TRUE (io.saveProjectFile (model, file).wasOk());
    const auto firstSave = file.loadFileAsString();

    ProjectModel loaded;
    ASSERT_TRUE (io.loadProjectFile (loaded, file).wasOk());
    ASSERT_TRUE (io.saveProjectFile (loaded, file).wasOk());
    EXPECT_EQ (file.loadFileAsString(), firstSave);
}
