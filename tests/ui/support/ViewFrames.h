#pragma once

#include "engine/processor/PluginProcessor.h"
#include "ui/EditorLayout.h"
#include "ui/PluginEditor.h"
#include "ui/views/OscPanel.h"
#include "ui/views/OverviewGraphComponent.h"
#include "ui/views/ScopeHistory.h"
#include "ui/views/ScrollingTestSpectrogramComponent.h"
#include "ui/views/SimpleSpectrumComponent.h"
#include "ui/views/StatsRailComponent.h"
#include "ui/views/StereoGoniometerComponent.h"
#include "ui/views/WaveformLivePanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

// Frames of the editor and of each view as a window shows them while a programme plays: a
// fixed programme fed block by block into the queues the views read, the views' ticks, and
// a screen kept from frame to frame on which only what the components asked to repaint is
// drawn again, as a window's peer draws it. The golden-frame tests and the frame benchmarks
// share it.
namespace quavrel::frames
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

//==============================================================================
/**
    The screen of one component: what it and its children ask to repaint is gathered, and a
    frame draws just that again with the software renderer into an image kept from frame to
    frame, at a display scale. As JUCE's X11 peer does, the image is ARGB and every area is
    cleared before it is drawn again. The component owns it once attached.
*/
class RepaintedScreen : public juce::CachedComponentImage
{
public:
    static RepaintedScreen& attach (juce::Component& component, float scale)
    {
        auto* screen = new RepaintedScreen (component, scale);
        component.setCachedComponentImage (screen);
        return *screen;
    }

    /** Draws what was asked since the last frame; the area drawn, in the component's pixels. */
    int64_t renderFrame()
    {
        const auto bounds = owner.getLocalBounds();
        const auto width = juce::roundToInt ((float) bounds.getWidth() * scale);
        const auto height = juce::roundToInt ((float) bounds.getHeight() * scale);

        if (! image.isValid() || image.getWidth() != width || image.getHeight() != height)
        {
            image = juce::Image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true,
                                 juce::SoftwareImageType());
            dirty = bounds;
        }

        dirty.clipTo (bounds);
        int64_t area = 0;

        for (const auto& r : dirty)
            area += (int64_t) r.getWidth() * r.getHeight();

        if (! dirty.isEmpty())
        {
            // Cleared to transparent black, which a window shows as black, as in a fresh drawing.
            for (const auto& r : dirty)
                image.clear ((r.toFloat() * scale).getSmallestIntegerContainer());

            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.getInternalContext().clipToRectangleList (dirty);
            owner.paintEntireComponent (g, true);
        }

        dirty.clear();
        return area;
    }

    const juce::Image& getImage() const noexcept { return image; }
    float getScale() const noexcept { return scale; }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { dirty = owner.getLocalBounds(); return true; }
    bool invalidate (const juce::Rectangle<int>& area) override { dirty.add (area); return true; }
    void releaseResources() override {}

private:
    RepaintedScreen (juce::Component& c, float s) : owner (c), scale (s) {}

    juce::Component& owner;
    const float scale;
    juce::Image image;
    juce::RectangleList<int> dirty;
};

/** A fresh drawing of the whole component at a display scale, with nothing kept from before. */
inline juce::Image renderWhole (juce::Component& component, float scale)
{
    juce::Image image (juce::Image::RGB, juce::jmax (1, juce::roundToInt ((float) component.getWidth() * scale)),
                       juce::jmax (1, juce::roundToInt ((float) component.getHeight() * scale)), true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, true);
    return image;
}

/** What a window shows of a pixel: an ARGB pixel's premultiplied red, green and blue, its alpha ignored. */
inline juce::Colour getShownColour (const juce::Image::BitmapData& data, int x, int y)
{
    if (data.pixelFormat == juce::Image::ARGB)
    {
        const auto& p = *reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y));
        return juce::Colour (p.getRed(), p.getGreen(), p.getBlue());
    }

    return data.getPixelColour (x, y);
}

/** How two pictures of one size differ, channel by channel, as a window shows them. */
struct ImageDifference
{
    int pixels = 0;         // pixels with any channel apart; -1 when the sizes differ
    int largest = 0;        // the largest channel difference
    juce::Point<int> first; // where the first such pixel lies
};

