/*
 * Pins down the catalogue of store targets: its two tables of screenshot sizes and creative
 * canvases, lookup by id, and the measures derived from a row. Accessors, lists and lookups are
 * compared with each other so that they cannot drift apart. Further tests cover the classification
 * of devices by shape, equality and hashing over whole rows, and the conversion of enumerations
 * from text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "KeltoKit/Model/StoreTarget.hpp"

namespace kelto {
namespace {

std::vector<std::string> ids(const std::vector<StoreTarget>& targets) {
    std::vector<std::string> result;
    for (const StoreTarget& target : targets) {
        result.push_back(target.id);
    }
    return result;
}

TEST(StoreTarget, CatalogueListsEachTableInItsOrder) {
    EXPECT_EQ(
        ids(StoreTarget::all()),
        (std::vector<std::string>{"ios.iphone-6.9", "ios.iphone-6.5", "ios.iphone-duo",
                                  "ios.ipad-13", "play.phone", "play.tablet-7", "play.tablet-10"}));
    EXPECT_EQ(ids(StoreTarget::canvases()),
              (std::vector<std::string>{"ios.header", "ios.search-results", "ios.universal"}));

    // Whole rows are compared here, not just ids, so each named accessor must return the very row
    // found at its place in the table.
    const std::vector<StoreTarget> named = {StoreTarget::iphone69(),    StoreTarget::iphone65(),
                                            StoreTarget::iphoneDuo(),   StoreTarget::ipad13(),
                                            StoreTarget::playPhone(),   StoreTarget::playTablet7(),
                                            StoreTarget::playTablet10()};
    EXPECT_EQ(named, StoreTarget::all());
    EXPECT_EQ(
        (std::vector<StoreTarget>{StoreTarget::appStoreHeader(), StoreTarget::appStoreSearch(),
                                  StoreTarget::appStoreUniversal()}),
        StoreTarget::canvases());

    for (const StoreTarget& target : StoreTarget::all()) {
        EXPECT_EQ(target.kind, StoreTarget::Kind::screenshot) << target.id;
        EXPECT_FALSE(target.isCreative()) << target.id;
        EXPECT_FALSE(target.safeArea) << target.id;
    }
    for (const StoreTarget& target : StoreTarget::canvases()) {
        EXPECT_TRUE(target.isCreative()) << target.id;
        EXPECT_EQ(target.family, DeviceFamily::phone) << target.id;
        EXPECT_EQ(target.platform, Platform::ios) << target.id;
        // A canvas takes at most one image and none is required, hence the minimum of 0.
        EXPECT_EQ((std::pair{target.maxCount, target.minCount}), (std::pair{1, 0})) << target.id;
    }
}

TEST(StoreTarget, RowsCarryTheStoresRules) {
    const StoreTarget& phone = StoreTarget::iphone69();
    EXPECT_EQ(phone.name, "iPhone 6.9\xE2\x80\xB3");  // U+2033 double prime
    EXPECT_EQ((std::pair{phone.width, phone.height}), (std::pair{1320, 2868}));
    EXPECT_EQ((std::pair{phone.maxCount, phone.minCount}), (std::pair{10, 1}));
    EXPECT_EQ(phone.note, "Required for iPhone apps. Smaller iPhones are scaled from this.");

    EXPECT_EQ(StoreTarget::iphone65().note, "Only needed when 6.9\xE2\x80\xB3 is not provided.");
    EXPECT_EQ(StoreTarget::playTablet7().name, "Play 7\xE2\x80\xB3 tablet");
    EXPECT_EQ(StoreTarget::iphoneDuo().family, DeviceFamily::foldable);

    const StoreTarget& play = StoreTarget::playPhone();
    EXPECT_EQ(play.platform, Platform::android);
    EXPECT_EQ((std::pair{play.maxCount, play.minCount}), (std::pair{8, 2}));
    EXPECT_EQ(StoreTarget::playTablet10().minCount, 0);

    // The header's and the search-results safe areas sit in the middle of
    // their canvases; the universal one is centred horizontally only.
    for (const StoreTarget& canvas : StoreTarget::canvases()) {
        // value() throws when a canvas has no safe area, so a missing one fails the test instead
        // of being skipped.
        const Rect area = canvas.safeArea.value();
        EXPECT_EQ(area.midX(), canvas.width / 2.0) << canvas.id;
    }
    // The sides are x, y, width and height: 1097 + 1646 / 2 = 1920, half of a canvas 3840 wide.
    // For the universal canvas below, 1921 + 1402 / 2 = 2622, half of 5244.
    EXPECT_EQ(StoreTarget::appStoreHeader().safeArea, Rect(1097, 493, 1646, 661));
    EXPECT_EQ(StoreTarget::appStoreSearch().safeArea->midY(), 2560 / 2.0);
    EXPECT_EQ(StoreTarget::appStoreUniversal().safeArea, Rect(1921, 660, 1402, 962));
}

TEST(StoreTarget, LookupsMatchIdsExactlyWithinTheirTable) {
    struct Case {
        std::string id;
        bool named;
        bool canvas;
    };
    // Ids are matched as they stand: a change of case, a space at either end, a mere prefix and
    // the empty string all find nothing. No id may be in both tables, because each lookup is
    // expected to miss the other's rows.
    const std::vector<Case> cases = {
        {"ios.iphone-6.9", true, false},   {"play.tablet-10", true, false},
        {"ios.header", false, true},       {"ios.universal", false, true},
        {"IOS.IPHONE-6.9", false, false},  {"ios.Header", false, false},
        {" ios.iphone-6.9", false, false}, {"ios.iphone-6.9 ", false, false},
        {"ios.iphone", false, false},      {"", false, false},
    };
    for (const Case& testCase : cases) {
        const auto named = StoreTarget::named(testCase.id);
        const auto canvas = StoreTarget::canvas(testCase.id);
        const auto any = StoreTarget::any(testCase.id);
        EXPECT_EQ(named.has_value(), testCase.named) << testCase.id;
        EXPECT_EQ(canvas.has_value(), testCase.canvas) << testCase.id;
        EXPECT_EQ(any.has_value(), testCase.named || testCase.canvas) << testCase.id;
        if (any) {
            EXPECT_EQ(any->id, testCase.id);
            // The combined lookup must return the same complete row as the table that holds the
            // id.
            EXPECT_EQ(any, named ? named : canvas);
        }
    }
}

TEST(StoreTarget, ChangingAReceivedRowLeavesTheCatalogueAlone) {
    std::optional<StoreTarget> row = StoreTarget::named("play.phone");
    // The row is dereferenced next, which is undefined for an empty optional, so the test has to
    // stop here if the lookup failed.
    ASSERT_TRUE(row);
    row->width = 1;
    row->note = "changed";
    // A fresh lookup must still show the stored width, which means the row received above was a
    // copy and not a view into the table.
    EXPECT_EQ(StoreTarget::named("play.phone")->width, 1080);
    EXPECT_EQ(StoreTarget::playPhone().note, "9:16 at 1080px qualifies for featuring.");
}

TEST(StoreTarget, TextUnitFollowsTheSafeAreaOrTheHeight) {
    struct Case {
        std::string id;
        double textUnit;
    };
    // Screenshot targets have no safe area and use 0.46 of their height: 2868 gives 1319.28 and
    // 1920 gives 883.2. For canvases the safe area decides: the universal one yields its full
    // width of 1402, while the header's 1586.4 is 2.4 times its height of 661 and stays below its
    // width of 1646.
    const std::vector<Case> cases = {
        {"ios.iphone-6.9", 1319.28}, {"ios.iphone-6.5", 1277.88}, {"ios.iphone-duo", 1312.38},
        {"ios.ipad-13", 1265.92},    {"play.phone", 883.2},       {"play.tablet-7", 883.2},
        {"play.tablet-10", 1177.6},  {"ios.header", 1586.4},      {"ios.search-results", 2168},
        {"ios.universal", 1402},
    };
    for (const Case& testCase : cases) {
        // The tolerance absorbs rounding, since factors such as 0.46 have no exact binary form.
        EXPECT_NEAR(StoreTarget::any(testCase.id)->textUnit(), testCase.textUnit, 1e-9)
            << testCase.id;
    }
}

TEST(StoreTarget, OnlyTwoCanvasesHaveAReadableTextFloorAndSearchVideoIsSmaller) {
    EXPECT_EQ(StoreTarget::appStoreSearch().minReadableText(), 110);
    EXPECT_EQ(StoreTarget::appStoreUniversal().minReadableText(), 130);
    EXPECT_EQ(StoreTarget::appStoreHeader().minReadableText(), std::nullopt);
    for (const StoreTarget& target : StoreTarget::all()) {
        EXPECT_EQ(target.minReadableText(), std::nullopt) << target.id;
        EXPECT_EQ(target.videoSize(), (PixelSize{target.width, target.height})) << target.id;
    }

    // Search is the one canvas whose video is smaller than its image: 2048 high, against the 2560
    // used in the safe-area check.
    EXPECT_EQ(StoreTarget::appStoreSearch().videoSize(), (PixelSize{3072, 2048}));
    EXPECT_EQ(StoreTarget::appStoreHeader().videoSize(), (PixelSize{3840, 1646}));
    EXPECT_EQ(StoreTarget::appStoreUniversal().videoSize(), (PixelSize{5244, 2950}));
    EXPECT_DOUBLE_EQ(StoreTarget::playPhone().aspect(), 0.5625);
}

TEST(StoreTarget, DeviceFamilyIsJudgedByShapeAlone) {
    struct Case {
        double width;
        double height;
        DeviceFamily family;
    };
    // The shorter side is divided by the longer, so turning a device does not change its family,
    // and only a ratio above 0.6 makes a tablet: 601 / 1000 does, 600 / 1000 does not. Zero by
    // zero, infinity by infinity and NaN give no usable ratio and count as phones, because a
    // comparison with NaN is false.
    const std::vector<Case> cases = {
        {600, 1000, DeviceFamily::phone},  // 0.6 exactly is not above it
        {1000, 601, DeviceFamily::tablet},  {1320, 2868, DeviceFamily::phone},
        {2868, 1320, DeviceFamily::phone},  {2064, 2752, DeviceFamily::tablet},
        {2007, 2853, DeviceFamily::tablet},  // never foldable
        {500, 500, DeviceFamily::tablet},   {0, 0, DeviceFamily::phone},
        {0, 100, DeviceFamily::phone},      {INFINITY, INFINITY, DeviceFamily::phone},
        {NAN, 100, DeviceFamily::phone},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(deviceFamilyOf(testCase.width, testCase.height), testCase.family)
            << testCase.width << " x " << testCase.height;
    }
    EXPECT_FALSE(isWide(DeviceFamily::phone));
    EXPECT_TRUE(isWide(DeviceFamily::tablet));
    // Foldables count as wide although deviceFamilyOf never yields them; that family comes from
    // the catalogue row.
    EXPECT_TRUE(isWide(DeviceFamily::foldable));
}

TEST(StoreTarget, EveryFieldTakesPartInEqualityAndHash) {
    const StoreTarget original = StoreTarget::ipad13();
    StoreTarget otherNote = original;
    // A single trailing space in the note is enough to make two rows differ, so even descriptive
    // text belongs to a row's identity.
    otherNote.note += " ";
    EXPECT_NE(otherNote, original);

    StoreTarget withSafeArea = original;
    // An all-zero rectangle is still a safe area, so it must not compare equal to having none.
    withSafeArea.safeArea = Rect(0, 0, 0, 0);
    EXPECT_NE(withSafeArea, original);

    const std::hash<StoreTarget> hash;
    EXPECT_EQ(hash(StoreTarget(original)), hash(original));
    // The two ends of the range come from separate calls, so all() must hand out the same
    // container each time; iterators from two temporary copies would not form a valid range. The
    // same holds for canvases() below.
    std::unordered_set<StoreTarget> rows(StoreTarget::all().begin(), StoreTarget::all().end());
    rows.insert(StoreTarget::canvases().begin(), StoreTarget::canvases().end());
    rows.insert(StoreTarget::iphone69());
    // Seven screenshot rows and three canvases make ten. Inserting the iPhone 6.9 row again adds
    // nothing, because equal rows also hash alike.
    EXPECT_EQ(rows.size(), 10u);
    EXPECT_TRUE(rows.contains(*StoreTarget::canvas("ios.header")));
}

TEST(StoreTarget, EnumerationsConvertOnlyFromTheirExactRawTexts) {
    // The raw text need not match the enumerator's spelling elsewhere: "iOS" and "Phone" are
    // refused because only the lowercase forms are known.
    EXPECT_EQ(enumValue<Platform>("android"), Platform::android);
    EXPECT_EQ(enumValue<Platform>("iOS"), std::nullopt);
    EXPECT_EQ(enumValue<DeviceFamily>("foldable"), DeviceFamily::foldable);
    EXPECT_EQ(enumValue<DeviceFamily>("Phone"), std::nullopt);
    EXPECT_EQ(enumValue<StoreTarget::Kind>("creative"), StoreTarget::Kind::creative);
    EXPECT_EQ(enumName(StoreTarget::Kind::screenshot), "screenshot");

    try {
        // The first entry is valid, so the error must point at index 1. The list is the whole
        // document, which is why the path begins with the index and not with a key.
        decodeJSON<std::vector<Platform>>(R"(["ios", "web"])");
        ADD_FAILURE() << "web decoded as a platform";
    } catch (const DecodingError& error) {
        EXPECT_EQ(
            error.summary(),
            "Cannot initialize Platform from invalid String value web (use ios or android) at [1]");
    }
}

}  // namespace
}  // namespace kelto
