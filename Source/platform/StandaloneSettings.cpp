#include "StandaloneSettings.h"

// The wrapper's header is only for code built with the stand-alone format; it is all inline,
// and finds nothing unless the stand-alone wrapper made the plug-in.
#if JucePlugin_Build_Standalone
 #include <juce_audio_utils/juce_audio_utils.h>
 #include <juce_audio_plugin_client/juce_audio_plugin_client.h>
 #include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
#endif

namespace sivorn::platform
{

juce::PropertySet* findStandaloneSettings()
{
   #if JucePlugin_Build_Standalone
    if (auto* holder = juce::StandalonePluginHolder::getInstance())
        return holder->settings.get();
   #endif

    return nullptr;
}

} // namespace sivorn::platform
