// The stand-alone application: JUCE's stand-alone window, with the application object
// JUCE's StandaloneFilterApp would be, except that "Quavrel.settings" is read and saved
// through the program's own settings file, which checks what the window acts on first.

#include "engine/log/DebugLog.h"
#include "engine/processor/PluginState.h"
#include "services/StandaloneSettingsFile.h"
#include "services/UsageEvents.h"

#if JucePlugin_Build_Standalone
 #include <juce_audio_utils/juce_audio_utils.h>
 #include <juce_audio_plugin_client/juce_audio_plugin_client.h>
 #include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

class QuavrelStandaloneApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override            { return juce::CharPointer_UTF8 (JucePlugin_Name); }
    const juce::String getApplicationVersion() override         { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override                  { return true; }
    void anotherInstanceStarted (const juce::String&) override  {}

    void initialise (const juce::String&) override
    {
        // Open before the file is read, so what is left out of it reaches the log.
        sivorn::DebugLog::initialise();

        settings = std::make_unique<sivorn::StandaloneSettingsFile> (sivorn::getProductSettingsFile(),
                                                                     sivorn::pluginStateLimits.maxBytes);

        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            settings.get(), false);

        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        // The window writes its position, the device set-up and the mute flag as it goes.
        mainWindow = nullptr;
        settings = nullptr;
        sivorn::DebugLog::shutdown();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    std::unique_ptr<sivorn::StandaloneSettingsFile> settings;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};

START_JUCE_APPLICATION (QuavrelStandaloneApplication)

#endif
