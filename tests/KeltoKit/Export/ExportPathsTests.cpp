/*
 * Pins the paths that Exporter gives to slide images, creative stills and creative videos in the
 * kelto and fastlane layouts, and the folder a variant is exported to. The path tests compare
 * strings: they build a Slide or Creative that carries just an id, call the static path functions
 * and write nothing to disk. The folder tests use a store over a temporary package, because there
 * the result is an absolute path. Expected paths are mostly spelled out in full, so a change to
 * the naming scheme has to be made in these tables too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KeltoKit/Export/Exporter.hpp"
#include "KeltoKit/Export/VideoFixtures.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"

#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

// The other fields keep their defaults, so the paths expected below can draw on nothing of the
// slide but its id.
Slide slideWithID(std::string id) {
    Slide slide;
    slide.id = std::move(id);
    return slide;
}

// A creative has its id in the slide it wraps, so that is the field to set.
Creative creativeWithID(std::string id) {
    Creative creative;
    creative.slide.id = std::move(id);
    return creative;
}

TEST(ExportLayout, OnlyTheTwoRawValuesNameALayout) {
    EXPECT_EQ(exportLayout("kelto"), ExportLayout::kelto);
    EXPECT_EQ(exportLayout("fastlane"), ExportLayout::fastlane);
    // The match is exact: a different case or a trailing space gives no layout instead of the
    // nearest one.
    for (const char* other : {"", "Kelto", "FASTLANE", "fastlane ", "own"}) {
        EXPECT_FALSE(exportLayout(other).has_value()) << other;
    }
    EXPECT_EQ(allExportLayouts.front(), ExportLayout::kelto);
}

TEST(ExporterPath, EveryTargetHasItsPlaceInBothLayouts) {
    struct Case {
        ExportLayout layout;
        StoreTarget target;
        // The number that leads the file name, padded to at least two digits: 1 becomes 01, 12
        // stays 12 and 100 takes three digits without being cut.
        int index;
        std::string slide;
        std::string path;
    };
    const ExportLayout kelto = ExportLayout::kelto;
    const ExportLayout fastlane = ExportLayout::fastlane;
    // In the kelto layout the name is the number, a hyphen and the slide id. In fastlane the App
    // Store screenshots drop the slide id and carry the target's id instead, so slide "hero" at
    // index 1 becomes 01_ios.iphone-6.9.png. The iPhone Duo has a folder of its own and keeps the
    // slide id, as do the Play targets, whose folder is named by image type.
    const std::vector<Case> cases = {
        {kelto, StoreTarget::iphone69(), 1, "hero", "ios/ios.iphone-6.9/en-US/01-hero.png"},
        {kelto, StoreTarget::iphone69(), 2, "sync", "ios/ios.iphone-6.9/en-US/02-sync.png"},
        {kelto, StoreTarget::playPhone(), 1, "hero", "android/play.phone/en-US/01-hero.png"},
        {kelto, StoreTarget::iphoneDuo(), 12, "a", "ios/ios.iphone-duo/en-US/12-a.png"},
        {kelto, StoreTarget::iphone69(), 100, "last", "ios/ios.iphone-6.9/en-US/100-last.png"},
        {fastlane, StoreTarget::iphone69(), 1, "hero",
         "fastlane/screenshots/en-US/01_ios.iphone-6.9.png"},
        {fastlane, StoreTarget::ipad13(), 1, "hero",
         "fastlane/screenshots/en-US/01_ios.ipad-13.png"},
        {fastlane, StoreTarget::iphoneDuo(), 3, "hero", "fastlane/iphone-duo/en-US/03_hero.png"},
        {fastlane, StoreTarget::playPhone(), 1, "hero",
         "fastlane/metadata/android/en-US/images/phoneScreenshots/01_hero.png"},
        {fastlane, StoreTarget::playTablet7(), 1, "hero",
         "fastlane/metadata/android/en-US/images/sevenInchScreenshots/01_hero.png"},
        {fastlane, StoreTarget::playTablet10(), 1, "hero",
         "fastlane/metadata/android/en-US/images/tenInchScreenshots/01_hero.png"},
        {fastlane, StoreTarget::playPhone(), 100, "x",
         "fastlane/metadata/android/en-US/images/phoneScreenshots/100_x.png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Exporter::path(c.layout, c.target, "en-US", c.index, slideWithID(c.slide)),
                  c.path);
    }
}

TEST(ExporterPath, CreativesGoBesideTheirCanvasInBothLayouts) {
    // A creative's name has no number, so its still and its video differ in the extension alone.
    // The two layouts also nest differently: kelto puts the canvas above the locale, fastlane the
    // locale above the canvas.
    const Creative art = creativeWithID("art");
    const StoreTarget& header = StoreTarget::appStoreHeader();
    EXPECT_EQ(Exporter::creativeStillPath(ExportLayout::kelto, header, "en-US", art),
              "ios/ios.header/en-US/art.png");
    EXPECT_EQ(Exporter::creativeVideoPath(ExportLayout::kelto, header, "en-US", art),
              "ios/ios.header/en-US/art.mp4");
    EXPECT_EQ(Exporter::creativeStillPath(ExportLayout::fastlane, header, "en-US", art),
              "fastlane/creatives/en-US/ios.header/art.png");
    EXPECT_EQ(Exporter::creativeVideoPath(ExportLayout::fastlane, header, "en-US", art),
              "fastlane/creatives/en-US/ios.header/art.mp4");
}

// Each store's upload reads only its own spelling of a language: a code it
// takes stays, any other spelling of the same language and region becomes
// its code, and a language it lacks keeps the project's code. The own
// layout always keeps the project's code.
TEST(ExporterPath, FastlaneNamesEachStoresFolderWithTheCodeThatStoreTakes) {
    struct Case {
        std::string locale;
        std::string appStore;
        std::string play;
    };
    // Three spellings, he, iw-IL and he-IL, lead to he for the App Store and iw-IL for Play. The
    // row ja_jp shows that an underscore and lower case are read as the same language and region,
    // and xx-YY that an unknown code passes through as it is.
    const std::vector<Case> cases = {
        {"en-US", "en-US", "en-US"},
        {"de-DE", "de-DE", "de-DE"},
        {"fr-FR", "fr-FR", "fr-FR"},
        {"ja", "ja", "ja-JP"},
        {"ja-JP", "ja", "ja-JP"},
        {"he", "he", "iw-IL"},
        {"iw-IL", "he", "iw-IL"},
        {"he-IL", "he", "iw-IL"},
        {"zh-Hans", "zh-Hans", "zh-CN"},
        {"zh-CN", "zh-Hans", "zh-CN"},
        {"zh-Hant", "zh-Hant", "zh-TW"},
        {"zh-HK", "zh-Hant", "zh-HK"},
        {"ar", "ar-SA", "ar"},
        {"ar-SA", "ar-SA", "ar"},
        {"nb-NO", "no", "no-NO"},
        {"ms-MY", "ms", "ms-MY"},
        {"es-MX", "es-MX", "es-419"},
        {"ja_jp", "ja", "ja-JP"},
        {"af", "af", "af"},
        {"or-IN", "or-IN", "or-IN"},
        {"xx-YY", "xx-YY", "xx-YY"},
    };
    const Slide hero = slideWithID("hero");
    const Creative art = creativeWithID("art");
    for (const Case& c : cases) {
        // Screenshots, the Duo's folder and the creatives all follow the App Store's column, while
        // the phone screenshots below follow Play's.
        EXPECT_EQ(
            Exporter::path(ExportLayout::fastlane, StoreTarget::iphone69(), c.locale, 1, hero),
            "fastlane/screenshots/" + c.appStore + "/01_ios.iphone-6.9.png")
            << c.locale;
        EXPECT_EQ(
            Exporter::path(ExportLayout::fastlane, StoreTarget::iphoneDuo(), c.locale, 1, hero),
            "fastlane/iphone-duo/" + c.appStore + "/01_hero.png")
            << c.locale;
        EXPECT_EQ(Exporter::creativeStillPath(ExportLayout::fastlane, StoreTarget::appStoreHeader(),
                                              c.locale, art),
                  "fastlane/creatives/" + c.appStore + "/ios.header/art.png")
            << c.locale;
        EXPECT_EQ(
            Exporter::path(ExportLayout::fastlane, StoreTarget::playPhone(), c.locale, 1, hero),
            "fastlane/metadata/android/" + c.play + "/images/phoneScreenshots/01_hero.png")
            << c.locale;
        // The same locales in the kelto layout keep the project's own spelling for each target, so
        // ja_jp gives ios/ios.iphone-6.9/ja_jp/01-hero.png.
        for (const StoreTarget& target : StoreTarget::all()) {
            EXPECT_EQ(Exporter::path(ExportLayout::kelto, target, c.locale, 1, hero),
                      (target.platform == Platform::ios ? "ios/" : "android/") + target.id + "/" +
                          c.locale + "/01-hero.png");
        }
    }
}

TEST(ExporterPath, FastlaneKeepsTwoIPhonesApartByTargetInOneFolderPerLocale) {
    for (const std::string locale : {"en-US", "de-DE"}) {
        for (int index : {1, 2}) {
            // Both sizes land in one folder with the same number and slide, so the target id in
            // the file name is all that keeps one image from overwriting the other.
            const std::string big = Exporter::path(ExportLayout::fastlane, StoreTarget::iphone69(),
                                                   locale, index, slideWithID("s"));
            const std::string small = Exporter::path(
                ExportLayout::fastlane, StoreTarget::iphone65(), locale, index, slideWithID("s"));
            EXPECT_NE(big, small);
            const std::string folder = "fastlane/screenshots/" + locale + "/";
            EXPECT_TRUE(big.starts_with(folder)) << big;
            EXPECT_TRUE(small.starts_with(folder)) << small;
        }
    }
}

TEST(ExporterPath, EachLayoutStaysOnItsSideOfTheFastlaneFolder) {
    // Both layouts can be exported into one folder. Because their paths split at the first
    // component, a file of one can't take the place of a file of the other.
    std::vector<StoreTarget> everything = StoreTarget::all();
    const Creative art = creativeWithID("art");
    for (const StoreTarget& target : everything) {
        const std::string own =
            Exporter::path(ExportLayout::kelto, target, "en-US", 1, slideWithID("s"));
        const std::string theirs =
            Exporter::path(ExportLayout::fastlane, target, "en-US", 1, slideWithID("s"));
        EXPECT_FALSE(own.starts_with("fastlane/")) << own;
        EXPECT_TRUE(theirs.starts_with("fastlane/")) << theirs;
    }
    for (const StoreTarget& canvas : StoreTarget::canvases()) {
        EXPECT_FALSE(Exporter::creativeVideoPath(ExportLayout::kelto, canvas, "en-US", art)
                         .starts_with("fastlane/"));
        EXPECT_TRUE(Exporter::creativeStillPath(ExportLayout::fastlane, canvas, "en-US", art)
                        .starts_with("fastlane/"));
    }
}

TEST(ExporterFolder, ALookExportsIntoItsOwnFolderUnderVariants) {
    const testing::TemporaryFolder package;
    const FileProjectStore store(package.path());
    // Without a variant id there is no folder to name, so the result is empty rather than a
    // default path.
    EXPECT_FALSE(Exporter::folder(std::nullopt, store).has_value());
    EXPECT_EQ(Exporter::folder("calm", store), package / "exports/variants/calm");
}

TEST(ExporterFolder, ALookIdThatCannotNameAFolderIsRefused) {
    const testing::TemporaryFolder package;
    const FileProjectStore store(package.path());
    // The id becomes a path component, and ".." would lead from exports/variants/ back up to
    // exports. It is refused with an error that quotes the id and states the rule.
    testing::expectError([&] { Exporter::folder("..", store); }, KeltoError::Kind::invalid,
                         "Variant id \"..\" can't be used in a file name: use letters, digits, - "
                         "and _ (no /, no leading dot).");
    for (const char* id : {"../..", "a/b", ".hidden", ""}) {
        EXPECT_THROW(Exporter::folder(std::string(id), store), KeltoError) << id;
    }
}

}  // namespace
}  // namespace kelto
