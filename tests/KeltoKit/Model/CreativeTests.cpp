/*
 * Checks the creative record, which pairs a slide with a canvas and optional motion. The tests
 * cover its flat JSON form, the order in which its parts are read, and what follows from the
 * canvas id: whether it names a target, whether it can move and where its safe area lies. Decoding
 * accepts an id that is no creative canvas; target and unitSafeArea then come back empty.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Model/Creative.hpp"

namespace kelto {
namespace {

std::string compact(const Creative& creative) {
    return encodeCanonicalJSON(creative, JSONLayout::compact);
}

TEST(Creative, IsOneFlatObjectWithTheSlidesKeys) {
    const auto bare = decodeJSON<Creative>(R"({"canvas": "ios.header", "id": "header"})");
    EXPECT_EQ(bare, (Creative{.canvas = "ios.header", .slide = Slide{.id = "header"}}));
    EXPECT_EQ(bare.id(), "header");
    EXPECT_TRUE(bare.slide.headline.values.empty());
    // The input had no archetype, yet the default hero is written, while the empty headline is
    // left out.
    EXPECT_EQ(compact(bare), R"({"archetype":"hero","canvas":"ios.header","id":"header"})");

    // Already in canonical form, with sorted keys and the archetype present, so writing it back
    // must reproduce it byte for byte.
    const std::string moving =
        R"({"archetype":"text-only","canvas":"ios.search-results","elements":[{"id":"badge",)"
        R"("kind":"symbol","symbol":"star.fill"}],"headline":{"en-US":"Plan **less**"},)"
        R"("id":"search","motion":{"fps":60,"tracks":{"badge":[{"t":0},{"ease":"hold","t":1}]}},)"
        R"("overrides":{"ios.search-results":{"placements":{"badge":{"width":0.1,"x":0.2,)"
        R"("y":0.3}}}}})";
    const auto creative = decodeJSON<Creative>(moving);
    EXPECT_EQ(creative.slide.archetype, Archetype::textOnly);
    EXPECT_EQ(creative.motion->fps, 60);
    EXPECT_EQ(compact(creative), moving);
    EXPECT_EQ(decodeJSON<Creative>(encodeCanonicalJSON(creative)), creative);

    Creative withoutMotion = creative;
    withoutMotion.motion.reset();
    EXPECT_NE(withoutMotion, creative);
    // A motion with nothing set still differs from no motion.
    EXPECT_NE((Creative{.canvas = "ios.header", .slide = Slide{.id = "a"}, .motion = Motion{}}),
              (Creative{.canvas = "ios.header", .slide = Slide{.id = "a"}}));
}

TEST(Creative, ReadsCanvasThenMotionThenTheSlide) {
    struct Case {
        std::string json;
        std::string summary;
    };
    // Cases with two errors fix the reading order. In the first, headline is 5, yet the missing
    // canvas is reported; in the fourth, fps fails before the headline does. The fifth gets past
    // its empty motion and stops at the missing id. A null canvas is an error of its own, not the
    // same as a missing one.
    const std::vector<Case> cases = {
        {R"({"id": "a", "headline": 5})", "missing canvas"},
        {R"({"canvas": null, "id": "a"})",
         "Expected String value but found null instead. at .canvas"},
        {R"({"canvas": 3, "id": "a"})", "expected String at .canvas"},
        {R"({"canvas": "ios.header", "headline": 5, "motion": {"fps": 29.97}})",
         "Parsed JSON number 29.97 does not fit in Int. at .motion.fps"},
        {R"({"canvas": "ios.header", "motion": {}})", "missing id"},
        {R"({"canvas": "ios.header", "id": "a", "headline": 5})", "expected Object at .headline"},
        {R"({"canvas": "ios.header", "id": "a", "elements": [{"kind": "text"}]})",
         "missing id at .elements[0]"},
    };
    for (const Case& testCase : cases) {
        try {
            decodeJSON<Creative>(testCase.json);
            ADD_FAILURE() << testCase.json << " decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.summary(), testCase.summary) << testCase.json;
        }
    }
}

TEST(Creative, CanvasDecidesTargetMotionAndSafeArea) {
    struct Case {
        std::string canvas;
        bool isCanvas;
        bool canMove;
    };
    const std::vector<Case> cases = {
        {"ios.header", true, true},     {"ios.search-results", true, true},
        {"ios.universal", true, false}, {"ios.iphone-6.9", false, false},
        {"IOS.HEADER", false, false},   {"", false, false},
    };
    for (const Case& testCase : cases) {
        // Motion is set in each case, so a false canMove comes from the canvas: ios.universal has
        // a target and a safe area but cannot move.
        const Creative creative{
            .canvas = testCase.canvas, .slide = Slide{.id = "c"}, .motion = Motion{}};
        EXPECT_EQ(creative.target().has_value(), testCase.isCanvas) << testCase.canvas;
        EXPECT_EQ(creative.unitSafeArea().has_value(), testCase.isCanvas) << testCase.canvas;
        EXPECT_EQ(creative.canMove(), testCase.canMove) << testCase.canvas;
    }

    // A creative on a screenshot target's id reads and writes without error.
    const auto misplaced = decodeJSON<Creative>(R"({"canvas": "ios.iphone-6.9", "id": "c"})");
    // The canvas id is kept as read; only the default archetype is added.
    EXPECT_EQ(compact(misplaced), R"({"archetype":"hero","canvas":"ios.iphone-6.9","id":"c"})");
}

TEST(Creative, UnitSafeAreaIsTheSafeAreaInFractionsOfTheCanvas) {
    struct Case {
        std::string canvas;
        double x, y, width, height;
    };
    // The fractions are rounded to six places. For ios.header, x plus half the width is 0.285677 +
    // 0.214323 = 0.5, so the area is centred across the canvas. For ios.universal, y plus half the
    // height is 0.223729 + 0.163051 = 0.38678, so it is off centre vertically.
    const std::vector<Case> cases = {
        {"ios.header", 0.285677, 0.299514, 0.428646, 0.401580},
        {"ios.search-results", 0.217708, 0.298828, 0.564583, 0.402344},
        {"ios.universal", 0.366323, 0.223729, 0.267353, 0.326102},
    };
    for (const Case& testCase : cases) {
        const auto area = Creative{.canvas = testCase.canvas}.unitSafeArea();
        // The lines below dereference area, so an empty result has to end the test first.
        ASSERT_TRUE(area) << testCase.canvas;
        // The tolerance is half a unit of the sixth decimal, the most that rounding can have
        // shifted the expected values.
        EXPECT_NEAR(area->x(), testCase.x, 5e-7) << testCase.canvas;
        EXPECT_NEAR(area->y(), testCase.y, 5e-7) << testCase.canvas;
        EXPECT_NEAR(area->width(), testCase.width, 5e-7) << testCase.canvas;
        EXPECT_NEAR(area->height(), testCase.height, 5e-7) << testCase.canvas;
    }
}

}  // namespace
}  // namespace kelto
