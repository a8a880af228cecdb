/*
 * Pins the exact text that the number formatters give for chosen doubles, with printf's rounding,
 * sign and exponent rules as the model. Tables of cases cover ties, negative zero, odd digit
 * counts, infinities and NaN, and a failure prints the value that caused it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "KeltoKit/Platform/Format.hpp"

namespace kelto {
namespace {

TEST(Format, FixedRoundsToTheDigitsAsPrintfDoes) {
    struct Case {
        double value;
        int digits;
        std::string text;
    };
    const Case cases[] = {
        {3.14159, 2, "3.14"},
        {0.1, 4, "0.1000"},
        {2.5, 0, "2"},  // the exact half rounds to even
        {0.125, 2, "0.12"},
        {1.005, 2, "1.00"},  // 1.005 is stored just below the half
        {-0.0001, 2, "-0.00"},
        {1320, 1, "1320.0"},
        {1e21, 1, "1000000000000000000000.0"},
        {7, -3, "7"},
        {std::numeric_limits<double>::quiet_NaN(), 2, "nan"},
        {-std::numeric_limits<double>::infinity(), 2, "-inf"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(fixed(test.value, test.digits), test.text) << test.value;
    }
    // The largest double has 309 digits before the point; the point and two decimals make 312, so
    // a short fixed buffer would fail here.
    EXPECT_EQ(fixed(std::numeric_limits<double>::max(), 2).size(), 312u);
}

// The width counts sign and point: -7 at width 4 becomes -007, while 123456 is longer and stays
// whole. NaN and infinity get no padding.
TEST(Format, ZeroPaddedPadsAfterTheSignAsPrintfDoes) {
    const struct {
        double value;
        int width;
        int digits;
        const char* text;
    } cases[] = {
        {2.5, 5, 2, "02.50"},    {12.345, 5, 2, "12.35"},   {-2.5, 5, 2, "-2.50"},
        {-0.001, 5, 2, "-0.00"}, {0, 5, 2, "00.00"},        {7, 4, 0, "0007"},
        {-7, 4, 0, "-007"},      {123456, 4, 0, "123456"},  {1.5, 0, 1, "1.5"},
        {NAN, 5, 2, "nan"},      {-INFINITY, 6, 2, "-inf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zeroPadded(c.value, c.width, c.digits), c.text)
            << c.value << " " << c.width << " " << c.digits;
    }
}

// Five is a minimum: 123.4 gives the six characters of 123.40.
TEST(Format, FrameTimeNamesAreSecondsInFiveCharactersWithTwoDecimals) {
    EXPECT_EQ(frameTimeName(2.5), "02.50");
    EXPECT_EQ(frameTimeName(0), "00.00");
    EXPECT_EQ(frameTimeName(12.345), "12.35");
    EXPECT_EQ(frameTimeName(123.4), "123.40");
}

// The exponent form starts below 1e-4: 0.0001234 stays plain, 0.00001234 does not.
TEST(Format, GeneralKeepsSignificantDigitsAsPrintfDoes) {
    struct Case {
        double value;
        int digits;
        std::string text;
    };
    const Case cases[] = {
        {1, 3, "1"},
        {0.5, 3, "0.5"},
        {1000, 3, "1e+03"},
        {999.5, 3, "1e+03"},  // rounding up to four digits switches to the exponent
        {123.456, 3, "123"},
        {0.0001234, 3, "0.000123"},
        {0.00001234, 3, "1.23e-05"},
        {-2.5, 3, "-2.5"},
        {0.1, 0, "0.1"},  // no digits counts as one, as in printf
        {std::numeric_limits<double>::infinity(), 3, "inf"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(general(test.value, test.digits), test.text) << test.value;
    }
}

TEST(Format, ShortestReadsBackExactly) {
    EXPECT_EQ(shortest(0.1), "0.1");
    EXPECT_EQ(shortest(180.0), "180");
    EXPECT_EQ(shortest(-2.5), "-2.5");
    EXPECT_EQ(shortest(1e21), "1e+21");
    EXPECT_EQ(shortest(0.1 + 0.2), "0.30000000000000004");
    const double value = 1.0 / 3.0;
    // Compared for equality, not nearness, so one digit too few fails.
    EXPECT_EQ(std::stod(shortest(value)), value);
}

}  // namespace
}  // namespace kelto
