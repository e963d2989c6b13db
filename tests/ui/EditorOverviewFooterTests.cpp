/*
 * Paces blocks through the processor as a real-time host would at 48 kHz, runs ten seconds of
 * editor ticks, then checks how the overview graph's footer labels the span its entries cover. The
 * test runs once per block length and transport state (playing, looping, stopped, or no play head
 * at all). The footer must read "Last 1 second" after the first tick, and the case's expected text
 * at the end.
 */
#include "engine/processor/PluginProcessor.h"
#include "support/HostDriver.h"
#include "support/UiTestSupport.h"
#include "ui/PluginEditor.h"
#include "ui/views/OverviewGraphComponent.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    enum class Transport { playing, looping, stopped, none };

    struct FooterCase
    {
        const char* name;
        int blockLength;
        Transport transport;
        const char* expectedFooter;
    };

    // At 48 kHz the editor's 60 Hz loop hands the graph each block and one transport entry
    // a tick: 900 entries are 5.85 s in blocks of 512, 1.11 s in blocks of 64.
    const FooterCase footerCases[] = {
        { "PlayingIn512FrameBlocks", 512, Transport::playing, "Last 6 seconds" },
        { "LoopingIn512FrameBlocks", 512, Transport::looping, "Last 6 seconds" },
        { "StoppedIn512FrameBlocks", 512, Transport::stopped, "Last 6 seconds" },
        { "NoPlayHeadIn512FrameBlocks", 512, Transport::none, "Last 6 seconds" },
        { "PlayingIn64FrameBlocks", 64, Transport::playing, "Last 1 second" },
    };

    class EditorOverviewFooter : public testing::TestWithParam<FooterCase> {};
}

// Blocks as a host paces them in real time, and the editor's ticks between them.
TEST_P (EditorOverviewFooter, StatesTheSpanTheEditorLoopFilled)
{
    const auto& c = GetParam();
    constexpr double rate = 48000.0;

    SivornAudioProcessor processor;
    quavrel::test::HostDriver host (processor, rate, c.blockLength);
    const auto blockSeconds = c.blockLength / rate;

    // For the none case no play head is installed at all.
    if (c.transport != Transport::none)
    {
        host.setPlayHead ([&c, blockSeconds] (int index)
        {
            // The play head starts at 2 s and advances one block per index; for example, index 10
            // in 512-frame blocks is 2 + 10 × 512 / 48000 ≈ 2.107 s.
            const auto seconds = 2.0 + index * blockSeconds;

            switch (c.transport)
            {
                // Wrapping by 0.75 s keeps the position within [2, 2.75), so the transport keeps
                // jumping back while it plays.
                case Transport::looping: return quavrel::test::Position (quavrel::test::makePosition (2.0 + std::fmod (seconds, 0.75), 120.0, true));
                case Transport::stopped: return quavrel::test::Position (quavrel::test::makePosition (2.0, 120.0, false));
                case Transport::playing:
                case Transport::none:    break;
            }

            return quavrel::test::Position (quavrel::test::makePosition (seconds, 120.0, true));
        });
    }

    host.prepare();
    SivornAudioProcessorEditor editor (processor);
    auto* overview = quavrel::test::findChild<sivorn::OverviewGraphComponent> (editor);
    ASSERT_NE (overview, nullptr);

    int blocks = 0;

    // 600 ticks at 60 Hz stand for ten seconds.
    for (int tick = 1; tick <= 60 * 10; ++tick)
    {
        // Processes each block that ends by this tick's time. At tick 1 the limit is 800 frames:
        // one 512-frame block fits, or twelve 64-frame blocks.
        while ((blocks + 1) * c.blockLength <= (int) (rate * tick / 60.0))
            host.processOne (blocks++, c.blockLength);

        editor.timerCallback();

        if (tick == 1)
        {
            ASSERT_EQ (overview->getFooterText(), juce::String ("Last 1 second"));
        }
    }

    // Ten seconds make about 937 blocks of 512 frames or 7500 of 64, yet the graph holds 900
    // entries.
    ASSERT_EQ (overview->getNumSamples(), 900);
    EXPECT_EQ (overview->getFooterText(), juce::String (c.expectedFooter));
}

INSTANTIATE_TEST_SUITE_P (Cases, EditorOverviewFooter, testing::ValuesIn (footerCases),
                          quavrel::test::CaseName());
