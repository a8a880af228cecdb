/*
 * Pins down how a device slot finds its screenshot, lays a platform's look over its own, clamps
 * its crop and passes through JSON. The screenshot reference turns a store target and a locale
 * into a path, while look() and flattened() merge the slot's base look with the entry for one
 * platform. JSON is compared as exact canonical text, so whether a key is present counts as much
 * as its value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Model/DeviceSlot.hpp"

namespace kelto {
namespace {

using Paths = ScreenshotRef::ByTarget;

// A plain string serves whatever target is asked for. A map is searched by exact target id, then
// by platform name, and for ios.iphone-duo then by the large iPhone ids. If no such key exists the
// result is nullopt, not a path meant for another device.
TEST(ScreenshotRef, ResolvePicksTargetThenPlatformThenLargeIPhones) {
    struct Case {
        ScreenshotRef screenshot;
        std::string targetID;
        std::optional<std::string> expected;
    };
    const ScreenshotRef platformAndPhone(Paths{{"ios", "a.png"}, {"ios.iphone-6.9", "b.png"}});
    // The fallback runs one way: this entry serves ios.iphone-duo, yet ios.iphone-6.9 finds
    // nothing in it.
    const ScreenshotRef smallPhoneOnly(Paths{{"ios.iphone-6.5", "c.png"}});
    const ScreenshotRef bothPhones(Paths{{"ios.iphone-6.5", "c.png"}, {"ios.iphone-6.9", "d.png"}});
    const std::vector<Case> cases = {
        {"captures/{locale}/today.png", "play.tablet-10", "captures/de-DE/today.png"},
        {"{locale}/{locale}.png", "ios.header", "de-DE/de-DE.png"},
        {"{Locale}/{locale", "ios.ipad-13", "{Locale}/{locale"},
        {platformAndPhone, "ios.iphone-6.9", "b.png"},
        {platformAndPhone, "ios.ipad-13", "a.png"},
        {platformAndPhone, "ios.iphone-duo", "a.png"},  // the platform before the fallbacks
        {platformAndPhone, "play.phone", std::nullopt},
        {smallPhoneOnly, "ios.iphone-duo", "c.png"},
        {smallPhoneOnly, "ios.ipad-13", std::nullopt},
        {smallPhoneOnly, "ios.iphone-6.9", std::nullopt},
        {smallPhoneOnly, "play.phone", std::nullopt},
        {bothPhones, "ios.iphone-duo", "d.png"},
        {ScreenshotRef(Paths{}), "ios.iphone-6.9", std::nullopt},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(testCase.screenshot.resolve(*StoreTarget::any(testCase.targetID), "de-DE"),
                  testCase.expected)
            << encodeCanonicalJSON(testCase.screenshot, JSONLayout::compact) << " on "
            << testCase.targetID;
    }
}

TEST(ScreenshotRef, AndroidOnlyMapServesEveryPlayTarget) {
    const ScreenshotRef android(Paths{{"android", "captures/{locale}/x.png"}});
    for (const StoreTarget& target : StoreTarget::all()) {
        const auto path = android.resolve(target, "fr");
        if (target.platform == Platform::android) {
            EXPECT_EQ(path, "captures/fr/x.png") << target.id;
        } else {
            EXPECT_EQ(path, std::nullopt) << target.id;
        }
    }
}

// Text put in for the placeholder must not be scanned again, or a locale that itself holds
// {locale} would be expanded a second time, perhaps without end.
TEST(ScreenshotRef, LocaleIsInsertedLiterally) {
    const ScreenshotRef path = "{locale}-{locale}";
    EXPECT_EQ(path.resolve(StoreTarget::playPhone(), "{locale}"), "{locale}-{locale}");
    EXPECT_EQ(path.resolve(StoreTarget::playPhone(), ""), "-");
    EXPECT_EQ(path.resolve(StoreTarget::playPhone(), "x{"), "x{-x{");
}

TEST(DeviceSlot, StoreLookReplacesOnlyWhatItSets) {
    const CropRect card{.x = 0, .y = 0.1, .width = 1, .height = 0.5};
    DeviceSlot slot{.screenshot = "captures/{locale}/today.png",
                    .frame = "iphone-17-pro",
                    .finish = "silver",
                    .width = 0.7,
                    .crop = card};
    // The android entry sets a frame alone, so finish and crop have to come from the slot. With no
    // ios entry, look(ios) is the slot's own look.
    slot.platforms = std::map<std::string, DeviceLook>{
        {"android", DeviceLook{.frame = "galaxy-s26-ultra"}},
        {"web", DeviceLook{.frame = "browser"}},
    };

    EXPECT_EQ(slot.look(Platform::android),
              (DeviceLook{.frame = "galaxy-s26-ultra", .finish = "silver", .crop = card}));
    EXPECT_EQ(slot.look(Platform::ios),
              (DeviceLook{.frame = "iphone-17-pro", .finish = "silver", .crop = card}));

    // Flattening folds the chosen look into the slot's fields and drops the platforms map, so the
    // JSON below has no platforms key. Width and screenshot are not part of the look and carry
    // over.
    const DeviceSlot flat = slot.flattened(Platform::android);
    EXPECT_EQ(flat.frame, "galaxy-s26-ultra");
    EXPECT_EQ(flat.finish, "silver");
    EXPECT_EQ(flat.width, 0.7);
    EXPECT_EQ(flat.screenshot, slot.screenshot);
    EXPECT_EQ(encodeCanonicalJSON(flat, JSONLayout::compact),
              R"({"crop":{"height":0.5,"width":1,"x":0,"y":0.1},"finish":"silver",)"
              R"("frame":"galaxy-s26-ultra","screenshot":"captures/{locale}/today.png",)"
              R"("width":0.7})");

    const DeviceSlot bare{.screenshot = "a.png"};
    EXPECT_EQ(bare.look(Platform::ios), DeviceLook{});
    EXPECT_EQ(bare.flattened(Platform::ios), bare);
}

// The origin is held to 0..0.98 and the sides to at least 0.02, then a side is cut to the room
// left. In the first row y 0.99 becomes 0.98, and height 2 shrinks to 1 - 0.98 = 0.02. In the
// second, x 0.5 leaves 0.5 of the 0.8 asked for.
TEST(DeviceSlot, CropIsClampedIntoTheCapture) {
    struct Case {
        CropRect crop;
        CropRect expected;
    };
    // NaN compares false with everything, so careless bounds checks could let it through. Here it
    // lands on the lower bound: 0 for the origin, 0.02 for the sides.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases = {
        {{-0.1, 0.99, 0, 2}, {0, 0.98, 0.02, 0.02}},
        {{0.5, 0, 0.8, 1}, {0.5, 0, 0.5, 1}},
        {{0.25, 0.25, 0.5, 0.5}, {0.25, 0.25, 0.5, 0.5}},
        {{nan, nan, nan, nan}, {0, 0, 0.02, 0.02}},
        {{-inf, inf, inf, -inf}, {0, 0.98, 1, 0.02}},
    };
    for (const Case& testCase : cases) {
        const CropRect clamped = testCase.crop.clamped();
        // The tolerance absorbs rounding in sums such as 1 - 0.98. A NaN that survived clamping
        // would still fail the check.
        EXPECT_NEAR(clamped.x, testCase.expected.x, 1e-12);
        EXPECT_NEAR(clamped.y, testCase.expected.y, 1e-12);
        EXPECT_NEAR(clamped.width, testCase.expected.width, 1e-12);
        EXPECT_NEAR(clamped.height, testCase.expected.height, 1e-12);
    }
}

TEST(DeviceSlot, JSONRoundTripKeepsEveryKeyAndItsPresence) {
    const std::string minimal = R"({"screenshot":"captures/{locale}/today.png"})";
    const auto bare = decodeJSON<DeviceSlot>(minimal);
    EXPECT_EQ(bare, (DeviceSlot{.screenshot = "captures/{locale}/today.png"}));
    EXPECT_EQ(encodeCanonicalJSON(bare, JSONLayout::compact), minimal);

    // Already canonical, with sorted keys and no spaces, so the output can be compared with the
    // input itself. The empty ios entry must survive and not be pruned.
    const std::string full =
        R"({"crop":{"height":0.4,"width":0.9,"x":0.05,"y":0.3},"finish":"black",)"
        R"("frame":"assets/frames/my-phone.png","offsetY":-0.02,"outline":"#FFFFFF80",)"
        R"("platforms":{"android":{"crop":{"height":1,"width":1,"x":0,"y":0},)"
        R"("finish":"obsidian","frame":"pixel-10"},"ios":{},"web":{"frame":"browser"}},)"
        R"("rotation":-6,"screenshot":{"android":"captures/{locale}/a.png",)"
        R"("ios.iphone-6.9":"captures/{locale}/b.png"},"width":0.82})";
    const auto decoded = decodeJSON<DeviceSlot>(full);
    EXPECT_EQ(decoded.platforms->size(), 3u);
    EXPECT_EQ(decoded.rotation, -6);
    EXPECT_EQ(decoded.outline, RGBColor::fromHex("#FFFFFF80"));
    EXPECT_EQ(decoded.flattened(Platform::android).outline, decoded.outline);
    EXPECT_EQ(encodeCanonicalJSON(decoded, JSONLayout::compact), full);
    EXPECT_EQ(decodeJSON<DeviceSlot>(encodeCanonicalJSON(decoded)), decoded);

    // A null frame reads as absent and the unknown key shadow is ignored, so neither is written
    // back. An empty platforms map is different from no map and is kept as {}.
    const auto emptyLooks = decodeJSON<DeviceSlot>(
        R"({"screenshot": "a.png", "platforms": {}, "frame": null, "shadow": true})");
    EXPECT_EQ(emptyLooks.platforms, (std::map<std::string, DeviceLook>{}));
    EXPECT_NE(emptyLooks, (DeviceSlot{.screenshot = "a.png"}));
    EXPECT_EQ(encodeCanonicalJSON(emptyLooks, JSONLayout::compact),
              R"({"platforms":{},"screenshot":"a.png"})");

    EXPECT_NE(ScreenshotRef("a.png"), ScreenshotRef(Paths{{"ios", "a.png"}}));
}

// Rows with two mistakes fix the reading order: screenshot before width, crop before outline,
// outline before platforms. A number or list as screenshot is reported as a failed map, hence
// "expected Object".
TEST(DeviceSlot, DecodingErrorsNameTheKey) {
    struct Case {
        std::string json;
        std::string summary;
    };
    const std::vector<Case> cases = {
        {R"({"frame": "none"})", "missing screenshot"},
        {R"({"screenshot": 5})", "expected Object at .screenshot"},
        {R"({"screenshot": ["a.png"]})", "expected Object at .screenshot"},
        {R"({"screenshot": null})", "Expected Object value but found null instead. at .screenshot"},
        {R"({"screenshot": {"ios": 5}})", "expected String at .screenshot.ios"},
        {R"({"screenshot": "a.png", "crop": {"x": 0, "y": 0, "width": 1}})",
         "missing height at .crop"},
        {R"({"screenshot": "a.png", "platforms": {"ios": {"crop": {"x": 0}}}})",
         "missing y at .platforms.ios.crop"},
        {R"({"screenshot": "a.png", "width": "wide"})", "expected Double at .width"},
        {R"({"screenshot": 1, "width": "wide"})", "expected Object at .screenshot"},
        {R"({"screenshot": "a.png", "outline": "#12"})",
         "Invalid color #12. Use #RRGGBB. at .outline"},
        {R"({"screenshot": "a.png", "outline": 5})", "expected String at .outline"},
        {R"({"screenshot": "a.png", "crop": {}, "outline": "#12"})", "missing x at .crop"},
        {R"({"screenshot": "a.png", "outline": "#12", "platforms": []})",
         "Invalid color #12. Use #RRGGBB. at .outline"},
    };
    for (const Case& testCase : cases) {
        try {
            decodeJSON<DeviceSlot>(testCase.json);
            ADD_FAILURE() << testCase.json << " decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.summary(), testCase.summary) << testCase.json;
        }
    }
}

}  // namespace
}  // namespace kelto
