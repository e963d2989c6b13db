/*
 * Checks the sivorn conversions that turn values parsed by juce::JSON into 32-bit ints, bools,
 * doubles and text, and jsonStableDouble, which holds a double so that JUCE's JSON writer and
 * reader return it unchanged. Most cases parse a small JSON array with parsed and hand element 0
 * to the conversion under test. The tables are value-parameterised, and each row's name becomes
 * its gtest case name through the lambda closing the instantiation. The sweep feeds doubles from
 * across the whole range through jsonStableDouble, written and readBack. It compares bit patterns
 * through bitsOf rather than comparing values.
 */
#include "outside/JsonValues.h"
#include "support/DoubleSweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    // Gives back whatever juce::JSON::parse makes of the text, so callers index [0] into the array
    // it holds.
    juce::var parsed (const char* json)
    {
        return juce::JSON::parse (juce::String (json));
    }
}

// One row of the toInt32 table, where expected is the saturated result rather than a wrapped one.
struct Int32Case
{
    const char* name;
    const char* json;   // an array holding the one value
    int expected;
};

class JsonInt32 : public testing::TestWithParam<Int32Case> {};

// Each row converts element 0 of its parsed array. For example, [1e300] is a double far above int
// range and must give intMax.
TEST_P (JsonInt32, SaturatesWhereTheFrameworkWouldWrapOrBeUndefined)
{
    EXPECT_EQ (sivorn::toInt32 (parsed (GetParam().json)[0]), GetParam().expected);
}

constexpr auto intMax = std::numeric_limits<int>::max();
constexpr auto intMin = std::numeric_limits<int>::min();

