/*
 * Defines the fuzz harnesses that allHarnesses lists by name, each taking raw bytes and checking a
 * promise the program makes about them: the bounded readers of outside text, plug-in and VST3
 * state, project and template files, crash reports, logos, folder names and settings files. A
 * broken promise prints its text and aborts, which is how a fuzzer or the replay sees a failure.
 * setUpProcess must run first: it moves HOME and the XDG folders into a temporary home, sets the
 * scratch folder the harnesses write their inputs into, and starts JUCE's runtime for good. Some
 * harnesses keep static objects or redirect platform folders between inputs, so each one first
 * resets what it reads.
 */
#include "FuzzTargets.h"

#include "engine/processor/PluginProcessor.h"
#include "engine/processor/PluginState.h"
#include "engine/processor/Vst3StateTrailer.h"
#include "outside/OutsideNames.h"
#include "outside/OutsideSvg.h"
#include "platform/PlatformFolders.h"
#include "project/ProjectFileIO.h"
#include "project/TemplateLibrary.h"
#include "services/CrashReporter.h"
#include "services/PreferencesStore.h"
#include "services/SettingsFile.h"
#include "services/StandaloneSettingsFile.h"
#include "services/UsageEvents.h"
#include "services/UserSettings.h"
#include "ui/NewTopBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

namespace quavrel::fuzz
{

namespace
{
    // Aborts rather than throwing or returning, so any fuzzer counts a broken promise as a crash.
    // The message names the promise, not the input.
    void require (bool condition, const char* promise)
    {
        if (condition)
            return;

        std::fprintf (stderr, "Broken promise: %s\n", promise);
        std::abort();
    }

    // Set once by setUpProcess. Every harness that writes files expects it to have run.
    juce::File scratchFolder;

    juce::File scratch (const char* relativePath)
    {
        return scratchFolder.getChildFile (relativePath);
    }

    // Makes the parent folder first, since scratch paths lie in subfolders that may not exist yet.
    // A failed write aborts, so a harness never goes on to read a stale file.
    void writeInput (const juce::File& file, const uint8_t* data, size_t size)
    {
        file.getParentDirectory().createDirectory();
        require (file.replaceWithData (data, size), "the harness writes its input file");
    }

    //==============================================================================
    struct Counts
    {
        // Every value met while walking a parsed tree, with keys and attributes included, for
        // comparison with the reader's value limit.
        int values = 0;
        // Distinct names only: a key repeated in many objects counts once, matching the limit on
        // different keys.
        std::set<juce::String> names;

        // Measured in UTF-8 bytes, not characters, to match the byte limit on names. Gives 0 when
        // there are no names.
        size_t longestName() const
        {
            size_t longest = 0;

            for (const auto& name : names)
                longest = juce::jmax (longest, name.getNumBytesAsUTF8());

            return longest;
        }
    };

    // Depth counts containers: a scalar is 0, [1] is 1 and {"a": [1]} is 2. Each array element,
    // object key and object value adds one value, so {"a": 1} counts 3: the object, its key and
    // the 1.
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

    // An element counts itself and each of its attributes as values, and its tag and attribute
    // names as names. Text children are skipped, so <a x="1"><b/></a> has depth 2, 3 values and
    // the names a, x and b.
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

    // Whatever the logo's reader is handed, it makes no more than its caps allow, and what it
    // draws lies within its box.
    void requireWithinTheCaps (const sivorn::OutsideSvgResult& read)
    {
        const sivorn::OutsideSvgLimits limits;
        require (read.work.points <= limits.maxPoints && read.work.stops <= limits.maxStops
                  && read.work.outlines <= limits.maxOutlines, "a logo makes no more points, stops and outlines than its caps");

        // The work caps hold for every result. The edge and box checks apply only when a drawing
        // was produced.
        if (! read.drawing.has_value())
            return;

        require (read.work.edgesInWorstRow <= limits.maxEdgesInARow && read.work.edges <= limits.maxEdges,
                 "a logo drawn puts no more in JUCE's edge tables than its caps");

        // The 0.01 margin allows for rounding in the drawing's bounds.
        const auto box = sivorn::OutsideSvgTarget {}.box.expanded (0.01f);
        require (box.contains (read.drawing->bounds), "a logo drawn lies within its box");
    }

