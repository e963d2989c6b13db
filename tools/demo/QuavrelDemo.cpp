// Opens the real editor in a window over a processor fed with a synthetic programme at
// real-time pace, and can write PNGs of the whole editor and of each view.
//
//   quavrel_demo [--seconds N] [--png-dir DIR] [--check] [--sample-readouts]
//
// Without --seconds it runs until the window is closed. --check makes the exit status
// say whether every PNG written has something drawn in it.

#include "DemoProgramme.h"

#include "engine/processor/PluginProcessor.h"
#include "ui/EditorLayout.h"
#include "ui/HeaderBarMenuRegion.h"
#include "ui/views/OscPanel.h"
#include "ui/views/OverviewGraphComponent.h"
#include "ui/views/ScrollingTestSpectrogramComponent.h"
#include "ui/views/SimpleSpectrumComponent.h"
#include "ui/views/StatsRailComponent.h"
#include "ui/views/StereoGoniometerComponent.h"
#include "ui/views/WaveformLivePanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cxxabi.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace
{
    // Filled by parseOptions. A negative seconds means run until the window closes, and an empty
    // pngFolder means write no images.
    struct Options
    {
        double seconds = -1.0;
        juce::File pngFolder;
        bool check = false;
        bool sampleReadouts = false;
    };

    // Any unknown argument, or a flag missing its value, rejects the whole command line: a
    // trailing --seconds fails the i + 1 < argc test and falls to the else. A repeated flag keeps
    // its last value, and a non-numeric duration parses as 0.
    bool parseOptions (int argc, char** argv, Options& options)
    {
        for (int i = 1; i < argc; ++i)
        {
            const juce::String arg (argv[i]);

            if (arg == "--seconds" && i + 1 < argc)
                options.seconds = juce::String (argv[++i]).getDoubleValue();
            else if (arg == "--png-dir" && i + 1 < argc)
                options.pngFolder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
            else if (arg == "--check")
                options.check = true;
            else if (arg == "--sample-readouts")
                options.sampleReadouts = true;
            else
                return false;
        }

        return true;
    }

    class DemoWindow : public juce::DocumentWindow
    {
    public:
        explicit DemoWindow (juce::Component& content)
            : juce::DocumentWindow ("Quavrel demo", juce::Colours::black, juce::DocumentWindow::closeButton)
        {
            setUsingNativeTitleBar (false);
            // The editor is not owned by the window, so the application deletes it itself.
            // Resize-to-fit makes the window take the editor's size, which centreWithSize keeps
            // while centring.
            setContentNonOwned (&content, true);
            setResizable (true, false);
            centreWithSize (getWidth(), getHeight());
            setVisible (true);
        }

        // Only records the press; the application's timer sees the flag and quits.
        void closeButtonPressed() override { closed = true; }

        bool closed = false;
    };

    juce::String shortTypeName (const juce::Component& c)
    {
        int status = 0;
        // __cxa_demangle returns a malloc'd string, hence std::free as deleter; status is nonzero
        // on failure, and the mangled name is used instead.
        std::unique_ptr<char, void (*) (void*)> demangled (abi::__cxa_demangle (typeid (c).name(), nullptr, nullptr, &status), std::free);
        const juce::String full (status == 0 ? demangled.get() : typeid (c).name());
        // Keeps the text after the last scope operator, so sivorn::OscPanel becomes OscPanel.
        return full.fromLastOccurrenceOf ("::", false, false);
    }

    /** Something is drawn: more than one colour, and not just a few stray pixels. */
    bool hasContent (const juce::Image& image)
    {
        // A histogram of exact ARGB values; the most frequent one is taken as the background.
        std::map<juce::uint32, int> counts;
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < data.height; ++y)
            for (int x = 0; x < data.width; ++x)
                ++counts[data.getPixelColour (x, y).getARGB()];

        int dominant = 0;

        for (const auto& entry : counts)
            dominant = juce::jmax (dominant, entry.second);

        const auto total = data.width * data.height;
        // For a 100 × 100 image the non-dominant pixels must exceed 0.002 × 10000 = 20.
        return counts.size() > 1 && (double) (total - dominant) > 0.002 * (double) total;
    }

    /** Near-white pixels in an area: text drawn in white shows here when the font resolved. */
    int countBrightPixels (const juce::Image& image, juce::Rectangle<int> area)
    {
        int n = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.7f)
                    ++n;

        return n;
    }

    template <typename Test>
    int countPixels (const juce::Image& image, juce::Rectangle<int> area, Test&& test)
    {
        int n = 0;
        // Clipped to the image, so an area reaching past its edges only counts pixels that exist.
        area = area.getIntersection (image.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += test (image.getPixelAt (x, y)) ? 1 : 0;

        return n;
    }

    /** A new view of the same kind and size, as it draws with no signal; null for views without such a state. */
    std::unique_ptr<juce::Component> makeEmptyTwin (const juce::Component& view)
    {
        std::unique_ptr<juce::Component> twin;

        if (dynamic_cast<const sivorn::WaveformLivePanel*> (&view) != nullptr)
            twin = std::make_unique<sivorn::WaveformLivePanel>();
        else if (dynamic_cast<const sivorn::StereoGoniometerComponent*> (&view) != nullptr)
            twin = std::make_unique<sivorn::StereoGoniometerComponent>();
        else if (dynamic_cast<const sivorn::OscPanel*> (&view) != nullptr)
            twin = std::make_unique<sivorn::OscPanel>();

        // Same size as the view, so its snapshot lines up pixel for pixel with the view's.
        if (twin != nullptr)
            twin->setSize (view.getWidth(), view.getHeight());

        return twin;
    }

    /** Pixels of two images of one size that differ visibly. */
    int countDifferingPixels (const juce::Image& a, const juce::Image& b)
    {
        int n = 0;

        for (int y = 0; y < a.getHeight(); ++y)
        {
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);

                // Alpha is ignored; differences of 10, 10 and 5 sum to 25 and count.
                if (std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen())
                      + std::abs (p.getBlue() - q.getBlue()) > 24)
                    ++n;
            }
        }

        return n;
    }

    /**
        Why a view fed by the programme shows none of it, or nothing when it does: its frame,
        grid and "no data" text alone do not count.
    */
    juce::String findMissingSignal (juce::Component& view, const juce::Image& image)
    {
        if (auto* spectrum = dynamic_cast<sivorn::SimpleSpectrumComponent*> (&view))
        {
            // The two cyan lines; the grid and the text are grey.
            const auto linePixels = countPixels (image, image.getBounds(), [] (juce::Colour c)
            {
                // Needs green and blue both above 150 and green 40 over red: (100, 200, 200)
                // passes, grey (180, 180, 180) does not.
                return c.getGreen() > 150 && c.getBlue() > 150 && c.getGreen() > c.getRed() + 40;
            });

            // The component's own flag and the drawn pixels must both agree before the spectrum
            // passes.
            return spectrum->hasSpectrum() && linePixels > 100 ? juce::String() : "no spectrum is drawn";
        }

        if (auto* spectrogram = dynamic_cast<ScrollingTestSpectrogramComponent*> (&view))
        {
            const auto area = spectrogram->getSpectroArea();
            const auto lit = countPixels (image, area, [] (juce::Colour c) { return c.getBrightness() > 0.05f; });
            // More than 2% of the area must be lit: a 400 × 200 area needs over 1600 pixels.
            return lit > area.getWidth() * area.getHeight() / 50 ? juce::String() : "no spectrogram columns are drawn";
        }

        // The waveform, goniometer and oscilloscope: more than the same view draws empty.
        if (auto twin = makeEmptyTwin (view))
        {
            const auto empty = twin->createComponentSnapshot (twin->getLocalBounds(), true, 1.0f);
            const auto drawn = countDifferingPixels (image, empty);
            // At least 40 differing pixels, or 0.1% of the image when that is larger: 400 × 300
            // needs 120.
            return drawn >= juce::jmax (40, image.getWidth() * image.getHeight() / 1000) ? juce::String()
                                                                                        : "nothing beyond the empty view is drawn";
        }

        // Views not matched above are not checked, and an empty reason means no failure.
        return {};
    }

    class PngWriter
    {
    public:
        PngWriter (juce::File folderToUse, bool checkContent) : folder (std::move (folderToUse)), check (checkContent) {}

        void write (const juce::String& name, const juce::Image& image)
        {
            const auto file = folder.getChildFile (name + ".png");
            // Removed first so an open or write failure cannot leave a previous run's PNG in
            // place.
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat png;
            // Short-circuits, so no encoding is attempted when the file did not open.
            const auto written = out.openedOk() && png.writeImageToStream (image, out);
            const auto drawn = hasContent (image);

            std::cout << (written ? "wrote " : "could not write ") << file.getFullPathName()
                      << " (" << image.getWidth() << " x " << image.getHeight() << ")"
                      << (drawn ? "" : " BLANK") << std::endl;

            // A write failure always fails the run; a blank image fails it only under --check.
            if (! written || (check && ! drawn))
                ok = false;
        }

        void fail (const juce::String& why)
        {
            std::cout << "FAILED: " << why << std::endl;
            // Unlike a blank image, a fail call clears ok whether or not --check was given.
            ok = false;
        }

        bool ok = true;

    private:
        juce::File folder;
        bool check;
    };

    void writeEditorPngs (juce::Component& editor, PngWriter& writer)
    {
        // One snapshot of the whole editor; the header image is cut from it rather than drawn
        // again.
        const auto whole = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        writer.write ("editor", whole);

        // Recomputed for the editor's current bounds to find the header strip and the title area.
        const auto layout = sivorn::layoutEditor (editor.getLocalBounds());
        writer.write ("header", whole.getClippedImage (layout.headerStrip));

        // Fewer than 20 bright pixels in the title area is taken as text that never rendered.
        if (countBrightPixels (whole, layout.title) < 20)
            writer.fail ("the title text is not drawn: no font resolved");

        // Every view, whether shown or kept hidden like the top bar; plain buttons and labels are part of the header,
        // and the header menu's click area draws nothing.
        for (auto* child : editor.getChildren())
        {
            // Zero-sized children have nothing to snapshot; the other skipped types are header
            // parts, not views of their own.
            if (child->getBounds().isEmpty() || dynamic_cast<juce::Button*> (child) != nullptr
                  || dynamic_cast<juce::Label*> (child) != nullptr || dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr
                  || dynamic_cast<sivorn::HeaderBarMenuRegion*> (child) != nullptr)
                continue;

            const auto image = child->createComponentSnapshot (child->getLocalBounds(), true, 1.0f);
            writer.write (shortTypeName (*child), image);

            // A view can be written and still fail when its image shows no signal.
            if (const auto missing = findMissingSignal (*child, image); missing.isNotEmpty())
                writer.fail (shortTypeName (*child) + ": " + missing);
        }
    }

    /** The rail and the graph fed with made-up readings, to show their drawing before real readings arrive. */
    void writeSampleReadoutPngs (PngWriter& writer)
    {
        // Sized from the default editor layout rather than the live editor, so these images do not
        // depend on the window's size.
        const auto layout = sivorn::layoutEditor ({ sivorn::editorDefaultWidth, sivorn::editorDefaultHeight });
        sivorn::StatsRailComponent rail;
        sivorn::OverviewGraphComponent graph;
        rail.setSize (layout.statsRail.getWidth(), layout.statsRail.getHeight());
        graph.setSize (layout.overview.getWidth(), layout.overview.getHeight());

        sivorn::MeterSnapshot snapshot;

        // 900 made-up readings sweep the graph's history; t runs from 0 to 0.999, so momentary
        // LUFS swings between -26 and -10.
        for (int i = 0; i < 900; ++i)
        {
            const auto t = (float) i / 900.0f;
            auto& r = snapshot.readouts;
            r.momentaryLufs = -18.0f + 8.0f * std::sin (t * 19.0f);
            r.shortTermLufs = -16.0f + 5.0f * std::sin (t * 7.0f);
            r.integratedLufs = -15.2f;
            r.truePeakDb = -4.0f + 6.0f * std::sin (t * 11.0f);
            r.crestDb = 12.0f + 4.0f * std::cos (t * 5.0f);
            r.correlation = 0.62f;
            graph.push (snapshot);
        }

        // The rail shows only the last reading, the one left in snapshot after the loop.
        rail.setReadouts (snapshot.readouts);
        writer.write ("sample-StatsRailComponent", rail.createComponentSnapshot (rail.getLocalBounds(), true, 1.0f));
        writer.write ("sample-OverviewGraphComponent", graph.createComponentSnapshot (graph.getLocalBounds(), true, 1.0f));
    }
}

