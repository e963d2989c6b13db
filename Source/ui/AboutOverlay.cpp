/*
 * Draws the About card over a dimmed editor, passes the two consent toggles to the owner's
 * callbacks, and hides on Close, Escape or a click outside the card. getCardBounds gives the one
 * card rectangle that paint, resized and mouseDown all use. The updatingToggles flag keeps states
 * set by the owner from being reported as clicks. A desktop focus listener pulls the focus back
 * whenever it lands on a control behind the overlay.
 */
#include "AboutOverlay.h"

#include "EditorServices.h"

namespace sivorn
{

namespace
{
    const juce::Colour buttonBlue { 0xff1b6cff };
    const juce::Colour warning { 0xfffa8072 };      // as the e-mail sign-up says it

    void drawLine (juce::Graphics& g, juce::Rectangle<float>& area, float bandHeight, float fontHeight,
                   juce::Colour colour, const juce::String& text)
    {
        g.setFont (juce::Font (fontHeight, juce::Font::plain));
        g.setColour (colour);
        g.drawText (text, area.removeFromTop (bandHeight), juce::Justification::centredLeft, true);
    }
}

AboutOverlay::AboutOverlay()
{
    // The whole overlay takes clicks so the editor behind gets none; mouseDown closes on those
    // outside the card.
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
    setVisible (false);

    for (auto* button : { &websiteButton, &supportButton, &closeButton })
        button->setColour (juce::TextButton::buttonColourId, buttonBlue);

    for (auto* toggle : { &crashAutoSendToggle, &usageToggle })
        toggle->setColour (juce::ToggleButton::textColourId, juce::Colours::white);

    // Toggle clicks go through reportToggle, which forwards the new state unless the owner is
    // setting it.
    closeButton.onClick = [this] { close(); };
    crashAutoSendToggle.onClick = [this] { reportToggle (crashAutoSendToggle, onCrashAutoSendChanged); };
    usageToggle.onClick = [this] { reportToggle (usageToggle, onUsageChanged); };

    for (auto* child : std::initializer_list<juce::Component*> { &websiteButton, &supportButton, &closeButton,
                                                                 &crashAutoSendToggle, &usageToggle })
        addAndMakeVisible (child);

    saveStatus.setFont (juce::Font (12.0f, juce::Font::bold));
    saveStatus.setColour (juce::Label::textColourId, warning);
    saveStatus.setJustificationType (juce::Justification::centredLeft);
    // The warning label lets clicks through to the overlay beneath it.
    saveStatus.setInterceptsMouseClicks (false, false);
    addChildComponent (saveStatus);

    // Registered for every focus change on the desktop; the destructor must remove it before the
    // overlay goes.
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

AboutOverlay::~AboutOverlay()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void AboutOverlay::setOverlayVisible (bool visible)
{
    setVisible (visible);

    if (visible)
    {
        toFront (true);
        grabKeyboardFocus();
    }
    else if (hasKeyboardFocus (true))
    {
        giveAwayKeyboardFocus();
    }
}

void AboutOverlay::globalFocusChanged (juce::Component* focusedComponent)
{
    // A window that gets its focus back hands it to the control that had it last, which
    // may lie behind the card: Escape would miss the card and Return press that control.
    if (isVisible() && focusedComponent != nullptr && liesBehind (*focusedComponent))
        grabKeyboardFocus();
}

// Climbs from the component to the child of the overlay's parent that holds it, then compares
// their indices; a lower index is painted beneath. With children [panel 0, overlay 1], a slider
// inside the panel lies behind. The overlay's own children reach the overlay itself, which has an
// equal index, so they give false.
bool AboutOverlay::liesBehind (const juce::Component& component) const
{
    auto* parent = getParentComponent();

    if (parent == nullptr || ! parent->isParentOf (&component))
        return false;

    const auto* sibling = &component;

    while (sibling->getParentComponent() != parent)
        sibling = sibling->getParentComponent();

    return parent->getIndexOfChildComponent (sibling) < parent->getIndexOfChildComponent (this);
}

void AboutOverlay::setCrashAutoSend (bool on)
{
    setToggleQuietly (crashAutoSendToggle, on);
}

void AboutOverlay::setUsageEnabled (bool on)
{
    setToggleQuietly (usageToggle, on);
}

void AboutOverlay::setSaveFailed (bool failed)
{
    saveStatus.setVisible (failed);
}

void AboutOverlay::setToggleQuietly (juce::ToggleButton& toggle, bool on)
{
    // The flag is restored on return, so reportToggle stays quiet only while this state is set.
    const juce::ScopedValueSetter<bool> updating (updatingToggles, true);
    toggle.setToggleState (on, juce::dontSendNotification);
}

void AboutOverlay::reportToggle (juce::ToggleButton& toggle, const std::function<void (bool)>& callback)
{
    if (! updatingToggles && callback)
        callback (toggle.getToggleState());
}

juce::Rectangle<int> AboutOverlay::getCardBounds() const
{
    // The card is a third of each side, clamped: a 900 x 600 overlay gives a 300 x 220 card at
    // (300, 190).
    const auto w = juce::jlimit (240, 360, getWidth() / 3);
    const auto h = juce::jlimit (220, 400, getHeight() / 3);
    return { (getWidth() - w) / 2, (getHeight() - h) / 2, w, h };
}

void AboutOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 191));

    const auto card = getCardBounds().toFloat();
    g.setColour (juce::Colours::black.withAlpha (0.95f));
    g.fillRoundedRectangle (card, 8.0f);
    g.setColour (juce::Colour (0xff1b1b1b));
    g.drawRoundedRectangle (card.reduced (1.0f), 8.0f, 1.0f);

    // Each text line takes a fixed band off the top of what is left of the card.
    auto textArea = card.reduced (18.0f);
    const auto headline = juce::String::fromUTF8 ("Quavrel \xe2\x80\x94 v") + productVersion;
    drawLine (g, textArea, 26.0f, 14.0f, juce::Colours::white, headline);
    drawLine (g, textArea, 22.0f, 13.0f, juce::Colours::white, "Developed by Pelmora Works");
    drawLine (g, textArea, 20.0f, 13.0f, juce::Colours::white,
              juce::String::fromUTF8 ("\xc2\xa9 2025 Pelmora Works. All rights reserved."));
    drawLine (g, textArea, 36.0f, 11.0f, juce::Colour (0xff808080),
              "Basic preferences are shown here. Use the host to change advanced settings.");
}

