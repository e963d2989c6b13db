#pragma once

#include "engine/processor/PluginState.h"
#include "project/TemplateLibrary.h"
#include "support/ManyNames.h"

// JUCE keeps every JSON key, XML attribute name and tag in one sorted array for the whole
// process: a text's names cost most when they are new to it. So each text of a run has
// names of its own, and the names nothing holds any more are dropped between runs.
namespace quavrel::bench
{

/**
    A salt that no earlier call gave: the names made with it are new to the process, and
    sort before every name made with an earlier one, so that the pool moves every one of
    those to make room for each of them.
*/
inline juce::String freshSalt()
{
    static int calls = 0;
    return "s" + juce::String::toHexString (0xffff - ++calls).paddedLeft ('0', 4) + "z";
}

/** Drops from JUCE's pool every name that nothing holds, as its own collection does every 30 s. */
inline void forgetUnheldNames()
{
    juce::StringPool::getGlobalPool().garbageCollect();
}

/**
    A valid template of as many different names as its reader takes, each as long as it
    takes: the five keys it needs, "role_expectations", and a role for each other name.
*/
inline juce::String templateOfMostNames (const juce::String& id, const juce::String& salt)
{
    const auto& limits = sivorn::templateTextLimits;
    const auto roles = test::jsonMembers (test::differentNames (limits.maxNames - 6, limits.maxNameBytes, salt));

    return "{\"template_id\": \"" + id + "\", \"name\": \"" + id + "\", \"version\": \"1.0.0\", \"bpm_ref\": 120, \"bars\": 16, "
         + "\"role_expectations\": {" + roles.substring (2) + "}}";
}

/**
    A plug-in state of as many different names as its readers take, each as long as they
    take: keys in the project beside "bpm" and the state's own two, and children of the
    settings tree's root, each of a type of its own, beside the tree the plug-in writes.
*/
inline juce::String stateOfMostNames (const juce::String& salt)
{
    const auto& json = sivorn::pluginStateLimits;
    const auto& xml = sivorn::settingsXmlLimits;

    juce::ValueTree tree ("PARAMETERS");

    // The declaration's two attributes, the root and two children of one property each.
    for (const auto& name : test::differentNames (xml.maxNames - 7, xml.maxNameBytes, salt))
        tree.appendChild (juce::ValueTree (name), nullptr);

    tree.appendChild (juce::ValueTree ("spectrogram").setProperty ("quality", "standard", nullptr), nullptr);
    tree.appendChild (juce::ValueTree ("ui").setProperty ("panelSelection", "Wave", nullptr), nullptr);

    auto* project = new juce::DynamicObject();
    project->setProperty ("bpm", 126.0);

    for (const auto& name : test::differentNames (json.maxNames - 3, json.maxNameBytes, salt))
        project->setProperty (name, 0);

    auto* state = new juce::DynamicObject();
    const juce::var stateVar (state);
    state->setProperty ("sivorn_state", juce::var (project));
    state->setProperty ("apvts", tree.createXml()->toString());
    return juce::JSON::toString (stateVar, false, 15);
}

} // namespace quavrel::bench
