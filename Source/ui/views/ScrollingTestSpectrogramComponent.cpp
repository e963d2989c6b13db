/*
 * Renders a scrolling spectrogram. A timer pops magnitude columns from a column FIFO and maps each
 * image row to two neighbouring bins to interpolate between. Each level goes through a gamma table
 * into a colour lookup, and the result is written as one pixel column of an image at a moving
 * write column. Paint draws the image in two pieces, so the oldest column shows at the left and
 * the newest at the right. Gamma, floor, zoom, speed and colour controls sit in a strip above and
 * feed setters that clamp their input and ignore values that are not finite.
 */
#include "ScrollingTestSpectrogramComponent.h"

#include "SpectrogramPalettes.h"

#include "platform/Finite.h"

#include <cmath>

namespace sivorn
{

// Columns drawn per timer tick: round(2 * speed / zoom) after clamping both to the sliders'
// ranges, then limited to 1..12. Example: speed 2 and zoom 0.5 give 8; speed 0.5 and zoom 4 give
// round(0.25) = 0, raised to 1.
int getSpectrogramColumnsPerTick (float speed, float zoom) noexcept
{
    const auto s = juce::jlimit (0.5f, 2.0f, speed);
    const auto z = juce::jlimit (0.5f, 4.0f, zoom);
    return juce::jlimit (1, 12, juce::roundToInt (2.0f * s / z));
}

void fillSpectrogramGammaTable (float gamma, std::array<uint16_t, 256>& table) noexcept
{
    const auto g = juce::jlimit (0.5f, 3.0f, gamma);

    for (size_t i = 0; i < table.size(); ++i)
    {
        // Maps a level 0..255 to a lookup index 0..511 along a power curve. Example: with gamma 2,
        // level 128 gives (128/255)^2 * 511 + 0.5 ≈ 129.25, so index 129.
        const auto index = (int) (std::pow ((float) i / 255.0f, g) * 511.0f + 0.5f);
        table[i] = (uint16_t) juce::jlimit (0, 511, index);
    }
}

void fillSpectrogramImageRowMap (int imageHeight, int numValues, std::vector<int>& rowBinLow,
                                 std::vector<int>& rowBinHigh, std::vector<float>& rowFraction)
{
    rowBinLow.clear();
    rowBinHigh.clear();
    rowFraction.clear();

    // With fewer than two values there is no pair to interpolate, so the maps stay empty, which
    // renderPendingColumns takes as nothing to draw.
    if (imageHeight < 1 || numValues <= 1)
        return;

    const auto h = imageHeight;
    const auto maxBin = numValues - 1;
    // A one-row image divides by 1, so its only row takes bin 0.
    const auto d = h < 2 ? 1.0f : (float) (h - 1);

    rowBinLow.resize ((size_t) h);
    rowBinHigh.resize ((size_t) h);
    rowFraction.resize ((size_t) h);

    for (int y = 0; y < h; ++y)
    {
        // Row 0 is the top and takes the highest bin; the bottom row takes bin 0. Example: height
        // 5 and 9 values: row 1 gives pos 3 * 8 / 4 = 6, so bins 6 and 7 with fraction 0.
        const auto pos = (float) (h - 1 - y) * (float) maxBin / d;
        const auto low = juce::jlimit (0, maxBin, (int) std::floor (pos));
        rowBinLow[(size_t) y] = low;
        // At the top row low is already maxBin, so high is clamped to it as well.
        rowBinHigh[(size_t) y] = juce::jlimit (0, maxBin, low + 1);
        rowFraction[(size_t) y] = juce::jlimit (0.0f, 1.0f, pos - (float) low);
    }
}

SpectrogramImageSplit splitSpectrogramImage (int areaWidth, int imageWidth, int writeColumn) noexcept
{
    SpectrogramImageSplit split;

    if (imageWidth <= 0)
        return split;

    // The write column is the next to be overwritten, so it and every column after it are the
    // oldest and take leftWidth of the area in proportion. Example: area 300, image 600, write
    // column 200: the 400 older columns get 200 pixels and columns 0..199 the other 100.
    split.writeColumn = juce::jlimit (0, imageWidth - 1, writeColumn);
    split.olderColumns = imageWidth - split.writeColumn;
    split.leftWidth = (int) std::round ((double) areaWidth * (double) split.olderColumns / (double) imageWidth);
    split.rightWidth = areaWidth - split.leftWidth;
    return split;
}

// Combo ids 2 and 3 pick heat and midnight; every other id falls back to classic.
SpectrogramColourMode comboIdToColourMode (int id) noexcept
{
    switch (id)
    {
        case 2:  return SpectrogramColourMode::heat;
        case 3:  return SpectrogramColourMode::midnight;
        default: return SpectrogramColourMode::classic;
    }
}

int colourModeToComboId (SpectrogramColourMode mode) noexcept
{
    switch (mode)
    {
        case SpectrogramColourMode::heat:     return 2;
        case SpectrogramColourMode::midnight: return 3;
        case SpectrogramColourMode::classic:  break;
    }

    // Reached for classic and for any value outside the listed cases.
    return 1;
}

} // namespace sivorn

