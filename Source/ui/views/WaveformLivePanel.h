#pragma once

#include "engine/queues/BandFrameQueue.h"
#include "engine/queues/FrameFifo.h"
#include "engine/queues/WaveformFrames.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace sivorn
{

/**
    A scrolling level display: one column per pixel and one audio block per column, the
    newest at the right. A column's height follows the block's left-channel peak and its
    colour the loudest of the block's three bands; both are smoothed across the columns,
    from left to right. It drains the processor's peak and band queues on its own 60 Hz timer.
*/
class WaveformLivePanel : public juce::Component,
                          public juce::Timer
{
public:
    WaveformLivePanel();
    ~WaveformLivePanel() override;

    void setPeakFifo (FrameFifo<PeakFrame>* fifo) noexcept { peakFifo = fifo; }
    void setBandFifo (FrameFifo<BandFrame>* fifo) noexcept { bandFifo = fifo; bandQueue = nullptr; }

    /** The processor's band frames, which are measured as they are popped. */
    void setBandFifo (BandFrameQueue* queue) noexcept { bandQueue = queue; bandFifo = nullptr; }

    /** One tick: drains both queues into histories exactly as wide as the panel, then smooths them. */
    void updateFromFifos();

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    /** What paint draws: one entry per column, oldest first. */
    const std::vector<float>& getPeakDisplay() const noexcept { return peakDisplay; }
    const std::vector<float>& getBandDisplay() const noexcept { return bandDisplay; }
    const std::vector<float>& getPeakHistory() const noexcept { return peakHistory; }

    //==============================================================================
    /** Appends the value; a history already width long first drops its oldest entries to make room. */
    static void pushCapped (std::vector<float>& history, float value, int width);

    /** Drops the oldest entries while the history is longer than the width. */
    static void trimToWidth (std::vector<float>& history, int width);

    /** Puts zeros in front (the oldest end) while the history is shorter than the width. */
    static void padToWidth (std::vector<float>& history, int width);

    /** One-pole smoothing from the oldest entry to the newest; each entry is limited to 0..1 first when asked. */
    static void smoothHistory (const std::vector<float>& history, float weight, bool limitToUnit,
                               std::vector<float>& display);

    /** The display entry drawn in a column of a panel the given number of columns wide. */
    static float sampleAt (const std::vector<float>& display, int numColumns, int column) noexcept;

    /** The colour of a band level, by its level in dB: white near full scale down to pale blue below -30 dB. */
    static juce::Colour colourForLevel (float level) noexcept;

private:
    void appendPeakFrame (const PeakFrame& frame, int width);
    void appendBandFrame (const BandFrame& frame, int width);
    void drawColumns (juce::Graphics& g, juce::Rectangle<float> bounds) const;

    FrameFifo<PeakFrame>* peakFifo = nullptr;
    FrameFifo<BandFrame>* bandFifo = nullptr;
    BandFrameQueue* bandQueue = nullptr;
    std::vector<float> peakHistory, peakDisplay;
    std::vector<PeakFrame> peakScratch;
    std::vector<float> bandHistory, bandDisplay;
    std::vector<BandFrame> bandScratch;
    std::vector<float> drawnPeaks, drawnBands; // as last asked to be drawn
    float gain = 1.0f;
    float peakSmoothing = 0.3f;
    float bandSmoothing = 0.3f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformLivePanel)
};

} // namespace sivorn
