/*
 * Checks the processor's debug logging: which block numbers the block rule picks, the order of the
 * lines a processor writes over its whole life, and how long the log writer keeps running. The
 * lifetime test writes two unique marker lines around one processor's construction, preparation,
 * three blocks and release. It then reads back only the lines between the markers and matches the
 * lines the processor owes against them in order. The last test checks that the writer keeps
 * running while any processor is alive and stops after the last one is destroyed.
 */
#include "engine/log/DebugLog.h"
#include "engine/processor/PluginProcessor.h"
#include "engine/processor/ProcessBlockLogging.h"
#include "support/HostDriver.h"
#include "support/LogLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using sivorn::DebugLog;
using quavrel::test::countOf;
using quavrel::test::linesOf;
using quavrel::test::waitForLine;

namespace
{
    juce::File processLogFile() { return DebugLog::instance().getCurrentFile(); }

    /** The lines strictly between two marker lines of the process log. */
    std::vector<std::string> linesBetween (const std::string& begin, const std::string& end)
    {
        // The search for the end marker starts at the begin marker, so an end line written earlier
        // in the file is never matched. If either marker is missing the result is empty; for lines
        // [a, B, x, y, E] with markers B and E it is {x, y}.
        const auto lines = linesOf (processLogFile());
        const auto from = std::find (lines.begin(), lines.end(), begin);
        const auto to = std::find (from, lines.end(), end);

        if (from == lines.end() || to == lines.end())
            return {};

        return { from + 1, to };
    }

    // A fresh Uuid after the word makes each run's markers unique, so lines left in the same file
    // by earlier runs cannot be taken as this run's slice.
    std::string marker (const char* what) { return what + (" " + juce::Uuid().toString().toStdString()); }
}

struct BlockRuleCase
{
    uint64_t block;
    bool logged;
};

class ProcessBlockLogRule : public testing::TestWithParam<BlockRuleCase> {};

TEST_P (ProcessBlockLogRule, FirstFiveThenPowersOfTwo)
{
    EXPECT_EQ (sivorn::isLoggedBlock (GetParam().block), GetParam().logged);
}

// 0 to 4 are the first five blocks; 8, 1024 and 2^63 (the largest power of two a uint64_t holds)
// are powers of two; 5, 6, 7, 12, 1025 and 2^63 + 1 are neither. Test names come from the block
// number, for example Block1024.
INSTANTIATE_TEST_SUITE_P (Table, ProcessBlockLogRule, testing::Values (
    BlockRuleCase { 0, true }, BlockRuleCase { 1, true }, BlockRuleCase { 4, true }, BlockRuleCase { 5, false },
    BlockRuleCase { 6, false }, BlockRuleCase { 7, false }, BlockRuleCase { 8, true }, BlockRuleCase { 12, false },
    BlockRuleCase { 1024, true }, BlockRuleCase { 1025, false }, BlockRuleCase { uint64_t (1) << 63, true },
    BlockRuleCase { (uint64_t (1) << 63) + 1, false }),
    [] (const auto& caseInfo) { return "Block" + std::to_string (caseInfo.param.block); });