    void outsideText (const uint8_t* data, size_t size)
    {
        // The promises below compare against these same limits by name, so they hold for exactly
        // the limits the parsers were given.
        const sivorn::OutsideTextLimits limits { 1u << 20, 12, 2000, 100, 16 };
        const auto text = sivorn::textFromOutsideBytes (data, size, limits.maxBytes);
        // The check runs both ways: the reader must agree with the byte cap and
        // isValidOutsideUtf8, so no valid input is refused and no invalid one gets through.
        require (text.has_value() == (size <= limits.maxBytes && sivorn::isValidOutsideUtf8 ((const char*) data, size)),
                 "text is made exactly from valid UTF-8");

        if (! text.has_value())
            return;

        juce::var json;

        // A refusal is allowed for any input. Only what is accepted is walked, and it must stay
        // within every limit.
        if (sivorn::parseOutsideJson (*text, json, limits).wasOk())
        {
            Counts counts;
            require (depthOf (json, counts) <= limits.maxDepth, "accepted JSON nests no deeper than the limit");
            require (counts.values <= limits.maxValues, "accepted JSON holds no more values than the limit");
            require ((int) counts.names.size() <= limits.maxNames, "accepted JSON holds no more different keys than the limit");
            require (counts.longestName() <= limits.maxNameBytes, "accepted JSON holds no key longer than the limit");
        }

        // checkOutsideXml decides acceptance, and parseOutsideXml must then succeed on every text
        // it accepted.
        if (sivorn::checkOutsideXml (*text, limits).wasOk())
        {
            const auto xml = sivorn::parseOutsideXml (*text, limits);
            require (xml != nullptr, "JUCE reads every text of the XML subset");

            Counts counts;
            require (depthOf (*xml, counts) <= limits.maxDepth, "accepted XML nests no deeper than the limit");
            require (counts.values <= limits.maxValues, "accepted XML holds no more elements and attributes than the limit");
            require ((int) counts.names.size() <= limits.maxNames, "accepted XML holds no more different names than the limit");
            require (counts.longestName() <= limits.maxNameBytes, "accepted XML holds no name longer than the limit");
        }

        // The logo's reader takes any text: what it draws stays within the box and its caps.
        requireWithinTheCaps (sivorn::readOutsideSvg (*text));
    }

    //==============================================================================
    juce::MemoryBlock stateOf (SivornAudioProcessor& processor)
    {
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        return saved;
    }

    void restore (SivornAudioProcessor& processor, const juce::MemoryBlock& state)
    {
        processor.setStateInformation (state.getData(), (int) state.getSize());
    }

    // A restore followed by a save, then the saved state through a second processor:
    // what the plug-in writes is within what it reads, and reads back the same. The two
    // processors serve every input, each starting from the fresh state, so that an input
    // fails alone as it failed in the run; most inputs are refused and save the fresh
    // state again, which was read back once.
    void pluginState (const uint8_t* data, size_t size)
    {
        static SivornAudioProcessor first, second;
        // Captured before any input is read. This is the baseline each input restores first and
        // its saved state is compared with.
        static const auto fresh = stateOf (first);

        // Restores the fresh state into the second processor before the saved one, so the
        // comparison covers what the saved state alone sets and not what the previous input left.
        const auto readsBack = [] (const juce::MemoryBlock& saved)
        {
            require (saved.getSize() <= sivorn::pluginStateLimits.maxBytes, "a saved state is within what a restore reads");
            restore (second, fresh);
            restore (second, saved);
            require (stateOf (second) == saved, "a saved state restores to the same state");
        };

        // A static initialiser runs the fresh state's round trip once per process, the first time
        // the harness runs. The comma expression yields true for the bool.
        static const bool freshReadsBack = (readsBack (fresh), true);
        (void) freshReadsBack;

        restore (first, fresh);
        // Sizes past INT_MAX are clamped because setStateInformation takes an int.
        first.setStateInformation (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));

        // An unchanged save means the input was refused or changed nothing, and the fresh state is
        // already known to read back, so the round trip is skipped.
        if (const auto saved = stateOf (first); saved != fresh)
            readsBack (saved);
    }

