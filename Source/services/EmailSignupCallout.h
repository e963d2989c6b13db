#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace sivorn
{

/** The panel asking for an e-mail address for product updates, kept in UserSettings. */
class EmailSignupCallout final : public juce::Component,
                                 private juce::FocusChangeListener
{
public:
    EmailSignupCallout();
    ~EmailSignupCallout() override;

    void resized() override;

    void saveEmail();
    void clearEmail();

    static constexpr int maxEmailChars = 128;

private:
    void globalFocusChanged (juce::Component* focusedComponent) override;
    void showStatus (const juce::String& text, juce::Colour colour);

    juce::Label titleLabel;
    juce::Label subtitleLabel;
    juce::TextEditor emailEditor;
    juce::TextButton saveButton { "Save" };
    juce::TextButton clearButton { "Clear" };
    juce::Label statusLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmailSignupCallout)
};

/**
    Trimmed, not empty, without blanks, exactly one "@" that is not first, and a last "."
    with at least one character between it and the "@" and at least one after it.
*/
bool isValidEmail (const juce::String& text);

} // namespace sivorn
