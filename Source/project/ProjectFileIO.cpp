#include "ProjectFileIO.h"

namespace sivorn
{

juce::Result ProjectFileIO::saveProjectFile (const ProjectModel& model, const juce::File& file) const
{
    const auto folder = file.getParentDirectory();

    if (! folder.exists())
        if (const auto created = folder.createDirectory(); created.failed())
            return juce::Result::fail ("Unable to create destination folder: " + created.getErrorMessage());

    // One line, so the file is exactly that line without a line break at its end.
    const auto text = juce::JSON::toString (model.toJson(), true, 15);

    if (! file.replaceWithText (text, false, false, "\r\n"))
        return juce::Result::fail ("Failed to write project file");

    return juce::Result::ok();
}

juce::Result ProjectFileIO::loadProjectFile (ProjectModel& model, const juce::File& file) const
{
    if (! file.existsAsFile())
        return juce::Result::fail ("Project file not found");

    // A file the guard refuses (too large, not a regular file, not UTF-8, not standard
    // JSON) is reported like any text that does not parse.
    const auto parseFailure = juce::Result::fail ("Failed to parse project JSON");
    const auto text = readOutsideTextFile (file, projectTextLimits.maxBytes);

    if (! text.has_value())
        return parseFailure;

    juce::var parsed;

    if (parseOutsideJson (*text, parsed, projectTextLimits).failed() || parsed.isVoid())
        return parseFailure;

    return model.fromJson (parsed);
}

} // namespace sivorn
