/*
 * Runs every registered test with a throwaway home folder set up before the test framework and
 * JUCE start.
 */
#include "support/RealInput.h"
#include "support/TemporaryHome.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    const quavrel::test::TemporaryHome home;
    testing::InitGoogleTest (&argc, argv);

    juce::ScopedJuceInitialiser_GUI juce;
    quavrel::test::ignoreXErrors();
    return RUN_ALL_TESTS();
}
