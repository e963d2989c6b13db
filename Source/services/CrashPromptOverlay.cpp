/*
 * Draws and lays out the crash prompt: a translucent black backdrop over the whole component, with
 * a centred rounded card holding four labels and four buttons. Button clicks, Escape and clicks
 * outside the card only forward to the owner's std::function callbacks, and any of those may be
 * unset. show copies the crash, rebuilds the summary line and clears the sending state, and
 * setSending then locks the controls while the owner sends. paint, resized and mouseDown all use
 * getCardBounds, so the click test matches the card that is drawn.
 */
#include "CrashPromptOverlay.h"

namespace sivorn
{

namespace
{
    const juce::Colour accentBlue { 0xff1b6cff };
    const juce::Colour lightGrey { 0xffd3d3d3 };

    void setUpLabel (juce::Label& label, const juce::String& text, juce::Font font, juce::Colour colour)
    {
        label.setText (text, juce::dontSendNotification);
        label.setFont (font);
        label.setJustificationType (juce::Justification::centredLeft);
        label.setColour (juce::Label::textColourId, colour);
    }

    void setUpButton (juce::TextButton& button, const juce::String& text, juce::Colour background, juce::Colour textColour)
    {
        button.setButtonText (text);
        button.setColour (juce::TextButton::buttonColourId, background);
        button.setColour (juce::TextButton::textColourOffId, textColour);
        button.setColour (juce::TextButton::textColourOnId, textColour);
    }

    // The callbacks are public members that may be left empty, and calling an empty std::function
    // throws, so every forward goes through this check.
    void callIfSet (const std::function<void()>& callback)
    {
        if (callback)
            callback();
    }
}

CrashPromptOverlay::CrashPromptOverlay()
{
    setUpLabel (titleLabel, "The plugin crashed last session", juce::Font (18.0f, juce::Font::bold), juce::Colours::white);
    setUpLabel (subtitleLabel, "Anonymous. No audio, no personal data.", juce::Font (13.0f, juce::Font::plain), lightGrey);
    setUpLabel (bodyLabel,
                "We saved a local crash report. Share an anonymous summary to help fix it?\n"
                "No audio or personal data. We send a short error summary only.",
                juce::Font (13.0f, juce::Font::plain), lightGrey);
    bodyLabel.setMinimumHorizontalScale (0.9f);
    setUpLabel (summaryLabel, {}, juce::Font (12.0f, juce::Font::italic), juce::Colour (0xffb0c4de));

    setUpButton (sendButton, "Send", accentBlue, juce::Colours::white);
    setUpButton (skipButton, "Skip", juce::Colour (0xff2f2f2f), juce::Colours::white);
    setUpButton (alwaysSendButton, "Always Send Automatically", juce::Colours::transparentBlack, accentBlue);
    setUpButton (openFolderButton, "Open crash folder", juce::Colours::transparentBlack, accentBlue.brighter (0.4f));

    sendButton.onClick = [this] { callIfSet (onSend); };
    skipButton.onClick = [this] { callIfSet (onSkip); };
    alwaysSendButton.onClick = [this] { callIfSet (onAlwaysSend); };
    openFolderButton.onClick = [this] { callIfSet (onOpenFolder); };

    // The overlay takes clicks itself so that backdrop clicks reach mouseDown instead of the
    // editor underneath.
    setInterceptsMouseClicks (true, true);
    setVisible (false);

    for (auto* child : std::initializer_list<juce::Component*> { &titleLabel, &subtitleLabel, &bodyLabel, &summaryLabel,
                                                                 &sendButton, &skipButton, &alwaysSendButton, &openFolderButton })
        addAndMakeVisible (child);
}

CrashPromptOverlay::~CrashPromptOverlay() = default;

void CrashPromptOverlay::show (const CrashInfo& crashToOffer)
{
    crash = crashToOffer;
    updateSummary();
    setVisible (true);
    toFront (true);
    // This runs on every show, so a prompt reopened after an earlier send starts with enabled
    // buttons and the plain "Send" text.
    setSending (false);
    // Focus moves into the prompt so that key presses go to it rather than to the editor behind.
    sendButton.grabKeyboardFocus();
    repaint();
}

void CrashPromptOverlay::hide()
{
    setVisible (false);
}

void CrashPromptOverlay::setSending (bool isSending)
{
    sending = isSending;

    for (auto* button : { &sendButton, &skipButton, &alwaysSendButton, &openFolderButton })
        button->setEnabled (! isSending);

    sendButton.setButtonText (isSending ? juce::String::fromUTF8 ("Sending\xe2\x80\xa6") : juce::String ("Send"));
}

juce::Rectangle<int> CrashPromptOverlay::getCardBounds() const
{
    // Width is two fifths of the component, clamped to 340..520, and height is half, clamped to
    // 260..360. A 1000x600 component gives a 400x300 card at (300, 150).
    const auto w = juce::jlimit (340, 520, getWidth() * 2 / 5);
    const auto h = juce::jlimit (260, 360, getHeight() / 2);
    return { (getWidth() - w) / 2, (getHeight() - h) / 2, w, h };
}

void CrashPromptOverlay::updateSummary()
{
    juce::String summary;

    // The title is preferred over the message. When both are empty, the fixed "unavailable" text
    // is shown instead.
    if (crash.title.isNotEmpty())
        summary = "Summary: " + crash.title;
    else if (crash.message.isNotEmpty())
        summary = "Summary: " + crash.message;

    summaryLabel.setText (summary.isNotEmpty() ? summary : juce::String ("Summary unavailable for this crash."),
                          juce::dontSendNotification);
}

void CrashPromptOverlay::paint (juce::Graphics& g)
{
    // An alpha of 165 out of 255 dims the editor while leaving it faintly visible.
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 165));

    const auto card = getCardBounds().toFloat();
    g.setColour (juce::Colour (0xff121212));
    g.fillRoundedRectangle (card, 10.0f);
    g.setColour (juce::Colour (0xff262626));
    g.drawRoundedRectangle (card, 10.0f, 1.0f);
}

