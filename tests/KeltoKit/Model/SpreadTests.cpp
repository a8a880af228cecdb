/*
 * Checks how a spread is read from JSON, written back in canonical form and asked for placements.
 * Decoding is lenient about empty or unknown optional content but strict about ids, slide lists
 * and value types, and its errors carry the path to the offending value. Placement lookups are
 * tested both as stored and with borrowing between targets.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Model/Spread.hpp"

#include "TestSupport/FillShapes.hpp"

namespace kelto {
namespace {

using testing::fillShapes;

std::string compact(const Spread& spread) {
    return encodeCanonicalJSON(spread, JSONLayout::compact);
}

TEST(Spread, WritesOnlyWhatItHolds) {
    struct Case {
        std::string json;
        std::string written;
    };
    // Empty elements, empty overrides, a null background and the unknown key name all vanish on
    // writing, while slides is written even when empty. Slide ids are not checked against a
    // project or deduplicated, so ghost and the repeated a survive. Keys come out sorted, and 1.0
    // is written as 1.
    const std::vector<Case> cases = {
        {R"({"id": "s", "slides": ["a", "b"]})", R"({"id":"s","slides":["a","b"]})"},
        {R"({"id": "s", "slides": []})", R"({"id":"s","slides":[]})"},
        {R"({"id": "s", "slides": ["a", "b"], "elements": [], "overrides": {},
             "background": null, "name": "x"})",
         R"({"id":"s","slides":["a","b"]})"},
        {R"({"id": "s", "slides": ["ghost", "a", "a"],
             "background": {"image": "assets/pano.jpg"},
             "elements": [{"id": "phone", "kind": "device", "device": {"screenshot": "x.png"}}],
             "overrides": {"ios.iphone-6.9": {"archetype": "text-only",
                           "placements": {"phone": {"x": 1.0, "y": 0.5, "width": 0.8}}}}})",
         R"({"background":{"image":"assets/pano.jpg"},)"
         R"("elements":[{"device":{"screenshot":"x.png"},"id":"phone","kind":"device"}],)"
         R"("id":"s","overrides":{"ios.iphone-6.9":{"archetype":"text-only",)"
         R"("placements":{"phone":{"width":0.8,"x":1,"y":0.5}}}},"slides":["ghost","a","a"]})"},
    };
    for (const Case& testCase : cases) {
        const auto spread = decodeJSON<Spread>(testCase.json);
        EXPECT_EQ(compact(spread), testCase.written) << testCase.json;
        // Reading the written form back must give an equal spread, which shows that whatever was
        // left out carried no information.
        EXPECT_EQ(decodeJSON<Spread>(testCase.written), spread) << testCase.json;
    }
    EXPECT_EQ(decodeJSON<Spread>(R"({"id": "s", "slides": ["a", "b"], "elements": []})"),
              (Spread{.id = "s", .slides = {"a", "b"}}));
    // The order of slides is part of the value, since it decides where each one lies on the board.
    EXPECT_NE((Spread{.id = "s", .slides = {"a", "b"}}), (Spread{.id = "s", .slides = {"b", "a"}}));
}

TEST(Spread, PlacementsAreInBoardCoordinatesAndBorrowLikeASlides) {
    // On a board of two slides, x = 1.0 is the seam between them, whereas on a single slide it
    // would be the right edge.
    const Placement phone{.x = 1.0, .y = 0.5, .width = 0.8, .rotation = -6};
    Spread spread{.id = "s", .slides = {"a", "b"}};
    setPlacement(spread.overrides, phone, "phone", "ios.iphone-6.9");
    EXPECT_EQ(spread.placement("phone", "ios.iphone-6.9"), phone);
    // The plain lookup never borrows. Only effectivePlacement does, and its flag tells a borrowed
    // placement (true) from the target's own (false).
    EXPECT_EQ(spread.placement("phone", "ios.iphone-6.5"), std::nullopt);
    EXPECT_EQ(spread.effectivePlacement("phone", StoreTarget::iphone65()),
              (EffectivePlacement{phone, true}));
    EXPECT_EQ(spread.effectivePlacement("phone", StoreTarget::iphone69()),
              (EffectivePlacement{phone, false}));
    // Borrowing has limits: the 10-inch Play tablet gets nothing from an iPhone placement.
    EXPECT_EQ(spread.effectivePlacement("phone", StoreTarget::playTablet10()), std::nullopt);
}

TEST(Spread, DecodingErrorsNameTheKey) {
    struct Case {
        std::string json;
        std::string summary;
    };
    // The row with a bad background also has an element lacking its keys, and the background is
    // what gets reported, so it must be decoded before the elements. Null is refused for the
    // required slides, although it is accepted for the background above.
    const std::vector<Case> cases = {
        {R"({"id": "s"})", "missing slides"},
        {R"({"slides": ["a"]})", "missing id"},
        {R"({"id": "s", "slides": "a"})", "expected Array at .slides"},
        {R"({"id": "s", "slides": ["a", 2]})", "expected String at .slides[1]"},
        {R"({"id": "s", "slides": null})",
         "Expected Array value but found null instead. at .slides"},
        {R"({"id": "s", "slides": [], "background": "sky", "elements": [{}]})",
         "Invalid color sky. " + fillShapes + " at .background"},
        {R"({"id": "s", "slides": [], "elements": [{"id": "e"}]})", "missing kind at .elements[0]"},
        {R"({"id": "s", "slides": [], "overrides": {"play.phone": {"archetype": "hero!"}}})",
         "Cannot initialize Archetype from invalid String value hero! (use hero, device-top or "
         "text-only) at "
         ".overrides.play.phone.archetype"},
    };
    for (const Case& testCase : cases) {
        try {
            decodeJSON<Spread>(testCase.json);
            // Reached only if decoding succeeds. Without it, a row that wrongly decoded would pass
            // unnoticed.
            ADD_FAILURE() << testCase.json << " decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.summary(), testCase.summary) << testCase.json;
        }
    }
}

}  // namespace
}  // namespace kelto