inline ImageDifference compareShown (const juce::Image& a, const juce::Image& b)
{
    ImageDifference d;

    if (a.getBounds() != b.getBounds())
    {
        d.pixels = -1;
        d.largest = 256;
        return d;
    }

    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = getShownColour (da, x, y), q = getShownColour (db, x, y);
            const auto largest = juce::jmax (std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                             std::abs (p.getBlue() - q.getBlue()));

            if (largest > 0)
            {
                if (d.pixels++ == 0)
                    d.first = { x, y };

                d.largest = juce::jmax (d.largest, largest);
            }
        }
    }

    return d;
}

/** The global scale of the desktop for as long as it lives, as a display of that scale would set it. */
class ScopedDisplayScale
{
public:
    explicit ScopedDisplayScale (float scale)
        : previous (juce::Desktop::getInstance().getGlobalScaleFactor())
    {
        juce::Desktop::getInstance().setGlobalScaleFactor (scale);
    }

    ~ScopedDisplayScale() { juce::Desktop::getInstance().setGlobalScaleFactor (previous); }

private:
    const float previous;
};

//==============================================================================
/** The programme's stereo samples: two tones with some width under a level that swells and falls. */
inline void programmeSamples (int64_t firstSample, int numSamples, float* left, float* right)
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = (double) (firstSample + i) / sampleRate;
        const auto envelope = (float) (0.6 + 0.3 * std::sin (juce::MathConstants<double>::twoPi * 1.3 * t));
        const auto a = (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * t);
        const auto b = (float) std::sin (juce::MathConstants<double>::twoPi * 1330.0 * t);
        const auto c = (float) std::sin (juce::MathConstants<double>::twoPi * 5100.0 * t);
        const auto late = (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * t + 1.2);
        left[i] = envelope * (0.7f * a + 0.2f * b + 0.05f * c);
        right[i] = envelope * (0.6f * late - 0.3f * b + 0.05f * c);
    }
}

/** The readings of one block: they drift, jitter and now and then pass the rail's tint limits. */
inline sivorn::MeterSnapshot programmeSnapshot (int64_t block)
{
    const auto t = (float) block * 0.013f;
    const auto jitter = (float) ((block * 7919) % 101) / 101.0f - 0.5f;

    sivorn::MeterSnapshot s;
    s.sampleRate = sampleRate;
    s.samplePosition = (uint64_t) (block * blockSize);
    s.numSamples = blockSize;
    s.isPlaying = true;

    auto& r = s.readouts;
    r.momentaryLufs = -14.0f + 7.0f * std::sin (t * 9.5f) + 1.5f * jitter;
    r.shortTermLufs = -13.0f + 5.0f * std::sin (t * 3.5f) + 0.5f * jitter;
    r.integratedLufs = -15.2f + 0.3f * std::sin (t * 0.7f);
    r.truePeakDb = -3.0f + 5.0f * std::sin (t * 5.5f) + 1.5f * jitter;
    r.crestDb = 12.0f + 4.0f * std::cos (t * 2.5f) + jitter;
    r.correlation = 0.62f + 0.3f * std::sin (t * 1.7f);
    return s;
}

/** A spectrogram column: bright bands over a sloping floor that move with the column. */
inline void programmeColumn (int64_t index, std::vector<float>& column)
{
    const auto size = (int) column.size();

    for (int row = 0; row < size; ++row)
    {
        const auto band = std::abs (std::sin (0.02 * (double) (row + 3 * index)));
        const auto pulse = 0.5 + 0.5 * std::sin (0.05 * (double) index);
        column[(size_t) row] = (float) (0.55 * (1.0 - (double) row / size) + 0.45 * pulse * std::pow (band, 4.0));
    }
}

/** Blocks that reach the views in a frame of the given index: 2, 1, 2, 1, ... (about 60 frames a second). */
inline int blocksInFrame (int frame) noexcept { return frame % 2 == 0 ? 2 : 1; }

