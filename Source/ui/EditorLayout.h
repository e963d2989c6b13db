#pragma once

#include <juce_graphics/juce_graphics.h>

namespace sivorn
{

constexpr int editorDefaultWidth = 1400;
constexpr int editorDefaultHeight = 900;

/** The one scale factor everything in the editor is laid out from. */
float getEditorScale (int width, int height) noexcept;

/** Where every part of the editor goes for a given size. */
struct EditorLayout
{
    juce::Rectangle<int> headerStrip;   // the header menu's click area
    juce::Rectangle<int> topBar;
    juce::Rectangle<int> title, subtitle, reset;
    juce::Rectangle<int> overview;
    juce::Rectangle<int> mainArea;
    juce::Rectangle<int> columns[4];    // after their margins
    juce::Rectangle<int> goniometer, oscilloscope;
    juce::Rectangle<int> waveform, spectrum;
    juce::Rectangle<int> hqToggle, gpuToggle, spectrogram;
    juce::Rectangle<int> statsRail;
    juce::Rectangle<int> overlay;       // About overlay and crash prompt
    juce::Rectangle<int> toast;
};

EditorLayout layoutEditor (juce::Rectangle<int> localBounds);

/** The top strip's height, as painted. */
int getEditorHeaderHeight (int width, int height) noexcept;

} // namespace sivorn
