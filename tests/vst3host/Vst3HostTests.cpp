// Loads the built Quavrel.vst3 the way a VST3 host does, through JUCE's VST3 hosting,
// so the bundle, its factory and the VST3 wrapper are tested along with the processor.

#include "Vst3TestHost.h"
#include "support/JuceVst3Trailer.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

using quavrel::test::PassThroughChecker;
using quavrel::test::waitFor;

namespace
{
    void pumpMessages (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    juce::MemoryBlock stateOf (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock state;
        instance.getStateInformation (state);
        return state;
    }

    juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (input);
        layout.outputBuses.add (output);
        return layout;
    }

    /** What a host hands back for a plug-in whose component state is the given one. */
    juce::MemoryBlock hostStateWithComponent (const juce::MemoryBlock& componentState)
    {
        juce::XmlElement state ("VST3PluginState");
        state.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());

        juce::MemoryBlock wrapped;
        juce::AudioProcessor::copyXmlToBinary (state, wrapped);
        return wrapped;
    }

    juce::MemoryBlock componentStateOf (juce::AudioPluginInstance& instance)
    {
        const auto saved = stateOf (instance);
        juce::MemoryBlock componentState;

        if (const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize()))
            if (const auto* component = xml->getChildByName ("IComponent"))
                componentState.fromBase64Encoding (component->getAllSubText());

        return componentState;
    }

    // A state of the plug-in's own, with a project that differs from a fresh one.
    const std::string stateWithTempo97 = R"({"sivorn_state": {"bpm": 97}, "apvts": ""})";

    juce::MemoryBlock stateWithTrailer (const std::string& ownState, juce::uint64 declaredSize, const std::string& privateData)
    {
        const auto state = ownState + quavrel::test::juceTrailerDeclaring (declaredSize, privateData);
        return juce::MemoryBlock (state.data(), state.size());
    }
}

class Vst3Host : public testing::Test
{
protected:
    void SetUp() override
    {
        description = quavrel::test::describeBuiltVst3 (format);
        ASSERT_NE (description, nullptr) << "no single plug-in in " << quavrel::test::getBuiltVst3Bundle().getFullPathName();
    }