/** Where the views read from; any left null is not fed. */
struct Queues
{
    sivorn::SnapshotRing* snapshots = nullptr;
    std::function<void (const sivorn::MeterSnapshot&)> onSnapshot; // in place of the ring, for a view alone
    sivorn::FrameFifo<sivorn::PeakFrame>* peaks = nullptr;
    sivorn::BandFrameQueue* bandQueue = nullptr;
    sivorn::FrameFifo<sivorn::BandFrame>* bands = nullptr;
    sivorn::StereoSampleRing* stereo = nullptr;
    sivorn::AudioCaptureRing* capture = nullptr;
    sivorn::SpectrumFifo* spectrum = nullptr;
    bool spectrumOfNoise = false; // the spectrum is fed the programme's noise, not its mix
    sivorn::SpectrogramColumnFifo* columns = nullptr;
};

/** Feeds the programme into the queues one block at a time, as the processor would. */
class Programme
{
public:
    explicit Programme (Queues q) : queues (std::move (q)) {}

    void feedBlock()
    {
        std::vector<float> left (blockSize), right (blockSize), mid (blockSize);
        programmeSamples (block * blockSize, blockSize, left.data(), right.data());

        auto peakLeft = 0.0f, peakRight = 0.0f, peakMid = 0.0f, peakSide = 0.0f, energy = 0.0f;

        for (int i = 0; i < blockSize; ++i)
        {
            mid[(size_t) i] = 0.5f * (left[(size_t) i] + right[(size_t) i]);
            peakLeft = juce::jmax (peakLeft, std::abs (left[(size_t) i]));
            peakRight = juce::jmax (peakRight, std::abs (right[(size_t) i]));
            peakMid = juce::jmax (peakMid, std::abs (mid[(size_t) i]));
            peakSide = juce::jmax (peakSide, std::abs (0.5f * (left[(size_t) i] - right[(size_t) i])));
            energy += mid[(size_t) i] * mid[(size_t) i];
        }

        const auto snapshot = programmeSnapshot (block);

        if (queues.snapshots != nullptr)
            queues.snapshots->push (snapshot);

        if (queues.onSnapshot)
            queues.onSnapshot (snapshot);

        if (queues.peaks != nullptr)
            queues.peaks->push ({ peakLeft, peakRight, peakMid, peakSide, blockSize });

        if (queues.bandQueue != nullptr)
            queues.bandQueue->push (mid.data(), blockSize);

        if (queues.bands != nullptr)
        {
            const auto level = std::sqrt (energy / (float) blockSize);
            queues.bands->push ({ 0.8f * level, level, 0.3f * level, level, blockSize });
        }

        if (queues.stereo != nullptr)
            queues.stereo->write (left.data(), right.data(), blockSize, 2);

        if (queues.capture != nullptr)
        {
            const float* channels[] = { left.data(), right.data() };
            queues.capture->pushMixed (channels, 2, blockSize);
        }

        if (queues.spectrum != nullptr)
        {
            // Drums and hiss, as a real programme often holds: a jagged spectrum whose high
            // bins, many to a pixel, run up and down.
            if (queues.spectrumOfNoise)
                for (auto& sample : mid)
                    sample = 0.3f * (2.0f * noise.nextFloat() - 1.0f);

            queues.spectrum->push (mid.data(), blockSize);
        }

        if (queues.columns != nullptr)
        {
            std::vector<float> column ((size_t) queues.columns->getColumnSize());
            programmeColumn (block, column);
            queues.columns->push (column.data(), (int) column.size());
        }

        ++block;
    }

    void feedFrame (int frame)
    {
        for (int i = 0; i < blocksInFrame (frame); ++i)
            feedBlock();
    }

    int64_t getBlock() const noexcept { return block; }

private:
    Queues queues;
    juce::Random noise { 31 };
    int64_t block = 0;
};