    //==============================================================================
    juce::MemoryBlock juceTrailer (const char* ownState, size_t ownBytes, bool bypassed)
    {
        // As JUCE's VST3 wrapper appends it to the plug-in's own state.
        juce::MemoryOutputStream out;
        // Written in order: the own state, an 8-byte zero, the ValueTree, the tree's size as an
        // 8-byte little-endian integer, then the 15 identifier bytes. privateDataAt marks where
        // the tree starts, so the size counts only the tree's bytes.
        out.write (ownState, ownBytes);
        out.writeInt64 (0);
        const auto privateDataAt = out.getDataSize();
        juce::ValueTree privateData ("JUCEPrivateData");
        privateData.setProperty ("Bypass", juce::var (bypassed), nullptr);
        privateData.writeToStream (out);
        out.writeInt64 ((juce::int64) (out.getDataSize() - privateDataAt));
        out << "JUCEPrivateData";
        return out.getMemoryBlock();
    }

    // The input as a VST3 component state, split as the wrapper splits it: a trailer is
    // split off only as JUCE writes it, and what JUCE then reads of it is its bypass flag
    // alone. Then the input as the plug-in's own state: JUCE's trailer after it is split
    // off exactly, whatever the state holds.
    void vst3State (const uint8_t* data, size_t size)
    {
        const auto* bytes = reinterpret_cast<const char*> (data);
        const auto parts = sivorn::splitVst3State (bytes, (int) size);
        require (parts.pluginStateBytes <= size, "the plug-in's part lies in the state");

        // When no trailer is recognised, the whole input is the plug-in's state and no private
        // data may be reported.
        if (parts.pluginStateBytes == size)
        {
            require (parts.privateData == nullptr && parts.privateDataBytes == 0, "a state passed whole has no private data");
        }
        else
        {
            const auto* trailer = bytes + parts.pluginStateBytes;
            // The 31 bytes are the 8-byte zero, the 8-byte size and the 15-byte identifier. For
            // example, a 100-byte state with a 40-byte tree makes a 171-byte input.
            require (size - parts.pluginStateBytes == 31 + parts.privateDataBytes, "a trailer is a zero, the private data, its size and the identifier");
            require (juce::ByteOrder::littleEndianInt64 (trailer) == 0, "a trailer starts with a zero");
            // The size sits just before the identifier, 23 = 8 + 15 bytes from the end.
            require (juce::ByteOrder::littleEndianInt64 (bytes + size - 23) == parts.privateDataBytes, "a trailer's size is its private data's");
            require (std::memcmp (bytes + size - 15, "JUCEPrivateData", 15) == 0, "a trailer ends with the identifier");
            // An empty tree needs no pointer to it.
            require (parts.privateDataBytes == 0 || parts.privateData == trailer + 8, "the private data lies after the zero");

            if (parts.privateDataBytes > 0)
            {
                // Whatever the splitter hands on must also be readable by JUCE as exactly one
                // boolean Bypass property, with no children.
                const auto tree = juce::ValueTree::readFromData (parts.privateData, parts.privateDataBytes);
                require (tree.hasType ("JUCEPrivateData") && tree.getNumProperties() == 1 && tree.getNumChildren() == 0
                             && tree.getProperty ("Bypass").isBool(),
                         "the private data JUCE reads is its bypass flag alone");
            }
        }

        // Then the reverse: the input is taken as the plug-in's own state and gets JUCE's trailer
        // appended for both flag values. It must split back at exactly its own length, even when
        // the input itself ends in something shaped like a trailer.
        for (const bool bypassed : { false, true })
        {
            const auto written = juceTrailer (bytes, size, bypassed);
            const auto split = sivorn::splitVst3State (written.getData(), (int) written.getSize());
            require (split.pluginStateBytes == size && split.privateData != nullptr, "JUCE's trailer is split off exactly");
            require ((bool) juce::ValueTree::readFromData (split.privateData, split.privateDataBytes).getProperty ("Bypass") == bypassed,
                     "the bypass flag JUCE wrote is the one it reads");
        }
    }