    std::unique_ptr<juce::AudioPluginInstance> create()
    {
        juce::String error;
        auto instance = quavrel::test::createBuiltVst3 (format, *description, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    juce::VST3PluginFormat format;
    std::unique_ptr<juce::PluginDescription> description;
};

TEST_F (Vst3Host, BundleDescribesOneStereoEffect)
{
    EXPECT_EQ (description->name, "Quavrel");
    EXPECT_EQ (description->manufacturerName, "Pelmora Works");
    EXPECT_EQ (description->version, "2.2.0");
    EXPECT_EQ (description->pluginFormatName, "VST3");
    EXPECT_FALSE (description->isInstrument);
    EXPECT_EQ (description->numInputChannels, 2);
    EXPECT_EQ (description->numOutputChannels, 2);

    auto instance = create();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
}

//==============================================================================
struct Vst3LayoutCase
{
    const char* name;
    juce::AudioChannelSet input, output;
    bool accepted;
};

class Vst3HostLayouts : public Vst3Host, public testing::WithParamInterface<Vst3LayoutCase> {};

// The host asks the plug-in itself (setBusArrangements); a refused layout leaves stereo in place.
TEST_P (Vst3HostLayouts, OnlyStereoInAndOutIsAccepted)
{
    const auto& c = GetParam();
    auto instance = create();
    ASSERT_NE (instance, nullptr);

    const auto layout = layoutOf (c.input, c.output);
    EXPECT_EQ (instance->checkBusesLayoutSupported (layout), c.accepted);
    EXPECT_EQ (instance->setBusesLayout (layout), c.accepted);

    EXPECT_EQ (instance->getChannelLayoutOfBus (true, 0).getDescription(), "Stereo");
    EXPECT_EQ (instance->getChannelLayoutOfBus (false, 0).getDescription(), "Stereo");

    EXPECT_EQ (quavrel::test::processAndCountChangedBlocks (*instance, 256, 8, 1), 0);
}

INSTANTIATE_TEST_SUITE_P (Table, Vst3HostLayouts, testing::Values (
    Vst3LayoutCase { "StereoStereo", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true },
    Vst3LayoutCase { "MonoMono", juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), false },
    Vst3LayoutCase { "StereoMono", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), false },
    Vst3LayoutCase { "MonoStereo", juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), false }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

//==============================================================================
class Vst3HostAudio : public Vst3Host, public testing::WithParamInterface<int> {};

// Prepare, process and release twice over: every bit of every block comes out as it went in.
TEST_P (Vst3HostAudio, PassesAudioThroughBitExact)
{
    const auto blockSize = GetParam();
    const auto numBlocks = juce::jmax (16, 32768 / blockSize);
    auto instance = create();
    ASSERT_NE (instance, nullptr);

    for (int round = 0; round < 2; ++round)
        EXPECT_EQ (quavrel::test::processAndCountChangedBlocks (*instance, blockSize, numBlocks, blockSize * 10 + round), 0)
            << "round " << round << " of " << numBlocks << " blocks";
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, Vst3HostAudio, testing::Values (1, 17, 512, 4096),
                          [] (const auto& caseInfo) { return "Frames" + std::to_string (caseInfo.param); });

//==============================================================================
// Whatever the state holds, one instance's state set into another comes back byte for byte.
TEST_F (Vst3Host, StateSurvivesGetAndSetIntoAnotherInstance)
{
    auto first = create();
    auto second = create();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    EXPECT_EQ (quavrel::test::processAndCountChangedBlocks (*first, 512, 16, 7), 0);
    pumpMessages (20);

    const auto saved = stateOf (*first);
    ASSERT_GT (saved.getSize(), 0u);

    second->setStateInformation (saved.getData(), (int) saved.getSize());
    pumpMessages (20);

    // Compared as text, so a difference shows.
    EXPECT_EQ (stateOf (*second).toBase64Encoding(), saved.toBase64Encoding());
    EXPECT_EQ (stateOf (*first).toBase64Encoding(), saved.toBase64Encoding());
}

class Vst3HostBypass : public Vst3Host, public testing::WithParamInterface<bool> {};

// A state the plug-in wrote, with JUCE's bypass flag in its trailer, restores its project
// and that flag into an instance whose flag stood the other way.
TEST_P (Vst3HostBypass, StateRestoresItsProjectAndBypassFlag)
{
    const auto bypassed = GetParam();
    auto first = create();
    auto second = create();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    auto* firstBypass = first->getBypassParameter();
    auto* secondBypass = second->getBypassParameter();
    ASSERT_NE (firstBypass, nullptr);
    ASSERT_NE (secondBypass, nullptr);

    const auto project = hostStateWithComponent (juce::MemoryBlock (stateWithTempo97.data(), stateWithTempo97.size()));
    first->setStateInformation (project.getData(), (int) project.getSize());
    firstBypass->setValue (bypassed ? 1.0f : 0.0f);
    secondBypass->setValue (bypassed ? 0.0f : 1.0f);
    pumpMessages (20);

    const auto saved = stateOf (*first);
    const auto component = componentStateOf (*first);
    const std::string written (static_cast<const char*> (component.getData()), component.getSize());
    const auto trailer = quavrel::test::juceTrailer (bypassed ? quavrel::test::juceBypassOn : quavrel::test::juceBypassOff);

    EXPECT_NE (written.find ("\"bpm\": 97"), std::string::npos) << written;
    ASSERT_GT (written.size(), trailer.size());
    EXPECT_EQ (written.substr (written.size() - trailer.size()), trailer);

    second->setStateInformation (saved.getData(), (int) saved.getSize());
    pumpMessages (20);

    EXPECT_EQ (secondBypass->getValue(), bypassed ? 1.0f : 0.0f);
    EXPECT_EQ (stateOf (*second).toBase64Encoding(), saved.toBase64Encoding());
}

INSTANTIATE_TEST_SUITE_P (Flag, Vst3HostBypass, testing::Bool(),
                          [] (const auto& caseInfo) { return caseInfo.param ? "BypassOn" : "BypassOff"; });

struct HostileStateCase
{
    const char* name;
    std::function<juce::MemoryBlock (const juce::MemoryBlock& validComponentState)> makeComponentState;
};

class Vst3HostHostileState : public Vst3Host, public testing::WithParamInterface<HostileStateCase> {};

// A host hands the plug-in whatever a session file held: the plug-in survives it,
// still passes audio through and still saves a state.
TEST_P (Vst3HostHostileState, PluginSurvivesAndKeepsWorking)
{
    auto instance = create();
    ASSERT_NE (instance, nullptr);

    const auto saved = stateOf (*instance);
    const auto savedXml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (savedXml, nullptr);
    const auto* component = savedXml->getChildByName ("IComponent");
    ASSERT_NE (component, nullptr);

    juce::MemoryBlock validComponentState;
    ASSERT_TRUE (validComponentState.fromBase64Encoding (component->getAllSubText()));

    const auto wrapped = hostStateWithComponent (GetParam().makeComponentState (validComponentState));
    instance->setStateInformation (wrapped.getData(), (int) wrapped.getSize());
    pumpMessages (20);

    // Nothing of it was taken: the project, the settings and the bypass flag are as they were.
    EXPECT_EQ (stateOf (*instance).toBase64Encoding(), saved.toBase64Encoding());
    EXPECT_EQ (quavrel::test::processAndCountChangedBlocks (*instance, 512, 16, 3), 0);
    EXPECT_GT (stateOf (*instance).getSize(), 0u);
}

INSTANTIATE_TEST_SUITE_P (Table, Vst3HostHostileState, testing::Values (
    HostileStateCase { "Empty", [] (const juce::MemoryBlock&) { return juce::MemoryBlock(); } },
    HostileStateCase { "RandomBytes", [] (const juce::MemoryBlock&)
    {
        juce::MemoryBlock bytes (65536);
        juce::Random (42).fillBitsRandomly (bytes.getData(), bytes.getSize());
        return bytes;
    } },
    HostileStateCase { "TruncatedValidState", [] (const juce::MemoryBlock& valid)
    {
        return juce::MemoryBlock (valid.getData(), valid.getSize() / 2);
    } },
    HostileStateCase { "ValidStateWithGarbageInFront", [] (const juce::MemoryBlock& valid)
    {
        juce::MemoryBlock bytes;
        bytes.append ("\xff\xfe<\x00<<?xml\x01", 10);
        bytes.append (valid.getData(), valid.getSize());
        return bytes;
    } },
    // JUCE would take the attribute for binary of the size before the dot: all memory.
    HostileStateCase { "SettingsDeclaringBinaryOfNegativeSize", [] (const juce::MemoryBlock&)
    {
        const std::string text = R"({"sivorn_state": {}, "apvts": "<PARAMETERS base64:a=\"-1.\"/>"})";
        return juce::MemoryBlock (text.data(), text.size());
    } },
    // JUCE's wrapper subtracted this size unchecked: a pointer 4 GB before the state, a segfault.
    HostileStateCase { "TrailerDeclaringASizePast2To32", [] (const juce::MemoryBlock&)
    {
        return stateWithTrailer (stateWithTempo97, quavrel::test::juceBypassOn.size() + (1ull << 32), quavrel::test::juceBypassOn);
    } },
    // JUCE read the private data as a ValueTree, reading this many properties past its end.
    HostileStateCase { "PrivateDataDeclaring2To31PropertiesLess1", [] (const juce::MemoryBlock&)
    {
        const std::string privateData ("JUCEPrivateData\0\x04\xff\xff\xff\x7f", 21);
        return stateWithTrailer (stateWithTempo97, privateData.size(), privateData);
    } }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

//==============================================================================
namespace
{
    /** Processes blocks on a thread of its own until stopped. */
    class AudioThread
    {
    public:
        AudioThread (juce::AudioPluginInstance& instance, int blockSize, juce::int64 seed)
            : checker (instance, blockSize, seed),
              thread ([this]
              {
                  while (! stopRequested.load (std::memory_order_relaxed))
                  {
                      checker.processBlock();
                      blocks.fetch_add (1, std::memory_order_release);
                  }
              })
        {
        }

