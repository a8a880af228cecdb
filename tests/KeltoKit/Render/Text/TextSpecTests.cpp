/*
 * Checks how a TextSpec takes over a TextStyle and how it chooses a font. The first two tests call
 * apply with a style and an optional project root and compare the outcome, while the last asks a
 * fake typesetter for faces, so no real fonts are needed.
 */
#include <gtest/gtest.h>

#include "KeltoKit/Coding/Encoder.hpp"
#include "KeltoKit/Render/Text/TextSpec.hpp"

#include "TestSupport/FakeTypesetter.hpp"

namespace kelto {
namespace {

TEST(TextSpec, AppliesAStyleWithItsRangesHeld) {
    struct Case {
        TextStyle style;
        TextSpec expected;
    };
    const TextSpec base{.text = "Hi", .size = 100, .family = "Inter", .tracking = 0.1};
    // Builds an expected spec from a copy of base with only the named change. Because whole specs
    // are compared, a style that also touched some other field would fail its case.
    const auto with = [&](auto change) {
        TextSpec spec = base;
        change(spec);
        return spec;
    };
    // The first two cases start from size 100: times 0.01 would give 1 and is held to 10, times 9
    // would give 900 and is held to 500. Tracking stops at 1, line height at 0.6 and slant at -20.
    const Case cases[] = {
        {{.scale = 0.01}, with([](TextSpec& s) { s.size = 10; })},
        {{.scale = 9}, with([](TextSpec& s) { s.size = 500; })},
        {{.tracking = 2}, with([](TextSpec& s) { s.tracking = 1; })},
        {{.lineHeight = 0.2}, with([](TextSpec& s) { s.lineHeight = 0.6; })},
        {{.slant = -45}, with([](TextSpec& s) { s.slant = -20; })},
        {{.fontFamily = ""}, base},
        {{.fontFamily = "Serif",
          .weight = FontWeight::black,
          .uppercase = true,
          .italic = true,
          .align = TextAlign::right,
          .emphasisStyle = EmphasisStyle::sticker},
         with([](TextSpec& s) {
             s.family = "Serif";
             s.weight = FontWeight::black;
             s.uppercase = true;
             s.italic = true;
             s.alignment = TextAlign::right;
             s.emphasisStyle = EmphasisStyle::sticker;
         })},
        {{.mark = MarkStyle{.tilt = 3}, .effect = TextEffect{.shadowX = 1}}, with([](TextSpec& s) {
             s.mark = MarkStyle{.tilt = 3};
             s.effect = TextEffect{.shadowX = 1};
         })},
    };
    for (const Case& test : cases) {
        TextSpec spec = base;
        spec.apply(test.style, "/p/App.kelto");
        EXPECT_EQ(spec, test.expected) << encodeJSON(test.style).dump();
    }
    TextSpec unchanged = base;
    unchanged.apply(std::nullopt, "/p/App.kelto");
    EXPECT_EQ(unchanged, base);
}

TEST(TextSpec, PlacesARelativeImageFillUnderTheRoot) {
    const auto imageFill = [](std::string path) {
        return Fill{ImageFill{.path = std::move(path)}};
    };
    struct Case {
        std::string path;
        std::optional<std::filesystem::path> root;
        std::string expected;
    };
    // A relative path is joined to the root, an absolute one stays as it is, and without a root
    // the relative path is kept unchanged.
    const Case cases[] = {
        {"assets/bg.png", "/p/App.kelto", "/p/App.kelto/assets/bg.png"},
        {"/abs/bg.png", "/p/App.kelto", "/abs/bg.png"},
        {"assets/bg.png", std::nullopt, "assets/bg.png"},
    };
    for (const Case& test : cases) {
        TextSpec spec;
        spec.apply(TextStyle{.fill = imageFill(test.path)}, test.root);
        EXPECT_EQ(spec.fill, imageFill(test.expected)) << test.path;
    }
}

TEST(TextSpec, FontIsTheFamilysFaceOrTheSystemFont) {
    const testing::FakeTypesetter typesetter;
    // The family is found regardless of case. It has no italic face here, so the upright one is
    // returned rather than an italic of another family, and its size is the 30 passed in, not the
    // spec's own.
    const TextSpec italic{.family = "upright sans", .italic = true};
    const FontInfo upright = italic.font(typesetter, 30);
    EXPECT_EQ(upright.family, "Upright Sans");
    EXPECT_FALSE(upright.italic);
    EXPECT_DOUBLE_EQ(upright.size, 30);
    EXPECT_TRUE(TextSpec{.italic = true}.font(typesetter, 30).italic);
    // An unknown family gives the system font instead of failing.
    EXPECT_EQ(TextSpec{.family = "Nowhere"}.font(typesetter, 30).family, "Inter");
}

}  // namespace
}  // namespace kelto
