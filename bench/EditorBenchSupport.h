#pragma once

#include "engine/processor/MeterSnapshot.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

// What the editor's drawing benchmarks share: readings that move as real ones do, and
// painting with JUCE's software renderer, as the editor is drawn on screen.
namespace quavrel::bench
{
    // Readings as the analyser gives them: a new value about every other block (it analyses
    // every 16 ms, a 512-sample block lasts 10.7 ms), drifting with some jitter.
    inline sivorn::MeterSnapshot movingSnapshot (int i)
    {
        const auto step = i / 2;
        const auto t = (float) step * 0.02f;
        const auto jitter = (float) ((step * 7919) % 101) / 101.0f - 0.5f;

        sivorn::MeterSnapshot s;
        auto& r = s.readouts;
        r.momentaryLufs = -18.0f + 8.0f * std::sin (t * 9.5f) + 2.0f * jitter;
        r.shortTermLufs = -16.0f + 5.0f * std::sin (t * 3.5f) + 0.5f * jitter;
        r.integratedLufs = -15.2f;
        r.truePeakDb = -4.0f + 6.0f * std::sin (t * 5.5f) + 1.5f * jitter;
        r.crestDb = 12.0f + 4.0f * std::cos (t * 2.5f) + jitter;
        r.correlation = 0.62f;
        return s;
    }

    inline void paintInto (juce::Component& component, juce::Image& image)
    {
        juce::Graphics g (image);
        component.paintEntireComponent (g, true);
    }

    /** An image to paint a component into, the size of the component. */
    inline juce::Image makeCanvas (const juce::Component& component)
    {
        return { juce::Image::RGB, component.getWidth(), component.getHeight(), true, juce::SoftwareImageType() };
    }

    template <typename Component>
    Component* findChild (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
            if (auto* typed = dynamic_cast<Component*> (child))
                return typed;

        return nullptr;
    }
}