        ~AudioThread() { stop(); }

        void stop()
        {
            stopRequested = true;

            if (thread.joinable())
                thread.join();
        }

        int getBlocks() const noexcept { return blocks.load (std::memory_order_acquire); }

        /** Only once stopped. */
        int getMismatchedBlocks() const noexcept { return checker.getMismatchedBlocks(); }

    private:
        PassThroughChecker checker;
        std::atomic<bool> stopRequested { false };
        std::atomic<int> blocks { 0 };
        std::thread thread;
    };
}

class Vst3HostThreads : public Vst3Host {};

// Two instances process at once, each on its own thread; one is then deleted on the
// message thread while the other keeps processing, untouched.
TEST_F (Vst3HostThreads, OneInstanceIsDeletedWhileTheOtherProcesses)
{
    auto doomed = create();
    auto survivor = create();
    ASSERT_NE (doomed, nullptr);
    ASSERT_NE (survivor, nullptr);

    doomed->prepareToPlay (48000.0, 256);
    survivor->prepareToPlay (48000.0, 256);

    AudioThread survivorAudio (*survivor, 256, 2);
    int doomedMismatches = 0;

    {
        AudioThread doomedAudio (*doomed, 256, 1);
        EXPECT_TRUE (waitFor ([&] { return doomedAudio.getBlocks() >= 200 && survivorAudio.getBlocks() >= 200; }));
        doomedAudio.stop();
        doomedMismatches = doomedAudio.getMismatchedBlocks();
    }

    const auto blocksBeforeDeletion = survivorAudio.getBlocks();
    doomed->releaseResources();
    doomed.reset();
    pumpMessages (20);

    EXPECT_TRUE (waitFor ([&] { return survivorAudio.getBlocks() >= blocksBeforeDeletion + 200; }));
    survivorAudio.stop();
    survivor->releaseResources();

    EXPECT_EQ (doomedMismatches, 0);
    EXPECT_EQ (survivorAudio.getMismatchedBlocks(), 0);
}

//==============================================================================
namespace
{
    struct ChildResult
    {
        bool finished = false;
        int exitStatus = -1;
        std::string output;
    };

