#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>

namespace quavrel::test
{

/** Names each case of a table after its name field. */
struct CaseName
{
    template <typename Case>
    std::string operator() (const testing::TestParamInfo<Case>& info) const { return info.param.name; }
};

/** The first direct child of the given type that passes the test, or null. */
template <typename ComponentType>
ComponentType* findChild (juce::Component& parent, std::function<bool (ComponentType&)> accept = {})
{
    for (auto* child : parent.getChildren())
        if (auto* typed = dynamic_cast<ComponentType*> (child))
            if (! accept || accept (*typed))
                return typed;

    return nullptr;
}

template <typename ButtonType>
ButtonType* findButton (juce::Component& parent, const juce::String& text)
{
    return findChild<ButtonType> (parent, [&] (ButtonType& b) { return b.getButtonText() == text; });
}

inline juce::Label* findLabel (juce::Component& parent, const juce::String& name)
{
    return findChild<juce::Label> (parent, [&] (juce::Label& l) { return l.getName() == name; });
}

/** Runs the message loop for a while. */
inline void pump (int milliseconds = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Runs the message loop until the condition holds; false once the limit has passed. */
template <typename Condition>
bool pumpUntil (Condition&& condition, int limitMs = 20000)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + limitMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;

        pump (5);
    }

    return true;
}

/** A component drawn by the software renderer, as the editor is on screen. */
inline juce::Image render (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

/** A mouse event at a position in the component, as the framework would deliver it. */
inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys(),
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, 1, false };
}

} // namespace quavrel::test

namespace juce
{
    // Readable rectangles in test failures.
    template <typename ValueType>
    void PrintTo (const Rectangle<ValueType>& r, std::ostream* os) { *os << r.toString(); }
}
