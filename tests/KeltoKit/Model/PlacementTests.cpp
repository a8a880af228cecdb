/*
 * Checks how an element's position is stored per store target, borrowed between targets, shifted
 * sideways and carried through JSON. A map from target id to SlideOverride runs through most of
 * it: setPlacement writes to that map, and Placement::effective reads it for one target and tells
 * whether the position is its own or inherited. Presence matters throughout, because an unset
 * field, an empty placements map and a missing entry are different states, and the cases pin down
 * where they count as the same.
 */
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Model/Placement.hpp"

namespace kelto {
namespace {

using Overrides = std::map<std::string, SlideOverride>;

// Fixes y and width so that x alone tells two placements apart; the JSON expected further down
// spells out the same 0.5 and 0.3.
Placement at(double x) {
    return Placement{.x = x, .y = 0.5, .width = 0.3};
}

SlideOverride badgeAt(double x) {
    return SlideOverride{.placements = std::map<std::string, Placement>{{"badge", at(x)}}};
}

// What each target gets, in the order of the catalogue and then the header:
// "-" nothing, "3" its own placement at x 3, "3*" the one at x 3 borrowed.
std::string describe(const std::optional<EffectivePlacement>& effective) {
    if (!effective) {
        return "-";
    }
    return formatJSONNumber(effective->placement.x) + (effective->inherited ? "*" : "");
}

// A target takes its own entry first, then one of its own family, then one of a related family.
// With 6.5 at x 3 and 6.9 at x 4, the other phone borrows 3, the key that sorts first. The
// foldable and the tablets lend to each other, while phones and the header canvas stay out of that
// exchange.
TEST(Placement, TargetsBorrowFromTheirOwnKindOnly) {
    struct Case {
        std::string name;
        Overrides overrides;
        // One column per target, with the header last. std::array does not check the index, so a
        // target added to the catalogue needs a ninth column in each case.
        std::array<std::string, 8> expected;
    };
    const std::vector<Case> cases = {
        {"6.9 only", {{"ios.iphone-6.9", badgeAt(1)}}, {"1", "1*", "-", "-", "1*", "-", "-", "-"}},
        {"tablet-7 only",
         {{"play.tablet-7", badgeAt(2)}},
         {"-", "-", "2*", "2*", "-", "2", "2*", "-"}},
        {"6.5 and 6.9",
         {{"ios.iphone-6.5", badgeAt(3)}, {"ios.iphone-6.9", badgeAt(4)}},
         {"4", "3", "-", "-", "3*", "-", "-", "-"}},
        {"a canvas", {{"ios.header", badgeAt(5)}}, {"-", "-", "-", "-", "-", "-", "-", "5"}},
        {"own override without the element",
         {{"play.phone", SlideOverride{.headlineScale = 1.2}}, {"ios.iphone-6.9", badgeAt(6)}},
         {"6", "6*", "-", "-", "6*", "-", "-", "-"}},
        {"an unknown key", {{"web.phone", badgeAt(7)}}, {"-", "-", "-", "-", "-", "-", "-", "-"}},
        // "ios.iphone-duo" sorts first, but the same family is asked first.
        {"foldable and tablet",
         {{"ios.iphone-duo", badgeAt(8)}, {"play.tablet-7", badgeAt(9)}},
         {"-", "-", "8", "9*", "-", "9", "9*", "-"}},
        {"foldable only",
         {{"ios.iphone-duo", badgeAt(10)}},
         {"-", "-", "10", "10*", "-", "10*", "10*", "-"}},
    };
    std::vector<StoreTarget> targets = StoreTarget::all();
    targets.push_back(StoreTarget::appStoreHeader());
    for (const Case& testCase : cases) {
        for (std::size_t index = 0; index < targets.size(); ++index) {
            EXPECT_EQ(describe(Placement::effective("badge", targets[index], testCase.overrides)),
                      testCase.expected[index])
                << testCase.name << ", " << targets[index].id;
        }
    }
}

TEST(Placement, UnknownTargetFindsOnlyItsOwnEntry) {
    const Overrides overrides = {{"web.phone", badgeAt(7)}};
    // The copy differs from the Play phone in its id alone, which is enough for the lookup to find
    // the "web.phone" entry and report it as its own, not inherited.
    StoreTarget web = StoreTarget::playPhone();
    web.id = "web.phone";
    EXPECT_EQ(Placement::effective("badge", web, overrides), (EffectivePlacement{at(7), false}));
    EXPECT_EQ(Placement::effective("other", web, overrides), std::nullopt);
    EXPECT_EQ(Placement::effective("badge", StoreTarget::playPhone(), {}), std::nullopt);
}

TEST(Placement, SettingAndClearingRemovesWhatIsLeftEmpty) {
    Overrides overrides;
    setPlacement(overrides, at(0.4), "badge", "ios.iphone-6.9");
    EXPECT_EQ(overrides, (Overrides{{"ios.iphone-6.9", badgeAt(0.4)}}));
    EXPECT_EQ(encodeCanonicalJSON(overrides, JSONLayout::compact),
              R"({"ios.iphone-6.9":{"placements":{"badge":{"width":0.3,"x":0.4,"y":0.5}}}})");

    setPlacement(overrides, at(0.6), "badge", "ios.iphone-6.9");
    EXPECT_EQ(overrides.at("ios.iphone-6.9").placements->at("badge"), at(0.6));

    // Removing the last placement cleans up from the inside out: the placements map goes, then the
    // entry whose override holds no other field.
    setPlacement(overrides, std::nullopt, "badge", "ios.iphone-6.9");
    EXPECT_TRUE(overrides.empty());

    // Clearing where nothing is stored must not create an entry, which a plain operator[] lookup
    // would do.
    setPlacement(overrides, std::nullopt, "badge", "play.phone");
    EXPECT_TRUE(overrides.empty());

    // The headline scale keeps this entry alive. Once "logo" goes too, placements must be unset
    // again and not an empty map, since the two compare unequal.
    overrides["play.phone"] = SlideOverride{.headlineScale = 0.9};
    setPlacement(overrides, at(1), "badge", "play.phone");
    setPlacement(overrides, at(2), "logo", "play.phone");
    setPlacement(overrides, std::nullopt, "badge", "play.phone");
    EXPECT_EQ(overrides.at("play.phone").placements,
              (std::map<std::string, Placement>{{"logo", at(2)}}));
    setPlacement(overrides, std::nullopt, "logo", "play.phone");
    EXPECT_EQ(overrides, (Overrides{{"play.phone", SlideOverride{.headlineScale = 0.9}}}));
}

TEST(Placement, ShiftingMovesOnlyX) {
    const Placement tilted{
        .x = 0.5, .y = 0.2, .width = 0.4, .height = 0.1, .fontScale = 1.5, .rotation = -6};
    Placement expected = tilted;
    expected.x = 2.5;
    EXPECT_EQ(tilted.shifted(2.0), expected);

    const SlideOverride full{.archetype = Archetype::deviceTop,
                             .deviceWidth = 0.7,
                             .deviceOffsetY = 0.1,
                             .headlineScale = 1.1,
                             .placements = std::map<std::string, Placement>{{"badge", tilted}}};
    SlideOverride shifted = full;
    shifted.placements->at("badge") = expected;
    EXPECT_EQ(full.shiftingPlacements(2.0), shifted);

    // An override without placements must come back with the field still unset; an empty map in
    // its place would fail the comparison.
    const SlideOverride bare{.headlineScale = 1.1};
    EXPECT_EQ(bare.shiftingPlacements(2.0), bare);
}

TEST(Placement, OverrideIsEmptyOnlyWithoutAnyField) {
    EXPECT_TRUE(SlideOverride{}.isEmpty());
    // A placements map with nothing in it counts as no field, while deviceOffsetY 0 below counts
    // as set. The extra parentheses keep the comma in the map type from splitting the macro's
    // argument.
    EXPECT_TRUE((SlideOverride{.placements = std::map<std::string, Placement>{}}).isEmpty());
    EXPECT_FALSE((SlideOverride{.archetype = Archetype::hero}).isEmpty());
    EXPECT_FALSE((SlideOverride{.deviceOffsetY = 0}).isEmpty());
    EXPECT_FALSE(badgeAt(0).isEmpty());
}

TEST(Placement, JSONKeepsPresenceAndDropsUnknownKeys) {
    const std::string full =
        R"({"archetype":"text-only","deviceOffsetY":-0.05,"deviceWidth":0.8,"headlineScale":1.25,)"
        R"("placements":{"headline":{"fontScale":0.9,"height":0.2,"rotation":-12,"width":1,)"
        R"("x":1.5,"y":0.1}}})";
    const auto decoded = decodeJSON<SlideOverride>(full);
    EXPECT_EQ(decoded.archetype, Archetype::textOnly);
    EXPECT_EQ(decoded.placements->at("headline").rotation, -12);
    EXPECT_EQ(encodeCanonicalJSON(decoded, JSONLayout::compact), full);

    // The null archetype reads as absent and the unknown "zoom" is dropped, but the empty
    // placements object stays present. It therefore differs from a default override and is written
    // back, even though isEmpty treats the two alike.
    const auto emptyPlacements =
        decodeJSON<SlideOverride>(R"({"placements": {}, "archetype": null, "zoom": 2})");
    EXPECT_EQ(emptyPlacements, (SlideOverride{.placements = std::map<std::string, Placement>{}}));
    EXPECT_NE(emptyPlacements, SlideOverride{});
    EXPECT_EQ(encodeCanonicalJSON(emptyPlacements, JSONLayout::compact), R"({"placements":{}})");

    const auto plain = decodeJSON<Placement>(R"({"x": 0.5, "y": 0.5, "width": 0.25})");
    EXPECT_EQ(plain, (Placement{.x = 0.5, .y = 0.5, .width = 0.25}));
    EXPECT_EQ(encodeCanonicalJSON(plain, JSONLayout::compact), R"({"width":0.25,"x":0.5,"y":0.5})");
}

TEST(Placement, DecodingErrorsNameTheKey) {
    struct Case {
        std::string json;
        std::string summary;
    };
    // A missing key is reported at the object that lacks it, a wrong type at the value itself, and
    // an error at the root has no " at" part. Archetype names are matched exactly: the file form
    // is "device-top", so the enumerator's spelling fails, as does "Hero".
    const std::vector<Case> cases = {
        {R"({"archetype": "deviceTop"})",
         "Cannot initialize Archetype from invalid String value deviceTop (use hero, device-top or "
         "text-only) at .archetype"},
        {R"({"archetype": "Hero"})",
         "Cannot initialize Archetype from invalid String value Hero (use hero, device-top or "
         "text-only) at .archetype"},
        {R"({"placements": {"badge": {"x": 0.5, "y": 0.5}}})",
         "missing width at .placements.badge"},
        {R"({"placements": {"badge": {"x": "0.5", "y": 0.5, "width": 1}}})",
         "expected Double at .placements.badge.x"},
        {R"({"placements": []})", "expected Object at .placements"},
        {R"([])", "expected Object"},
    };
    for (const Case& testCase : cases) {
        try {
            decodeJSON<SlideOverride>(testCase.json);
            ADD_FAILURE() << testCase.json << " decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.summary(), testCase.summary) << testCase.json;
        }
    }
}

}  // namespace
}  // namespace kelto
