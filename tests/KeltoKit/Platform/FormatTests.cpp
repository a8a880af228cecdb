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
    EXPECT_EQ(fixed(std::numeric_limits<double>::max(), 2).size(), 312u);
}

TEST(Format, ShortestReadsBackExactly) {
    EXPECT_EQ(shortest(0.1), "0.1");
    EXPECT_EQ(shortest(180.0), "180");
    EXPECT_EQ(shortest(-2.5), "-2.5");
    EXPECT_EQ(shortest(1e21), "1e+21");
    EXPECT_EQ(shortest(0.1 + 0.2), "0.30000000000000004");
    const double value = 1.0 / 3.0;
    EXPECT_EQ(std::stod(shortest(value)), value);
}

}  // namespace
}  // namespace kelto
