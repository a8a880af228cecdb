/*
 * Checks the short texts shown for locales, store targets and durations. The first two tests run
 * on a fixture that switches ICU's process-wide default locale to US English, because the names
 * follow that default, and puts the earlier default back afterwards. The seconds test needs no
 * locale and runs without the fixture. Tables pair inputs with expected texts, and a trace or
 * streamed value names the failing row.
 */
#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <limits>

#include "KeltoApp/Document/DisplayNames.hpp"

namespace kelto::testing {
namespace {

using namespace app;

// Names come in the interface language; these tests read English.
class DisplayNames : public ::testing::Test {
protected:
    void SetUp() override { setDefault(icu::Locale("en", "US")); }
    void TearDown() override { setDefault(saved_); }

private:
    static void setDefault(const icu::Locale& locale) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(locale, status);
        // A fatal failure recorded during SetUp makes GoogleTest skip the test body, so no names
        // are compared in the wrong language.
        ASSERT_TRUE(U_SUCCESS(status));
    }
    // Read while the fixture is constructed, before SetUp changes the default; read any later it
    // would save en-US instead.
    icu::Locale saved_ = icu::Locale::getDefault();
};

TEST_F(DisplayNames, ALocaleIsItsLanguageWhileNoOtherLocaleSharesIt) {
    struct Case {
        std::string code;
        std::vector<std::string> locales;
        std::string name;
    };
    // With no other Portuguese locale in the list, pt-BR is just "Portuguese"; adding pt-PT brings
    // the region back. de-DE keeps its region when the list doesn't contain it, and codes without
    // a known name come back unchanged.
    const std::vector<Case> cases = {
        {"pt-BR", {"en-US", "pt-BR"}, "Portuguese"},
        {"pt-BR", {"en-US", "pt-BR", "pt-PT"}, "Portuguese (Brazil)"},
        {"en-US", {"en-US", "en-GB"}, "English (United States)"},
        {"en-GB", {"en-US", "en-GB"}, "English (United Kingdom)"},
        {"de-DE", {"en-US", "de-DE"}, "German"},
        {"de-DE", {"en-US"}, "German (Germany)"},
        {"zz-QQ", {"zz-QQ"}, "zz-QQ"},
        {"not a locale", {"not a locale"}, "not a locale"},
        {"", {}, ""},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.code);
        EXPECT_EQ(shortLocaleName(testCase.code, testCase.locales), testCase.name);
    }
    EXPECT_EQ(localeDisplayName("de-DE"), "German (Germany)");
    EXPECT_EQ(localeDisplayName("ja"), "Japanese");
    EXPECT_EQ(localeDisplayName("qq-ZZ"), "qq-ZZ");
}

TEST_F(DisplayNames, TargetsHaveShortNamesAndSymbols) {
    struct Case {
        const StoreTarget& target;
        std::string shortName;
        std::string symbol;
    };
    const std::vector<Case> cases = {
        {StoreTarget::iphone69(), "iPhone", "iphone"},
        {StoreTarget::iphone65(), "iPhone 6.5\u2033", "iphone"},
        {StoreTarget::iphoneDuo(), "Duo", "rectangle.split.2x1"},
        {StoreTarget::ipad13(), "iPad", "ipad"},
        {StoreTarget::playPhone(), "Android", "iphone"},
        {StoreTarget::playTablet7(), "Tablet 7\u2033", "ipad"},
        {StoreTarget::playTablet10(), "Tablet 10\u2033", "ipad"},
        {StoreTarget::appStoreHeader(), "Header", "rectangle.topthird.inset.filled"},
        {StoreTarget::appStoreSearch(), "Search Results", "magnifyingglass"},
        {StoreTarget::appStoreUniversal(), "Universal", "rectangle.ratio.16.to.9"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.target.id);
        EXPECT_EQ(shortName(testCase.target), testCase.shortName);
        EXPECT_EQ(symbol(testCase.target), testCase.symbol);
    }
    // A target whose id is not in the table above falls back to its full name.
    StoreTarget future = StoreTarget::iphone69();
    future.id = "ios.iphone-7.3";
    future.name = "iPhone 7.3-inch";
    EXPECT_EQ(shortName(future), "iPhone 7.3-inch");
}

TEST(SecondsText, LoopLengthsAreRoundedAndAbsurdOnesStayShort) {
    // With no decimals 999999999 is still written in full, but 1e9 switches to exponent form,
    // which keeps 1e300 from becoming a 301-digit text. 2.25 is exact in binary, so it is a true
    // tie and goes to the even digit, 2.2.
    const struct {
        double seconds;
        int decimals;
        const char* text;
    } cases[] = {
        {10, 0, "10"},
        {12.25, 0, "12"},
        {2.25, 1, "2.2"},  // printf's rounding of the binary value
        {0.04, 1, "0.0"},
        {999999999, 0, "999999999"},
        {1e9, 0, "1e+09"},
        {1e300, 0, "1e+300"},
        {-1e300, 1, "-1e+300"},
        {std::numeric_limits<double>::infinity(), 0, "inf"},
        {std::numeric_limits<double>::quiet_NaN(), 1, "nan"},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(secondsText(each.seconds, each.decimals), each.text) << each.seconds;
    }
}

}  // namespace
}  // namespace kelto::testing