    //==============================================================================
    void projectFile (const uint8_t* data, size_t size)
    {
        const sivorn::ProjectFileIO io;
        const auto input = scratch ("project/input.json");
        const auto output = scratch ("project/output.json");
        // The input goes through a real file because the loader and saver work on files.
        writeInput (input, data, size);

        sivorn::ProjectModel model;

        // Refusal is always allowed. The promises below apply only to projects that load.
        if (io.loadProjectFile (model, input).failed())
            return;

        require (io.saveProjectFile (model, output).wasOk(), "a loaded project saves");
        // A save must not grow past what the loader accepts, or a saved project could fail to
        // reopen.
        require ((size_t) output.getSize() <= sivorn::projectTextLimits.maxBytes, "a saved project is within what a load reads");

        sivorn::ProjectModel reloaded;
        require (io.loadProjectFile (reloaded, output).wasOk(), "a saved project loads");
        // Compared as the JSON text of each model, so a round trip must keep every field toJson
        // writes, in the same order.
        require (juce::JSON::toString (reloaded.toJson()) == juce::JSON::toString (model.toJson()), "a saved project loads the same");
    }

    //==============================================================================
    // The library loads a file exactly when its validation passes; the sections of what
    // it loads are placed on a grid, within it.
    void templates (const uint8_t* data, size_t size)
    {
        const auto folder = scratch ("templates");
        // The same file name every time, so the folder holds one candidate and the library lists
        // at most one template.
        writeInput (folder.getChildFile ("input.json"), data, size);

        sivorn::TemplateLibrary library;
        library.reloadFromDirectory (folder.getFullPathName());
        const auto listed = library.listTemplates();

        // Validation is given the text that the template byte cap and the UTF-8 check let through,
        // and the library's load must agree with it exactly.
        const auto text = sivorn::textFromOutsideBytes (data, size, sivorn::templateTextLimits.maxBytes);
        const bool valid = text.has_value() && sivorn::TemplateLibrary::validateTemplateJson (*text).ok;
        require (valid == (listed.size() == 1), "a template loads exactly when it validates");

        for (const auto& summary : listed)
        {
            // Two different grids, so each template's spans are checked under more than one tempo,
            // rate and length, and each must end by that grid's totalSamples.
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
        // The first byte picks one of these nine names modulo their count, so 10 picks
        // exception.json. The remaining bytes become that file's content.
        static const char* const names[] = { "summary.json", "exception.json", "exception_summary.json", "metadata.json",
                                             "crash.json", "report.json", "stack.txt", "stacktrace.txt", "stack.log" };
        // An empty input has no byte to pick a name with.
        if (size == 0)
            return;

        const auto report = sivorn::CrashReporter::getCrashReportsDirectory().getChildFile ("report");
        // Cleared first, so the report folder holds only this input's file.
        report.deleteRecursively();
        writeInput (report.getChildFile (names[data[0] % std::size (names)]), data + 1, size - 1);

        const auto pending = sivorn::CrashReporter (0, "2.2.0").findPendingCrash();
        // The reporter must report a crash for this folder whatever its one file holds, even when
        // that file is empty or unreadable.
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
    // What the top bar shows, drawn at its size and at twice it.
    bool drawLogo (const juce::File& file)
    {
        // The caps are checked on the reader's own result before the drawable is built, so a logo
        // is held to them even when loadLogoDrawable refuses it.
        requireWithinTheCaps (sivorn::readOutsideSvgFile (file, sivorn::brandImageTarget()));
        const auto drawable = sivorn::loadLogoDrawable (file);

        // False marks a refused logo, and logoImage relies on it.
        if (drawable == nullptr)
            return false;

        for (const float scale : { 1.0f, 2.0f })
        {
            // A fresh button at the top bar's 124 x 34 for each scale, painted whole. The image is
            // sized in pixels and the graphics context is scaled by the same factor, so at scale 2
            // it draws into 248 x 68.
            juce::DrawableButton button ("brandButton", juce::DrawableButton::ImageFitted);
            button.setImages (drawable.get());
            button.setBounds (0, 0, 124, 34);
            juce::Image image (juce::Image::ARGB, juce::roundToInt (124 * scale), juce::roundToInt (34 * scale), true);
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            button.paintEntireComponent (g, false);
        }

        return true;
    }

    void logo (const uint8_t* data, size_t size)
    {
        const auto file = scratch ("logo/logo.svg");
        writeInput (file, data, size);
        // The result is ignored: refusing arbitrary bytes is fine, and only the checks inside
        // drawLogo matter here.
        drawLogo (file);
    }

    // The input as an image embedded in a logo, in the ways a logo carries one: an <image>
    // of a base64 data URI, drawn at its own size or at none, and the same through a <use>.
    // JUCE's image decoders crash on images their libraries turn down, so none may reach them.
    void logoImage (const uint8_t* data, size_t size)
    {
        const auto file = scratch ("logo_image/logo.svg");
        // The raw input becomes the image's data, so whatever reads the image sees arbitrary
        // bytes.
        const auto base64 = juce::Base64::toBase64 (data, size);
        file.getParentDirectory().createDirectory();

        // Three carriers, each with the base64 put where $ stands: a PNG data URI at its own size,
        // a JPEG with zero width and height, and a JPEG reached through <use>.
        for (const auto* body : { "<image xlink:href=\"data:image/png;base64,$\"/>",
                                  "<image x=\"1\" width=\"0\" height=\"0\" xlink:href=\"data:image/jpeg;base64,$\"/>",
                                  "<defs><image id=\"i\" xlink:href=\"data:image/jpeg;base64,$\"/></defs><use xlink:href=\"#i\"/>" })
        {
            const auto text = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"124\" height=\"34\">"
                            + juce::String (body).replace ("$", base64) + "</svg>";
            require (file.replaceWithText (text, false, false, nullptr), "the harness writes its input file");
            // drawLogo returns false only when loadLogoDrawable gives nothing, so each of these
            // logos must be refused before anything is drawn.
            require (! drawLogo (file), "a logo that holds an image is refused");
        }
    }

    //==============================================================================
    // The input is one name in a folder, listed through the program's own listing, as a
    // template, as a crash-report folder and as the working folder: what is taken is
    // exactly what is strict UTF-8, under its own name.
    void folderListing (const uint8_t* data, size_t size)
    {
        const std::string name ((const char*) data, size);

        // Names a directory entry cannot hold are skipped: empty, longer than 255 bytes, the two
        // dot entries, or containing a slash or a NUL. Every other byte string is tried as a name.
        if (name.empty() || name.size() > 255 || name == "." || name == ".."
             || name.find ('/') != std::string::npos || name.find ('\0') != std::string::npos)
            return;

        const bool valid = sivorn::isValidOutsideUtf8 (name.data(), name.size());
        const auto documents = scratch ("listing/documents");
        const auto reports = documents.getChildFile ("Pelmora Works/CrashReports");
        require (reports.createDirectory().wasOk(), "the harness makes its folders");

        // Built as a std::string and made with mkdir rather than through juce::File, so names that
        // are not UTF-8 reach the disk byte for byte.
        const auto entry = reports.getFullPathName().toStdString() + "/" + name;
        const auto templateFile = entry + "/t.json";
        require (::mkdir (entry.c_str(), 0755) == 0, "the harness makes its entry");

        // A small fixed template, so only the folder's name differs between inputs.
        static const char text[] = R"({"template_id": "t", "name": "T", "version": "1.0.0", "bpm_ref": 120, "bars": 16})";
        auto* file = std::fopen (templateFile.c_str(), "wb");
        require (file != nullptr && std::fwrite (text, 1, sizeof (text) - 1, file) == sizeof (text) - 1
                 && std::fclose (file) == 0, "the harness writes a template into its entry");

        const auto listed = sivorn::listOutsideFolder (reports);
        // An entry whose name is not UTF-8 must be left out of the listing, not shown under a
        // changed name.
        require (listed.size() == (valid ? 1u : 0u), "an entry is listed exactly when its name is UTF-8");

        for (const auto& listedEntry : listed)
            require (listedEntry.getFileName().toStdString() == name && listedEntry.getParentDirectory() == reports,
                     "a listed entry keeps its name, in its folder");

        // The documents folder points at the scratch tree only for this one lookup and is set back
        // straight after, so other harnesses keep the folder setUpProcess chose.
        const auto usualDocuments = sivorn::platform::getFolder (sivorn::platform::Folder::documents);
        sivorn::platform::overrideFolderForTesting (sivorn::platform::Folder::documents, documents);
        const auto pending = sivorn::CrashReporter (0, "2.2.0").findPendingCrash();
        sivorn::platform::overrideFolderForTesting (sivorn::platform::Folder::documents, usualDocuments);
        // Names starting with a dot are hidden, and the crash reporter must skip them as well.
        require (pending.found == (valid && name[0] != '.'), "a report folder is found exactly when its name is UTF-8 and not hidden");

        // The entry as the folder the templates are read from, through the working folder.
        char previous[4096];
        // The working folder changes for the whole process, so the old one is saved here and
        // restored before the entry is removed.
        require (::getcwd (previous, sizeof (previous)) != nullptr && ::chdir (entry.c_str()) == 0, "the harness enters its entry");
        const auto working = sivorn::getOutsideWorkingFolder();
        require ((working != juce::File()) == valid, "the working folder is known exactly when its path is UTF-8");

        sivorn::TemplateLibrary library;

        // Templates are loaded only from a known working folder; otherwise the library stays
        // empty, which the next promise needs for names that are not UTF-8.
        if (working != juce::File())
            library.reloadFromDirectory (working.getFullPathName());

        require (library.listTemplates().size() == (valid ? 1u : 0u), "a template is read below a folder exactly when its name is UTF-8");
        require (::chdir (previous) == 0, "the harness goes back");

        // Removed so the next input starts with an empty reports folder and the listing holds 0 or
        // 1 entries.
        require (std::remove (templateFile.c_str()) == 0 && ::rmdir (entry.c_str()) == 0, "the harness removes its entry");
    }

    //==============================================================================
    // The input as each settings file in turn, read as the program reads it and saved as it
    // saves: what is saved reads back whole and the same, keys of others are kept, and an
    // input that is not a settings file read whole is kept beside the new file.
    struct SettingsInput
    {
        juce::File file;
        bool readWhole = false;         // by a reader that reserves nothing for the program's keys
        juce::StringPairArray values;   // as read then
    };

    // Each settings file starts from an empty folder, so no earlier save or .damaged copy remains.
    // The input is read once, with an 8 MiB cap, to learn whether it reads whole and what it
    // holds.
    SettingsInput writeSettingsInput (const juce::File& file, const uint8_t* data, size_t size)
    {
        const auto folder = file.getParentDirectory();
        folder.deleteRecursively();
        require (folder.createDirectory().wasOk(), "the harness makes its folder");

        {
            // The stream closes at the end of this block, before the file is read.
            juce::FileOutputStream out (file);
            require (out.openedOk() && out.write (data, size), "the harness writes its input file");
        }

        juce::PropertySet values;
        const auto found = sivorn::SettingsFile (file, 8u << 20, {}).read (values);
        require (found != sivorn::SettingsFileState::missing, "the input file is there");
        // readWhole is true only for the read state. Any other state that is not missing means the
        // input did not read whole.
        return { file, found == sivorn::SettingsFileState::read, values.getAllProperties() };
    }

    /** What the store saved, read back; true when it kept the input aside as damaged. */
    bool readSaved (const SettingsInput& input, juce::StringPairArray& saved)
    {
        juce::PropertySet values;
        // After the program's save, the file must read back whole, whatever the input was.
        require (sivorn::SettingsFile (input.file, 8u << 20, {}).read (values) == sivorn::SettingsFileState::read,
                 "what was saved reads back whole");
        saved = values.getAllProperties();

        // An input set aside is expected as a sibling whose name has .damaged appended.
        const bool kept = input.file.getSiblingFile (input.file.getFileName() + ".damaged").existsAsFile();
        require (kept || input.readWhole, "an input not read whole is kept beside");
        return kept;
    }

    // Every key of the input but the program's own is saved as it was.
    void requireOthersKept (const SettingsInput& input, bool kept, const juce::StringPairArray& saved, const juce::StringArray& own)
    {
        // Once the input is set aside, the new file starts over and no old keys are owed.
        if (kept)
            return;

        for (int i = 0; i < input.values.size(); ++i)
        {
            const auto& key = input.values.getAllKeys()[i];

            if (! own.contains (key))
                require (saved.containsKey (key) && saved[key] == input.values.getAllValues()[i], "another's key is kept");
        }
    }

    // Each save ends in an fsync: on a file system in memory, where there is one, the harness
    // runs twice as fast.
    juce::File settingsScratch()
    {
        // Made once per process and removed at exit. When /dev/shm cannot be used, it falls back
        // to the scratch folder.
        static const juce::File folder = []
        {
            char pattern[] = "/dev/shm/quavrel-fuzz-settings-XXXXXX";

            if (mkdtemp (pattern) == nullptr)
                return scratch ("settings");

            // Static so the atexit lambda, which cannot capture, can reach the path.
            static const std::string made (pattern);
            std::atexit ([] { juce::File (made).deleteRecursively(); });
            return juce::File (made);
        }();

        return folder;
    }

    void settingsFiles (const uint8_t* data, size_t size)
    {
        // Both settings folders go under the scratch tree. They stay overridden after the harness
        // returns.
        sivorn::platform::overrideFolderForTesting (sivorn::platform::Folder::makerSettings, settingsScratch().getChildFile ("maker"));
        sivorn::platform::overrideFolderForTesting (sivorn::platform::Folder::productSettings, settingsScratch().getChildFile ("product"));
        juce::StringPairArray saved (false);   // keys are case-sensitive, as in the files

        // The preferences, as an editor opens, runs and closes.
        {
            const auto input = writeSettingsInput (sivorn::PreferencesStore::getPreferencesFile(), data, size);
            sivorn::PreferencesSnapshot opened, seen;

            {
                sivorn::PreferencesStore store;
                opened = store.getSnapshot();

                // A missing id is made here, so the reopened snapshot must have one.
                if (opened.distinctId.isEmpty())
                    store.ensureDistinctId (true);

                // A fixed launch time that the reopened snapshot must show, which proves the save
                // reached the file.
                store.setLastLaunchTimeMs (1712345678901, true);
                store.saveIfDirty();
                seen = store.getSnapshot();
            }

            // Read after the store is destroyed, so what it wrote while alive and as it closed is
            // all on disk.
            const bool kept = readSaved (input, saved);
            // A file set aside as damaged must not leave telemetry or automatic crash sending on.
            require (! kept || (! opened.telemetryEnabled && ! opened.crashAutoSend), "a damaged file turns the privacy choices off");

            const auto reopened = sivorn::PreferencesStore().getSnapshot();
            require (reopened.telemetryEnabled == seen.telemetryEnabled && reopened.crashAutoSend == seen.crashAutoSend
                     && reopened.lastLaunchTimeMs == 1712345678901 && reopened.distinctId == seen.distinctId
                     && reopened.distinctId.isNotEmpty() && reopened.spectrogramColourMode == seen.spectrogramColourMode,
                     "the preferences read back as saved");
            requireOthersKept (input, kept, saved, { "telemetry.enabled", "crash.autoSend", "lastLaunchTimeMs",
                                                     "identity.distinctId", "spectrogram.colourMode" });
        }

        // The usage id, in a host.
        {
            // The product settings file serves both the usage id and the stand-alone settings
            // below, and each part rewrites it from the input.
            const auto input = writeSettingsInput (sivorn::getProductSettingsFile(), data, size);
            const auto id = sivorn::loadOrCreateDistinctId();
            // A second call must return the stored id rather than make another.
            require (sivorn::loadOrCreateDistinctId() == id, "the usage id reads back");

            const bool kept = readSaved (input, saved);
            // When the input was set aside, any id it held is not owed back, so a new id is
            // acceptable.
            const auto stored = kept ? juce::String() : input.values["posthogDistinctId"];
            require (id.isNotEmpty() && (stored.isEmpty() || id == stored), "the usage id is the one stored, or a new one");
            require (saved["posthogDistinctId"] == id, "the usage id is saved");
            requireOthersKept (input, kept, saved, { "posthogDistinctId" });
        }

        // The stand-alone window's settings, as the window opens, acts on them and closes.
        {
            const auto input = writeSettingsInput (sivorn::getProductSettingsFile(), data, size);
            const auto maxStateBytes = sivorn::pluginStateLimits.maxBytes;
            // A five-byte marker state, base64-encoded, which the reopened file must return
            // unchanged.
            const auto ownState = juce::MemoryBlock ("state", 5).toBase64Encoding();
            juce::StringPairArray opened (false);
            juce::String id;

            {
                sivorn::StandaloneSettingsFile settings (input.file, maxStateBytes);
                opened = settings.getAllProperties();

                juce::MemoryBlock state;

                // A stored state that decodes must fit within the restore cap, so the reader never
                // hands on more than a restore takes.
                if (state.fromBase64Encoding (settings.getValue ("filterState")))
                    require (state.getSize() <= maxStateBytes, "a state allocates no more than a restore takes");

                (void) settings.getXmlValue ("audioSetup");
                // The id goes through the open settings object, so it ends up in the same file.
                id = sivorn::loadOrCreateDistinctId (&settings);
                settings.setValue ("windowX", 12);
                settings.setValue ("filterState", ownState);
            }

            const bool kept = readSaved (input, saved);
            const juce::StringArray actedOn { "filterState", "audioSetup", "windowX", "windowY", "shouldMuteInput", "lastStateFile" };

            // For an input that was not set aside, a key the window opened must hold its stored
            // value. Only keys the window acts on may be missing.
            for (int i = 0; i < input.values.size() && ! kept; ++i)
            {
                const auto& key = input.values.getAllKeys()[i];
                require (opened.containsKey (key) ? opened[key] == input.values.getAllValues()[i] : actedOn.contains (key),
                         "the window sees the file's values as stored, or misses one it would act on");
            }

            // Reopened after the first object is gone, so the values set there must have been
            // written by then.
            const sivorn::StandaloneSettingsFile reopened (input.file, maxStateBytes);
            require (reopened.getValue ("windowX") == "12" && reopened.getValue ("filterState") == ownState
                     && reopened.getValue ("posthogDistinctId") == id && id.isNotEmpty(),
                     "the window's settings read back as saved");
            requireOthersKept (input, kept, saved, { "windowX", "filterState", "posthogDistinctId" });
        }

        // The e-mail address, as the sign-up panel opens and saves.
        {
            // UserSettings is one shared instance, so the file is rewritten beneath it for each
            // input.
            auto& settings = sivorn::UserSettings::instance();
            const auto input = writeSettingsInput (settings.getSettingsFile(), data, size);
            const auto shown = settings.getEmailForUpdates();
            require (settings.setEmailForUpdates ("someone@example.org"), "the address is saved");
            require (settings.getEmailForUpdates() == "someone@example.org", "the address reads back");

            const bool kept = readSaved (input, saved);
            // The address shown is the stored one trimmed, or empty when the input was set aside.
            require (shown == (kept ? juce::String() : input.values["user.emailForUpdates"].trim()), "the address is read as stored");
            requireOthersKept (input, kept, saved, { "user.emailForUpdates" });
        }
    }
}

void setUpProcess()
{
    // A static initialiser runs the setup once per process, however often this is called.
    static const bool done = []
    {
        // Settings, logs and crash reports go to a home of this process's own.
        char pattern[] = "/tmp/quavrel-fuzz-XXXXXX";
        // mkdtemp replaces the X's with a unique suffix, so fuzz processes running side by side
        // get separate homes.
        require (mkdtemp (pattern) != nullptr, "a home folder is made");

        static const std::string home (pattern);
        // The temporary home is removed at normal exit.
        std::atexit ([] { juce::File (home).deleteRecursively(); });

        // HOME and the XDG folders point into the temporary home before JUCE's runtime is started
        // below.
        setenv ("HOME", home.c_str(), 1);
        setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv ("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        scratchFolder = juce::File (home).getChildFile ("scratch");
        // folderListing saves and restores this documents folder around its own override.
        sivorn::platform::overrideFolderForTesting (sivorn::platform::Folder::documents, juce::File (home).getChildFile ("Documents"));

        // JUCE's fonts and message manager serve every input. Never shut down: the objects
        // the harnesses keep are destroyed at exit, and JUCE must still be there for them.
        static const auto* const juceRuntime = new juce::ScopedJuceInitialiser_GUI();
        return juceRuntime != nullptr;
    }();

    (void) done;
}

// The order here is the replay's order, and each name is the subfolder of corpus and crashes that
// holds that harness's inputs.
const std::vector<Harness>& allHarnesses()
{
    static const std::vector<Harness> harnesses {
        { "outside_text", outsideText },
        { "plugin_state", pluginState },
        { "vst3_state", vst3State },
        { "project_file", projectFile },
        { "templates", templates },
        { "crash_reports", crashReports },
        { "logo", logo },
        { "folder_listing", folderListing },
        { "logo_image", logoImage },
        { "settings_files", settingsFiles },
    };

    return harnesses;
}

} // namespace quavrel::fuzz
