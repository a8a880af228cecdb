/*
 * Checks how a colour is read from hex text, printed back, stored as JSON, measured for contrast,
 * moved until it contrasts enough, and blended with another. Many cases run through tables of
 * input and expected result, with the input or printed colour added to a failure. Components are
 * doubles from 0 to 1, so a hex pair stands for its value divided by 255, and most comparisons are
 * exact. The contrast checks come before those of the adjustment, which relies on the same ratio.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Model/RGBColor.hpp"

namespace kelto {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

const RGBColor black{0, 0, 0, 1};
const RGBColor white{1, 1, 1, 1};

// Turns the outcome into text, so one comparison covers both a wrong message and an unexpected
// success, which shows up as "decoded". Only DecodingError is caught; another exception type would
// escape and fail the test.
std::string decodingFailure(const std::string& json) {
    try {
        decodeJSON<RGBColor>(json);
    } catch (const DecodingError& error) {
        return error.summary();
    }
    return "decoded";
}

TEST(RGBColor, ReadsSixAndEightDigitsAfterTrimmingSpacesAndTabs) {
    // The pair 88 is 8 * 16 + 8 = 136, hence 136 / 255. The comparison is exact, so reading has to
    // divide in the same way.
    const RGBColor orange{1, 136.0 / 255, 0, 1};
    struct Case {
        std::string text;
        RGBColor color;
    };
    // Trimming covers Unicode spaces such as U+00A0 and U+3000 as well, and it happens before the
    // optional hash is looked for. The seventh and eighth digits are opacity: 80 is 128, so 128 /
    // 255.
    const std::vector<Case> cases = {
        {" #ff8800 ", orange},
        {"ff8800", orange},
        {"\u00A0FF8800\t", orange},
        {"\u2003#FF8800", orange},
        {"\t\u3000#Ff8800\u202F", orange},
        {"#FF880080", {1, 136.0 / 255, 0, 128.0 / 255}},
        {"00000000", {0, 0, 0, 0}},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(RGBColor::fromHex(testCase.text), testCase.color) << testCase.text;
    }
}

TEST(RGBColor, RejectsAnythingButTheHashAndSixOrEightDigits) {
    // Line breaks and the zero-width space U+200B are not trimmed. Several texts have six
    // characters or bytes yet hold something other than a hex digit, such as the sign in "+FF880",
    // which a general number parser might accept. The explicit length 7 keeps the zero byte inside
    // its string, and the split literals stop the escapes from swallowing the digits after them.
    const std::vector<std::string> texts = {
        "#FF8800\n",
        "\r#FF8800",
        "##FF8800",
        "#FFF",
        "#FF88001",
        "#FF88000011",
        "0xFF88",
        "+FF880",
        "-FF880",
        "",
        "#",
        "   ",
        "#FF 880",
        "#GG8800",
        "#FF8800#",
        "\u200BFF8800",
        "\u00E9\u00E9FF88",
        // Full-width digits are digits to Unicode, not to a colour.
        "\uFF11\uFF11\uFF11\uFF11\uFF11\uFF11",
        std::string("#FF88\0"
                    "0",
                    7),
        "\xFF\xFE"
        "FF88",
    };
    for (const std::string& text : texts) {
        EXPECT_EQ(RGBColor::fromHex(text), std::nullopt) << text;
    }
}

TEST(RGBColor, PrintsUpperCaseDigitsAndOpacityOnlyBelowOne) {
    struct Case {
        RGBColor color;
        std::string hex;
    };
    // A component is scaled by 255 and rounded: 0.5 gives 127.5, then 128, printed as 80. Whether
    // opacity is printed depends on the value before rounding, so 0.999 still adds FF. A NaN
    // component prints as 00, while a NaN opacity is not below one and adds no digits.
    const std::vector<Case> cases = {
        {{0.5, 0.5, 0.5, 1}, "#808080"},
        {{1, 136.0 / 255, 0, 1}, "#FF8800"},
        {{10.0 / 255, 171.0 / 255, 205.0 / 255, 0.999}, "#0AABCDFF"},
        {{0, 0, 0, 0}, "#00000000"},
        {{0, 0, 0, 1.5}, "#000000"},
        // Out of range and not finite: clamped, never an undefined cast.
        {{1.5, -0.2, nan, 1}, "#FF0000"},
        {{infinity, -infinity, 0.2, -infinity}, "#FF003300"},
        {{1e300, 0, 0, nan}, "#FF0000"},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(testCase.color.hex(), testCase.hex);
        EXPECT_EQ(testCase.color.description(), testCase.hex);
    }
}

TEST(RGBColor, PrintingAndReadingBackQuantisesToEightBits) {
    // Covers each of the 256 values a pair can hold. Green runs the other way, so swapped channels
    // would show. At 255 the opacity is 1 and its digits are left out, and six digits read back as
    // opaque.
    for (int value = 0; value <= 255; ++value) {
        const double component = value / 255.0;
        const RGBColor color{component, 1 - component, component, component};
        const auto readBack = RGBColor::fromHex(color.hex());
        const double alpha = value == 255 ? 1.0 : component;
        EXPECT_EQ(readBack, (RGBColor{component, (255 - value) / 255.0, component, alpha}))
            << color.hex();
    }
    // 0.3 * 255 comes to 76.5, which is rounded up to 77, so the colour read back differs slightly
    // from the one printed.
    EXPECT_EQ(RGBColor::fromHex(RGBColor{0.3, 0.3, 0.3, 1}.hex()),
              (RGBColor{77.0 / 255, 77.0 / 255, 77.0 / 255, 1}));
}

TEST(RGBColor, JSONIsTheHexString) {
    EXPECT_EQ(decodeJSON<RGBColor>(R"(" #ff880080")"), (RGBColor{1, 136.0 / 255, 0, 128.0 / 255}));
    EXPECT_EQ(encodeCanonicalJSON(RGBColor{1, 136.0 / 255, 0, 1}, JSONLayout::compact),
              R"("#FF8800")");
    EXPECT_EQ(decodingFailure(R"("red")"), "Invalid color red. Use #RRGGBB.");
    // The message quotes the text as it was given, before trimming, which explains the two spaces
    // in front of #12.
    EXPECT_EQ(decodingFailure(R"(" #12")"), "Invalid color  #12. Use #RRGGBB.");
    // 16746496 is the number 0xFF8800, yet a colour must be a JSON string.
    EXPECT_EQ(decodingFailure("16746496"), "expected String");
    EXPECT_EQ(decodingFailure(R"({"r": 1})"), "expected String");
}

TEST(RGBColor, LuminanceAndContrastFollowWCAG) {
    EXPECT_EQ(black.luminance(), 0);
    EXPECT_DOUBLE_EQ(white.luminance(), 1);
    EXPECT_NEAR(RGBColor::fromHex("#808080")->luminance(), 0.2158605, 1e-7);
    // The ratio is (lighter + 0.05) / (darker + 0.05), here 1.05 / 0.05 = 21. The lighter colour
    // goes on top whichever side it is passed on, so swapping the two changes nothing.
    EXPECT_DOUBLE_EQ(black.contrast(white), 21);
    EXPECT_DOUBLE_EQ(white.contrast(black), 21);
    const RGBColor accent = *RGBColor::fromHex("#C8216A");
    EXPECT_DOUBLE_EQ(accent.contrast(accent), 1);
    EXPECT_DOUBLE_EQ(accent.contrast(white), white.contrast(accent));
    // Opacity plays no part.
    EXPECT_DOUBLE_EQ((RGBColor{0, 0, 0, 0}).contrast(white), 21);
}

TEST(RGBColor, AdjustedWalksToTheNearerOfBlackAndWhite) {
    const RGBColor grey{0.5, 0.5, 0.5, 1};

    // The search aims 0.05 above the ratio asked for, here 4.55. Seven steps of 0.01 towards black
    // give 0.465 and a ratio of about 4.51, which is not enough; the eighth gives 0.46 and about
    // 4.59.
    const auto darker = grey.adjusted(4.5, white);
    ASSERT_TRUE(darker);
    EXPECT_GE(darker->contrast(white), 4.55);
    EXPECT_NEAR(darker->r, 0.46, 1e-12);
    EXPECT_EQ(darker->a, 1);

    // Black is reached sooner from a dark grey, white from a light one.
    const RGBColor background{0.5, 0.5, 0.5, 1};
    // The dark grey needs 30 steps to black, reaching 0.21, or 53.55 of 255, printed as 36. White
    // would take 84 steps. The light grey needs 62 steps to white, reaching 0.886, against 70 to
    // black.
    EXPECT_EQ(RGBColor({0.3, 0.3, 0.3, 1}).adjusted(3, background)->hex(), "#363636");
    EXPECT_EQ(RGBColor({0.7, 0.7, 0.7, 1}).adjusted(3, background)->hex(), "#E2E2E2");

    // Already enough: the same colour, made opaque.
    EXPECT_EQ((RGBColor{0.5, 0.5, 0.5, 0.3}).adjusted(4.5, black), grey);

    // Black reaches exactly 21 against white, short of the 21.05 needed.
    EXPECT_EQ(grey.adjusted(21, white), std::nullopt);
}

TEST(RGBColor, AdjustedStepsByRepeatedAddition) {
    // Only the very last step reaches the goal here. It is taken at the t
    // that a hundred additions of 0.01 give, just above 1, not at 1 itself.
    double lastStep = 0;
    for (int step = 0; step < 100; ++step) {
        lastStep += 0.01;
    }
    ASSERT_GT(lastStep, 1.0);
    const RGBColor grey{0.5, 0.5, 0.5, 1};
    // The goal is 20.95. After 99 steps the grey is still about 0.005 and reaches only about
    // 20.84, so the hundredth step decides.
    const auto result = grey.adjusted(20.9, white);
    ASSERT_TRUE(result);
    // The exact comparison fixes both the running sum and the order of this formula. The result
    // lies a hair below 0, which printing clamps to 00.
    EXPECT_EQ(result->r, 0.5 + (0 - 0.5) * lastStep);
    EXPECT_EQ(result->hex(), "#000000");
}

TEST(RGBColor, MixedClampsTheFraction) {
    const RGBColor from{0.2, 0.4, 0.6, 0.5};
    const RGBColor to{1, 0, 0.2, 1};
    // Fractions above 1 or below 0 end exactly on one of the two colours, and NaN counts as 0.
    EXPECT_EQ(from.mixed(to, 1.5), to);
    EXPECT_EQ(from.mixed(to, -1), from);
    EXPECT_EQ(from.mixed(to, nan), from);
    const RGBColor half = from.mixed(to, 0.5);
    EXPECT_DOUBLE_EQ(half.r, 0.6);
    EXPECT_DOUBLE_EQ(half.g, 0.2);
    EXPECT_DOUBLE_EQ(half.b, 0.4);
    // Opacity is blended like the other components: halfway from 0.5 to 1 is 0.75.
    EXPECT_DOUBLE_EQ(half.a, 0.75);
}

}  // namespace
}  // namespace kelto
