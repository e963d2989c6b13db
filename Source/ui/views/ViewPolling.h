#pragma once

#include <juce_events/juce_events.h>

namespace sivorn
{

/**
    Switches a view's polling on or off: when the flag changes, the view's timer starts at
    the rate or stops; when it does not, nothing happens.
*/
inline void setPollingActive (juce::Timer& timer, bool& active, bool shouldBeActive, int rateHz)
{
    if (shouldBeActive == active)
        return;

    active = shouldBeActive;

    if (active)
        timer.startTimerHz (rateHz);
    else
        timer.stopTimer();
}

} // namespace sivorn
