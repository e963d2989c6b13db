#pragma once

#include "engine/spectrogram/SpectrogramColumnFifo.h"
#include "engine/spectrogram/SpectrogramEngine.h"
#include "services/SpectrogramColourMode.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace sivorn
{

/** Columns drawn one by one in a tick: 2 x speed / zoom rounded to even, within 1..12. */
int getSpectrogramColumnsPerTick (float speed, float zoom) noexcept;

/** The colour index (0..511) of each 8-bit column value: (i / 255)^gamma x 511, rounded. */
void fillSpectrogramGammaTable (float gamma, std::array<uint16_t, 256>& table) noexcept;

/**
    The column values each image row reads, between two neighbours at a fraction: the top
    row the last value (Nyquist), the bottom row the first (20 Hz), spread evenly.
    Empty for a height below 1 or fewer than two values.
*/
void fillSpectrogramImageRowMap (int imageHeight, int numValues, std::vector<int>& rowBinLow,
                                 std::vector<int>& rowBinHigh, std::vector<float>& rowFraction);

/** The circular image drawn oldest first: its columns from writeColumn on, then those before it. */
struct SpectrogramImageSplit
{
    int writeColumn = 0;    // the first (oldest) source column of the left piece
    int olderColumns = 0;   // source columns in the left piece
    int leftWidth = 0;      // pixels of the area they fill
    int rightWidth = 0;     // pixels left for source columns 0..writeColumn - 1
};

SpectrogramImageSplit splitSpectrogramImage (int areaWidth, int imageWidth, int writeColumn) noexcept;

/** Colour box item ids: 2 heat, 3 midnight, anything else classic (1). */
SpectrogramColourMode comboIdToColourMode (int id) noexcept;
int colourModeToComboId (SpectrogramColourMode mode) noexcept;

} // namespace sivorn

/**
    The scrolling spectrogram: columns from the engine's queue are painted one pixel column
    each into an image used as a circular buffer, drawn oldest on the left, newest on the
    right, 20 Hz at the bottom and Nyquist at the top. A strip of controls above it sets
    the gamma, the decibel floor, the columns drawn per tick and the palette.

    Message thread only.
*/
class ScrollingTestSpectrogramComponent : public juce::Component,
                                          public juce::Timer
{
public:
    static constexpr int controlsHeight = 34;
    static constexpr int colourLutSize = 512;

    ScrollingTestSpectrogramComponent();
    ~ScrollingTestSpectrogramComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    void setColumnFifo (sivorn::SpectrogramColumnFifo* fifo);
    void setEngine (sivorn::SpectrogramEngine* newEngine);
    void setActive (bool shouldBeActive) noexcept { active = shouldBeActive; }

    /** 15..120 Hz; the timer restarts only when the rate changes. */
    void setRefreshRate (int32_t hz);

    /** Only CPU drawing (mode 0) is offered: a request for any other mode leaves it at 0. */
    void setGpuMode (int32_t mode) noexcept;
    int32_t getGpuMode() const noexcept { return gpuMode; }

    /** Selects the palette and its colour box item without calling onColourModeChanged. */
    void setColourMode (sivorn::SpectrogramColourMode mode);

    void setGamma (float newGamma) noexcept;
    void setFloorDb (float newFloorDb) noexcept;
    void setCeilingDb (float newCeilingDb) noexcept;
    void setZoom (float newZoom) noexcept;
    void setSpeed (float newSpeed) noexcept;

    /** Takes waiting columns into the image: the quota one by one, then the newest of any backlog. */
    void renderPendingColumns();

    /** Called with the palette chosen in the colour box, also when it was already current. */
    std::function<void (sivorn::SpectrogramColourMode)> onColourModeChanged;

    //==============================================================================
    const juce::Image& getColumnImage() const noexcept { return columnImage; }
    juce::Rectangle<int> getSpectroArea() const noexcept { return getLocalBounds().withTrimmedTop (controlsHeight); }
    sivorn::SpectrogramColumnFifo* getColumnFifo() const noexcept { return columnFifo; }
    sivorn::SpectrogramEngine* getEngine() const noexcept { return engine; }
    int getWriteColumn() const noexcept { return writeColumn; }
    int getNumBins() const noexcept { return numBins; }
    int32_t getRefreshRate() const noexcept { return refreshRateHz; }
    sivorn::SpectrogramColourMode getColourMode() const noexcept { return colourMode; }
    float getGamma() const noexcept { return gamma; }
    float getFloorDb() const noexcept { return floorDb; }
    float getCeilingDb() const noexcept { return ceilingDb; }
    float getZoom() const noexcept { return zoom; }
    float getSpeed() const noexcept { return speed; }
    const std::array<juce::PixelARGB, colourLutSize>& getColourLut() const noexcept { return colourLut; }
    const std::array<uint16_t, 256>& getGammaTable() const noexcept { return gammaTable; }
    const std::vector<int>& getRowBinLow() const noexcept { return rowBinLow; }
    const std::vector<int>& getRowBinHigh() const noexcept { return rowBinHigh; }
    const std::vector<float>& getRowFraction() const noexcept { return rowFraction; }

private:
    void initSlider (juce::Slider& slider, juce::Label& label, const juce::String& text,
                     double minimum, double maximum, double value);
    void layoutControl (juce::Rectangle<int> area, juce::Label& label, juce::Component& control);
    void forwardDbRange() noexcept;
    void rebuildRowMap();
    void rebuildColourLut();
    void rebuildGammaTable();
    void advanceWriteColumn() noexcept;
    template <typename PixelType>
    void renderOneColumnAt (juce::Image::BitmapData& bitmap, int x) noexcept;
    void renderOneColumnAt (juce::Image::BitmapData& bitmap, int x) noexcept;

    // Opaque RGB: its pixels are copied to the screen as they are, where an image with
    // alpha would be blended pixel by pixel. Cleared, it is black, as silence is drawn.
    juce::Image columnImage { juce::Image::RGB, 1, 1, true };
    sivorn::SpectrogramColumnFifo* columnFifo = nullptr;
    sivorn::SpectrogramEngine* engine = nullptr;
    float floorDb = -100.0f;
    float ceilingDb = -20.0f;
    float gamma = 1.3f;
    float zoom = 1.0f;
    float speed = 1.0f;
    bool active = true;
    int32_t gpuMode = 0;
    std::array<juce::PixelARGB, colourLutSize> colourLut {};
    std::array<uint16_t, 256> gammaTable {};
    float builtGamma = -1.0f;
    sivorn::SpectrogramColourMode colourMode = sivorn::SpectrogramColourMode::classic;
    std::vector<float> bins;
    int numBins = 0;
    int writeColumn = 0;
    float renderScale = 1.0f;
    int32_t refreshRateHz = 60;
    std::vector<int> rowBinLow, rowBinHigh;
    std::vector<float> rowFraction;

    juce::Slider gammaSlider, floorSlider, zoomSlider, speedSlider;
    juce::Label gammaLabel, floorLabel, zoomLabel, speedLabel;
    juce::ComboBox colourBox;
    juce::Label colourLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScrollingTestSpectrogramComponent)
};
