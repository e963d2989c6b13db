// The plug-in's two factories live above both halves, so the engine never includes the editor.

#include "engine/processor/PluginProcessor.h"
#include "ui/PluginEditor.h"

juce::AudioProcessorEditor* SivornAudioProcessor::createEditor()
{
    return new SivornAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SivornAudioProcessor();
}
