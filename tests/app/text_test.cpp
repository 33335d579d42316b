// Number and text conversions of the window.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/c_number.h"

namespace {

// One AtoF case: the text and the value of its longest leading number.
struct AtoFCase {
    const char* name;
    const char* text;
    double value;
};

class AtoFCases : public ::testing::TestWithParam<AtoFCase> {};

TEST_P(AtoFCases, ConvertsTheLongestValidPrefix)
{
    EXPECT_DOUBLE_EQ(AtoF(GetParam().text), GetParam().value);
}

// A comma ends the number, so "6,5" reads as 6. Letters or an empty text give 0, and leading
// blanks and tabs are skipped.
INSTANTIATE_TEST_SUITE_P(Texts, AtoFCases,
                         ::testing::Values(AtoFCase{"Plain", "7.5", 7.5}, AtoFCase{"LeadingBlanks", " \t 3.00", 3.0},
                                           AtoFCase{"TrailingJunk", "4.25kb", 4.25}, AtoFCase{"Letters", "abc", 0.0},
                                           AtoFCase{"Empty", "", 0.0}, AtoFCase{"Signed", "-2.5", -2.5},
                                           AtoFCase{"Exponent", "1e1", 10.0}, AtoFCase{"CommaIsNotAPoint", "6,5", 6.0}),
                         [](const ::testing::TestParamInfo<AtoFCase>& row) { return std::string(row.param.name); });

struct AtoICase {
    const char* name;
    const char* text;
    int value;
};

class AtoICases : public ::testing::TestWithParam<AtoICase> {};

TEST_P(AtoICases, ConvertsTheLongestValidPrefix)
{
    EXPECT_EQ(AtoI(GetParam().text), GetParam().value);
}

// AtoI stops at the point, so "2.9" gives 2. Out-of-range texts clamp to the int limits; the lower
// one is written as -2147483647 - 1 because 2147483648 is no int literal.
INSTANTIATE_TEST_SUITE_P(Texts, AtoICases,
                         ::testing::Values(AtoICase{"StartUpText", "   5", 5}, AtoICase{"Tab", "\t12", 12},
                                           AtoICase{"TrailingText", "7분", 7}, AtoICase{"Letters", "abc", 0},
                                           AtoICase{"Empty", "", 0}, AtoICase{"Signed", "-30", -30},
                                           AtoICase{"Fraction", "2.9", 2},
                                           AtoICase{"AboveTheRange", "99999999999999999999", 2147483647},
                                           AtoICase{"BelowTheRange", "-3000000000", -2147483647 - 1}),
                         [](const ::testing::TestParamInfo<AtoICase>& row) { return std::string(row.param.name); });

TEST(CFormat, RoundsTiesAsTheCLibrary)
{
    // 7.25 and 12.75 are exact binary values, so these are true ties. The C library gives 7.2 and
    // 12.8, not 7.3.
    EXPECT_EQ(CFormat(" %5.1f", 7.25), "   7.2");
    EXPECT_EQ(CFormat(" %5.1f", 12.75), "  12.8");
    EXPECT_EQ(CFormat(" %5.1f", 100.0), " 100.0");
    EXPECT_EQ(CFormat(" %02d분%02d초 ", 1, 5), " 01분05초 ");
    EXPECT_EQ(CFormat(" %d", -1), " -1");
}

TEST(TruncatedPosition, IntegerPartTowardZeroAndSafeForAnyFloat)
{
    EXPECT_EQ(TruncatedPosition(7.9f), 7);
    EXPECT_EQ(TruncatedPosition(-3.7f), -3);
    // NaN gives 0, and values beyond int still give a large number of the right sign.
    EXPECT_EQ(TruncatedPosition(std::nanf("")), 0);
    EXPECT_GT(TruncatedPosition(1e30f), 10);
    EXPECT_LT(TruncatedPosition(-1e30f), 0);
    EXPECT_GT(TruncatedPosition(INFINITY), 10);
}

}  // namespace
