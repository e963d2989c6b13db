#include "FuzzTargets.h"

#include "engine/processor/PluginProcessor.h"
#include "engine/processor/PluginState.h"
#include "outside/OutsideSvg.h"
#include "platform/PlatformFolders.h"
#include "project/ProjectFileIO.h"
#include "project/TemplateLibrary.h"
#include "services/CrashReporter.h"
#include "ui/NewTopBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <set>

namespace quavrel::fuzz
{

namespace
{
    void require (bool condition, const char* promise)
    {
        if (condition)
            return;

        std::fprintf (stderr, "Broken promise: %s\n", promise);
        std::abort();
    }

    juce::File scratchFolder;

    juce::File scratch (const char* relativePath)
    {
        return scratchFolder.getChildFile (relativePath);
    }

    void writeInput (const juce::File& file, const uint8_t* data, size_t size)
    {
        file.getParentDirectory().createDirectory();
        require (file.replaceWithData (data, size), "the harness writes its input file");
    }

    //==============================================================================
    struct Counts
    {
        int values = 0;
        std::set<juce::String> names;

        size_t longestName() const
        {
            size_t longest = 0;

            for (const auto& name : names)
                longest = juce::jmax (longest, name.getNumBytesAsUTF8());

            return longest;
        }
    };

    int depthOf (const juce::var& value, Counts& counts)
    {
        ++counts.values;
        int deepest = 0;

        if (const auto* array = value.getArray())
        {
            for (const auto& element : *array)
                deepest = juce::jmax (deepest, depthOf (element, counts));

            return deepest + 1;
        }

        if (auto* object = value.getDynamicObject())
        {
            for (const auto& property : object->getProperties())
            {
                ++counts.values; // the key
                counts.names.insert (property.name.toString());
                deepest = juce::jmax (deepest, depthOf (property.value, counts));
            }

            return deepest + 1;
        }

        return 0;
    }

    int depthOf (const juce::XmlElement& element, Counts& counts)
    {
        counts.values += 1 + element.getNumAttributes();
        counts.names.insert (element.getTagName());

        for (int i = 0; i < element.getNumAttributes(); ++i)
            counts.names.insert (element.getAttributeName (i));

        int deepest = 0;

        for (const auto* child : element.getChildIterator())
            if (! child->isTextElement())
                deepest = juce::jmax (deepest, depthOf (*child, counts));

        return deepest + 1;
    }

    // Whatever the guard takes, JUCE's parsers read within its limits; the XML subset
    // they always read.
    void outsideText (const uint8_t* data, size_t size)
    {
        const sivorn::OutsideTextLimits limits { 1u << 20, 12, 2000, 100, 16 };
        const auto text = sivorn::textFromOutsideBytes (data, size, limits.maxBytes);
        require (text.has_value() == (size <= limits.maxBytes && sivorn::isValidOutsideUtf8 ((const char*) data, size)),
                 "text is made exactly from valid UTF-8");

        if (! text.has_value())
            return;

        juce::var json;

        if (sivorn::parseOutsideJson (*text, json, limits).wasOk())
        {
            Counts counts;
            require (depthOf (json, counts) <= limits.maxDepth, "accepted JSON nests no deeper than the limit");
            require (counts.values <= limits.maxValues, "accepted JSON holds no more values than the limit");
            require ((int) counts.names.size() <= limits.maxNames, "accepted JSON holds no more different keys than the limit");
            require (counts.longestName() <= limits.maxNameBytes, "accepted JSON holds no key longer than the limit");
        }

        if (sivorn::checkOutsideXml (*text, limits).wasOk())
        {
            const auto xml = sivorn::parseOutsideXml (*text, limits);
            require (xml != nullptr, "JUCE reads every text of the XML subset");

            Counts counts;
            require (depthOf (*xml, counts) <= limits.maxDepth, "accepted XML nests no deeper than the limit");
            require (counts.values <= limits.maxValues, "accepted XML holds no more elements and attributes than the limit");
            require ((int) counts.names.size() <= limits.maxNames, "accepted XML holds no more different names than the limit");
            require (counts.longestName() <= limits.maxNameBytes, "accepted XML holds no name longer than the limit");

            (void) sivorn::checkOutsideSvg (*xml);
        }
    }

    //==============================================================================
    // A restore followed by a save, then the saved state through a second processor:
    // what the plug-in writes is within what it reads, and reads back the same.
    void pluginState (const uint8_t* data, size_t size)
    {
        static SivornAudioProcessor first, second;

        first.setStateInformation (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));

        juce::MemoryBlock saved;
        first.getStateInformation (saved);
        require (saved.getSize() <= sivorn::pluginStateLimits.maxBytes, "a saved state is within what a restore reads");

        second.setStateInformation (saved.getData(), (int) saved.getSize());

        juce::MemoryBlock savedAgain;
        second.getStateInformation (savedAgain);
        require (savedAgain == saved, "a saved state restores to the same state");
    }

    //==============================================================================
    void projectFile (const uint8_t* data, size_t size)
    {
        const sivorn::ProjectFileIO io;
        const auto input = scratch ("project/input.json");
        const auto output = scratch ("project/output.json");
        writeInput (input, data, size);

        sivorn::ProjectModel model;

        if (io.loadProjectFile (model, input).failed())
            return;

        require (io.saveProjectFile (model, output).wasOk(), "a loaded project saves");
        require ((size_t) output.getSize() <= sivorn::projectTextLimits.maxBytes, "a saved project is within what a load reads");

        sivorn::ProjectModel reloaded;
        require (io.loadProjectFile (reloaded, output).wasOk(), "a saved project loads");
        require (juce::JSON::toString (reloaded.toJson()) == juce::JSON::toString (model.toJson()), "a saved project loads the same");
    }

    //==============================================================================
    // The library loads a file exactly when its validation passes; the sections of what
    // it loads are placed on a grid, within it.
    void templates (const uint8_t* data, size_t size)
    {
        const auto folder = scratch ("templates");
        writeInput (folder.getChildFile ("input.json"), data, size);

        sivorn::TemplateLibrary library;
        library.reloadFromDirectory (folder.getFullPathName());
        const auto listed = library.listTemplates();

        const auto text = sivorn::textFromOutsideBytes (data, size, sivorn::templateTextLimits.maxBytes);
        const bool valid = text.has_value() && sivorn::TemplateLibrary::validateTemplateJson (*text).ok;
        require (valid == (listed.size() == 1), "a template loads exactly when it validates");

        for (const auto& summary : listed)
        {
            for (const auto& params : { sivorn::GridParams { 128.0, 4, 48000.0, 48000 * 60, 0.0 },
                                        sivorn::GridParams { 90.0, 7, 44100.0, 44100 * 10, 2.5 } })
            {
                const auto spans = library.getSectionSpans (summary.id, params);
                require (spans.size() <= (size_t) summary.sectionCount, "a span for each section at most");

                for (const auto& span : spans)
                    require (span.endSample <= params.totalSamples, "a span ends within the grid");

                (void) library.getBarRanges (params);
            }

            (void) library.hasEnergyProfile (summary.id);
        }
    }

    //==============================================================================
    // The first byte names the report file the rest becomes.
    void crashReports (const uint8_t* data, size_t size)
    {
        static const char* const names[] = { "summary.json", "exception.json", "exception_summary.json", "metadata.json",
                                             "crash.json", "report.json", "stack.txt", "stacktrace.txt", "stack.log" };
        if (size == 0)
            return;

        const auto report = sivorn::CrashReporter::getCrashReportsDirectory().getChildFile ("report");
        report.deleteRecursively();
        writeInput (report.getChildFile (names[data[0] % std::size (names)]), data + 1, size - 1);

        const auto pending = sivorn::CrashReporter (0, "2.2.0").findPendingCrash();
        require (pending.found, "a report folder is always found");

        const auto& info = pending.info;
        require (info.title.length() <= 120, "a title is at most 120 characters");
        require (info.fingerprint.isNotEmpty() && info.fingerprint.length() <= 16
                 && info.fingerprint.containsOnly ("0123456789abcdef"), "a fingerprint is 1 to 16 hexadecimal digits");

        // A report without frames gets one named after its type, which is not cut.
        for (const auto& frame : info.frames)
            require ((frame.function.length() <= 80 || frame.function == info.type) && frame.file.length() <= 80,
                     "frame texts read from a report are at most 80 characters");
    }

    //==============================================================================
    // What the top bar would show, drawn at its size.
    void logo (const uint8_t* data, size_t size)
    {
        const auto file = scratch ("logo/logo.svg");
        writeInput (file, data, size);

        if (const auto drawable = sivorn::loadLogoDrawable (file))
        {
            juce::Image image (juce::Image::ARGB, 124, 34, true);
            juce::Graphics g (image);
            drawable->drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
        }
    }
}

void setUpProcess()
{
    static const bool done = []
    {
        // Settings, logs and crash reports go to a home of this process's own.
        char pattern[] = "/tmp/quavrel-fuzz-XXXXXX";
        require (mkdtemp (pattern) != nullptr, "a home folder is made");

        static const std::string home (pattern);
        std::atexit ([] { juce::File (home).deleteRecursively(); });

        setenv ("HOME", home.c_str(), 1);
        setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv ("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        scratchFolder = juce::File (home).getChildFile ("scratch");
        sivorn::platform::overrideFolderForTesting (sivorn::platform::Folder::documents, juce::File (home).getChildFile ("Documents"));

        // JUCE's fonts and message manager serve every input. Never shut down: the objects
        // the harnesses keep are destroyed at exit, and JUCE must still be there for them.
        static const auto* const juceRuntime = new juce::ScopedJuceInitialiser_GUI();
        return juceRuntime != nullptr;
    }();

    (void) done;
}

const std::vector<Harness>& allHarnesses()
{
    static const std::vector<Harness> harnesses {
        { "outside_text", outsideText },
        { "plugin_state", pluginState },
        { "project_file", projectFile },
        { "templates", templates },
        { "crash_reports", crashReports },
        { "logo", logo },
    };

    return harnesses;
}

} // namespace quavrel::fuzz