//==============================================================================
/**
    The timers of the views in and below a component, as they would fire in one frame: the
    spectrum's (30 Hz) every other frame, every other view's each frame.
*/
inline void tickViews (juce::Component& root, int frame)
{
    if (auto* editor = dynamic_cast<SivornAudioProcessorEditor*> (&root))
        editor->timerCallback();
    else if (auto* waveform = dynamic_cast<sivorn::WaveformLivePanel*> (&root))
        waveform->timerCallback();
    else if (auto* goniometer = dynamic_cast<sivorn::StereoGoniometerComponent*> (&root))
        goniometer->timerCallback();
    else if (auto* scope = dynamic_cast<sivorn::OscPanel::OscilloscopeComponent*> (&root))
        scope->timerCallback();
    else if (auto* spectrum = dynamic_cast<sivorn::SimpleSpectrumComponent*> (&root))
    {
        if (frame % 2 == 0)
            spectrum->timerCallback();
    }
    else if (auto* spectrogram = dynamic_cast<ScrollingTestSpectrogramComponent*> (&root))
        spectrogram->renderPendingColumns();

    for (auto* child : root.getChildren())
        tickViews (*child, frame);
}

/** Stops every timer below the root, so only tickViews moves the views. */
inline void stopTimers (juce::Component& root)
{
    if (auto* timer = dynamic_cast<juce::Timer*> (&root))
        timer->stopTimer();

    for (auto* child : root.getChildren())
        stopTimers (*child);
}

template <typename ComponentType>
ComponentType* findView (juce::Component& root)
{
    if (auto* typed = dynamic_cast<ComponentType*> (&root))
        return typed;

    for (auto* child : root.getChildren())
        if (auto* found = findView<ComponentType> (*child))
            return found;

    return nullptr;
}

//==============================================================================
/** What a rig has been fed before its first frame, so every view shows a settled picture. */
constexpr int overviewPrefill = 880;
constexpr int spectrumPrefillBlocks = 120;

/** Fills the views' longer memories: the overview's history, the spectrum's smoothing, the spectrogram's image. */
inline void prefill (juce::Component& root, Programme& programme)
{
    if (auto* overview = findView<sivorn::OverviewGraphComponent> (root))
        for (int i = 0; i < overviewPrefill; ++i)
            overview->push (programmeSnapshot (i - overviewPrefill));

    auto* spectrum = findView<sivorn::SimpleSpectrumComponent> (root);
    auto* spectrogram = findView<ScrollingTestSpectrogramComponent> (root);
    const auto spectrogramColumns = spectrogram != nullptr ? spectrogram->getColumnImage().getWidth() * 3 / 2 : 0;

    for (int i = 0; i < juce::jmax (spectrumPrefillBlocks, spectrogramColumns); ++i)
    {
        programme.feedBlock();

        if (spectrum != nullptr && i % 4 == 3)
            spectrum->timerCallback();

        if (spectrogram != nullptr)
            spectrogram->renderPendingColumns();
    }
}

//==============================================================================
/** The whole editor over a prepared processor whose queues the programme feeds. */
struct EditorRig
{
    EditorRig (int width, int height, float scale)
        : display (scale)
    {
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        // The engine makes columns of what reaches the capture ring on a thread of its own;
        // here the programme alone fills its queue, so every run draws the same.
        processor.getSpectrogramEngine()->stopThread (2000);
        editor = std::make_unique<SivornAudioProcessorEditor> (processor);
        editor->setSize (width, height);
        editor->setVisible (true); // as in a window: only a shown component passes repaints on
        stopTimers (*editor);
        editor->timerCallback(); // the spectrogram's queue, made at the prepare, is attached

        Queues queues;
        queues.snapshots = &processor.getSnapshotRing();
        queues.peaks = &processor.getPeakFrameFifo();
        queues.bandQueue = &processor.getBandFrameFifo();
        queues.stereo = &processor.getStereoSampleRing();
        queues.capture = &processor.getCaptureRing();
        queues.spectrum = &processor.getSpectrumFifo();
        queues.columns = processor.getSpectrogramColumnFifo();
        programme = std::make_unique<Programme> (queues);
        prefill (*editor, *programme);
    }

    ~EditorRig()
    {
        editor.reset();
        processor.releaseResources();
    }

    juce::Component& root() { return *editor; }

    ScopedDisplayScale display;
    SivornAudioProcessor processor;
    std::unique_ptr<SivornAudioProcessorEditor> editor;
    std::unique_ptr<Programme> programme;
};