void AboutOverlay::resized()
{
    auto card = getCardBounds();

    // The controls are stacked up from the card's bottom: buttons, crash toggle, usage toggle,
    // then the save warning, leaving the top for the painted text.
    const auto buttonsArea = card.removeFromBottom (40);
    const auto buttonY = buttonsArea.getY();
    closeButton.setBounds (buttonsArea.getRight() - 64, buttonY, 64, 28);
    // Each button is 64 wide, with an 8-pixel gap, so each steps 72 to the left of the previous
    // one.
    supportButton.setBounds (closeButton.getX() - 72, buttonY, 64, 28);
    websiteButton.setBounds (supportButton.getX() - 72, buttonY, 64, 28);

    const auto autoSendArea = card.removeFromBottom (40);
    crashAutoSendToggle.setBounds (autoSendArea.getX() + 12, autoSendArea.getY(), autoSendArea.getWidth() - 24, 28);

    const auto analyticsArea = card.removeFromBottom (40);
    usageToggle.setBounds (analyticsArea.getX() + 12, analyticsArea.getY(), analyticsArea.getWidth() - 24, 28);

    const auto statusArea = card.removeFromBottom (20);
    saveStatus.setBounds (statusArea.getX() + 12, statusArea.getY(), statusArea.getWidth() - 24, 20);
}

void AboutOverlay::mouseDown (const juce::MouseEvent& event)
{
    // Clicks on the card's empty area land here too, but only those outside it close the card.
    if (! getCardBounds().contains (event.getPosition()))
        close();
}

bool AboutOverlay::keyPressed (const juce::KeyPress& key)
{
    // Any other key, or Escape with a modifier, gives false so that other listeners can handle it.
    if (key.getKeyCode() != juce::KeyPress::escapeKey || key.getModifiers().isAnyModifierKeyDown())
        return false;

    close();
    return true;
}

void AboutOverlay::close()
{
    // Hides first, so onClose always sees the overlay already invisible.
    setOverlayVisible (false);

    if (onClose)
        onClose();
}

} // namespace sivorn