//==============================================================================
namespace
{
    // setRefreshRate keeps the timer's rate within these bounds.
    constexpr int minimumRefreshRateHz = 15;
    constexpr int maximumRefreshRateHz = 120;
    constexpr double sliderStep = 0.001;
}

ScrollingTestSpectrogramComponent::ScrollingTestSpectrogramComponent()
{
    // Opaque: it draws the editor's black behind its controls itself.
    setOpaque (true);
    // The timer runs from construction; renderPendingColumns returns early until an image, the
    // active flag and a FIFO are all in place.
    startTimerHz (refreshRateHz);
    rebuildColourLut();
    rebuildGammaTable();

    // The sliders start at the current settings without notification, so the setters are not
    // called here.
    initSlider (gammaSlider, gammaLabel, "Gamma", 0.5, 3.0, gamma);
    initSlider (floorSlider, floorLabel, "Floor", -120.0, -40.0, floorDb);
    initSlider (zoomSlider, zoomLabel, "Zoom", 0.5, 4.0, zoom);
    initSlider (speedSlider, speedLabel, "Speed", 0.5, 2.0, speed);

    colourLabel.setText ("Colour", juce::dontSendNotification);
    colourLabel.setJustificationType (juce::Justification::centredLeft);
    colourLabel.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha (0.8f));
    colourLabel.setFont (juce::Font (12.0f));

    colourBox.setName ("Colour");
    colourBox.addItem ("Classic", 1);
    colourBox.addItem ("Heat", 2);
    colourBox.addItem ("Midnight", 3);
    colourBox.setSelectedId (sivorn::colourModeToComboId (colourMode), juce::dontSendNotification);
    colourBox.setColour (juce::ComboBox::backgroundColourId, juce::Colours::black.withAlpha (0.25f));
    colourBox.setColour (juce::ComboBox::outlineColourId, juce::Colours::white.withAlpha (0.12f));
    colourBox.setColour (juce::ComboBox::textColourId, juce::Colours::white.withAlpha (0.9f));

    // setColourMode selects the same id without notification, so this handler does not fire again;
    // the owner hears of the change only through onColourModeChanged.
    colourBox.onChange = [this]
    {
        const auto mode = sivorn::comboIdToColourMode (colourBox.getSelectedId());
        setColourMode (mode);

        if (onColourModeChanged)
            onColourModeChanged (mode);
    };

    gammaSlider.onValueChange = [this] { setGamma ((float) gammaSlider.getValue()); };
    floorSlider.onValueChange = [this] { setFloorDb ((float) floorSlider.getValue()); };
    zoomSlider.onValueChange = [this] { setZoom ((float) zoomSlider.getValue()); };
    speedSlider.onValueChange = [this] { setSpeed ((float) speedSlider.getValue()); };

    for (auto* child : std::initializer_list<juce::Component*> { &gammaSlider, &floorSlider, &zoomSlider, &speedSlider,
                                                                 &gammaLabel, &floorLabel, &zoomLabel, &speedLabel,
                                                                 &colourBox, &colourLabel })
        addAndMakeVisible (child);
}

ScrollingTestSpectrogramComponent::~ScrollingTestSpectrogramComponent()
{
    stopTimer();
}

void ScrollingTestSpectrogramComponent::initSlider (juce::Slider& slider, juce::Label& label, const juce::String& text,
                                                    double minimum, double maximum, double value)
{
    slider.setName (text);
    slider.setRange (minimum, maximum, sliderStep);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setValue (value, juce::dontSendNotification);

    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centredLeft);
    label.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha (0.8f));
    label.setFont (juce::Font (12.0f));
}