// One processor's whole life in the log: every line it owes, in order, and no more
// descriptive block lines than the rule allows.
TEST (ProcessorLogThreads, LifeOfAProcessorInTheLog)
{
    DebugLog::initialise(); // stays open for the whole test, whatever the processor does
    const auto begin = marker ("begin"), end = marker ("end");
    DebugLog::log ("Test", begin.c_str());

    {
        SivornAudioProcessor processor;
        quavrel::test::HostDriver host (processor, 48000.0, 512);
        host.prepare();
        // The block sizes are 512, 0 and 512; the empty middle block still logs its start line but
        // not the enqueue lines.
        host.run (3, [] (int i) { return i == 1 ? 0 : 512; });
        processor.releaseResources();
    }

    DebugLog::log ("Test", end.c_str());
    // The end marker must be in the file before shutdown and the read, or the slice between the
    // markers would come back empty.
    ASSERT_TRUE (waitForLine (processLogFile(), "[Test] " + end));
    DebugLog::shutdown();

    const auto lines = linesBetween ("[Test] " + begin, "[Test] " + end);

    const std::vector<std::string> owed {
        "[CRASH] site=LVL_CTOR_START detail=LevelMetricsEngine ctor",
        "[LevelMetricsEngine] Constructed",
        "[CRASH] site=LVL_CTOR_END detail=LevelMetricsEngine ctor end",
        "[CRASH] site=P_CONSTRUCT_START detail=Processor ctor begin",
        "[CRASH] site=P_CONSTRUCT_END detail=Processor ctor end",
        "[CRASH] site=P_PREPARE_START detail=prepareToPlay",
        "[Processor] prepareToPlay sr=48000.00 bs=512",
        "[CRASH] site=P_PREPARE_METRICS detail=Configuring LevelMetricsEngine",
        "[CRASH] site=P_PROCESS_BLOCK_TOP detail=processBlock start",
        "[CRASH] site=P_PROCESS_BEFORE_METRICS_ENQUEUE detail=About to enqueue to LevelMetricsEngine",
        "[CRASH] site=LVL_ENQUEUE_START detail=pushBlock",
        "[CRASH] site=LVL_FIFO_WRITE detail=writing mono samples",
        "[CRASH] site=P_PROCESS_BLOCK_TOP detail=processBlock start",
        "[CRASH] site=P_PROCESS_BLOCK_TOP detail=processBlock start",
        "[CRASH] site=P_RELEASE_START detail=releaseResources",
        "[Processor] releaseResources",
        "[CRASH] site=P_DTOR_START detail=Processor dtor begin",
        "[CRASH] site=LVL_DTOR_START detail=LevelMetricsEngine dtor",
        "[LevelMetricsEngine] Destroyed",
    };

    // Other components add lines of their own; the processor's must appear in this order.
    auto next = lines.begin();

    // Each search starts one past the previous match, so the owed lines must appear in this order.
    // Repeated owed lines, such as the three block-start lines, each need their own occurrence,
    // while lines from other components may sit between them.
    for (const auto& line : owed)
    {
        next = std::find (next, lines.end(), line);
        ASSERT_NE (next, lines.end()) << "missing or out of order: " << line;
        ++next;
    }

    EXPECT_EQ (countOf (lines, "[CRASH] site=P_PROCESS_BLOCK_TOP detail=processBlock start"), 3);
    EXPECT_EQ (countOf (lines, "[CRASH] site=LVL_ENQUEUE_START detail=pushBlock"), 2); // the empty block stops early

    long blockLines = 0;

    for (const auto& line : lines)
    {
        unsigned long long block = 0;
        int channels = 0, samples = 0, nonRealtime = 0;

        // rfind at position 0 is a starts-with test, so only descriptive block lines are counted
        // and parsed.
        if (line.rfind ("[ProcessBlock] ", 0) != 0)
            continue;

        ++blockLines;
        // All four fields must parse; a changed line format fails here and prints the line.
        ASSERT_EQ (std::sscanf (line.c_str(), "[ProcessBlock] block=%llu channels=%d samples=%d nonRealtime=%d",
                                &block, &channels, &samples, &nonRealtime), 4) << line;
        EXPECT_TRUE (sivorn::isLoggedBlock (block)) << line;
        EXPECT_EQ (channels, 2);
        // Zero samples comes from the empty second block.
        EXPECT_TRUE (samples == 512 || samples == 0) << line;
        EXPECT_EQ (nonRealtime, 0);
    }

    // Only three blocks ran, so at most three block lines can exist; the rule decides which of
    // them appear.
    EXPECT_LE (blockLines, 3);
}

// Hosts make and drop probe instances all the time; dropping one must not end the log
// for another that is still alive, and the last one leaves no writer behind.
TEST (ProcessorLogThreads, SecondProcessorKeepsLoggingAfterTheFirstIsGone)
{
    auto first = std::make_unique<SivornAudioProcessor>();
    auto second = std::make_unique<SivornAudioProcessor>();
    // Destroying the first processor while the second is alive must leave the writer running, and
    // the second's preparation must still reach the file.
    first.reset();

    EXPECT_TRUE (DebugLog::instance().isWriterRunning());
    second->prepareToPlay (47123.0, 333);
    EXPECT_TRUE (waitForLine (processLogFile(), "[Processor] prepareToPlay sr=47123.00 bs=333"));

    second.reset();
    // With no processor left, the writer must be stopped.
    EXPECT_FALSE (DebugLog::instance().isWriterRunning());
}
