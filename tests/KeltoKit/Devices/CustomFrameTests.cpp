/*
 * Checks how a picture of a device with a cut-out screen becomes a frame. Measuring floods
 * outwards from the centre pixel over pixels with an alpha below 128; the region found is the
 * screen, and its corner radius is worked out from the corner's inset along the diagonal. Loading
 * adds the names, the platform and the overlay's place, and remembers the frame per file version
 * and platform. The pictures are made here from a function that gives the alpha of each pixel.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "KeltoKit/Devices/CustomFrame.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"

#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

using AlphaFunction = std::function<std::uint8_t(int column, int row)>;

// A black device picture whose alpha is given per pixel.
Image makeFrameImage(int width, int height, const AlphaFunction& alpha) {
    PixelBuffer buffer(width, height, PixelFormat::argb32);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            // Alpha is the top byte of the 32-bit word and the colour bytes stay 0. Black is the
            // same whether or not colours are premultiplied, so any alpha makes a valid pixel.
            const std::uint32_t word = static_cast<std::uint32_t>(alpha(column, row)) << 24;
            std::memcpy(buffer.row(row) + static_cast<std::size_t>(column) * 4, &word, 4);
        }
    }
    // False keeps the alpha in play; the opaque picture in the load test passes true.
    return Image(std::move(buffer), false);
}

// Opaque everywhere except the rectangle [left, left + width) × [top, top + height).
AlphaFunction hole(int left, int top, int width, int height) {
    // Captures by value, since the function outlives the arguments of this call.
    return [=](int column, int row) -> std::uint8_t {
        const bool inside =
            column >= left && column < left + width && row >= top && row < top + height;
        return inside ? 0 : 255;
    };
}

std::filesystem::path writePNG(const std::filesystem::path& path, const Image& image) {
    Images::write(image, path, ImageType::png());
    return path;
}

// Returns the message of a KeltoError, or an empty string if nothing was thrown. Any other
// exception passes through and fails the test.
std::string failure(const std::function<void()>& action) {
    try {
        action();
    } catch (const KeltoError& error) {
        return error.what();
    }
    return "";
}

// The messages are compared in full, so rewording one in the library means changing it here.
constexpr const char* tooSmall = "The frame image is too small.";
constexpr const char* opaqueCentre =
    "The frame image needs a transparent screen: the pixel at its center is opaque. Export "
    "the PNG with the screen cut out.";
constexpr const char* reachesEdge =
    "The frame's transparent screen reaches the image edge. The device body must surround "
    "the screen.";
constexpr const char* smallScreen =
    "The transparent area at the frame's center is too small to be the screen.";

TEST(CustomFrame, ImagesThatCannotBeFramesAreRefusedWithWhatToFix) {
    struct Case {
        const char* name;
        int width;
        int height;
        AlphaFunction alpha;
        const char* message;
    };
    // Rows sit on the limits. The first picture is fully transparent too, but its size is
    // reported, so size is checked first. Alpha 128 already counts as opaque. The last cut-out is
    // 10 of 40 pixels wide, exactly a quarter, and must be wider.
    const std::vector<Case> cases = {
        {"too narrow", 20, 400, [](int, int) { return std::uint8_t{0}; }, tooSmall},
        {"fully transparent", 40, 40, [](int, int) { return std::uint8_t{0}; }, reachesEdge},
        {"centre alpha 128", 41, 41,
         [](int column, int row) -> std::uint8_t { return column == 20 && row == 20 ? 128 : 255; },
         opaqueCentre},
        {"one-pixel channel to the left edge", 60, 60,
         [](int column, int row) -> std::uint8_t {
             const bool screen = column >= 15 && column < 45 && row >= 15 && row < 45;
             // Row 30, columns 0 to 14: one pixel high, yet enough for the flood to leave the
             // screen and reach the edge.
             const bool channel = row == 30 && column < 15;
             return screen || channel ? 0 : 255;
         },
         reachesEdge},
        {"cut-out not wider than a quarter", 40, 40, hole(15, 5, 10, 30), smallScreen},
    };
    for (const Case& test : cases) {
        const Image image = makeFrameImage(test.width, test.height, test.alpha);
        EXPECT_EQ(failure([&] { CustomFrame::measure(image); }), test.message) << test.name;
    }
}

TEST(CustomFrame, ScreenIsTheFloodFilledRegionFromTheCentre) {
    // 21 pixels is accepted where 20 was refused above. The hole covers pixels 5 to 15 and holds
    // the centre, pixel 10.
    const CustomFrame::Measurement smallest =
        CustomFrame::measure(makeFrameImage(21, 21, hole(5, 5, 11, 11)));
    EXPECT_EQ(smallest.screen, Rect(5, 5, 11, 11));
    EXPECT_EQ(smallest.cornerRadius, 0);

    // Alpha 127 counts as screen; a transparent pixel touching the screen only
    // at a corner, and one leading from it to the edge, are not joined.
    const Image image = makeFrameImage(60, 60, [](int column, int row) -> std::uint8_t {
        if (column >= 15 && column < 45 && row >= 15 && row < 45) {
            return 127;
        }
        // The diagonal from (0, 0) to (14, 14) meets the screen's first pixel (15, 15) only at a
        // corner. A flood that also stepped diagonally would follow it to the edge and refuse the
        // picture.
        if (column == row && column < 15) {
            return 0;
        }
        return 255;
    });
    EXPECT_EQ(CustomFrame::measure(image).screen, Rect(15, 15, 30, 30));
}

TEST(CustomFrame, CornerRadiusComesFromTheDiagonalInset) {
    // A 400 × 800 cut-out whose corners are notched 30 pixels deep.
    const Image image = makeFrameImage(480, 880, [](int column, int row) -> std::uint8_t {
        // Position within the cut-out, which starts at (40, 40).
        const int x = column - 40;
        const int y = row - 40;
        if (x < 0 || y < 0 || x >= 400 || y >= 800) {
            return 255;
        }
        // Only where both conditions hold is the pixel opaque, which leaves a 30 × 30 square in
        // each corner.
        const bool nearSide = x < 30 || x >= 370;
        const bool nearEnd = y < 30 || y >= 770;
        return nearSide && nearEnd ? 255 : 0;
    });
    const CustomFrame::Measurement measurement = CustomFrame::measure(image);
    EXPECT_EQ(measurement.screen, Rect(40, 40, 400, 800));
    // A round corner of radius r lies r × (1 − 1/√2) in from the square corner, measured along
    // each side. An inset of 30 therefore gives 30 / 0.29289 = 102.43.
    EXPECT_NEAR(measurement.cornerRadius, 102.43, 0.005);
}

TEST(CustomFrame, LoadMakesACustomFrameFromTheFile) {
    const testing::TemporaryFolder folder;
    const auto path =
        writePNG(folder / "Pixel Slate.png", makeFrameImage(100, 90, hole(20, 15, 60, 50)));
    // The id is the caller's text as given, while the name is the file's name without its
    // extension.
    const DeviceFrame frame = CustomFrame::load(path, "frames/Pixel Slate.png", Platform::ios);

    DeviceFrame expected;
    expected.id = "frames/Pixel Slate.png";
    expected.name = "Pixel Slate";
    expected.platform = Platform::ios;
    // The cut-out is 60 × 50; with sides this close to equal it counts as a tablet. It also keeps
    // its landscape shape.
    expected.family = DeviceFamily::tablet;
    expected.screenWidth = 60;
    expected.screenHeight = 50;
    expected.scale = 1;
    expected.screenCornerRadius = 0;
    expected.spec.defaultFinish = "black";
    expected.source = DeviceFrame::Source::custom;
    // The size of the whole picture, then the screen's offset within it.
    expected.overlay = DeviceFrame::Overlay{path.string(), 100, 90, 20, 15};
    EXPECT_EQ(frame, expected);

    const auto opaque = folder / "opaque.png";
    // The pixels are never filled in; marking the image opaque is what makes its centre opaque.
    Images::write(Image(PixelBuffer(30, 30, PixelFormat::argb32), true), opaque, ImageType::png());
    EXPECT_EQ(failure([&] { CustomFrame::load(opaque, "opaque.png", Platform::ios); }),
              opaqueCentre);
    EXPECT_EQ(failure([&] { CustomFrame::load(folder / "missing.png", "m", Platform::ios); }),
              "Image not found: " + (folder / "missing.png").string());
}

TEST(CustomFrame, FramesAreRememberedPerFileVersionAndPlatform) {
    const testing::TemporaryFolder folder;
    const auto path = writePNG(folder / "phone.png", makeFrameImage(60, 100, hole(10, 10, 40, 80)));
    const DeviceFrame ios = CustomFrame::load(path, "first", Platform::ios);
    const DeviceFrame android = CustomFrame::load(path, "second", Platform::android);
    EXPECT_EQ(android.platform, Platform::android);
    EXPECT_EQ(android.id, "second");
    // With platform and id put back, nothing else may differ between the two frames.
    DeviceFrame differing = android;
    differing.platform = Platform::ios;
    differing.id = "first";
    EXPECT_EQ(differing, ios);
    // Same file and platform, so the remembered frame comes back with its first id; "third" is
    // ignored.
    EXPECT_EQ(CustomFrame::load(path, "third", Platform::ios).id, "first");

    // A new picture under the same name and modification time is a new version.
    const auto time = std::filesystem::last_write_time(path);
    writePNG(path, makeFrameImage(60, 100, hole(12, 10, 36, 80)));
    // Puts the old time back, so path and time alone cannot tell the new picture from the old one.
    // The screen width going from 40 to 36 shows that it was read again.
    std::filesystem::last_write_time(path, time);
    const DeviceFrame replaced = CustomFrame::load(path, "fourth", Platform::ios);
    EXPECT_EQ(replaced.id, "fourth");
    EXPECT_EQ(replaced.screenWidth, 36);
}

TEST(CustomFrame, ManyThreadsLoadTheSameFrameAtOnce) {
    const testing::TemporaryFolder folder;
    const auto path = writePNG(folder / "shared.png", makeFrameImage(50, 50, hole(10, 10, 30, 30)));
    std::vector<DeviceFrame> frames(8);
    std::vector<std::thread> threads;
    for (std::size_t index = 0; index < frames.size(); ++index) {
        // Each thread writes only its own element of a vector that is already at full size.
        threads.emplace_back(
            [&, index] { frames[index] = CustomFrame::load(path, "shared", Platform::ios); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const DeviceFrame& frame : frames) {
        EXPECT_EQ(frame, frames.front());
    }
}

}  // namespace
}  // namespace kelto
