/*
 * Finds the newest unhandled crash report under the documents folder's
 * platform::makerName/CrashReports directory and turns it into a CrashInfo. findPendingCrash picks
 * the most recently modified real subfolder that has no .sent or .skip marker and is newer than
 * sinceMs. loadCrashFromFolder tries the JSON metadata names, then the plain stack-text names,
 * then falls back to a fixed unknown-crash record. JSON goes through readObject, which accepts
 * several key spellings and frame locations, and every text is trimmed and capped. markSent,
 * markSkipped and revealReportFolder act only on folders directly inside the reports directory.
 */
#include "CrashReporter.h"

#include "outside/JsonValues.h"
#include "outside/OutsideNames.h"
#include "outside/OutsideText.h"
#include "platform/DesktopLauncher.h"
#include "platform/PlatformFiles.h"
#include "platform/PlatformFolders.h"

#include <initializer_list>

namespace sivorn
{

namespace
{
    constexpr int maxFramesPerList = 20;
    constexpr int maxFrameTextChars = 80;
    constexpr int maxTitleChars = 120;

    // Non-objects such as void, arrays or strings give false, so callers may pass any var.
    bool hasProperty (const juce::var& object, const char* key)
    {
        auto* o = object.getDynamicObject();
        return o != nullptr && o->hasProperty (key);
    }

    // A key is read only while its field is still empty, so the first key present with a text wins.
    void readFirst (juce::String& field, const juce::var& object, std::initializer_list<const char*> keys)
    {
        // For {"type": "", "signal": "SIGSEGV"}, the present but empty "type" leaves the field
        // empty, so "signal" is read next.
        for (auto* key : keys)
            if (field.isEmpty() && hasProperty (object, key))
                field = toText (object[key]);
    }

    const juce::var* framesArrayOf (const juce::var& object)
    {
        auto* o = object.getDynamicObject();

        if (o == nullptr)
            return nullptr;

        const auto& frames = o->getProperty ("frames");
        return frames.isArray() ? &frames : nullptr;
    }

    void readObject (CrashInfo& crash, const juce::var& object)
    {
        readFirst (crash.type, object, { "exception_type", "type", "signal" });
        readFirst (crash.message, object, { "message", "value", "reason" });

        // Top-level keys are read first, so the exception object's type or value fills a field
        // only when the top level left it empty.
        if (const auto& exception = object["exception"]; isJsonObject (exception))
        {
            readFirst (crash.type, exception, { "type" });
            readFirst (crash.message, exception, { "value", "message" });

            // Frames directly under the exception win over exception.stacktrace.frames. Unlike the
            // top-level lists, these are read even when frames already exist, so several array
            // elements can each add frames.
            if (auto* frames = framesArrayOf (exception))
                parseFrames (crash, *frames);
            else if (auto* stackFrames = framesArrayOf (exception["stacktrace"]))
                parseFrames (crash, *stackFrames);
        }

        // The top-level lists are consulted only while no frames have been found yet, first
        // "frames" and then stacktrace.frames.
        if (crash.frames.isEmpty())
            if (auto* frames = framesArrayOf (object))
                parseFrames (crash, *frames);

        if (crash.frames.isEmpty())
            if (auto* stackFrames = framesArrayOf (object["stacktrace"]))
                parseFrames (crash, *stackFrames);
    }

