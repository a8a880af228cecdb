/*
 * Checks how a device frame is turned, stripped to its screen, cropped and outlined, and how
 * finishes are listed and looked up. Tests start from a built-in frame found by id and chain calls
 * that return new frames, each adding a suffix to the id in call order, so the expected ids also
 * record the path taken. The finish tests need no frame and work on a bare spec or the finish
 * table. No test shares mutable state with another, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Devices/BuiltinSpecs.hpp"
#include "KeltoKit/Devices/DeviceFrame.hpp"

namespace kelto {
namespace {

// The match is exact and the first hit wins.
const DeviceFrame& builtinFrame(std::string_view id) {
    for (const DeviceFrame& frame : BuiltinSpecs::fallbackFrames()) {
        if (frame.id == id) {
            return frame;
        }
    }
    // An unknown id throws, which GoogleTest reports as a failure of the calling test, with the id
    // in the message.
    throw std::logic_error("no built-in frame " + std::string(id));
}

TEST(DeviceFrame, TurnedSwapsTheShownSidesAndTurnsTheSpecsWay) {
    // The stored portrait size is 1206 by 2622, so the shown sides swap and the aspect becomes
    // 2622/1206. The id gains a suffix but the display name stays.
    const DeviceFrame pro = builtinFrame("iphone-17-pro").turned();
    EXPECT_EQ(pro.id, "iphone-17-pro+landscape");
    EXPECT_EQ(pro.turn, DeviceTurn::counterclockwise);
    EXPECT_EQ(pro.shownWidth(), 2622);
    EXPECT_EQ(pro.shownHeight(), 1206);
    EXPECT_DOUBLE_EQ(pro.screenAspect(), 2622.0 / 1206.0);
    EXPECT_EQ(pro.name, "iPhone 17 Pro");

    // This frame turns the opposite way to the one above, so the direction can't be a constant in
    // turned().
    const DeviceFrame duo = builtinFrame("iphone-duo").turned();
    EXPECT_EQ(duo.id, "iphone-duo+landscape");
    EXPECT_EQ(duo.turn, DeviceTurn::clockwise);
}

TEST(DeviceFrame, TurnedLeavesTurnedCroppedAndOverlaidFramesAlone) {
    const DeviceFrame base = builtinFrame("pixel-9-pro");
    DeviceFrame overlaid = base;
    overlaid.overlay = DeviceFrame::Overlay{"frame.png", 100, 200, 10, 20};
    // The list holds copies, so the temporaries from turned() and detail() outlive the loop.
    // Turning a turned frame returns it unchanged, not back to upright.
    for (const DeviceFrame& frame :
         {base.turned(), base.detail(CropRect{0, 0, 0.5, 0.5}, 100, 100), overlaid}) {
        EXPECT_EQ(frame.turned(), frame) << frame.id;
    }
}

TEST(DeviceFrame, ScreenOnlyIsABareScreenThatKeepsTheTurn) {
    DeviceFrame base = builtinFrame("iphone-duo-closed");
    // An outline is set first so that the later check proves screenOnly() removes it.
    base.outline = RGBColor(1, 0, 0, 1);
    const DeviceFrame bare = base.turned().screenOnly();
    EXPECT_EQ(bare.id, "iphone-duo-closed+landscape+screen");
    EXPECT_EQ(bare.name, "iPhone Duo (closed) (no frame)");
    EXPECT_EQ(bare.turn, DeviceTurn::counterclockwise);
    EXPECT_FALSE(bare.outline);
    // Starting from a default spec means that only the finishes and their default may survive; any
    // other field that equality compares must be back at its default.
    FrameSpec expected;
    expected.defaultFinish = "night-sky";
    expected.finishes = {"night-sky", "star-white"};
    EXPECT_EQ(bare.spec, expected);
    EXPECT_EQ(bare.screenWidth, base.screenWidth);
}

TEST(DeviceFrame, DetailClampsTheCropAndSizesTheScreen) {
    const DeviceFrame base = builtinFrame("iphone-17-pro");
    // The crop fractions scale the given pixel size: 1206 * 0.5 = 603, and 2622 * 0.3 = 786.6,
    // which rounds to 787.
    const DeviceFrame example = base.detail(CropRect{0.1, 0.25, 0.5, 0.3}, 1206, 2622);
    EXPECT_EQ(example.id, "iphone-17-pro+crop(0.1000,0.2500,0.5000,0.3000)");
    EXPECT_EQ(example.name, "iPhone 17 Pro (detail)");
    EXPECT_EQ(example.screenWidth, 603);
    EXPECT_EQ(example.screenHeight, 787);
    EXPECT_NEAR(example.screenCornerRadius, 42.21, 1e-9);
    EXPECT_EQ(example.spec, base.screenOnly().spec);
    EXPECT_FALSE(example.maskPDFPath);
    EXPECT_EQ(example.scale, base.scale);

    // Width 0 is raised to 0.02 and x 1.5 is pulled back to 0.98, so the crop still ends at 1; y
    // and height clamp to 0 and 1. The size is then 1000 * 0.02 = 20 by 10 * 1 = 10. The turn is
    // cleared although the id keeps its landscape suffix.
    const DeviceFrame wild = base.turned().detail(CropRect{1.5, -1, 0, 2}, 1000, 10);
    EXPECT_EQ(wild.id, "iphone-17-pro+landscape+crop(0.9800,0.0000,0.0200,1.0000)");
    EXPECT_EQ(wild.crop, (CropRect{0.98, 0, 0.02, 1}));
    EXPECT_EQ(wild.screenWidth, 20);
    EXPECT_EQ(wild.screenHeight, 10);
    EXPECT_FALSE(wild.turn);

    // NaN fractions and zero or negative sizes must still give a screen of at least one pixel a
    // side.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const DeviceFrame empty = base.detail(CropRect{nan, nan, nan, nan}, 0, -5);
    EXPECT_EQ(empty.screenWidth, 1);
    EXPECT_EQ(empty.screenHeight, 1);
}

TEST(DeviceFrame, OutlinedAppendsTheColoursHexAndKeepsEverythingElse) {
    const DeviceFrame base = builtinFrame("galaxy-s26").turned();
    const DeviceFrame red = base.outlined(RGBColor(1, 0, 0, 1));
    EXPECT_EQ(red.id, "galaxy-s26+landscape+ring(#FF0000)");
    EXPECT_EQ(red.outline, RGBColor(1, 0, 0, 1));
    EXPECT_EQ(red.turn, base.turn);
    // Alpha joins the hex only when the colour isn't opaque: 0.5 becomes 80, while the red above
    // has six digits.
    EXPECT_EQ(base.outlined(RGBColor(0, 0, 1, 0.5)).id, "galaxy-s26+landscape+ring(#0000FF80)");
}

TEST(DeviceFrame, CustomPathsAreImageFileNames) {
    // The extension is matched without regard to case and needs a dot in the last path component,
    // so a bare "png" or a directory named "frames.png" doesn't count.
    const std::vector<std::pair<std::string, bool>> cases = {{"frames/Phone.PNG", true},
                                                             {"phone.webp", true},
                                                             {"a/b.Tiff", true},
                                                             {"phone.jpg", false},
                                                             {"iphone-17-pro", false},
                                                             {"png", false},
                                                             {"none", false},
                                                             {"frames.png/phone", false}};
    for (const auto& [id, custom] : cases) {
        EXPECT_EQ(DeviceFrame::isCustomPath(id), custom) << id;
    }
}

TEST(Finish, AllFinishesAppendsTheMissingFlatOnes) {
    FrameSpec spec;
    // Existing entries keep their order and only the absent flat finish is added at the end.
    spec.finishes = {"flat-white", "black"};
    EXPECT_EQ(spec.allFinishes(), (std::vector<std::string>{"flat-white", "black", "flat-black"}));
    spec.finishes = {};
    EXPECT_EQ(spec.allFinishes(), (std::vector<std::string>{"flat-black", "flat-white"}));
    // Duplicates in the spec's own list are kept, not merged.
    spec.finishes = {"black", "black"};
    EXPECT_EQ(spec.allFinishes(),
              (std::vector<std::string>{"black", "black", "flat-black", "flat-white"}));
}

TEST(Finish, NamedFindsOnlyTableRows) {
    // The count is pinned, so adding or removing a table row means updating it here.
    EXPECT_EQ(Finish::all().size(), 16U);
    EXPECT_FALSE(Finish::named(std::nullopt));
    EXPECT_FALSE(Finish::named(""));
    EXPECT_FALSE(Finish::named("Night-Sky"));
    const std::optional<Finish> night = Finish::named("night-sky");
    // ASSERT ends the test here on a failed lookup, before the optional is dereferenced below.
    ASSERT_TRUE(night);
    EXPECT_EQ(night->light.hex(), "#6B82A4");
    EXPECT_EQ(night->dark.hex(), "#1A2230");
    EXPECT_FALSE(night->isFlat());
    EXPECT_TRUE(Finish::named("flat-white")->isFlat());
    EXPECT_EQ(Finish::named("flat-black")->light.hex(), "#121314");
}

}  // namespace
}  // namespace kelto
