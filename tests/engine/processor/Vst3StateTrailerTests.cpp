#include "engine/processor/Vst3StateTrailer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

namespace
{
    using namespace std::string_literals;

    std::string int64Bytes (uint64_t value)
    {
        std::string bytes;

        for (int i = 0; i < 8; ++i)
            bytes += (char) ((value >> (8 * i)) & 0xff);

        return bytes;
    }

    // The private data JUCE's wrapper writes: a ValueTree "JUCEPrivateData" whose one
    // property "Bypass" is a bool (a var of one byte, marker 2 or 3), and no children.
    const auto bypassOn = "JUCEPrivateData\0\x01\x01" "Bypass\0\x01\x01\x02\x00"s;
    const auto bypassOff = "JUCEPrivateData\0\x01\x01" "Bypass\0\x01\x01\x03\x00"s;
    const auto identifier = "JUCEPrivateData"s;
    const auto ownState = R"({"sivorn_state": {"bpm": 97.0}, "apvts": ""})"s;

    std::string trailerDeclaring (uint64_t size, const std::string& privateData)
    {
        return int64Bytes (0) + privateData + int64Bytes (size) + identifier;
    }

    std::string trailer (const std::string& privateData) { return trailerDeclaring (privateData.size(), privateData); }

    std::string withoutLastByte (const std::string& bytes) { return bytes.substr (0, bytes.size() - 1); }

    constexpr size_t whole = SIZE_MAX;

    struct TrailerCase
    {
        const char* name;
        std::string state;
        size_t pluginStateBytes;  // whole: the state passed on as it is
        std::string privateData;  // what JUCE is handed; empty: nothing
    };

    class Vst3StateTrailer : public testing::TestWithParam<TrailerCase> {};
}

TEST_P (Vst3StateTrailer, SplitsOnlyATrailerJuceWrites)
{
    const auto& c = GetParam();
    const auto parts = sivorn::splitVst3State (c.state.data(), (int) c.state.size());
    const auto expectedPluginBytes = c.pluginStateBytes == whole ? c.state.size() : c.pluginStateBytes;

    EXPECT_EQ (parts.pluginStateBytes, expectedPluginBytes);

    if (c.privateData.empty())
    {
        EXPECT_EQ (parts.privateData, nullptr);
        EXPECT_EQ (parts.privateDataBytes, 0u);
        return;
    }

    // The private data is handed on where it lies, just before its size.
    const auto* begin = c.state.data() + c.state.size() - identifier.size() - 8 - c.privateData.size();
    EXPECT_EQ (parts.privateData, begin);
    ASSERT_EQ (parts.privateDataBytes, c.privateData.size());
    EXPECT_EQ (std::string (begin, parts.privateDataBytes), c.privateData);
}

INSTANTIATE_TEST_SUITE_P (Table, Vst3StateTrailer, testing::Values (
    TrailerCase { "BypassOn", ownState + trailer (bypassOn), ownState.size(), bypassOn },
    TrailerCase { "BypassOff", ownState + trailer (bypassOff), ownState.size(), bypassOff },
    // What JUCE writes for a plug-in with a bypass parameter of its own.
    TrailerCase { "NoPrivateData", ownState + trailer (""), ownState.size(), "" },
    TrailerCase { "TrailerAlone", trailer (bypassOn), 0, bypassOn },
    TrailerCase { "NoTrailer", ownState, whole, "" },
    TrailerCase { "IdentifierOnly", identifier, whole, "" },
    TrailerCase { "SizeAndIdentifierOnly", int64Bytes (0) + identifier, whole, "" },
    TrailerCase { "SizeWithoutTheZeroBefore", ownState + int64Bytes (0) + identifier, whole, "" },
    // The size the host segfaulted on: 2^32 past the true one.
    TrailerCase { "SizeBeyondTheState", ownState + trailerDeclaring (bypassOn.size() + (1ull << 32), bypassOn), whole, "" },
    TrailerCase { "SizeOneMoreThanPrecedesIt", trailerDeclaring (bypassOn.size() + 1, bypassOn), whole, "" },
    TrailerCase { "SizeTakingTheWholeState", ownState + trailerDeclaring (bypassOn.size() + ownState.size(), bypassOn), whole, "" },
    TrailerCase { "SizeNegative", ownState + trailerDeclaring ((uint64_t) -1, bypassOn), whole, "" },
    TrailerCase { "SizeWrappingToTheTrailer", ownState + trailerDeclaring ((uint64_t) 0 - 23, bypassOn), whole, "" },
    TrailerCase { "SizeZeroWithPrivateData", ownState + int64Bytes (0) + bypassOn + int64Bytes (0) + identifier, whole, "" },
    TrailerCase { "NotZeroBeforeThePrivateData", ownState + int64Bytes (1) + bypassOn + int64Bytes (bypassOn.size()) + identifier, whole, "" },
    TrailerCase { "PropertyCountOf2To31Less1", ownState + trailer ("JUCEPrivateData\0\x04\xff\xff\xff\x7f"s), whole, "" },
    TrailerCase { "ChildCountOf2To31Less1", ownState + trailer ("JUCEPrivateData\0\x00\x04\xff\xff\xff\x7f"s), whole, "" },
    TrailerCase { "BinaryOfAGigabyte", ownState + trailer ("JUCEPrivateData\0\x01\x01" "Bypass\0\x04\x00\xca\x9a\x3b\x08\x00"s), whole, "" },
    TrailerCase { "BypassAsAnInteger", ownState + trailer ("JUCEPrivateData\0\x01\x01" "Bypass\0\x01\x05\x01\x01\x00\x00\x00\x00"s), whole, "" },
    TrailerCase { "ASecondProperty", ownState + trailer (bypassOn.substr (0, 17) + "\x02" + bypassOn.substr (18, 10) + "Ax\0\x01\x01\x02\x00"s), whole, "" },
    TrailerCase { "PrivateDataCutShort", ownState + trailer (bypassOn.substr (0, bypassOn.size() - 1)), whole, "" },
    TrailerCase { "IdentifierCutShort", withoutLastByte (ownState + trailer (bypassOn)), whole, "" },
    TrailerCase { "OtherType", ownState + trailer ("JUCEPrivateDatb" + bypassOn.substr (15)), whole, "" }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (Vst3StateTrailerNothing, NoStateGivesNothing)
{
    const auto state = ownState + trailer (bypassOn);

    for (const auto& [data, size] : { std::pair<const void*, int> { nullptr, (int) state.size() },
                                      std::pair<const void*, int> { state.data(), 0 },
                                      std::pair<const void*, int> { state.data(), -1 } })
    {
        const auto parts = sivorn::splitVst3State (data, size);
        EXPECT_EQ (parts.pluginStateBytes, 0u);
        EXPECT_EQ (parts.privateData, nullptr);
        EXPECT_EQ (parts.privateDataBytes, 0u);
    }
}