//==============================================================================
/**
    A real JUCE application, as the stand-alone one is: only then does JUCE install its
    X error handlers, without which Xlib ends the process at the first harmless error.
*/
class DemoApplication : public juce::JUCEApplication,
                        private juce::Timer
{
public:
    const juce::String getApplicationName() override { return "Quavrel demo"; }
    const juce::String getApplicationVersion() override { return "2.2.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        // Rebuilt as argv for parseOptions, which starts at index 1, so a program name is put in
        // front of JUCE's parameter list.
        const auto args = getCommandLineParameterArray();
        std::vector<std::string> storage { "quavrel_demo" };

        for (const auto& a : args)
            storage.push_back (a.toStdString());

        std::vector<char*> argv;

        for (auto& a : storage)
            argv.push_back (a.data());

        if (! parseOptions ((int) argv.size(), argv.data(), options))
        {
            std::cerr << "usage: quavrel_demo [--seconds N] [--png-dir DIR] [--check] [--sample-readouts]" << std::endl;
            setApplicationReturnValue (2);
            quit();
            return;
        }

        processor = std::make_unique<SivornAudioProcessor>();
        // The feeder's constructor sets the channel layout and play head and calls prepareToPlay
        // before the editor is made.
        feeder = std::make_unique<quavrel::demo::DemoFeeder> (*processor, 48000.0, 512);
        editor.reset (processor->createEditorIfNeeded());

        if (editor == nullptr)
        {
            std::cerr << "the processor made no editor" << std::endl;
            setApplicationReturnValue (1);
            quit();
            return;
        }

        window = std::make_unique<DemoWindow> (*editor);
        feeder->start();
        // With no --seconds this lies in the past, which is harmless because timerCallback ignores
        // endMs when seconds is negative.
        endMs = juce::Time::getMillisecondCounterHiRes() + options.seconds * 1000.0;
        // Polls 20 times a second for a closed window or elapsed time.
        startTimerHz (20);
    }

    void shutdown() override
    {
        // Order matters. No timer callback and no processBlock may run during teardown, and the
        // window must let go of the non-owned editor before it is deleted. The processor goes
        // last, since the feeder's destructor still calls it.
        stopTimer();

        // Null checks, since initialise may have quit before creating these.
        if (feeder != nullptr)
            feeder->stop();

        if (window != nullptr)
            window->clearContentComponent();

        // Tells the processor its editor is going away before the editor is destroyed.
        if (editor != nullptr)
            processor->editorBeingDeleted (editor.get());

        window.reset();
        editor.reset();
        feeder.reset();
        processor.reset();
    }

    void systemRequestedQuit() override { quit(); }

private:
    void timerCallback() override
    {
        // A negative duration never times out; only closing the window ends such a run.
        const auto timeIsUp = options.seconds >= 0.0 && juce::Time::getMillisecondCounterHiRes() >= endMs;

        if (! window->closed && ! timeIsUp)
            return;

        stopTimer();
        // The feeder is stopped before the snapshots, so the block count is final and no block is
        // processed while the views are captured.
        feeder->stop();
        std::cout << "blocks processed: " << feeder->getNumBlocksProcessed() << std::endl;

        auto ok = true;

        // A default File means --png-dir was not given, and the exit status is then 0.
        if (options.pngFolder != juce::File())
        {
            options.pngFolder.createDirectory();
            PngWriter writer (options.pngFolder, options.check);
            writeEditorPngs (*editor, writer);

            if (options.sampleReadouts)
                writeSampleReadoutPngs (writer);

            ok = writer.ok;
        }

        setApplicationReturnValue (ok ? 0 : 1);
        quit();
    }

    Options options;
    std::unique_ptr<SivornAudioProcessor> processor;
    std::unique_ptr<quavrel::demo::DemoFeeder> feeder;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<DemoWindow> window;
    double endMs = 0.0;
};

// START_JUCE_APPLICATION refuses to compile against the plug-in's settings; this is what it expands to.
juce::JUCEApplicationBase* juce_CreateApplication();
// The factory JUCE calls to make the application object.
juce::JUCEApplicationBase* juce_CreateApplication() { return new DemoApplication(); }

int main (int argc, char* argv[])
{
    // Set before JUCE's main, which builds the application through this factory and runs the
    // message loop.
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
