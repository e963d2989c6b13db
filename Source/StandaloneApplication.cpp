// The stand-alone application: JUCE's stand-alone window, with the application object
// JUCE's StandaloneFilterApp would be, except that "Quavrel.settings" is read and saved
// through the program's own settings file, which checks what the window acts on first,
// and that the window's state choosers are the program's own.

#include "engine/log/DebugLog.h"
#include "engine/processor/PluginState.h"
#include "platform/PlatformFiles.h"
#include "services/StandaloneSettingsFile.h"
#include "services/UsageEvents.h"
#include "ui/StateFileChooser.h"

#if JucePlugin_Build_Standalone
 #include <juce_audio_utils/juce_audio_utils.h>
 #include <juce_audio_plugin_client/juce_audio_plugin_client.h>
 #include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

/**
    JUCE's stand-alone window with the same Options menu, but for "Save current state..." and
    "Load a saved state...": JUCE's choosers ask it for the user's folders, which on Linux
    reads ~/.config/user-dirs.dirs with a blocking open and no size limit. These start and
    list only in folders the program resolves (StateFileChooser), and a state is read back
    only from a regular file within the size a restore takes.
*/
class QuavrelStandaloneWindow final : public juce::StandaloneFilterWindow
{
public:
    using juce::StandaloneFilterWindow::StandaloneFilterWindow;

private:
    enum MenuItem { audioSettings = 1, saveState, loadState, resetState };

    // The Options button's; JUCE's own would open its own choosers.
    void buttonClicked (juce::Button*) override
    {
        juce::PopupMenu menu;
        menu.addItem (audioSettings, TRANS ("Audio/MIDI Settings..."));
        menu.addSeparator();
        menu.addItem (saveState, TRANS ("Save current state..."));
        menu.addItem (loadState, TRANS ("Load a saved state..."));
        menu.addSeparator();
        menu.addItem (resetState, TRANS ("Reset to default state"));

        menu.showMenuAsync (juce::PopupMenu::Options(), [safe = SafePointer<QuavrelStandaloneWindow> (this)] (int result)
        {
            if (safe != nullptr)
                safe->chosenFromMenu (result);
        });
    }

    void chosenFromMenu (int result)
    {
        if (result == saveState)
            chooseState (sivorn::StateFileChooser::Mode::save, TRANS ("Save current state"));
        else if (result == loadState)
            chooseState (sivorn::StateFileChooser::Mode::load, TRANS ("Load a saved state"));
        else if (result != 0)
            handleMenuResult (result);
    }

    void chooseState (sivorn::StateFileChooser::Mode mode, const juce::String& title)
    {
        auto* settings = pluginHolder->settings.get();
        const auto last = settings != nullptr ? settings->getValue ("lastStateFile") : juce::String();

        sivorn::StateFileChooser::launch (mode, title, last, [safe = SafePointer<QuavrelStandaloneWindow> (this), mode] (const juce::File& file)
        {
            if (safe != nullptr)
                safe->useStateFile (mode, file);
        });
    }

    // As JUCE's holder saves and loads the chosen file, and tells a failure the same way.
    void useStateFile (sivorn::StateFileChooser::Mode mode, const juce::File& file)
    {
        if (auto* settings = pluginHolder->settings.get())
            settings->setValue ("lastStateFile", file.getFullPathName());

        auto* processor = getAudioProcessor();

        if (processor == nullptr)
            return;

        if (mode == sivorn::StateFileChooser::Mode::save)
        {
            juce::MemoryBlock data;
            processor->getStateInformation (data);

            if (! file.replaceWithData (data.getData(), data.getSize()))
                juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, TRANS ("Error whilst saving"),
                                                        TRANS ("Couldn't write to the chosen file!"));
            return;
        }

        // A FIFO or a device would block or never end; a larger file is no state a restore takes.
        if (const auto data = sivorn::platform::readRegularFile (file, sivorn::pluginStateLimits.maxBytes, sivorn::platform::Links::follow))
            processor->setStateInformation (data->getData(), (int) data->getSize());
        else
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, TRANS ("Error whilst loading"),
                                                    TRANS ("Couldn't read from the chosen file!"));
    }
};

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

        mainWindow = std::make_unique<QuavrelStandaloneWindow> (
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
    std::unique_ptr<QuavrelStandaloneWindow> mainWindow;
};

START_JUCE_APPLICATION (QuavrelStandaloneApplication)

#endif
