#pragma once

#include "engine/queues/StereoSampleRing.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace sivorn
{

/** Where the goniometer draws, for a given size. */
struct GoniometerGeometry
{
    juce::Rectangle<float> square;  // the largest square centred in the bounds less 5 on every side
    juce::Point<float> centre;
    float pointScale = 0.0f;        // half the side x 0.8: the inner diamond's radius
    float outerRadius = 0.0f;       // half the side x 0.95
};

GoniometerGeometry getGoniometerGeometry (juce::Rectangle<float> localBounds) noexcept;

/**
    The stereo goniometer: the newest stereo pairs as a cloud of dots in mid/side
    co-ordinates (mid up, side to the right) inside two diamonds and a cross. The outlines
    turn red and thicken while many pairs are anti-phase overs.

    It reads the processor's stereo ring on its own 60 Hz timer once switched active.
*/
class StereoGoniometerComponent : public juce::Component,
                                  public juce::Timer
{
public:
    static constexpr int framesPerRead = 2048;

    StereoGoniometerComponent();
    ~StereoGoniometerComponent() override;

    void setSource (StereoSampleRing* newRing) noexcept { ring = newRing; }
    void setActive (bool shouldBeActive);
    bool isActive() const noexcept { return active; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    /** Each point's x is the scaled side and y the scaled mid, both within -1..1. */
    const std::vector<juce::Point<float>>& getPoints() const noexcept { return points; }
    float getWarningLevel() const noexcept { return warningLevel; }

private:
    /** Fills the points from the values read and returns the share of anti-phase overs among them. */
    float computePointStats();
    void drawBackground (juce::Graphics& g);
    GoniometerGeometry getGeometry() const noexcept;

    /** What the warning makes of the outlines: their colour and thickness. */
    struct OutlineLook
    {
        juce::uint32 colour = 0;
        float thickness = 0.0f;

        bool operator== (const OutlineLook& other) const noexcept { return colour == other.colour && thickness == other.thickness; }
    };

    OutlineLook getOutlineLook() const noexcept;

    StereoSampleRing* ring = nullptr;
    std::vector<StereoFrame> readBuffer;
    std::vector<float> leftValues, rightValues;
    int32_t pointCount = 0;
    bool active = false;
    std::vector<juce::Point<float>> points, drawnPoints; // drawn: as last asked to be drawn
    float warningLevel = 0.0f;
    OutlineLook drawnOutlineLook;
    juce::Path outlines, outlineStroke; // the stroke is kept while size and thickness stay
    float strokedThickness = 0.0f;
    juce::Rectangle<int> strokedBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereoGoniometerComponent)
};

} // namespace sivorn
