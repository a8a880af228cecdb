/*
 * Pins the built-in device bodies: the spec that a marketing name gives, the slug made from a
 * name, and the ordered list of fallback frames. The last test ties these together, since each
 * fallback id must be the slug of the frame's name and three Apple rows must carry exactly the
 * spec that the name lookup returns. Expected numbers are compared exactly, so a changed bezel,
 * button or finish in the tables has to be changed here too.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "KeltoKit/Devices/BuiltinSpecs.hpp"

namespace kelto {
namespace {

using Side = FrameSpec::Button::Side;

// One name with the parts of its spec that vary between the phones; what they share, such as the
// band, is asserted in the loop instead.
struct AppleCase {
    std::string name;
    double bezel;
    bool island;
    std::vector<FrameSpec::Button> buttons;
    std::vector<std::string> finishes;
};

TEST(BuiltinSpecs, AppleBodiesFollowTheirNames) {
    const auto& five = BuiltinSpecs::proButtons();
    const auto& four = BuiltinSpecs::classicButtons();
    const std::vector<std::string> newPro = {"deep-blue", "cosmic-orange", "silver"};
    const std::vector<std::string> oldPro = {"natural", "black", "silver"};
    const std::vector<std::string> plain = {"black", "silver", "porcelain"};
    // Buttons do not follow from the island: the 16e has five without one, the Air four with one.
    // The last three names hold no usable number and get the same body as the Air.
    const std::vector<AppleCase> cases = {
        {"iPhone 17 Pro Max", 10.5, true, five, newPro},
        {"iPhone 16 Pro Max", 10.5, true, five, oldPro},
        {"iPhone 16 Pro", 10.5, true, five, oldPro},
        {"iPhone 14 Pro", 10.5, true, four, oldPro},
        {"iPhone 17", 11.5, true, five, plain},
        {"iPhone 14", 11.5, false, four, plain},
        {"iPhone 13 Pro", 10.5, false, four, oldPro},
        {"iPhone 16e", 11.5, false, five, plain},
        {"iPhone SE (3rd generation)", 11.5, false, four, plain},
        {"iPhone Air", 11.5, true, four, plain},
        // Digits that are not ASCII, a superscript and an overflowing run are no number.
        {"iPhone \u0661\u0667", 11.5, true, four, plain},
        {"iPhone 1\u00B2", 11.5, true, four, plain},
        {"iPhone 99999999999", 11.5, true, four, plain},
    };
    for (const AppleCase& example : cases) {
        const std::optional<FrameSpec> spec = BuiltinSpecs::apple(example.name);
        // Stops the test here, because the lines below dereference the optional.
        ASSERT_TRUE(spec) << example.name;
        EXPECT_EQ(spec->bezel, example.bezel) << example.name;
        EXPECT_EQ(spec->band, 5) << example.name;
        EXPECT_EQ(spec->island.has_value(), example.island) << example.name;
        EXPECT_EQ(spec->buttons, example.buttons) << example.name;
        EXPECT_EQ(spec->finishes, example.finishes) << example.name;
        // The default is the first finish of the list, so reordering a list also changes the
        // default.
        EXPECT_EQ(spec->defaultFinish, example.finishes.front()) << example.name;
        EXPECT_FALSE(spec->punchHole || spec->hinge || spec->fold || spec->edge) << example.name;
    }
    // The loop compares only whether there is an island; its measurements are checked here.
    EXPECT_EQ(BuiltinSpecs::apple("iPhone 16 Pro")->island, (FrameSpec::Island{126, 37.33, 11}));
}

TEST(BuiltinSpecs, AppleKnowsFoldablesAndIPads) {
    EXPECT_EQ(BuiltinSpecs::apple("iPhone Duo (closed)"), BuiltinSpecs::duoClosed());
    EXPECT_EQ(BuiltinSpecs::apple("iPhone Duo"), BuiltinSpecs::duoOpen());
    EXPECT_EQ(BuiltinSpecs::duoOpen().fold, 0.5);
    EXPECT_EQ(BuiltinSpecs::duoClosed().hinge->side, FrameSpec::Hinge::Side::left);

    // The text in parentheses counts as well: the two minis differ in nothing else, yet have
    // bezels of 40 and 34.
    const std::vector<std::pair<std::string, double>> bezels = {{"iPad mini (A17 Pro)", 40},
                                                                {"iPad mini (6th generation)", 34},
                                                                {"iPad Air 13-inch (M3)", 44},
                                                                {"iPad Pro 11-inch (M4)", 40},
                                                                {"iPad (A16)", 44}};
    for (const auto& [name, bezel] : bezels) {
        const std::optional<FrameSpec> spec = BuiltinSpecs::apple(name);
        ASSERT_TRUE(spec) << name;
        EXPECT_EQ(spec->bezel, bezel) << name;
        EXPECT_EQ(spec->band, 2.5);
        EXPECT_EQ(spec->buttons, (std::vector<FrameSpec::Button>{{Side::top, 0.78, 0.07}}));
        EXPECT_EQ(spec->finishes, (std::vector<std::string>{"graphite", "silver"}));
    }
}

TEST(BuiltinSpecs, AppleRefusesOtherNames) {
    // Several names are near misses: a storage size after a valid name refuses it, and "iphone 17
    // pro" fails on its case alone.
    for (const char* name :
         {"iPhone 15 (128GB)", "iPad Pro (12.9-inch) (64GB)", "Apple Watch Series 9 (45mm)",
          "Apple TV 4K (3rd generation)", "iphone 17 pro", "", "Pixel 9 Pro"}) {
        EXPECT_FALSE(BuiltinSpecs::apple(name)) << name;
    }
}

TEST(BuiltinSpecs, SlugsAreLowerCaseWordsJoinedByDashes) {
    // Runs of spaces and punctuation become one dash, with none at the ends, so "  (Pixel)  --
    // Fold!! " gives "pixel-fold". A double prime or a quote after a number becomes "in", accents
    // are dropped and Cyrillic is spelled in Latin letters. A name without letters or digits gives
    // an empty slug.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"iPhone 17 Pro Max", "iphone-17-pro-max"},
        {"iPad Pro 13-inch (M5)", "ipad-pro-13-inch-m5"},
        {"Android Tablet 10\u2033", "android-tablet-10in"},
        {"Tablet 7\"", "tablet-7in"},
        {"  (Pixel)  --  Fold!! ", "pixel-fold"},
        {"Caf\u00E9 \u00C9cran", "cafe-ecran"},
        {"\u0413\u0430\u043B\u0430\u043A\u0441\u0438", "galaksi"},
        {"--- ()!", ""},
        {"", ""},
    };
    for (const auto& [name, slug] : cases) {
        EXPECT_EQ(BuiltinSpecs::slug(name), slug) << name;
    }
}

TEST(BuiltinSpecs, FallbackFramesAreTheElevenRowsInOrder) {
    const std::vector<DeviceFrame>& frames = BuiltinSpecs::fallbackFrames();
    std::vector<std::string> ids;
    std::set<std::string> unique;
    for (const DeviceFrame& frame : frames) {
        ids.push_back(frame.id);
        unique.insert(frame.id);
        EXPECT_EQ(frame.source, DeviceFrame::Source::builtin);
        EXPECT_FALSE(frame.maskPDFPath || frame.overlay || frame.crop || frame.outline ||
                     frame.turn);
        EXPECT_EQ(BuiltinSpecs::slug(frame.name), frame.id);
    }
    // The order is part of the contract: the checks below address rows by index.
    EXPECT_EQ(ids, (std::vector<std::string>{"iphone-duo", "iphone-duo-closed", "iphone-17-pro-max",
                                             "iphone-17-pro", "ipad-pro-13-inch-m5", "pixel-11-pro",
                                             "pixel-11-pro-xl", "galaxy-s26-ultra", "galaxy-s26",
                                             "pixel-9-pro", "android-tablet-10in"}));
    EXPECT_EQ(unique.size(), 11U);
    EXPECT_EQ(frames[0], BuiltinSpecs::duoOpenFrame());
    EXPECT_EQ(frames[1], BuiltinSpecs::duoClosedFrame());
    // Rows 2 to 4 are the two iPhone 17 Pro models and the iPad Pro.
    for (std::size_t row = 2; row < 5; ++row) {
        EXPECT_EQ(frames[row].spec, BuiltinSpecs::apple(frames[row].name)) << frames[row].id;
    }
    EXPECT_EQ(frames[2].spec.defaultFinish, "deep-blue");
    EXPECT_EQ(frames[4].spec.bezel, 40);

    const DeviceFrame& tablet = frames[10];
    EXPECT_EQ(tablet.name, "Android Tablet 10\u2033");
    EXPECT_EQ(tablet.spec.punchHole, (FrameSpec::PunchHole{7, -18, std::nullopt}));
    EXPECT_EQ(frames[7].spec.edge, FrameSpec::Edge::flat);
    EXPECT_EQ(frames[7].scale, 3.495);
    EXPECT_EQ(frames[6].spec.bodyRadius, 63);
    // The preferred order lists names, not ids.
    EXPECT_EQ(BuiltinSpecs::preferredOrder().back(), tablet.name);
}

}  // namespace
}  // namespace kelto
