#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace sivorn
{

/**
    The About card over a dimmed editor: the product and its maker, and the two consent
    toggles. It stores nothing: toggle clicks go out through the callbacks, and the owner
    sets the toggles without hearing back, and says when a choice could not be saved.
    Close, Escape and a click outside the card hide it. While it shows, the keyboard focus
    stays with it rather than with the controls behind it.
*/
class AboutOverlay final : public juce::Component,
                           private juce::FocusChangeListener
{
public:
    AboutOverlay();
    ~AboutOverlay() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    /** Fired after the overlay has hidden itself. */
    std::function<void()> onClose;
    /** Fired by user clicks on the toggles only, with the new state. */
    std::function<void (bool)> onCrashAutoSendChanged;
    std::function<void (bool)> onUsageChanged;

    /** Shows the overlay in front with the keyboard focus, or hides it and lets the focus go. */
    void setOverlayVisible (bool visible);

    void setCrashAutoSend (bool on);
    void setUsageEnabled (bool on);

    /** Shows "Could not save" above the toggles, or takes it away. */
    void setSaveFailed (bool failed);

    juce::Rectangle<int> getCardBounds() const;

private:
    void globalFocusChanged (juce::Component* focusedComponent) override;
    bool liesBehind (const juce::Component& component) const;

    void close();
    void setToggleQuietly (juce::ToggleButton& toggle, bool on);
    void reportToggle (juce::ToggleButton& toggle, const std::function<void (bool)>& callback);

    juce::TextButton websiteButton { "Website" };
    juce::TextButton supportButton { "Support" };
    juce::TextButton closeButton { "Close" };
    juce::ToggleButton crashAutoSendToggle { "Automatically send anonymous crash summaries" };
    juce::ToggleButton usageToggle { "Send anonymous usage data" };
    juce::Label saveStatus { "saveStatus", "Could not save" };
    bool updatingToggles = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutOverlay)
};

} // namespace sivorn
