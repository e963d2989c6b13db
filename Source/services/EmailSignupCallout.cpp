/*
 * Builds the panel that takes an e-mail address for updates. The field starts with the address
 * UserSettings holds. Save and the Return key write the address to that setting, and Clear empties
 * it; each reports its outcome in the status label beside the buttons. From construction to
 * destruction the panel listens to focus changes across the whole desktop. It asks for keyboard
 * focus for its field once the message loop next runs.
 */
#include "EmailSignupCallout.h"

#include "UserSettings.h"

namespace sivorn
{

namespace
{
    const juce::Colour dimWhite = juce::Colours::white.withAlpha (0.75f);
    const juce::Colour accent { 0xff64ffda };
    const juce::Colour warning { 0xfffa8072 };
}

bool isValidEmail (const juce::String& text)
{
    const auto email = text.trim();

    if (email.isEmpty() || email.containsAnyOf (" \t\r\n"))
        return false;

    const auto at = email.indexOfChar ('@');

    // An index of -1 (no "@") or 0 (the "@" first) fails here, as does a second "@", found by the
    // last index differing from the first.
    if (at <= 0 || email.lastIndexOfChar ('@') != at)
        return false;

    const auto dot = email.lastIndexOfChar ('.');
    return dot > at + 1 && dot < email.length() - 1;
}

EmailSignupCallout::EmailSignupCallout()
{
    titleLabel.setText ("Get updates", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (15.0f, juce::Font::bold));

    subtitleLabel.setText ("Optional. Stored locally for now.", juce::dontSendNotification);
    subtitleLabel.setFont (juce::Font (12.0f, juce::Font::plain));
    subtitleLabel.setColour (juce::Label::textColourId, dimWhite);

    emailEditor.setMultiLine (false);
    emailEditor.setTextToShowWhenEmpty ("name@example.com", juce::Colours::white.withAlpha (0.35f));
    // Typing or pasting stops at maxEmailChars characters.
    emailEditor.setInputRestrictions (maxEmailChars);
    emailEditor.setText (UserSettings::instance().getEmailForUpdates(), false);
    emailEditor.onReturnKey = [this] { saveEmail(); };
    emailEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff1a212b));
    emailEditor.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    emailEditor.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    emailEditor.setColour (juce::TextEditor::highlightColourId, accent.withAlpha (0.35f));
    emailEditor.setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    emailEditor.setColour (juce::TextEditor::outlineColourId, juce::Colours::white.withAlpha (0.18f));
    emailEditor.setColour (juce::TextEditor::focusedOutlineColourId, accent.withAlpha (0.55f));

    saveButton.onClick = [this] { saveEmail(); };
    clearButton.onClick = [this] { clearEmail(); };

    statusLabel.setJustificationType (juce::Justification::centredLeft);
    statusLabel.setFont (juce::Font (12.0f, juce::Font::bold));
    statusLabel.setColour (juce::Label::textColourId, dimWhite);

    for (auto* child : std::initializer_list<juce::Component*> { &titleLabel, &subtitleLabel, &emailEditor,
                                                                 &saveButton, &clearButton, &statusLabel })
        addAndMakeVisible (child);

    setSize (340, 150);

    juce::Desktop::getInstance().addFocusChangeListener (this);

    // The panel cannot be on screen while it is still being constructed, so focus is asked for on
    // a later message-loop turn; the SafePointer makes that call do nothing if the panel is
    // deleted first.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<EmailSignupCallout> (this)]
                                     {
                                         if (safe != nullptr)
                                             safe->emailEditor.grabKeyboardFocus();
                                     });
}

EmailSignupCallout::~EmailSignupCallout()
{
    // Removed here because it was added in the constructor; otherwise the desktop would keep
    // calling a deleted panel.
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void EmailSignupCallout::resized()
{
    // Heights 22 + 4 + 18 + 10 + 26 + 10 + 28 add up to 118, which fits the 126 pixels left inside
    // the 12-pixel margin of the 150-pixel panel.
    auto area = getLocalBounds().reduced (12);

    titleLabel.setBounds (area.removeFromTop (22));
    area.removeFromTop (4);
    subtitleLabel.setBounds (area.removeFromTop (18));
    area.removeFromTop (10);
    emailEditor.setBounds (area.removeFromTop (26));
    area.removeFromTop (10);

    auto row = area.removeFromTop (28);
    saveButton.setBounds (row.removeFromLeft (80));
    row.removeFromLeft (8);
    clearButton.setBounds (row.removeFromLeft (80));
    row.removeFromLeft (10);
    statusLabel.setBounds (row);
}

void EmailSignupCallout::saveEmail()
{
    // Lower-casing before the check and the save means the same address typed in any case is
    // stored as one text.
    const auto email = emailEditor.getText().trim().toLowerCase();

    if (! isValidEmail (email))
        showStatus ("Invalid email", warning);
    else if (! UserSettings::instance().setEmailForUpdates (email))
        showStatus ("Could not save", warning);
    else
        showStatus ("Saved", juce::Colour (0xff90ee90));
}

void EmailSignupCallout::clearEmail()
{
    // Cleared for the rest of the session even when the file could not be written.
    const bool saved = UserSettings::instance().clearEmailForUpdates();
    // The field is emptied whatever the write returned.
    emailEditor.clear();

    if (saved)
        showStatus ("Cleared", dimWhite);
    else
        showStatus ("Could not save", warning);
}

void EmailSignupCallout::globalFocusChanged (juce::Component* focusedComponent)
{
    // When the window takes its focus back from the menu that opened the bubble, JUCE hands
    // it to whatever held it before, behind the bubble, without telling the field: the field
    // would keep its focused look over a stale paint, and the keys would go nowhere. A
    // control in this window that the bubble blocks can take no keys, so the field takes the
    // focus back; another window keeps what it was given.
    if (focusedComponent == nullptr || ! isShowing() || isParentOf (focusedComponent)
         || focusedComponent->getPeer() != getPeer())
        return;

    // Only a component blocked by a modal one, such as this bubble, sends the focus back to the
    // field.
    if (focusedComponent->isCurrentlyBlockedByAnotherModalComponent())
        emailEditor.grabKeyboardFocus();
}

void EmailSignupCallout::showStatus (const juce::String& text, juce::Colour colour)
{
    statusLabel.setColour (juce::Label::textColourId, colour);
    statusLabel.setText (text, juce::dontSendNotification);
}

} // namespace sivorn