void CrashPromptOverlay::resized()
{
    auto area = getCardBounds().reduced (18);

    // The rows need 264 pixels; a shorter card (an editor lower than 600) squeezes the top
    // strips so that the rows never overlap, and the buttons keep their sizes.
    constexpr int topRows = 30 + 22 + 8 + 48 + 8 + 36;
    // topRows totals 152 and bottomRows 112. With the smallest card, 260 high, the area is 224,
    // topSpace is 112 and scale is about 0.737, so the 30-pixel title strip becomes 22.
    constexpr int bottomRows = 8 + 24 + 8 + 32 + 8 + 32;
    const auto topSpace = juce::jmax (0, area.getHeight() - bottomRows);
    const auto scale = juce::jmin (1.0, (double) topSpace / (double) topRows);
    // The int cast rounds each strip down, so the scaled strips can total a few pixels less than
    // topSpace.
    const auto strip = [&area, scale] (int height) { return area.removeFromTop ((int) (height * scale)); };

    titleLabel.setBounds (strip (30));
    subtitleLabel.setBounds (strip (22));
    strip (8);
    bodyLabel.setBounds (strip (48));
    strip (8);
    summaryLabel.setBounds (strip (36));

    area.removeFromBottom (8);
    auto linkArea = area.removeFromBottom (24);
    openFolderButton.changeWidthToFitText (24);
    // The link button gets at least 180 pixels, or its fitted text width if that is larger, but
    // never more than the row.
    openFolderButton.setBounds (linkArea.removeFromLeft (juce::jmin (linkArea.getWidth(), juce::jmax (openFolderButton.getWidth(), 180))));

    area.removeFromBottom (8);
    auto autoSendArea = area.removeFromBottom (32);
    alwaysSendButton.setBounds (autoSendArea.removeFromLeft (juce::jmin (autoSendArea.getWidth(), 240)));

    area.removeFromBottom (8);
    auto buttonsArea = area.removeFromBottom (32);
    // Both buttons are 96 wide and 28 high, top-aligned in their 32-pixel row with 12 pixels
    // between them.
    sendButton.setBounds (buttonsArea.removeFromLeft (96).withHeight (28));
    buttonsArea.removeFromLeft (12);
    skipButton.setBounds (buttonsArea.removeFromLeft (96).withHeight (28));
}

bool CrashPromptOverlay::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();

    // Only Shift, Ctrl and Alt are tested. Other keys return false so they pass on to parent
    // components.
    if (key.getKeyCode() != juce::KeyPress::escapeKey
        || modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown())
        return false;

    if (! sending)
        callIfSet (onSkip);

    // Escape is consumed even while sending, so it cannot reach the editor during a send.
    return true;
}

void CrashPromptOverlay::mouseDown (const juce::MouseEvent& event)
{
    // Clicks inside the card, including on its empty parts, never count as a skip.
    if (getCardBounds().contains (event.getPosition()))
        return;

    if (! sending)
        callIfSet (onSkip);
}

} // namespace sivorn
