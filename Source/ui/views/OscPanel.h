#pragma once

#include "ScopeHistory.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace sivorn
{

/** The oscilloscope's panel: the trace fills it. */
class OscPanel : public juce::Component
{
public:
    /**
        The newest samples of the scope history as one line across the full width, 60 times
        a second once switched active: untriggered and unscaled, with ±1 at the top and
        bottom edges.
    */
    class OscilloscopeComponent : public juce::Component,
                                  public juce::Timer
    {
    public:
        static constexpr int samplesShown = 1024;

        OscilloscopeComponent();
        ~OscilloscopeComponent() override;

        void setHistory (ScopeHistory* history) noexcept { source = history; }
        void setActive (bool shouldBeActive);
        bool isActive() const noexcept { return active; }

        void paint (juce::Graphics& g) override;
        void timerCallback() override;

        const juce::Array<float>& getSamples() const noexcept { return samples; }

    private:
        ScopeHistory* source = nullptr;
        juce::Array<float> samples, drawnSamples;
        juce::Path path, outline;         // storage kept from paint to paint
        bool hasData = false;
        bool active = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscilloscopeComponent)
    };

    OscPanel();

    void setHistory (ScopeHistory* history) noexcept { oscilloscope.setHistory (history); }
    void setActive (bool shouldBeActive) { oscilloscope.setActive (shouldBeActive); }

    void resized() override;

    OscilloscopeComponent& getOscilloscope() noexcept { return oscilloscope; }

private:
    OscilloscopeComponent oscilloscope;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscPanel)
};

} // namespace sivorn
