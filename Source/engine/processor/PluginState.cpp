#include "PluginState.h"

namespace sivorn
{

namespace
{
    const juce::Identifier legacyEnabled ("spectrogramEnabled");

    constexpr OutsideTextLimits writtenSettingsLimits { maxSettingsXmlBytes, settingsXmlLimits.maxDepth,
                                                        settingsXmlLimits.maxValues, settingsXmlLimits.maxNames,
                                                        settingsXmlLimits.maxNameBytes };

    juce::String settingsXmlText (const juce::ValueTree& settings)
    {
        if (const auto xml = settings.createXml())
            return xml->toString();

        return {};
    }

    // The tree as the plug-in may write it before the next restore: the processor sets the
    // quality to one of its words, the longer "standard" at most, and the editor adds the
    // panel selection when it is missing. Checked as the next restore checks a text (its
    // size, elements and attributes, and names), a restored tree always reads back whole.
    bool fitsWrittenAgain (const juce::ValueTree& settings)
    {
        auto grown = settings.createCopy();
        grown.getOrCreateChildWithName ("spectrogram", nullptr).setProperty ("quality", "standard", nullptr);

        if (auto ui = grown.getOrCreateChildWithName ("ui", nullptr); ! ui.hasProperty ("panelSelection"))
            ui.setProperty ("panelSelection", "Wave", nullptr);

        return checkOutsideXml (settingsXmlText (grown), writtenSettingsLimits).wasOk();
    }
}

juce::String makePluginStateText (const ProjectModel& project, const juce::ValueTree& settings)
{
    auto* object = new juce::DynamicObject();
    juce::var state (object);

    object->setProperty ("sivorn_state", project.toJson());
    object->setProperty ("apvts", settingsXmlText (settings));
    return juce::JSON::toString (state, false, 15);
}

RestoredPluginState readPluginState (const void* data, size_t sizeInBytes)
{
    RestoredPluginState restored;

    if (data == nullptr || sizeInBytes == 0)
        return restored;

    const auto text = textFromOutsideBytes (data, sizeInBytes, pluginStateLimits.maxBytes);

    if (! text.has_value())
    {
        restored.refusal = sizeInBytes > pluginStateLimits.maxBytes ? "Text is too large" : "Text is not valid UTF-8";
        return restored;
    }

    juce::var value;

    if (const auto parsed = parseOutsideJson (*text, value, pluginStateLimits); parsed.failed())
    {
        restored.refusal = parsed.getErrorMessage();
        return restored;
    }

    const auto* object = value.getDynamicObject();

    if (object == nullptr)
        return restored;

    restored.parsed = true;
    restored.project = object->getProperty ("sivorn_state");

    const auto xmlText = object->getProperty ("apvts").toString();

    if (xmlText.isEmpty())
        return restored;

    // Only the XML our writer makes, for a settings tree of our own root type.
    const auto xml = parseOutsideValueTreeXml (xmlText, settingsXmlLimits);

    if (xml == nullptr || xml->getTagName() != "PARAMETERS")
    {
        restored.refusal = "Settings are not a settings tree";
        return restored;
    }

    auto settings = juce::ValueTree::fromXml (*xml);

    if (! fitsWrittenAgain (settings))
    {
        restored.refusal = "Settings are too large";
        return restored;
    }

    restored.settings = std::move (settings);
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
