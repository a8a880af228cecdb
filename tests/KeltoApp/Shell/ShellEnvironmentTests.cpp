/*
 * Table tests for two parsers of optional text values, a window size and an interval in seconds.
 * Bad input gives no size at all, while an interval falls back to a default or is held within
 * limits.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "KeltoApp/Shell/ShellEnvironment.hpp"

namespace kelto::app {
namespace {

TEST(ShellEnvironment, DemoWindowSizesAreTwoPositiveNumbersBetweenLowerCaseXs) {
    struct Case {
        std::optional<std::string_view> value;
        std::optional<QSizeF> size;
    };
    // Parts that are empty or not numbers drop out, and two must remain: "x1280x800" still gives
    // 1280 by 800, but "1280x800x2" leaves three and gives nothing.
    const Case cases[] = {
        {"1280x800", QSizeF(1280, 800)},
        {"1280X800", std::nullopt},
        {"1280", std::nullopt},
        {"1280x800x2", std::nullopt},
        {"x1280x800", QSizeF(1280, 800)},
        {"1280xabcx800", QSizeF(1280, 800)},
        {"1280.5x800", QSizeF(1280.5, 800)},
        {"-5x10", std::nullopt},
        {"0x800", std::nullopt},
        {"infx800", std::nullopt},
        {"nanx800", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value.value_or("(unset)")));
        EXPECT_EQ(demoWindowSize(c.value), c.size);
    }
}

TEST(ShellEnvironment, SnapshotIntervalsDefaultAndStayWithinASafeRange) {
    struct Case {
        std::optional<std::string_view> value;
        double seconds;
    };
    // Unreadable text and nan give 2.5. Numbers are clamped: -1 rises to 0.1, and 1e9 falls to
    // 86400, one day.
    const Case cases[] = {
        {std::nullopt, 2.5}, {"", 2.5},   {"abc", 2.5},     {"nan", 2.5},     {"0.5", 0.5},
        {"0", 0.1},          {"-1", 0.1}, {"inf", 86400.0}, {"1e9", 86400.0}, {"2.5s", 2.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value.value_or("(unset)")));
        EXPECT_EQ(snapshotInterval(c.value), c.seconds);
    }
}

}  // namespace
}  // namespace kelto::app
