/*
 * Turns the editor's size into rectangles for every part. One scale factor multiplies each
 * design-size distance, then the bounds are carved out in order: header strip from the top,
 * overview from the bottom, and four columns left to right from what remains.
 * getEditorHeaderHeight uses the same factor and the same 60, so paint and layout agree.
 */
#include "EditorLayout.h"

namespace sivorn
{

namespace
{
    int scaled (float s, float size) noexcept
    {
        // Rounds to the nearest pixel: at scale 0.8, 60 gives 48 and 77 gives 62 (61.6).
        return juce::roundToInt (size * s);
    }

    juce::Rectangle<int> roundEachOf (juce::Rectangle<float> r) noexcept
    {
        // Position and size are rounded separately, so the right edge may land a pixel away from
        // where rounding the edge itself would put it.
        return { juce::roundToInt (r.getX()), juce::roundToInt (r.getY()),
                 juce::roundToInt (r.getWidth()), juce::roundToInt (r.getHeight()) };
    }
}

float getEditorScale (int width, int height) noexcept
{
    // The smaller ratio keeps the whole design inside both dimensions: a 1400 by 450 editor gives
    // min(1.0, 0.5) = 0.5.
    return juce::jmin ((float) width / (float) editorDefaultWidth, (float) height / (float) editorDefaultHeight);
}

int getEditorHeaderHeight (int width, int height) noexcept
{
    return scaled (getEditorScale (width, height), 60.0f);
}

EditorLayout layoutEditor (juce::Rectangle<int> localBounds)
{
    EditorLayout layout;

    const auto s = getEditorScale (localBounds.getWidth(), localBounds.getHeight());
    const auto top = scaled (s, 60.0f);
    const auto bottom = scaled (s, 160.0f);
    const auto margin = scaled (s, 10.0f);
    const auto resetWidth = scaled (s, 77.0f);
    const auto toastHeight = scaled (s, 32.0f);
    const auto toastInsetX = scaled (s, 40.0f);
    const auto toastInsetY = scaled (s, 6.0f);

    auto area = localBounds;

    layout.headerStrip = area.removeFromTop (top);
    layout.topBar = layout.headerStrip.reduced (margin, margin / 2);

    auto inner = layout.topBar.toFloat();
    auto titleArea = inner.removeFromLeft (inner.getWidth() * 0.45f);
    const auto titleRow = titleArea.removeFromTop (titleArea.getHeight() * 0.6f);
    layout.title = roundEachOf (titleRow);
    layout.subtitle = roundEachOf (titleArea);
    layout.reset = roundEachOf (inner.removeFromRight ((float) resetWidth));

    layout.overview = area.removeFromBottom (bottom).reduced (margin);

    layout.mainArea = area.reduced (margin);
    auto main = layout.mainArea;
    const auto w = (float) main.getWidth();
    // At scale 1 the main area is 1380 wide, giving 207, 414 and 483; column 3 takes the remaining
    // 276.
    const int widths[] = { juce::roundToInt (w * 0.15f), juce::roundToInt (w * 0.30f), juce::roundToInt (w * 0.35f) };

    for (int i = 0; i < 3; ++i)
        layout.columns[i] = main.removeFromLeft (widths[i]).reduced (margin);

    layout.columns[3] = main.reduced (margin);

    auto column = layout.columns[0];
    layout.goniometer = column.removeFromTop (juce::roundToInt ((float) column.getHeight() * 0.6f));
    column.removeFromTop (margin);
    layout.oscilloscope = column;

    column = layout.columns[1];
    layout.waveform = column.removeFromTop (juce::roundToInt ((float) column.getHeight() * 0.55f));
    column.removeFromTop (margin);
    layout.spectrum = column;

    column = layout.columns[2];
    // These are fixed pixel sizes, not scaled like the rest.
    auto controlStrip = column.removeFromTop (24);
    layout.hqToggle = controlStrip.removeFromLeft (56);
    layout.gpuToggle = {};
    layout.spectrogram = column;

    layout.statsRail = layout.columns[3];

    layout.overlay = localBounds;
    // The toast spans the bottom of the whole bounds, over the overview strip rather than inside
    // any region.
    layout.toast = localBounds.withTop (localBounds.getBottom() - toastHeight).reduced (toastInsetX, toastInsetY);

    return layout;
}

} // namespace sivorn