    // The first lines of a text as StringArray::addLines splits them, without splitting the rest.
    juce::StringArray firstLines (const juce::String& text, int maxLines)
    {
        auto end = text.getCharPointer();
        int breaks = 0;

        // A "\r\n" pair counts as one break. The scan stops at the maxLines-th break, so a long
        // text is never split in full; the loop further down removes any extra line that addLines
        // makes from the prefix's final break.
        for (auto p = end; ! p.isEmpty(); )
        {
            const auto c = p.getAndAdvance();

            if (c != '\n' && c != '\r')
                continue;

            if (++breaks == maxLines)
            {
                end = p;
                break;
            }

            if (c == '\r' && *p == '\n')
                ++p;
        }

        juce::StringArray lines;

        if (breaks == maxLines)
            lines.addLines (juce::String (text.getCharPointer(), end));
        else
            lines.addLines (text);

        while (lines.size() > maxLines)
            lines.remove (lines.size() - 1);

        return lines;
    }
}

juce::String truncateText (const juce::String& text, int maxChars)
{
    // Trimming happens before measuring. With maxChars 10, "  abcdefghijkl " trims to 12
    // characters and becomes "abcdefg...", which is exactly 10.
    auto trimmed = text.trim();

    if (trimmed.length() <= maxChars)
        return trimmed;

    // With 3 or fewer characters there is no room for the dots, so the text is cut plainly; a
    // negative limit gives an empty string.
    if (maxChars <= 3)
        return trimmed.substring (0, juce::jmax (0, maxChars));

    return trimmed.substring (0, maxChars - 3) + "...";
}

juce::String fileNameFromPath (const juce::String& path)
{
    if (path.isEmpty())
        return {};

    // Backslashes are turned into slashes first, so both Windows and POSIX paths reduce to their
    // last component.
    return path.replaceCharacter ('\\', '/').fromLastOccurrenceOf ("/", false, false);
}

CrashFrame parseTextFrame (const juce::String& line)
{
    CrashFrame frame;
    // The line is cut before the split, so a colon past the 77th character is lost. The text is
    // then split at its last colon: "engine.cpp:render" gives file "engine.cpp" and function
    // "render". A number after the colon becomes the function, and line stays 0.
    const auto cut = truncateText (line, maxFrameTextChars);
    const auto colon = cut.lastIndexOfChar (':');

    if (colon <= 0)
    {
        frame.function = cut;
        return frame;
    }

    frame.file = truncateText (cut.substring (0, colon), maxFrameTextChars);
    frame.function = truncateText (cut.substring (colon + 1), maxFrameTextChars);
    return frame;
}

void parseFrames (CrashInfo& crash, const juce::var& frames)
{
    auto* elements = frames.getArray();

    if (elements == nullptr)
        return;

    // Only the first 20 elements are looked at, and skipped or dropped elements still count toward
    // the 20.
    const int count = juce::jmin (maxFramesPerList, elements->size());

    for (int i = 0; i < count; ++i)
    {
        const auto& element = elements->getReference (i);
        CrashFrame frame;

        if (isJsonObject (element))
        {
            frame.function = truncateText (toText (element["function"]), maxFrameTextChars);

            if (frame.function.isEmpty() && hasProperty (element, "symbol"))
                frame.function = truncateText (toText (element["symbol"]), maxFrameTextChars);

            auto file = toText (element["filename"]);

            if (file.isEmpty() && hasProperty (element, "file"))
                file = toText (element["file"]);

            frame.file = truncateText (fileNameFromPath (file), maxFrameTextChars);

            // "lineno" wins over "line" and "in_app" over "inApp". Without either in-app key, only
            // the element at index 0 counts as in-app.
            frame.line = hasProperty (element, "lineno") ? toInt32 (element["lineno"])
                       : hasProperty (element, "line")   ? toInt32 (element["line"])
                                                         : 0;

            frame.inApp = hasProperty (element, "in_app") ? toBool (element["in_app"])
                        : hasProperty (element, "inApp")  ? toBool (element["inApp"])
                                                          : i == 0;

            // The file name stands in for a missing function. A frame with neither is dropped by
            // the check below.
            if (frame.function.isEmpty())
                frame.function = truncateText (frame.file, maxFrameTextChars);
        }
        else if (element.isString())
        {
            frame = parseTextFrame (element.toString());
            frame.inApp = i == 0;
        }
        else
        {
            continue;
        }

        if (frame.function.isNotEmpty())
            crash.frames.add (frame);
    }
}

juce::String topFrameFunction (const CrashInfo& crash)
{
    return crash.frames.isEmpty() ? juce::String() : crash.frames.getReference (0).function;
}

juce::String fnv1aHex (const juce::String& text)
{
    // These are the 64-bit FNV-1a offset basis and prime, applied to each UTF-8 byte of the text.
    uint64_t hash = 0xcbf29ce484222325ull;

    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        hash ^= (uint8_t) *p;
        hash *= 0x100000001b3ull;
    }

    return juce::String::toHexString (hash);
}

//==============================================================================
CrashReporter::CrashReporter (juce::int64 since, juce::String version)
    : sinceMs (since), appVersion (std::move (version))
{
}

juce::File CrashReporter::getCrashReportsDirectory()
{
    return platform::getFolder (platform::Folder::documents).getChildFile (platform::makerName).getChildFile ("CrashReports");
}

PendingCrash CrashReporter::findPendingCrash() const
{
    const auto root = getCrashReportsDirectory();

    if (! root.isDirectory())
        return {};

    juce::File newest;
    juce::int64 newestMs = 0;
    bool any = false;

    for (const auto& folder : listOutsideFolder (root))
    {
        // Hidden entries, whose names start with a dot, are never candidates.
        if (folder.getFileName().startsWithChar ('.'))
            continue;

        const auto info = platform::inspectEntry (folder);

        // A link is not a report folder: a marker would be written wherever it points.
        if (info.kind != platform::EntryKind::directory)
            continue;

        if (platform::inspectEntry (folder.getChildFile (".sent")).kind == platform::EntryKind::regularFile
            || platform::inspectEntry (folder.getChildFile (".skip")).kind == platform::EntryKind::regularFile)
            continue;

        // A sinceMs of zero or less disables the age filter. A folder modified at exactly sinceMs
        // is excluded.
        if (sinceMs > 0 && info.modificationMs <= sinceMs)
            continue;

        // On equal modification times the folder listed first is kept.
        if (! any || info.modificationMs > newestMs)
        {
            newest = folder;
            newestMs = info.modificationMs;
            any = true;
        }
    }

    if (! any)
        return {};

    // Only the newest candidate is loaded; the others stay unmarked and can be picked up by later
    // calls.
    return loadCrashFromFolder (newest);
}