/** The views the rigs below draw alone, each at the size the default layout gives it. */
enum class View { overview, statsRail, spectrogram, spectrum, waveform, goniometer, oscilloscope, spectrumOfNoise };

inline const char* getViewName (View view)
{
    switch (view)
    {
        case View::overview:     return "Overview";
        case View::statsRail:    return "StatsRail";
        case View::spectrogram:  return "Spectrogram";
        case View::spectrum:     return "Spectrum";
        case View::waveform:     return "Waveform";
        case View::goniometer:   return "Goniometer";
        case View::oscilloscope: return "Oscilloscope";
        case View::spectrumOfNoise: return "SpectrumOfNoise";
    }

    return "";
}

/** One view alone with sources of its own, fed by the programme. */
struct ViewRig
{
    ViewRig (View v, float scale)
        : display (scale), view (v)
    {
        const auto layout = sivorn::layoutEditor ({ sivorn::editorDefaultWidth, sivorn::editorDefaultHeight });
        Queues queues;

        switch (view)
        {
            case View::overview:
            {
                auto& overview = place<sivorn::OverviewGraphComponent> (layout.overview);
                queues.onSnapshot = [&overview] (const sivorn::MeterSnapshot& s) { overview.push (s); };
                break;
            }

            case View::statsRail:
            {
                auto& rail = place<sivorn::StatsRailComponent> (layout.statsRail);
                queues.onSnapshot = [&rail] (const sivorn::MeterSnapshot& s) { rail.setReadouts (s.readouts); };
                break;
            }

            case View::spectrogram:
                place<ScrollingTestSpectrogramComponent> (layout.spectrogram).setColumnFifo (&columns);
                queues.columns = &columns;
                break;

            case View::spectrum:
            case View::spectrumOfNoise:
                place<sivorn::SimpleSpectrumComponent> (layout.spectrum).setSource (&spectrumFifo);
                queues.spectrum = &spectrumFifo;
                queues.spectrumOfNoise = view == View::spectrumOfNoise;
                break;

            case View::waveform:
            {
                auto& waveform = place<sivorn::WaveformLivePanel> (layout.waveform);
                waveform.setPeakFifo (&peaks);
                waveform.setBandFifo (&bands);
                queues.peaks = &peaks;
                queues.bands = &bands;
                break;
            }

            case View::goniometer:
            {
                auto& goniometer = place<sivorn::StereoGoniometerComponent> (layout.goniometer);
                goniometer.setSource (&stereo);
                goniometer.setActive (true);
                queues.stereo = &stereo;
                break;
            }

            case View::oscilloscope:
            {
                capture.prepare (1 << 16);
                capture.setSampleRate (sampleRate);
                scopeHistory.setSource (&capture);
                auto& panel = place<sivorn::OscPanel> (layout.oscilloscope);
                panel.setHistory (&scopeHistory);
                panel.setActive (true);
                queues.capture = &capture;
                queues.onSnapshot = [this] (const sivorn::MeterSnapshot& s) { scopeHistory.pull (s.sampleRate); };
                break;
            }
        }

        component->setVisible (true);
        stopTimers (*component);
        programme = std::make_unique<Programme> (queues);
        prefill (*component, *programme);
    }

    juce::Component& root() { return *component; }

    /** Makes the rig's view, at its place in the layout moved to the origin. */
    template <typename ViewType>
    ViewType& place (juce::Rectangle<int> bounds)
    {
        auto made = std::make_unique<ViewType>();
        auto& placed = *made;
        placed.setBounds (bounds.withZeroOrigin());
        component = std::move (made);
        return placed;
    }

    ScopedDisplayScale display;
    View view;
    sivorn::SpectrogramColumnFifo columns { 512, 1024 };
    sivorn::SpectrumFifo spectrumFifo;
    sivorn::FrameFifo<sivorn::PeakFrame> peaks { 2048 };
    sivorn::FrameFifo<sivorn::BandFrame> bands { 4096 };
    sivorn::StereoSampleRing stereo;
    sivorn::AudioCaptureRing capture { 1 << 16 };
    sivorn::ScopeHistory scopeHistory;
    std::unique_ptr<juce::Component> component;
    std::unique_ptr<Programme> programme;
};

} // namespace quavrel::frames