    /** Runs a program with its output in a file, killing it when it outlives the limit. */
    ChildResult runWithTimeLimit (const juce::File& program, int limitMs)
    {
        ChildResult result;
        const juce::TemporaryFile outputFile (".log");
        const auto outputPath = outputFile.getFile().getFullPathName().toStdString();

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);

        const auto path = program.getFullPathName().toStdString();
        char* arguments[] = { const_cast<char*> (path.c_str()), nullptr };
        pid_t child = 0;
        const auto spawned = posix_spawn (&child, path.c_str(), &actions, nullptr, arguments, environ);
        posix_spawn_file_actions_destroy (&actions);

        if (spawned != 0)
        {
            result.output = "could not start " + path;
            return result;
        }

        int status = 0;
        result.finished = waitFor ([&] { return waitpid (child, &status, WNOHANG) == child; }, limitMs);

        if (! result.finished)
        {
            kill (child, SIGKILL);
            waitpid (child, &status, 0);
        }
        else if (WIFEXITED (status))
        {
            result.exitStatus = WEXITSTATUS (status);
        }

        result.output = outputFile.getFile().loadFileAsString().toStdString();
        return result;
    }
}

// A host that scans closes the module again at once. Loading, using and unloading the
// module twice in a process of its own must end, with every thread the plug-in started gone.
TEST (Vst3HostModule, UnloadsWithoutHanging)
{
    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                             .getSiblingFile ("quavrel_vst3_unload_check");
    const auto result = runWithTimeLimit (program, 60000);

    ASSERT_TRUE (result.finished) << "still running after 60 s, killed:\n" << result.output;
    EXPECT_EQ (result.exitStatus, 0) << result.output;
}