// Doubles truncate toward zero, so -2.9 gives -2. Values past the int range, including 1e999 read
// as infinity, clamp to intMax or intMin. For text, leading blanks are skipped and trailing junk
// is ignored, so " \t 12abc" gives 12, but a leading plus gives 0.
INSTANTIATE_TEST_SUITE_P (Table, JsonInt32, testing::Values (
    Int32Case { "Int", "[42]", 42 },
    Int32Case { "IntLimits", "[-2147483648]", intMin },
    Int32Case { "DoubleTowardsZero", "[-2.9]", -2 },
    Int32Case { "HugeDouble", "[1e300]", intMax },
    Int32Case { "HugeNegativeDouble", "[-1e300]", intMin },
    Int32Case { "OverflowToInfinity", "[1e999]", intMax },
    Int32Case { "Int64AboveRange", "[4294967297]", intMax },
    Int32Case { "Int64BelowRange", "[-9999999999]", intMin },
    Int32Case { "Text", "[\"12\"]", 12 },
    // JUCE reads a text's digits into an unsigned int that wraps, then negates it.
    Int32Case { "TextAboveRange", "[\"99999999999\"]", intMax },
    Int32Case { "TextOfTheLowestInt", "[\"-2147483648\"]", intMin },
    Int32Case { "TextBelowRange", "[\"-99999999999999999999\"]", intMin },
    Int32Case { "TextWithBlanksAndMore", "[\" \\t 12abc\"]", 12 },
    Int32Case { "TextWithPlus", "[\"+5\"]", 0 },
    Int32Case { "Bool", "[true]", 1 },
    Int32Case { "Null", "[null]", 0 }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// "4294967296" must read true even though it is 2^32, which would wrap to zero in a 32-bit
// unsigned. The lists also show "yes" and " True " reading true while "no", "x1" and the empty
// text read false.
TEST (JsonBool, TextsAsJuceReadsThemWithoutWrapping)
{
    for (auto* json : { "[true]", "[1]", "[-0.5]", "[\"yes\"]", "[\" True \"]", "[\"7\"]", "[\"4294967296\"]", "[\"-2147483648\"]" })
        EXPECT_TRUE (sivorn::toBool (parsed (json)[0])) << json;

    for (auto* json : { "[false]", "[0]", "[null]", "[\"no\"]", "[\"0\"]", "[\"\"]", "[\"x1\"]" })
        EXPECT_FALSE (sivorn::toBool (parsed (json)[0])) << json;
}

// Exponents longer than nine digits saturate. A huge positive exponent gives infinity with the
// mantissa's sign, a huge negative one gives 0, and trailing text is ignored. Leading zeros alone
// do not saturate, so 1.5e0000000000002 is 150.
TEST (JsonDouble, ExponentsPastNineDigitsSaturate)
{
    const auto inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ (sivorn::toDouble (parsed ("[\"1e99999999999999\"]")[0]), inf);
    EXPECT_EQ (sivorn::toDouble (parsed ("[\"-2.5E+12345678901\"]")[0]), -inf);
    EXPECT_EQ (sivorn::toDouble (parsed ("[\"3e-12345678901 rest\"]")[0]), 0.0);
    EXPECT_EQ (sivorn::toDouble (parsed ("[\" 1.5e0000000000002\"]")[0]), 150.0);
    EXPECT_EQ (sivorn::toDouble (parsed ("[\"fast\"]")[0]), 0.0);
    EXPECT_EQ (sivorn::toDouble (parsed ("[12.25]")[0]), 12.25);
    // The rewrite keeps the mantissa and whatever follows the exponent (the x here) and clamps
    // only the digits, to nine nines.
    EXPECT_EQ (sivorn::withExponentOfAtMostNineDigits ("7e1234567890x"), "7e999999999x");
}

// The double overload has no integer for NaN and gives 0.
TEST (JsonInt32Double, NotANumberIsZero)
{
    EXPECT_EQ (sivorn::toInt32 (std::numeric_limits<double>::quiet_NaN()), 0);
}

// An object counts only at the top level of the value. Arrays, an object held inside an array,
// text, numbers, null and a default var do not count.
TEST (JsonObject, OnlyADynamicObjectCounts)
{
    EXPECT_TRUE (sivorn::isJsonObject (parsed (R"({"a": 1})")));
    EXPECT_TRUE (sivorn::isJsonObject (parsed ("{}")));

    for (auto* json : { "[]", "[{}]", "\"text\"", "3", "null" })
        EXPECT_FALSE (sivorn::isJsonObject (parsed (json))) << json;

    EXPECT_FALSE (sivorn::isJsonObject (juce::var()));
}

// Objects and arrays give empty text rather than a serialised form, while scalars give their text,
// with true written as 1.
TEST (JsonText, AnObjectOrArrayHasNoText)
{
    for (auto* json : { "[{}]", "[{\"a\": 1}]", "[[]]", "[[1, 2]]" })
        EXPECT_EQ (sivorn::toText (parsed (json)[0]), juce::String()) << json;

    EXPECT_EQ (sivorn::toText (parsed ("[\"Drop\"]")[0]), "Drop");
    EXPECT_EQ (sivorn::toText (parsed ("[7]")[0]), "7");
    EXPECT_EQ (sivorn::toText (parsed ("[1.5]")[0]), "1.5");
    EXPECT_EQ (sivorn::toText (parsed ("[true]")[0]), "1");
    EXPECT_EQ (sivorn::toText (parsed ("[null]")[0]), juce::String());
}

//==============================================================================
namespace
{
    // Writes the value as a one-element array on one line, with at most 15 decimal places.
    juce::String written (double value)
    {
        return juce::JSON::toString (juce::Array<juce::var> { value }, true, 15);
    }

    double readBack (const juce::String& text)
    {
        // Parses the text again and casts element 0 to double.
        return (double) juce::JSON::parse (text)[0];
    }
}

// Each held value must come back bit for bit after being written and read. Writing the read value
// must reproduce the same text, and holding an already held value must change nothing.
TEST (JsonStableDoubleSweep, JucesWriterAndReaderCarryEveryHeldValueUnchanged)
{
    using quavrel::test::bitsOf;

    for (const auto value : quavrel::test::doublesAcrossTheRange())
    {
        const auto held = sivorn::jsonStableDouble (value);
        const auto text = written (held);
        const auto read = readBack (text);

        ASSERT_EQ (bitsOf (read), bitsOf (held)) << text << " held for " << juce::String (value, 17, true);
        ASSERT_EQ (written (read), text);
        ASSERT_EQ (bitsOf (sivorn::jsonStableDouble (held)), bitsOf (held)) << text;

        // What JUCE carried already, within the range, is held as it is.
        const auto magnitude = std::abs (value);

        // Within the stable range, a value that JUCE already round-trips exactly must pass through
        // jsonStableDouble untouched.
        if (magnitude >= sivorn::smallestStableMagnitude && magnitude <= sivorn::largestStableMagnitude
             && bitsOf (readBack (written (value))) == bitsOf (value))
        {
            ASSERT_EQ (bitsOf (held), bitsOf (value)) << juce::String (value, 17, true);
        }
    }
}

// value goes into jsonStableDouble, and held is the exact double it must return, compared by bits.
struct StableDoubleCase
{
    const char* name;
    double value;
    double held;
};

class JsonStableDouble : public testing::TestWithParam<StableDoubleCase> {};

// The failure message prints the result to 17 significant digits, so a one-ulp difference is
// visible.
TEST_P (JsonStableDouble, HeldInTheRangeToSixteenDigits)
{
    EXPECT_EQ (quavrel::test::bitsOf (sivorn::jsonStableDouble (GetParam().value)), quavrel::test::bitsOf (GetParam().held))
        << juce::String (sivorn::jsonStableDouble (GetParam().value), 17, true);
}

// Magnitudes above 1e15 are held at plus or minus 1e15, and those below 0.001 become 0, including
// subnormals. -0.0 loses its sign. Within the range a value is rounded to sixteen significant
// digits, so 0.1 + 0.2 becomes 0.3 and 40.000000000000036 becomes 40.00000000000004.
INSTANTIATE_TEST_SUITE_P (Table, JsonStableDouble, testing::Values (
    // JUCE writes 1.797693134862316e308, which its reader takes for infinity.
    StableDoubleCase { "Largest", std::numeric_limits<double>::max(), 1.0e15 },
    StableDoubleCase { "LargestNegative", -std::numeric_limits<double>::max(), -1.0e15 },
    StableDoubleCase { "EveryWholeNumberUpToTheLimit", 999999999999999.0, 999999999999999.0 },
    StableDoubleCase { "Limit", 1.0e15, 1.0e15 },
    StableDoubleCase { "PastTheLimit", 1.0e15 + 0.125, 1.0e15 },
    // Written with 19 and 20 decimals, read back with the last ones dropped.
    StableDoubleCase { "NineteenDecimals", 0.00012345678901234567, 0.0 },
    StableDoubleCase { "TwentyDecimals", -0.000012345678901234567, 0.0 },
    StableDoubleCase { "JustBelowAThousandth", std::nextafter (0.001, 0.0), 0.0 },
    StableDoubleCase { "AThousandth", 0.001, 0.001 },
    StableDoubleCase { "Tiny", 1.0e-300, 0.0 },
    StableDoubleCase { "Subnormal", -std::numeric_limits<double>::denorm_min(), 0.0 },
    StableDoubleCase { "NegativeZero", -0.0, 0.0 },
    StableDoubleCase { "SeventeenDigits", 0.1 + 0.2, 0.3 },
    StableDoubleCase { "SeventeenDigitTempo", 40.000000000000036, 40.00000000000004 },
    StableDoubleCase { "Tenth", 0.1, 0.1 },
    StableDoubleCase { "Third", 1.0 / 3.0, 1.0 / 3.0 },
    StableDoubleCase { "Whole", -4096.0, -4096.0 }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });
