#pragma once

#include "engine/meters/GatedBlockIndex.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace quavrel::test
{

/**
    The analyser's blocks of a long session, as the loudness history sees them (a sum of
    squares and a length), without the audio: 62.5 blocks of 768 frames a second, as at 48 kHz.

    The level moves the way a day of work does: hours at different levels (loud, quiet and
    very quiet ones), a drift of several decibels over tens of minutes and a faster wobble on
    top. Within that, passages of 20 s to 200 s of four kinds: music (block powers spread over
    some 15 dB), noise (within a few tenths of a decibel), a steady tone (every block of the
    passage at one power) and rests (silence). The ungated mean, and with it the gate, drifts
    across many cells of the history's grid.
*/
class LongProgramme
{
public:
    static constexpr double blocksPerSecond = 62.5;
    static constexpr int32_t blockLength = 768;

    explicit LongProgramme (juce::int64 seed = 20240611) : random (seed) {}

    sivorn::LoudnessBlock next()
    {
        const auto t = (double) block++ / blocksPerSecond;

        if (passageLeft-- <= 0)
            startPassage (t);

        double powerDb = 0.0;

        switch (kind)
        {
            case Kind::music:  powerDb = levelDb (t) + 5.0 * gaussian(); break;
            case Kind::noise:  powerDb = levelDb (t) + 0.15 * gaussian(); break;
            case Kind::tone:   powerDb = toneDb; break;
            case Kind::rest:   return { 0.0, blockLength };
        }

        return { std::pow (10.0, powerDb / 10.0) * blockLength, blockLength };
    }

    static int64_t blocksIn (double hours) { return (int64_t) (hours * 3600.0 * blocksPerSecond); }

    /** Plays the same programme several times: start before each run, then step (index, block) for each block. */
    template <typename Start, typename Step>
    static void replay (int runs, int64_t numBlocks, Start&& start, Step&& step)
    {
        for (int run = 0; run < runs; ++run)
        {
            start();
            LongProgramme programme;

            for (int64_t b = 0; b < numBlocks; ++b)
                step (b, programme.next());
        }
    }

private:
    enum class Kind { music, noise, tone, rest };

    double levelDb (double t) const
    {
        static constexpr double hourLevels[] = { -18, -22, -34, -16, -28, -44, -14, -24, -38, -20, -12, -30 };
        const auto hour = (size_t) (t / 3600.0) % std::size (hourLevels);
        return hourLevels[hour] + 5.0 * std::sin (t * juce::MathConstants<double>::twoPi / 1400.0)
                                + 2.0 * std::sin (t * juce::MathConstants<double>::twoPi / 97.0);
    }

    void startPassage (double t)
    {
        passageLeft = (int) ((20.0 + 180.0 * random.nextDouble()) * blocksPerSecond);
        const auto pick = random.nextInt (10);
        kind = pick < 5 ? Kind::music : pick < 7 ? Kind::noise : pick < 9 ? Kind::tone : Kind::rest;
        toneDb = levelDb (t) - 6.0 * random.nextDouble();
    }

    /** Roughly normal, mean 0 and deviation 1. */
    double gaussian() { return (random.nextDouble() + random.nextDouble() + random.nextDouble() - 1.5) * 2.0; }

    juce::Random random;
    int64_t block = 0;
    int passageLeft = 0;
    Kind kind = Kind::music;
    double toneDb = 0.0;
};

} // namespace quavrel::test