PendingCrash CrashReporter::loadCrashFromFolder (const juce::File& folder) const
{
    PendingCrash result;
    result.found = true;

    // The first metadata file that reads, is non-empty and parses wins. Files that fail fall
    // through to the next name, and then to the stack files.
    for (auto* name : crashMetadataFileNames)
    {
        const auto text = readOutsideTextFile (folder.getChildFile (name), maxReportFileBytes);

        if (! text.has_value() || text->isEmpty())
            continue;

        juce::var parsed;

        if (parseOutsideJson (*text, parsed, reportTextLimits).failed() || parsed.isVoid())
            continue;

        result.info = parseFromObject (parsed, folder);
        return result;
    }

    for (auto* name : crashStackFileNames)
    {
        const auto text = readOutsideTextFile (folder.getChildFile (name), maxReportFileBytes);

        if (! text.has_value() || text->isEmpty())
            continue;

        auto& info = result.info;
        info.folder = folder;
        info.type = "NativeCrash";
        // The message is the first line of the text, and the title repeats it or the type. Frames
        // come from the first 20 lines, and unlike parseFrames they keep inApp false.
        info.message = truncateText (text->upToFirstOccurrenceOf ("\n", false, false), maxTitleChars);
        info.title = truncateText (info.message.isNotEmpty() ? info.message : info.type, maxTitleChars);

        for (const auto& line : firstLines (*text, maxFramesPerList))
            info.frames.add (parseTextFrame (line));

        info.fingerprint = fingerprintOf (info);
        return result;
    }

    auto& info = result.info;
    info.folder = folder;
    info.type = "UnknownCrash";
    info.message = "Crash detected without metadata";
    info.title = "Crash detected (no metadata)";
    // The fallback record has no frames. Its fingerprint hashes the title and version with no
    // separator, unlike fingerprintOf.
    info.fingerprint = fnv1aHex (info.title + appVersion);
    return result;
}

CrashInfo CrashReporter::parseFromObject (const juce::var& parsed, const juce::File& folder) const
{
    CrashInfo crash;
    crash.folder = folder;

    if (isJsonObject (parsed))
    {
        readObject (crash, parsed);
    }
    else if (auto* elements = parsed.getArray())
    {
        // Object elements are merged in order, so earlier elements' type and message win, because
        // readFirst fills only empty fields.
        for (const auto& element : *elements)
            if (isJsonObject (element))
                readObject (crash, element);
    }

    if (crash.type.isEmpty())
        crash.type = "UnknownException";

    if (crash.message.isEmpty())
        crash.message = "Crash without message";

    // This guarantees at least one frame, so topFrameFunction and the fingerprint use the type
    // when no stack was found.
    if (crash.frames.isEmpty())
        crash.frames.add ({ crash.type, {}, 0, true });

    // A type of "SIGSEGV" with the message "bad access" gives the title "SIGSEGV: bad access",
    // capped at 120 characters.
    crash.title = truncateText (crash.type + ": " + crash.message, maxTitleChars);
    crash.fingerprint = fingerprintOf (crash);
    return crash;
}

juce::String CrashReporter::fingerprintOf (const CrashInfo& crash) const
{
    return fnv1aHex (crash.type + "|" + topFrameFunction (crash) + "|" + appVersion);
}

bool CrashReporter::isReportFolder (const juce::File& folder) const
{
    // The parent must equal the reports directory exactly, and the entry itself must be a
    // directory rather than a link. Otherwise nothing is written or opened and false is returned.
    return folder.getParentDirectory() == getCrashReportsDirectory()
        && platform::inspectEntry (folder).kind == platform::EntryKind::directory;
}

bool CrashReporter::markSent (const CrashInfo& crash) const
{
    // The && short-circuits, so a folder that fails the check gets no write attempt; a failed
    // write also returns false.
    return isReportFolder (crash.folder) && platform::writeEmptyFile (crash.folder.getChildFile (".sent"));
}

bool CrashReporter::markSkipped (const CrashInfo& crash) const
{
    return isReportFolder (crash.folder) && platform::writeEmptyFile (crash.folder.getChildFile (".skip"));
}

bool CrashReporter::revealReportFolder (const CrashInfo& crash) const
{
    return isReportFolder (crash.folder) && platform::revealFolder (crash.folder);
}

} // namespace sivorn
