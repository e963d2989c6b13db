/*
 * Tests the stats rail's helpers and its painting. getRowBackground picks a row tint from its
 * label and value, and formatStatValue picks the decimals from the label. makeStatsRows turns one
 * MeterReadouts into seven labelled, coloured rows, deriving one of them. StatsRailComponent must
 * paint every row even when a reading is NaN or infinite. Table cases run as gtest
 * value-parameterised tests.
 */
#include "support/UiTestSupport.h"
#include "ui/views/StatsRailComponent.h"

#include <gtest/gtest.h>

#include <limits>

using sivorn::MeterReadouts;
using sivorn::StatsRow;

namespace
{
    // The untinted row background; red and blue are this colour with a translucent red or blue
    // laid over it, so the expected ARGB values match a tint drawn over the plain row.
    const juce::Colour plain (0xff161b22);
    const juce::Colour red = plain.overlaidWith (juce::Colour (0x44e53935));
    const juce::Colour blue = plain.overlaidWith (juce::Colour (0x4421a0ff));

    struct BackgroundCase
    {
        const char* name;
        const char* label;
        float value;
        juce::Colour expected;
    };

    const float nan = std::numeric_limits<float>::quiet_NaN();

    // The cases pin the thresholds. True Peak turns red only above 0 (0.0 plain, 0.1 red), and a
    // LUFS row turns blue only above -9 (-9.0 plain, -8.9 blue). NaN never tints, and the other
    // labels stay plain at any value.
    const BackgroundCase backgroundCases[] = {
        { "TruePeakAtZeroIsPlain", "True Peak", 0.0f, plain },
        { "TruePeakAboveZeroIsRed", "True Peak", 0.1f, red },
        { "LoudnessAtMinusNineIsPlain", "LUFS S", -9.0f, plain },
        { "LoudnessAboveMinusNineIsBlue", "LUFS S", -8.9f, blue },
        { "IntegratedAtZeroIsBlue", "LUFS I", 0.0f, blue },
        { "MomentaryLoudIsBlue", "LUFS M", -3.0f, blue },
        { "LoudnessQuietIsPlain", "LUFS M", -23.0f, plain },
        { "NaNLoudnessIsPlain", "LUFS I", nan, plain },
        { "NaNTruePeakIsPlain", "True Peak", nan, plain },
        { "DynamicRangeNeverTinted", "Dynamic Range", 40.0f, plain },
        { "CrestFactorNeverTinted", "Crest Factor", 5.0f, plain },
        { "CorrelationNeverTinted", "Correlation", 1.0f, plain },
    };

    class RowBackgroundTable : public testing::TestWithParam<BackgroundCase> {};

    struct TextCase
    {
        const char* name;
        const char* label;
        float value;
        const char* expected;
    };

    // Correlation shows two decimals and every other label one, rounding to nearest: -0.456 gives
    // -0.46 and 12.96 gives 13.0.
    const TextCase textCases[] = {
        { "CorrelationTwoDecimals", "Correlation", -0.456f, "-0.46" },
        { "CorrelationZero", "Correlation", 0.0f, "0.00" },
        { "LoudnessOneDecimal", "LUFS M", -23.04f, "-23.0" },
        { "ZeroOneDecimal", "True Peak", 0.0f, "0.0" },
        { "SilenceFloor", "LUFS S", -120.0f, "-120.0" },
        { "PositiveValue", "Dynamic Range", 12.96f, "13.0" },
    };

    class StatValueTextTable : public testing::TestWithParam<TextCase> {};
}

TEST_P (RowBackgroundTable, TintsOnlyLoudPeakAndLoudness)
{
    const auto& c = GetParam();
    EXPECT_EQ (sivorn::getRowBackground ({ c.label, c.value, juce::Colours::white }).getARGB(), c.expected.getARGB());
}

INSTANTIATE_TEST_SUITE_P (Rows, RowBackgroundTable, testing::ValuesIn (backgroundCases),
                          quavrel::test::CaseName());

TEST_P (StatValueTextTable, Formats)
{
    const auto& c = GetParam();
    EXPECT_EQ (sivorn::formatStatValue (c.label, c.value), juce::String (c.expected));
}

INSTANTIATE_TEST_SUITE_P (Values, StatValueTextTable, testing::ValuesIn (textCases),
                          quavrel::test::CaseName());

TEST (StatsRail, RowsInOrderWithDerivedCrestFactor)
{
    MeterReadouts r;
    r.integratedLufs = -11.0f;
    r.truePeakDb = -1.0f;
    r.momentaryLufs = -12.0f;
    r.shortTermLufs = -14.0f;
    r.crestDb = 9.5f;
    r.correlation = 0.25f;

    // Crest Factor is not copied from the readouts: its 13.0 matches True Peak minus LUFS S (-1 -
    // -14), while crestDb's 9.5 lands in the Dynamic Range row.
    const auto rows = sivorn::makeStatsRows (r);
    const char* labels[] = { "LUFS I", "True Peak", "LUFS M", "LUFS S", "Dynamic Range", "Crest Factor", "Correlation" };
    const float values[] = { -11.0f, -1.0f, -12.0f, -14.0f, 9.5f, 13.0f, 0.25f };
    const juce::uint32 colours[] = { 0xff4a9eff, 0xffe57373, 0xff4a9eff, 0xff4a9eff, 0xff7fd68a, 0xffb586ff, 0xffffd166 };

    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ (rows[i].label, juce::String (labels[i]));
        EXPECT_FLOAT_EQ (rows[i].value, values[i]) << labels[i];
        EXPECT_EQ (rows[i].colour.getARGB(), colours[i]) << labels[i];
    }

    EXPECT_EQ (sivorn::formatStatValue (rows[5].label, rows[5].value), "13.0");
}

TEST (StatsRail, SilentBlockShowsFloorAndZeroCrest)
{
    MeterReadouts silent;
    // Only the readings behind LUFS M and the Crest Factor subtraction are set; -120 minus -120
    // gives the 0.0 shown at rows[5].
    silent.momentaryLufs = silent.shortTermLufs = silent.truePeakDb = -120.0f;

    const auto rows = sivorn::makeStatsRows (silent);
    EXPECT_EQ (sivorn::formatStatValue (rows[2].label, rows[2].value), "-120.0");
    EXPECT_EQ (sivorn::formatStatValue (rows[5].label, rows[5].value), "0.0");
}

TEST (StatsRail, PaintsEveryRowWithNonFiniteReadings)
{
    sivorn::StatsRailComponent rail;
    rail.setSize (256, 640);

    MeterReadouts r;
    r.momentaryLufs = std::numeric_limits<float>::quiet_NaN();
    r.truePeakDb = std::numeric_limits<float>::infinity();
    rail.setReadouts (r);
    // The readout is stored as given, NaN included, so painting itself has to cope with non-finite
    // values.
    EXPECT_TRUE (std::isnan (rail.getReadouts().momentaryLufs));

    const auto image = quavrel::test::render (rail);

    // Each row's accent strip sits at x 10..14 at the row's vertical centre.
    const auto rowHeight = 620.0f / 7.0f;
    for (int i = 0; i < 7; ++i)
    {
        const auto y = juce::roundToInt (10.0f + rowHeight * ((float) i + 0.5f));
        // A lit strip in each row (brightness above 0.4) shows that no non-finite reading stopped
        // that row from painting.
        EXPECT_GT (image.getPixelAt (12, y).getBrightness(), 0.4f) << "row " << i;
    }
}