//==============================================================================
void ScrollingTestSpectrogramComponent::setColumnFifo (sivorn::SpectrogramColumnFifo* fifo)
{
    // resized sizes the bins to the new FIFO's column size and rebuilds the row map.
    columnFifo = fifo;
    resized();
}

void ScrollingTestSpectrogramComponent::setEngine (sivorn::SpectrogramEngine* newEngine)
{
    engine = newEngine;
    // The new engine gets the current floor and ceiling at once.
    forwardDbRange();
}

void ScrollingTestSpectrogramComponent::forwardDbRange() noexcept
{
    if (engine != nullptr)
        engine->setDbRange (floorDb, ceilingDb);
}

void ScrollingTestSpectrogramComponent::setRefreshRate (int32_t hz)
{
    // An out-of-range rate is clamped; the timer restarts only when the clamped rate differs.
    const auto rate = juce::jlimit (minimumRefreshRateHz, maximumRefreshRateHz, (int) hz);

    if (rate == refreshRateHz)
        return;

    refreshRateHz = rate;
    startTimerHz (refreshRateHz);
}

void ScrollingTestSpectrogramComponent::setGpuMode (int32_t mode) noexcept
{
    if (mode == gpuMode)
        return;

    gpuMode = 0;
}

void ScrollingTestSpectrogramComponent::setColourMode (sivorn::SpectrogramColourMode mode)
{
    if (mode == colourMode)
        return;

    colourMode = mode;
    // Keeps the combo in step when the mode is set from outside.
    colourBox.setSelectedId (sivorn::colourModeToComboId (mode), juce::dontSendNotification);
    rebuildColourLut();
    repaint();
}

// A value that is not finite leaves the setting as it was: it would reach the tables otherwise.
void ScrollingTestSpectrogramComponent::setGamma (float newGamma) noexcept
{
    gamma = juce::jlimit (0.5f, 3.0f, sivorn::finiteOr (newGamma, gamma));
    // Marks the gamma table stale; the next render rebuilds it, so many slider moves cost at most
    // one rebuild per tick.
    builtGamma = -1.0f;
}

void ScrollingTestSpectrogramComponent::setFloorDb (float newFloorDb) noexcept
{
    // The floor stays at least 6 dB below the ceiling. Example: ceiling 0 and a request of -3 give
    // -6.
    floorDb = juce::jmin (sivorn::finiteOr (newFloorDb, floorDb), ceilingDb - 6.0f);
    forwardDbRange();
}

void ScrollingTestSpectrogramComponent::setCeilingDb (float newCeilingDb) noexcept
{
    // The ceiling stays at least 6 dB above the floor, mirroring setFloorDb.
    ceilingDb = juce::jmax (sivorn::finiteOr (newCeilingDb, ceilingDb), floorDb + 6.0f);
    forwardDbRange();
}

void ScrollingTestSpectrogramComponent::setZoom (float newZoom) noexcept
{
    zoom = juce::jlimit (0.5f, 4.0f, sivorn::finiteOr (newZoom, zoom));
}

void ScrollingTestSpectrogramComponent::setSpeed (float newSpeed) noexcept
{
    speed = juce::jlimit (0.5f, 2.0f, sivorn::finiteOr (newSpeed, speed));
}

//==============================================================================
void ScrollingTestSpectrogramComponent::resized()
{
    auto bounds = getLocalBounds();
    auto controlsArea = bounds.removeFromTop (controlsHeight);
    const auto spectroArea = bounds;

    // Five equal slots; the colour box takes the last one together with the remainder of the
    // division.
    const auto w = controlsArea.getWidth() / 5;
    layoutControl (controlsArea.removeFromLeft (w), gammaLabel, gammaSlider);
    layoutControl (controlsArea.removeFromLeft (w), floorLabel, floorSlider);
    layoutControl (controlsArea.removeFromLeft (w), zoomLabel, zoomSlider);
    layoutControl (controlsArea.removeFromLeft (w), speedLabel, speedSlider);
    layoutControl (controlsArea, colourLabel, colourBox);

    // Without a FIFO there are no bins; with one, there is at least one.
    numBins = columnFifo != nullptr ? juce::jmax (1, columnFifo->getColumnSize()) : 0;

    if ((int) bins.size() != numBins)
        bins.resize ((size_t) numBins, 0.0f);

    // The image is kept in physical pixels. Example: a 400 by 200 area at scale 2 gives an 800 by
    // 400 image.
    renderScale = getDesktopScaleFactor();
    const auto imageWidth = juce::jmax (1, juce::roundToInt ((float) spectroArea.getWidth() * renderScale));
    const auto imageHeight = juce::jmax (1, juce::roundToInt ((float) spectroArea.getHeight() * renderScale));

    // Only a size change recreates the image, cleared to black, with writing restarted at column
    // 0; a resize at the same size keeps the drawn history.
    if (! columnImage.isValid() || columnImage.getWidth() != imageWidth || columnImage.getHeight() != imageHeight)
    {
        columnImage = juce::Image (juce::Image::RGB, imageWidth, imageHeight, true);

       #if JUCE_MAJOR_VERSION >= 8
        columnImage.setBackupEnabled (false);
       #endif

        writeColumn = 0;
    }

    rebuildRowMap();
    forwardDbRange();
}

void ScrollingTestSpectrogramComponent::layoutControl (juce::Rectangle<int> area, juce::Label& label,
                                                       juce::Component& control)
{
    // The label takes the top 14 pixels, or the whole slot if it is shorter.
    label.setBounds (area.removeFromTop (juce::jmin (14, area.getHeight())));
    control.setBounds (area.reduced (2, 0));
}

void ScrollingTestSpectrogramComponent::rebuildRowMap()
{
    if (! columnImage.isValid())
    {
        rowBinLow.clear();
        rowBinHigh.clear();
        rowFraction.clear();
        return;
    }

    sivorn::fillSpectrogramImageRowMap (columnImage.getHeight(), numBins, rowBinLow, rowBinHigh, rowFraction);
}

void ScrollingTestSpectrogramComponent::rebuildColourLut()
{
    const auto& palette = sivorn::getSpectrogramPalette (colourMode);
    // Lookup entries past the palette's end repeat its last colour; an empty palette leaves
    // default pixels throughout.
    const auto n = juce::jmin (colourLutSize, palette.size());

    for (int i = 0; i < colourLutSize; ++i)
        colourLut[(size_t) i] = n > 0 ? palette.getReference (juce::jmin (i, n - 1)).getPixelARGB() : juce::PixelARGB();
}

void ScrollingTestSpectrogramComponent::rebuildGammaTable()
{
    // builtGamma's -1 lies outside the clamped range, so after setGamma this check always fails
    // and the table is rebuilt.
    if (gamma == builtGamma)
        return;

    sivorn::fillSpectrogramGammaTable (gamma, gammaTable);
    builtGamma = gamma;
}

//==============================================================================
void ScrollingTestSpectrogramComponent::timerCallback()
{
    renderPendingColumns();
}

void ScrollingTestSpectrogramComponent::renderPendingColumns()
{
    if (! columnImage.isValid() || ! active)
        return;

    // A change of display scale resizes the image and skips this tick; drawing resumes on the next
    // one.
    if (std::abs (getDesktopScaleFactor() - renderScale) > 0.01f)
    {
        resized();
        return;
    }

    const auto imageWidth = columnImage.getWidth();
    const auto imageHeight = columnImage.getHeight();

    if (imageWidth <= 1 || imageHeight <= 0 || columnFifo == nullptr)
        return;

    const auto columnSize = juce::jmax (1, columnFifo->getColumnSize());

    // The FIFO's column size can change while running, so the bins and row map follow it before
    // any pop.
    if (columnSize != numBins)
    {
        numBins = columnSize;
        bins.resize ((size_t) numBins, 0.0f);
        rebuildRowMap();
    }

    if ((int) bins.size() != numBins || numBins <= 1)
        return;

    const auto rows = (size_t) imageHeight;

    // Rebuilds the row map if the image height no longer matches it; if it still does not match,
    // nothing is drawn.
    if (rowBinLow.size() != rows || rowBinHigh.size() != rows || rowFraction.size() != rows)
        rebuildRowMap();

    if (rowBinLow.size() != rows)
        return;

    // The gamma table is rebuilt at most once per tick, before any column uses it.
    rebuildGammaTable();
    const auto quota = sivorn::getSpectrogramColumnsPerTick (speed, zoom);

    juce::Image::BitmapData bitmap (columnImage, juce::Image::BitmapData::writeOnly);

    // Three bytes a pixel for a software RGB image, four where a renderer keeps RGB in 32 bits.
    if (bitmap.pixelStride != 3 && bitmap.pixelStride != 4)
        return;

    int rendered = 0;

    // Up to the quota, each popped column is drawn at the write column, which then advances.
    while (rendered < quota && columnFifo->pop (bins.data(), numBins))
    {
        renderOneColumnAt (bitmap, writeColumn);
        advanceWriteColumn();
        ++rendered;
    }

    // A backlog beyond the quota collapses into its newest column, so a stalled thread catches up at once.
    if (rendered == quota && columnFifo->popLatest (bins.data(), numBins))
    {
        renderOneColumnAt (bitmap, writeColumn);
        advanceWriteColumn();
        ++rendered;
    }

    // Only the image changed: the controls above it are left alone.
    if (rendered > 0)
        repaint (getSpectroArea());
}

void ScrollingTestSpectrogramComponent::advanceWriteColumn() noexcept
{
    // The write column wraps to 0 after the image's last column.
    if (++writeColumn >= columnImage.getWidth())
        writeColumn = 0;
}

template <typename PixelType>
void ScrollingTestSpectrogramComponent::renderOneColumnAt (juce::Image::BitmapData& bitmap, int x) noexcept
{
    // x is clamped into the bitmap, so writes stay inside it.
    x = juce::jlimit (0, bitmap.width - 1, x);
    auto* line = bitmap.getPixelPointer (x, 0);
    const auto* values = bins.data();

    // Walks down one column, stepping by lineStride from row to row.
    for (int y = 0; y < bitmap.height; ++y, line += bitmap.lineStride)
    {
        // The row map was built for numBins, so both indices stay within bins.
        const auto a = values[rowBinLow[(size_t) y]];
        const auto b = values[rowBinHigh[(size_t) y]];
        const auto v = a + rowFraction[(size_t) y] * (b - a);

        // A value that is not finite makes v NaN, which fails the first test: it is drawn as 0, silence.
        const auto level = v > 0.0f ? (v < 1.0f ? (int) (v * 255.0f + 0.5f) : 255) : 0;
        // The gamma index is clamped to the lookup's last entry.
        const auto index = juce::jmin ((size_t) gammaTable[(size_t) level], colourLut.size() - 1);
        // set converts the lookup's ARGB colour to the image's own pixel layout.
        reinterpret_cast<PixelType*> (line)->set (colourLut[index]);
    }
}

void ScrollingTestSpectrogramComponent::renderOneColumnAt (juce::Image::BitmapData& bitmap, int x) noexcept
{
    // A stride of 3 is PixelRGB; the only other stride that gets here, 4, is treated as PixelARGB.
    if (bitmap.pixelStride == 3)
        renderOneColumnAt<juce::PixelRGB> (bitmap, x);
    else
        renderOneColumnAt<juce::PixelARGB> (bitmap, x);
}

//==============================================================================
void ScrollingTestSpectrogramComponent::paint (juce::Graphics& g)
{
    const auto area = getSpectroArea();
    const auto imageWidth = columnImage.getWidth();
    const auto imageHeight = columnImage.getHeight();
    const auto imageCoversArea = columnImage.isValid() && imageWidth > 0 && imageHeight > 0 && ! area.isEmpty();

    // Opaque: the editor's black behind the controls is drawn here, and behind the image
    // where it does not cover the area. Its two pieces fill the area's width between them.
    g.setColour (juce::Colours::black);
    // When the image covers the area, only the strip above it is blackened, since the two image
    // pieces fill the rest.
    g.fillRect (imageCoversArea ? getLocalBounds().withBottom (area.getY()) : getLocalBounds());

    if (! columnImage.isValid())
    {
        // An invalid image is shown as magenta over the whole component.
        g.fillAll (juce::Colours::magenta.withAlpha (0.6f));
        return;
    }

    if (! imageCoversArea)
        return;

    const auto split = sivorn::splitSpectrogramImage (area.getWidth(), imageWidth, writeColumn);

    // The older columns, from the write column to the end, are stretched across the left part.
    if (split.olderColumns > 0 && split.leftWidth > 0)
        g.drawImage (columnImage, area.getX(), area.getY(), split.leftWidth, area.getHeight(),
                     split.writeColumn, 0, split.olderColumns, imageHeight, false);

    // Columns 0 up to the write column fill the right part; at write column 0 the whole image is
    // drawn on the left alone.
    if (split.writeColumn > 0 && split.rightWidth > 0)
        g.drawImage (columnImage, area.getX() + split.leftWidth, area.getY(), split.rightWidth, area.getHeight(),
                     0, 0, split.writeColumn, imageHeight, false);
}
