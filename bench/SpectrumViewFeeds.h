#pragma once

#include "engine/meters/SpectrumFifo.h"
#include "engine/processor/PluginProcessor.h"
#include "ui/views/ScrollingTestSpectrogramComponent.h"
#include "ui/views/SimpleSpectrumComponent.h"

#include <cmath>
#include <vector>

// The spectrum and the spectrogram fed as a programme would feed them, so their drawing
// benchmarks draw what a user sees rather than empty views.
namespace quavrel::bench
{
    /** 2048 samples of noise with three tones above it: a busy spectrum with peaks to label. */
    inline void pushProgramme (sivorn::SpectrumFifo& fifo, int block, juce::Random& random)
    {
        std::vector<float> samples ((size_t) sivorn::SpectrumFifo::fftSize);

        for (size_t i = 0; i < samples.size(); ++i)
        {
            const auto n = (double) ((size_t) block * samples.size() + i);
            samples[i] = 0.05f * (2.0f * random.nextFloat() - 1.0f)
                       + 0.30f * (float) std::sin (0.0572 * n)    // 437 Hz
                       + 0.12f * (float) std::sin (0.4320 * n)    // 3.3 kHz
                       + 0.06f * (float) std::sin (1.3100 * n);   // 10 kHz
        }

        fifo.push (samples.data(), (int) samples.size());
    }

    /** Enough transforms for the smoothed line to settle on the programme. */
    inline void settleSpectrum (sivorn::SimpleSpectrumComponent& view, sivorn::SpectrumFifo& fifo)
    {
        juce::Random random (17);

        for (int block = 0; block < 40; ++block)
        {
            pushProgramme (fifo, block, random);
            view.timerCallback();
        }
    }

    /** A column with a few bright bands over a sloping floor, shifted a little each time. */
    inline std::vector<float> makeColumn (int size, int index)
    {
        std::vector<float> column ((size_t) size);

        for (int row = 0; row < size; ++row)
        {
            const auto band = std::abs (std::sin (0.02 * (double) (row + index)));
            column[(size_t) row] = (float) (0.6 * (1.0 - (double) row / size) + 0.4 * band * band * band * band);
        }

        return column;
    }

    /** The image filled once and a half over, so it is drawn in two pieces. */
    inline void fillSpectrogram (ScrollingTestSpectrogramComponent& view, sivorn::SpectrogramColumnFifo& fifo)
    {
        const auto width = view.getColumnImage().getWidth();

        for (int i = 0; i < width + width / 2; ++i)
        {
            const auto column = makeColumn (fifo.getColumnSize(), i);
            fifo.push (column.data(), (int) column.size());
            view.renderPendingColumns();
        }
    }

    /** Both views of an editor fed through the processor's own queues. */
    inline void feedSpectrumViews (juce::Component& editor, SivornAudioProcessor& processor)
    {
        for (auto* child : editor.getChildren())
        {
            if (auto* spectrum = dynamic_cast<sivorn::SimpleSpectrumComponent*> (child))
                settleSpectrum (*spectrum, processor.getSpectrumFifo());

            if (auto* spectrogram = dynamic_cast<ScrollingTestSpectrogramComponent*> (child))
                fillSpectrogram (*spectrogram, *processor.getSpectrogramColumnFifo());
        }
    }
}
