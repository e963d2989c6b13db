#include "PluginState.h"

#include "platform/OutsideText.h"

namespace sivorn
{

namespace
{
    const juce::Identifier legacyEnabled ("spectrogramEnabled");
}

juce::String makePluginStateText (const ProjectModel& project, const juce::ValueTree& settings)
{
    auto* object = new juce::DynamicObject();
    juce::var state (object);

    object->setProperty ("sivorn_state", project.toJson());

    juce::String xmlText;

    if (const auto xml = settings.createXml())
        xmlText = xml->toString();

    object->setProperty ("apvts", xmlText);
    return juce::JSON::toString (state, false, 15);
}

RestoredPluginState readPluginState (const void* data, size_t sizeInBytes)
{
    RestoredPluginState restored;

    if (data == nullptr || sizeInBytes == 0 || sizeInBytes > OutsideTextLimits {}.maxBytes)
        return restored;

    juce::var value;

    if (parseOutsideJson (juce::String::fromUTF8 (static_cast<const char*> (data), (int) sizeInBytes), value).failed())
        return restored;

    const auto* object = value.getDynamicObject();

    if (object == nullptr)
        return restored;

    restored.parsed = true;
    restored.project = object->getProperty ("sivorn_state");

    // Our writer never emits a DOCTYPE or entities; the guard refuses both, and only a
    // settings tree of our own root type may replace the current one.
    if (const auto xmlText = object->getProperty ("apvts").toString(); xmlText.isNotEmpty())
        if (const auto xml = parseOutsideXml (xmlText); xml != nullptr && xml->getTagName() == "PARAMETERS")
            restored.settings = juce::ValueTree::fromXml (*xml);

    return restored;
}

void stripLegacySpectrogramEnabled (juce::ValueTree node)
{
    if (! node.isValid())
        return;

    node.removeProperty (legacyEnabled, nullptr);

    for (auto i = node.getNumChildren(); --i >= 0;)
    {
        auto child = node.getChild (i);

        if (child.hasProperty ("id") && child.getProperty ("id").toString() == "spectrogramEnabled")
            node.removeChild (i, nullptr);
        else
            stripLegacySpectrogramEnabled (child);
    }
}

} // namespace sivorn
