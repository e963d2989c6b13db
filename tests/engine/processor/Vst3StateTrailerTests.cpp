/*
 * Tests splitVst3State, which separates the plug-in's own state from the trailer that the JUCE
 * VST3 wrapper appends after it. The trailer ends with the identifier, with an 8-byte size just
 * before it and the private data before that. A trailer that checks out gives the length of the
 * plug-in's own part and a pointer into the input at the private data. Any trailer that does not
 * check out leaves the whole input as plug-in state, with no private data.
 */
#include "engine/processor/Vst3StateTrailer.h"
#include "support/JuceVst3Trailer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

namespace
{
    using namespace std::string_literals;
    using quavrel::test::int64Bytes;
    using quavrel::test::juceBypassOff;
    using quavrel::test::juceBypassOn;
    using quavrel::test::juceTrailer;
    using quavrel::test::juceTrailerDeclaring;
    using quavrel::test::juceTrailerIdentifier;

    // The plug-in's own bytes in these cases; its length is what pluginStateBytes should report
    // once a valid trailer is split off.
    const auto ownState = R"({"sivorn_state": {"bpm": 97.0}, "apvts": ""})"s;

    std::string withoutLastByte (const std::string& bytes) { return bytes.substr (0, bytes.size() - 1); }

    // SIZE_MAX marks cases that expect the full input size, which is only known once the case's
    // state is built.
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
    // splitVst3State takes an int size, so the string length is cast.
    const auto parts = sivorn::splitVst3State (c.state.data(), (int) c.state.size());
    const auto expectedPluginBytes = c.pluginStateBytes == whole ? c.state.size() : c.pluginStateBytes;

    EXPECT_EQ (parts.pluginStateBytes, expectedPluginBytes);

    if (c.privateData.empty())
    {
        // An empty privateData in a case means nothing is handed on: a null pointer and zero
        // bytes.
        EXPECT_EQ (parts.privateData, nullptr);
        EXPECT_EQ (parts.privateDataBytes, 0u);
        return;
    }

    // The private data is handed on where it lies, just before its size.
    const auto* begin = c.state.data() + c.state.size() - juceTrailerIdentifier.size() - 8 - c.privateData.size();
    EXPECT_EQ (parts.privateData, begin);
    ASSERT_EQ (parts.privateDataBytes, c.privateData.size());
    EXPECT_EQ (std::string (begin, parts.privateDataBytes), c.privateData);
}

// Only the first four rows split. Every other row breaks the trailer somewhere: no trailer, a
// missing zero, a declared size that overruns, wraps or is negative, implausible counts or sizes,
// an unexpected value type, an extra property, truncated data or a changed type name. Each of
// these must be passed on whole.
INSTANTIATE_TEST_SUITE_P (Table, Vst3StateTrailer, testing::Values (
    TrailerCase { "BypassOn", ownState + juceTrailer (juceBypassOn), ownState.size(), juceBypassOn },
    TrailerCase { "BypassOff", ownState + juceTrailer (juceBypassOff), ownState.size(), juceBypassOff },
    // What JUCE writes for a plug-in with a bypass parameter of its own.
    TrailerCase { "NoPrivateData", ownState + juceTrailer (""), ownState.size(), "" },
    TrailerCase { "TrailerAlone", juceTrailer (juceBypassOn), 0, juceBypassOn },
    TrailerCase { "NoTrailer", ownState, whole, "" },
    TrailerCase { "IdentifierOnly", juceTrailerIdentifier, whole, "" },
    TrailerCase { "SizeAndIdentifierOnly", int64Bytes (0) + juceTrailerIdentifier, whole, "" },
    TrailerCase { "SizeWithoutTheZeroBefore", ownState + int64Bytes (0) + juceTrailerIdentifier, whole, "" },
    // The size the host segfaulted on: 2^32 past the true one.
    TrailerCase { "SizeBeyondTheState", ownState + juceTrailerDeclaring (juceBypassOn.size() + (1ull << 32), juceBypassOn), whole, "" },
    TrailerCase { "SizeOneMoreThanPrecedesIt", juceTrailerDeclaring (juceBypassOn.size() + 1, juceBypassOn), whole, "" },
    TrailerCase { "SizeTakingTheWholeState", ownState + juceTrailerDeclaring (juceBypassOn.size() + ownState.size(), juceBypassOn), whole, "" },
    TrailerCase { "SizeNegative", ownState + juceTrailerDeclaring ((uint64_t) -1, juceBypassOn), whole, "" },
    TrailerCase { "SizeWrappingToTheTrailer", ownState + juceTrailerDeclaring ((uint64_t) 0 - 23, juceBypassOn), whole, "" },
    TrailerCase { "SizeZeroWithPrivateData", ownState + int64Bytes (0) + juceBypassOn + int64Bytes (0) + juceTrailerIdentifier, whole, "" },
    TrailerCase { "NotZeroBeforeThePrivateData", ownState + int64Bytes (1) + juceBypassOn + int64Bytes (juceBypassOn.size()) + juceTrailerIdentifier, whole, "" },
    TrailerCase { "PropertyCountOf2To31Less1", ownState + juceTrailer ("JUCEPrivateData\0\x04\xff\xff\xff\x7f"s), whole, "" },
    TrailerCase { "ChildCountOf2To31Less1", ownState + juceTrailer ("JUCEPrivateData\0\x00\x04\xff\xff\xff\x7f"s), whole, "" },
    TrailerCase { "BinaryOfAGigabyte", ownState + juceTrailer ("JUCEPrivateData\0\x01\x01" "Bypass\0\x04\x00\xca\x9a\x3b\x08\x00"s), whole, "" },
    TrailerCase { "BypassAsAnInteger", ownState + juceTrailer ("JUCEPrivateData\0\x01\x01" "Bypass\0\x01\x05\x01\x01\x00\x00\x00\x00"s), whole, "" },
    TrailerCase { "ASecondProperty", ownState + juceTrailer (juceBypassOn.substr (0, 17) + "\x02" + juceBypassOn.substr (18, 10) + "Ax\0\x01\x01\x02\x00"s), whole, "" },
    TrailerCase { "PrivateDataCutShort", ownState + juceTrailer (juceBypassOn.substr (0, juceBypassOn.size() - 1)), whole, "" },
    TrailerCase { "IdentifierCutShort", withoutLastByte (ownState + juceTrailer (juceBypassOn)), whole, "" },
    TrailerCase { "OtherType", ownState + juceTrailer ("JUCEPrivateDatb" + juceBypassOn.substr (15)), whole, "" }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// Null data, zero size and negative size each give zero plug-in bytes and no private data, even
// though the bytes hold a valid trailer.
TEST (Vst3StateTrailerNothing, NoStateGivesNothing)
{
    const auto state = ownState + juceTrailer (juceBypassOn);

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
