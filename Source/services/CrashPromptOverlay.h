#pragma once

#include "CrashInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace sivorn
{

/**
    The prompt laid over the whole editor when a crash report is pending: a dimmed
    backdrop and a card offering to send the anonymous summary, skip it, always send
    automatically, or open the report's folder. It only presents; the owner acts on the
    callbacks and reports a send in progress through setSending.
*/
class CrashPromptOverlay final : public juce::Component
{
public:
    CrashPromptOverlay();
    ~CrashPromptOverlay() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    std::function<void()> onSend;
    std::function<void()> onSkip;
    std::function<void()> onAlwaysSend;
    std::function<void()> onOpenFolder;

    void show (const CrashInfo& crashToOffer);
    void hide();

    /** While sending, all four buttons are disabled and Escape and outside clicks do nothing. */
    void setSending (bool isSending);

    juce::Rectangle<int> getCardBounds() const;

private:
    void updateSummary();

    CrashInfo crash;

    juce::Label titleLabel;
    juce::Label subtitleLabel;
    juce::Label bodyLabel;
    juce::Label summaryLabel;

    juce::TextButton sendButton;
    juce::TextButton skipButton;
    juce::TextButton alwaysSendButton;
    juce::TextButton openFolderButton;

    bool sending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CrashPromptOverlay)
};

} // namespace sivorn
