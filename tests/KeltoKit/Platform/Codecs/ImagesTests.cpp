/*
 * Exercises decoding, measuring, shrinking, encoding and writing of pictures with files made on
 * the spot in a temporary folder. Fixtures write a picture from a function of x and y, Images
 * reads it back, and single pixels, whole images or exact error texts are compared. Later tests
 * take whole coded files, cut or overwrite bytes at computed positions, and require a refusal, a
 * picture that is unchanged or nearly so, or, where damage cannot be told, just a successful read.
 * The noise has fixed seeds, so a failure repeats.
 */
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>
#include <webp/encode.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/ImageFixtures.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/SVG/VectorImage.hpp"

#include "TestSupport/BusyPicture.hpp"
#include "TestSupport/FileContents.hpp"
#include "TestSupport/HEIFItems.hpp"

namespace kelto {
namespace {

using namespace fixtures;

// Wants a KeltoError with exactly this kind and text; nothing thrown is a failure too. An
// exception of another type is not caught and ends the calling test. Failures do not stop the
// caller, so a loop goes on to its next case.
void expectError(const std::function<void()>& action, KeltoError::Kind kind,
                 const std::string& message) {
    try {
        action();
        ADD_FAILURE() << "expected: " << message;
    } catch (const KeltoError& error) {
        EXPECT_EQ(error.kind(), kind);
        EXPECT_EQ(std::string(error.what()), message);
    }
}

// Within `tolerance` per channel: lossy codecs and filtering move values a little.
::testing::AssertionResult nearPixel(RGBA8 actual, RGBA8 expected, int tolerance) {
    // The channels are widened to int before the subtraction, so 3 - 5 gives -2 and not 254, and a
    // difference equal to the tolerance still passes.
    const auto off = [&](int a, int b) { return std::abs(a - b) > tolerance; };
    if (off(actual.r, expected.r) || off(actual.g, expected.g) || off(actual.b, expected.b) ||
        off(actual.a, expected.a)) {
        return ::testing::AssertionFailure()
               << "got (" << int(actual.r) << ", " << int(actual.g) << ", " << int(actual.b) << ", "
               << int(actual.a) << "), expected (" << int(expected.r) << ", " << int(expected.g)
               << ", " << int(expected.b) << ", " << int(expected.a) << ") ± " << tolerance;
    }
    return ::testing::AssertionSuccess();
}

PixelFunction uniformPixels(RGBA8 colour) {
    return [colour](int, int) { return colour; };
}

constexpr RGBA8 redPixel{255, 0, 0, 255};
constexpr RGBA8 bluePixel{0, 0, 255, 255};
constexpr RGBA8 blackPixel{0, 0, 0, 255};
constexpr RGBA8 clearPixel{0, 0, 0, 0};
constexpr RGBA8 whitePixel{255, 255, 255, 255};

TEST(ImagesLoad, EachKindOfUnreadablePathHasItsMessage) {
    const TemporaryFolder folder;
    std::filesystem::create_directory(folder / "folder");
    writeText(folder / "notes.txt", "Just some words.\n");
    writeText(folder / "empty.png", "");
    writeText(folder / "logo.svg",
              R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>)");
    // A FIFO with no writer blocks a plain open for reading, so the load has to recognise it
    // without waiting.
    ASSERT_EQ(::mkfifo((folder / "pipe.png").c_str(), 0600), 0);

    struct Case {
        std::string name;
        KeltoError::Kind kind;
        std::string messageStart;
    };
    // A missing file, or one in a missing folder, is notFound; what exists but is no raster
    // picture is invalid, including an SVG, which VectorImage reads instead.
    const Case cases[] = {
        {"missing.png", KeltoError::Kind::notFound, "Image not found: "},
        {"nowhere/missing.png", KeltoError::Kind::notFound, "Image not found: "},
        {"folder", KeltoError::Kind::invalid, "Not a readable image: "},
        {"pipe.png", KeltoError::Kind::invalid, "Not a readable image: "},  // must not block
        {"notes.txt", KeltoError::Kind::invalid, "Not a readable image: "},
        {"empty.png", KeltoError::Kind::invalid, "Not a readable image: "},
        {"logo.svg", KeltoError::Kind::invalid, "Not a readable image: "},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto path = folder / test.name;
        expectError([&] { Images::load(path); }, test.kind, test.messageStart + path.string());
        // Measuring reports the same paths as an empty optional where loading throws.
        EXPECT_FALSE(Images::pixelSize(path));
    }
}

TEST(ImagesLoad, FormatIsToldByContentNotName) {
    const TemporaryFolder folder;
    const auto path = folder / "photo.png";
    // JPEG data under a .png name: going by the extension would hand it to the wrong decoder. The
    // colour is checked to within 3 because JPEG is lossy.
    writeJPEG(path, 16, 8, uniformPixels({40, 160, 90, 255}));

    const Image image = Images::load(path);
    EXPECT_EQ(image.size(), (Size{16, 8}));
    EXPECT_TRUE(nearPixel(image.pixel(8, 4), {40, 160, 90, 255}, 3));
    EXPECT_FALSE(Images::hasAlpha(image));
    EXPECT_EQ(Images::pixelSize(path), (Size{16, 8}));
}

TEST(ImagesLoad, SizesPastTheLimitsAreRefusedFromTheHeader) {
    const TemporaryFolder folder;
    struct Case {
        std::string name;
        int width;
        int height;
        std::function<void(const std::filesystem::path&)> write;
    };
    const auto blankPNG = [](int width, int height) {
        return [=](const std::filesystem::path& path) { writeBlankPNG(path, width, height); };
    };
    const Case cases[] = {
        {"wide.png", 40000, 10, blankPNG(40000, 10)},
        {"wide.jpg", 40000, 10,
         [](const auto& path) { writeJPEG(path, 40000, 10, uniformPixels(blackPixel), 50); }},
        {"wide.tiff", 40000, 10,
         [](const auto& path) { writeTIFF(path, 40000, 10, uniformPixels(blackPixel), false); }},
        // Each side allowed, but 2^28 + 32769 pixels in all.
        {"huge.png", 16385, 16385, blankPNG(16385, 16385)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto path = folder / test.name;
        test.write(path);
        // Said apart from a damaged file, with what to do about it.
        const std::string tooLarge = "The image " + path.string() + " is " +
                                     std::to_string(test.width) + " × " +
                                     std::to_string(test.height) +
                                     " pixels, larger than Kelto can open (at most 32767 pixels "
                                     "a side and 268435456 pixels in all): scale it down.";
        expectError([&] { Images::load(path); }, KeltoError::Kind::invalid, tooLarge);
        EXPECT_EQ(Images::tooLargeSentence(path), tooLarge);
        // Measuring still works past the limits, so a caller can name the size of a picture that
        // cannot be opened.
        EXPECT_EQ(Images::pixelSize(path), (Size{double(test.width), double(test.height)}));
    }

    const auto widest = folder / "widest.png";
    // The side limit is inclusive, and 32767 × 2 is only 65534 pixels, far below the total.
    writeBlankPNG(widest, 32767, 2);
    EXPECT_EQ(Images::load(widest).size(), (Size{32767, 2}));
    EXPECT_FALSE(Images::tooLargeSentence(widest));
}

TEST(ImagesLoad, PNGSamplesExpandToPremultipliedRGBA) {
    const TemporaryFolder folder;

    const auto deep = folder / "deep.png";
    // The 16-bit samples come back as the 8-bit values they were made from, and a picture with no
    // alpha channel reports none.
    writePNG(deep, 4, 4, uniformPixels({200, 100, 50, 255}), {.colourType = 2, .bitDepth = 16});
    const Image deepImage = Images::load(deep);
    EXPECT_EQ(deepImage.pixel(1, 1), (RGBA8{200, 100, 50, 255}));
    EXPECT_FALSE(deepImage.hasAlpha());

    const auto palette = folder / "palette.png";
    // The last argument gives the palette index in its red channel, so column x shows entry x.
    // Entry 1 is blue with alpha 0, which premultiplies to all zeros; entry 2 is green 255 at
    // alpha 128, which becomes 255 × 128 / 255 = 128.
    writePalettePNG(palette, 3, 2, {redPixel, {0, 0, 255, 0}, {0, 255, 0, 128}}, [](int x, int) {
        return RGBA8{static_cast<std::uint8_t>(x), 0, 0, 0};
    });
    const Image paletteImage = Images::load(palette);
    EXPECT_EQ(paletteImage.pixel(0, 1), redPixel);
    EXPECT_EQ(paletteImage.pixel(1, 1), clearPixel);
    EXPECT_EQ(paletteImage.pixel(2, 1), (RGBA8{0, 128, 0, 128}));
    EXPECT_TRUE(paletteImage.hasAlpha());

    const auto greyAlpha = folder / "grey-alpha.png";
    // Grey fixtures take their sample from the red channel. Grey 200 at alpha 128 gives 200 × 128
    // / 255 = 100.4, stored as 100 in all three colours.
    writePNG(greyAlpha, 2, 2, uniformPixels({200, 0, 0, 128}), {.colourType = 4});
    EXPECT_EQ(Images::load(greyAlpha).pixel(0, 0), (RGBA8{100, 100, 100, 128}));

    const auto grey = folder / "grey.png";
    writePNG(grey, 2, 2, uniformPixels({77, 0, 0, 255}), {.colourType = 0});
    const Image greyImage = Images::load(grey);
    EXPECT_EQ(greyImage.pixel(1, 0), (RGBA8{77, 77, 77, 255}));
    EXPECT_FALSE(greyImage.hasAlpha());
}

TEST(ImagesLoad, JPEGColourSpacesBecomeRGB) {
    const TemporaryFolder folder;
    const auto grey = folder / "grey.jpg";
    writeJPEG(grey, 16, 16, uniformPixels({90, 0, 0, 255}), 100, JPEGColours::grey);
    EXPECT_TRUE(nearPixel(Images::load(grey).pixel(8, 8), {90, 90, 90, 255}, 2));

    const auto path = folder / "print.jpg";
    // Ink amounts (c, m, y, k) in r, g, b, a: red, black, white.
    const RGBA8 inks[] = {{0, 255, 255, 0}, {0, 0, 0, 255}, {0, 0, 0, 0}};
    // Each ink fills a stripe 16 pixels wide: x / 16 is 0, 1 or 2. The checks at x = 8, 24 and 40
    // sit in the middle of the stripes, away from the borders where JPEG coding mixes neighbours.
    writeJPEG(
        path, 48, 16, [&](int x, int) { return inks[x / 16]; }, 100, JPEGColours::adobeCMYK);

    const Image image = Images::load(path);
    EXPECT_TRUE(nearPixel(image.pixel(8, 8), redPixel, 4));
    EXPECT_TRUE(nearPixel(image.pixel(24, 8), blackPixel, 4));
    EXPECT_TRUE(nearPixel(image.pixel(40, 8), {255, 255, 255, 255}, 4));
}

TEST(ImagesLoad, TIFFWithAndWithoutAlpha) {
    const TemporaryFolder folder;
    const auto opaque = folder / "opaque.tiff";
    // One red pixel at the top right of a blue picture shows a flip in either direction, since it
    // would move to another corner.
    writeTIFF(
        opaque, 5, 3, [](int x, int y) { return x == 4 && y == 0 ? redPixel : bluePixel; }, false);
    const Image opaqueImage = Images::load(opaque);
    EXPECT_EQ(opaqueImage.pixel(4, 0), redPixel);  // stored row order: row 0 at the top
    EXPECT_EQ(opaqueImage.pixel(4, 2), bluePixel);
    EXPECT_FALSE(opaqueImage.hasAlpha());
    EXPECT_EQ(Images::pixelSize(opaque), (Size{5, 3}));

    // Orientation metadata is ignored: row 0 is the first row stored.
    const auto flipped = folder / "flipped.tiff";
    // Orientation 4 says that the first stored row is the bottom one. If it were applied, the red
    // pixel would be at (4, 2) and (4, 0) would be blue.
    writeTIFF(
        flipped, 5, 3, [](int x, int y) { return x == 4 && y == 0 ? redPixel : bluePixel; }, false,
        4);
    EXPECT_EQ(Images::load(flipped).pixel(4, 0), redPixel);

    const auto translucent = folder / "translucent.tif";
    // The file holds straight alpha; loading multiplies it in, so red 255 at alpha 128 comes back
    // as 128.
    writeTIFF(translucent, 2, 2, uniformPixels({255, 0, 0, 128}), true);
    const Image translucentImage = Images::load(translucent);
    EXPECT_EQ(translucentImage.pixel(1, 1), (RGBA8{128, 0, 0, 128}));
    EXPECT_TRUE(translucentImage.hasAlpha());
}

TEST(ImagesLoad, LosslessWebPRoundTripsExactly) {
    const TemporaryFolder folder;
    const auto path = folder / "pattern.webp";
    const PixelFunction pattern = [](int x, int y) {
        // Alpha falls from 255 to 255 - 36 - 22 = 197, so the picture is translucent nearly
        // everywhere but nowhere clear, which would lose the colour. The product x * y reaches 792
        // and wraps around at 256.
        return RGBA8{static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 11),
                     static_cast<std::uint8_t>(x * y), static_cast<std::uint8_t>(255 - x - y)};
    };
    writeLosslessWebP(path, 37, 23, pattern);

    const Image image = Images::load(path);
    EXPECT_TRUE(samePixels(image, makeImage(37, 23, pattern)));
    EXPECT_TRUE(image.hasAlpha());
    EXPECT_EQ(Images::pixelSize(path), (Size{37, 23}));
}

TEST(ImagesLoad, ReductionsKeepAtLeastThePixelsDrawn) {
    struct Case {
        Size drawn;
        int reduction;
    };
    // A 1000 × 750 picture reduces to 500 × 375, 250 × 188 and 125 × 94.
    const Case cases[] = {
        {{125, 94}, 8},  {{126, 10}, 4},      {{10, 95}, 4},     {{250, 188}, 4}, {{251, 1}, 2},
        {{500, 375}, 2}, {{501, 375}, 1},     {{2000, 1500}, 1}, {{0, 0}, 1},     {{-5, 10}, 1},
        {{NAN, 10}, 1},  {{INFINITY, 10}, 1}, {{1, 1}, 8},
    };
    // The chosen reduction is the largest whose result still covers the drawn size on both sides,
    // or 1 when none does. A width of 126 is more than the 125 that 8 gives, so 4 is chosen; a
    // height of 95 is more than 94 in the same way. Zero, negative, NaN and infinite sizes fall
    // back to 1.
    for (const Case& c : cases) {
        EXPECT_EQ(Images::reductionFor({1000, 750}, c.drawn), c.reduction)
            << c.drawn.width << " x " << c.drawn.height;
    }
    // 750 / 8 = 93.75 is rounded up to 94, so a last, partly filled row of blocks is kept.
    EXPECT_EQ(Images::reducedSize({1000, 750}, 8), (Size{125, 94}));
}

// Each format that can reduces while it decodes, to its size divided and
// rounded up, with the colours of the blocks it averages; the others come
// whole.
TEST(ImagesLoad, PicturesReduceWhileTheyDecode) {
    const TemporaryFolder folder;
    // Red and blue stripes four pixels wide, so that every block of up to
    // eight pixels averages to the same purple.
    const PixelFunction stripes = [](int x, int) { return x / 4 % 2 == 0 ? redPixel : bluePixel; };
    writeJPEG(folder / "photo.jpg", 203, 101, stripes, 100);
    writePNG(folder / "picture.png", 203, 101, stripes);
    writeLosslessWebP(folder / "picture.webp", 203, 101, stripes);
    writeTIFF(folder / "picture.tiff", 203, 101, stripes, false);
    struct Case {
        const char* file;
        int reduction;
        Size size;
    };
    // Sizes round up: 203 / 8 = 25.4 becomes 26 and 101 / 8 = 12.6 becomes 13. The TIFF comes back
    // whole although a reduction of 8 is asked for.
    const Case cases[] = {
        {"photo.jpg", 2, {102, 51}},     {"photo.jpg", 8, {26, 13}},
        {"picture.png", 4, {51, 26}},    {"picture.webp", 8, {26, 13}},
        {"picture.tiff", 8, {203, 101}}, {"picture.png", 1, {203, 101}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " / " + std::to_string(c.reduction));
        const Image image = Images::loadReduced(folder / c.file, c.reduction);
        EXPECT_EQ(image.size(), c.size);
        // At 8 a block holds four red and four blue columns, 255 × 4 / 8 = 127.5, near 128. At 4
        // it would lie within one stripe, and the TIFF is not reduced, so the colour is checked
        // only here.
        if (c.reduction == 8 && image.width() < 203) {
            EXPECT_TRUE(nearPixel(image.pixel(5, 5), {128, 0, 128, 255}, 8));
        }
    }
}

// A clear pixel gives its block no colour, and the last row and column of
// blocks average only the pixels they hold.
TEST(ImagesLoad, AReducedPNGAveragesColourByAlpha) {
    const TemporaryFolder folder;
    const auto path = folder / "edges.png";
    // 3 × 3: red and clear green in the first two columns, half-alpha blue
    // in the last.
    writePNG(path, 3, 3, [](int x, int y) {
        if (x == 2) {
            return RGBA8{0, 0, 255, 128};
        }
        // The green is clear but not black, so averaging without weighing by alpha would tint the
        // red blocks.
        return (x + y) % 2 == 0 ? redPixel : RGBA8{0, 255, 0, 0};
    });
    const Image image = Images::loadReduced(path, 2);
    ASSERT_EQ(image.size(), (Size{2, 2}));
    // Two red, two clear: red at half alpha, premultiplied.
    EXPECT_TRUE(nearPixel(image.pixel(0, 0), {128, 0, 0, 128}, 1));
    // One red, one clear.
    EXPECT_TRUE(nearPixel(image.pixel(0, 1), {128, 0, 0, 128}, 1));
    // The right column's blocks hold two pixels and one pixel. Dividing by a full block of four
    // would give alpha 64 or 32 in place of 128.
    EXPECT_TRUE(nearPixel(image.pixel(1, 0), {0, 0, 128, 128}, 1));
    EXPECT_TRUE(nearPixel(image.pixel(1, 1), {0, 0, 128, 128}, 1));
}

TEST(ImagesLoad, HEICWithAlpha) {
    const TemporaryFolder folder;
    const auto path = folder / "capture.heic";
    // The fixture returns false when libheif has no HEVC encoder; the test is then skipped, not
    // failed.
    if (!writeHEIC(
            path, 64, 64, [](int x, int) { return x < 32 ? redPixel : clearPixel; }, true)) {
        GTEST_SKIP() << "libheif has no HEVC encoder here to make the fixture";
    }
    const Image image = Images::load(path);
    EXPECT_EQ(image.size(), (Size{64, 64}));
    EXPECT_TRUE(image.hasAlpha());
    // The colour border is at x = 32, so the samples at 12 and 52 are 20 pixels away from what
    // lossy coding blurs. On the clear side only alpha is checked.
    EXPECT_TRUE(nearPixel(image.pixel(12, 32), redPixel, 8));
    EXPECT_LE(image.pixel(52, 32).a, 8);
    EXPECT_EQ(Images::pixelSize(path), (Size{64, 64}));
}

TEST(ImagesColour, EmbeddedProfilesConvertToSRGB) {
    const TemporaryFolder folder;
    const RGBA8 p3Colour{200, 100, 50, 255};
    const RGBA8 expected = displayP3ToSRGB(p3Colour);
    // If the fixture's conversion moved each channel by 6 or less, a loader that ignored the
    // profile could pass the checks below.
    ASSERT_FALSE(nearPixel(expected, p3Colour, 6)) << "the colour must show the conversion";

    const auto png = folder / "p3.png";
    writePNG(png, 4, 4, uniformPixels(p3Colour),
             {.colourType = 2, .iccProfile = displayP3Profile()});
    EXPECT_TRUE(nearPixel(Images::load(png).pixel(2, 2), expected, 1));

    const auto jpeg = folder / "p3.jpg";
    writeJPEG(jpeg, 16, 16, uniformPixels(p3Colour), 100, JPEGColours::rgb, displayP3Profile());
    EXPECT_TRUE(nearPixel(Images::load(jpeg).pixel(8, 8), expected, 3));

    const auto untagged = folder / "untagged.png";
    // Without a profile the samples are taken as sRGB already and must come back exactly.
    writePNG(untagged, 4, 4, uniformPixels(p3Colour), {.colourType = 2});
    EXPECT_EQ(Images::load(untagged).pixel(2, 2), p3Colour);

    const auto heic = folder / "p3.heic";
    constexpr int displayP3Primaries = 12;
    // Here the colour space is given by the primaries code, not by an ICC profile; without an
    // encoder only this last part is left out.
    if (writeHEIC(heic, 64, 64, uniformPixels(p3Colour), false, displayP3Primaries)) {
        EXPECT_TRUE(nearPixel(Images::load(heic).pixel(32, 32), expected, 5));
    }
}

// A picture whose pixels do not matter: the rounding test below looks only at the size and at
// there being no alpha.
Image blankImage(int width, int height) {
    return Image(PixelBuffer(width, height, PixelFormat::argb32), true);
}

TEST(ImagesDownscale, SidesRoundHalfAwayFromZero) {
    struct Case {
        int width, height, limit, expectedWidth, expectedHeight;
    };
    // The longer side becomes the limit and the other follows: 2000 × 1000 / 3000 = 666.7 gives
    // 667. A side that would round to 0 becomes 1, as with 1 × 100 / 5000 = 0.02, and a limit of 0
    // also gives 1 × 1.
    const Case cases[] = {
        {3000, 2000, 1000, 1000, 667},
        {1, 5000, 100, 1, 100},
        {3, 4, 2, 2, 2},  // 1.5 rounds up
        {10, 10, 0, 1, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.width) + "×" + std::to_string(test.height));
        const Image result = Images::downscale(blankImage(test.width, test.height), test.limit);
        EXPECT_EQ(result.size(), (Size{double(test.expectedWidth), double(test.expectedHeight)}));
        EXPECT_FALSE(Images::hasAlpha(result));
    }
}

TEST(ImagesDownscale, ImageWithinTheLimitComesBackItself) {
    const Image image = makeImage(40, 30, uniformPixels({10, 20, 30, 40}));
    // A limit of 40 equals the longer side and still counts as within it, so nothing is scaled and
    // the image still reports its alpha.
    for (const int limit : {40, 1000}) {
        const Image result = Images::downscale(image, limit);
        EXPECT_TRUE(result.isSameImage(image));
        EXPECT_TRUE(Images::hasAlpha(result));
    }
}

TEST(ImagesDownscale, TransparencyStaysTransparentAndEdgesKeepTheirColour) {
    const Image badge = makeImage(100, 100, [](int x, int y) {
        const double dx = x - 49.5;
        const double dy = y - 49.5;
        // A red disc of radius 40 centred between the four middle pixels. The corners lie about 70
        // away from the centre, well outside it, and must stay exactly clear after filtering.
        return dx * dx + dy * dy < 40 * 40 ? redPixel : clearPixel;
    });
    const Image small = Images::downscale(badge, 50);
    EXPECT_EQ(small.size(), (Size{50, 50}));
    EXPECT_TRUE(Images::hasAlpha(small));
    EXPECT_EQ(small.pixel(0, 0), clearPixel);
    EXPECT_EQ(small.pixel(49, 49), clearPixel);
    EXPECT_TRUE(nearPixel(small.pixel(25, 25), redPixel, 2));

    // Filtering must not blend the border with what lies beyond the image.
    const Image flat = Images::downscale(makeImage(100, 100, uniformPixels(bluePixel)), 33);
    // Blending with transparent surroundings would lower the alpha at the corners, so these are
    // compared exactly.
    EXPECT_EQ(flat.pixel(0, 0), bluePixel);
    EXPECT_EQ(flat.pixel(32, 32), bluePixel);
}

// Past a shrink of 16× cairo's filter samples instead of averaging: lines one
// pixel wide then come out as whole black or white pixels, not as grey.
TEST(ImagesDownscale, EveryShrinkAveragesWhatEachPixelCovers) {
    // The list has shrinks on both sides of 16 and odd ones, where source pixels do not divide
    // evenly between black and white.
    for (const int shrink : {2, 8, 17, 29, 45, 64}) {
        SCOPED_TRACE("shrunk " + std::to_string(shrink) + "×");
        const int side = 100;
        const Image lines = makeImage(side * shrink, side * shrink / 2, [](int x, int y) {
            // Columns alternate between white and black, and the pattern moves by one column after
            // every three rows, so that a filter that samples instead of averaging hits plain
            // black or white.
            return (x + y / 3) % 2 == 0 ? whitePixel : blackPixel;
        });
        const Image small = Images::downscale(lines, side);
        ASSERT_EQ(small.size(), (Size{double(side), double(side / 2)}));
        int speckled = 0;
        for (int y = 1; y < small.height() - 1; ++y) {
            for (int x = 1; x < small.width() - 1; ++x) {
                const RGBA8 p = small.pixel(x, y);
                // An averaged block is near 128: at a shrink of 17 a row has 9 pixels of one
                // colour and 8 of the other, at most 9 × 255 / 17 = 135, within the 12 allowed. A
                // pixel that is not opaque counts as well.
                speckled += std::abs(p.r - 128) > 12 || p.a != 255 ? 1 : 0;
            }
        }
        EXPECT_EQ(speckled, 0);
    }
}

Image noise(int width, int height) {
    return makeImage(width, height, [](int x, int y) {
        // The products are unsigned and wrap around by rule, so the picture looks random yet is
        // the same in each run.
        const auto value = static_cast<std::uint8_t>((x * 2654435761u + y * 40503u) >> 7);
        return RGBA8{value, static_cast<std::uint8_t>(value * 3), static_cast<std::uint8_t>(x),
                     255};
    });
}

TEST(ImagesEncode, PNGIgnoresQualityAndKeepsAlphaOnlyWhenThere) {
    const Image opaque = noise(20, 10);
    // PNG is lossless, so the quality passed must make no difference to the bytes, here 0.1
    // against 0.9.
    const auto first = Images::encode(opaque, ImageType::png(), 0.1);
    EXPECT_EQ(first, Images::encode(opaque, ImageType::png(), 0.9));
    constexpr std::size_t colourTypeOffset = 25;  // signature, IHDR length and type, sizes, depth
    ASSERT_GT(first.size(), colourTypeOffset);
    EXPECT_EQ(first[colourTypeOffset], 2);  // RGB

    const Image translucent = makeImage(3, 3, [](int x, int) {
        return x == 0 ? redPixel : x == 1 ? RGBA8{255, 0, 0, 128} : clearPixel;
    });
    const auto bytes = Images::encode(translucent, ImageType::png(), 0.9);
    EXPECT_EQ(bytes[colourTypeOffset], 6);  // RGBA

    const TemporaryFolder folder;
    const auto path = folder / "translucent.png";
    Images::write(translucent, path, ImageType::png());
    // Saved and loaded again, partly transparent pixels must match exactly, so premultiplying and
    // undoing it must lose nothing for these values.
    EXPECT_TRUE(samePixels(Images::load(path), translucent));
}

TEST(ImagesEncode, JPEGQualityChangesTheBytes) {
    const Image image = noise(64, 64);
    const auto low = Images::encode(image, ImageType::jpeg(), 0.2);
    const auto high = Images::encode(image, ImageType::jpeg(), 0.95);
    EXPECT_LT(low.size(), high.size());
    // A JPEG file begins with the start-of-image marker, ff d8.
    EXPECT_EQ(low[0], 0xff);
    EXPECT_EQ(low[1], 0xd8);
    // NaN is neither above nor below any bound, so a plain range check would let it through; it
    // has to end in an error.
    expectError([&] { Images::encode(image, ImageType::jpeg(), std::nan("")); },
                KeltoError::Kind::io, "Image encoding failed.");
}

TEST(ImagesEncode, OtherTypesHaveNoEncoder) {
    const Image image = noise(4, 4);
    for (const ImageType& type :
         {ImageType::webp(), ImageType::heic(), ImageType::tiff(), ImageType{"com.example.raw"}}) {
        expectError([&] { Images::encode(image, type, 0.9); }, KeltoError::Kind::io,
                    "Could not create a " + type.identifier + " encoder.");
    }
    EXPECT_EQ(ImageType::webp().identifier, "public.webp");
}

// Sorted, since the file system gives entries in no set order. Both write tests list a folder this
// way to see that no temporary file stays behind.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ImagesWrite, CreatesFoldersAndReplacesWhole) {
    const TemporaryFolder folder;
    const auto path = folder / "exports/en-US/iphone/01.png";
    // The folders above the file do not exist yet, so the write has to create them.
    Images::write(noise(300, 200), path, ImageType::png());
    EXPECT_EQ(Images::pixelSize(path), (Size{300, 200}));

    // The second picture takes far fewer bytes than the first, so a file written over in place
    // would keep a tail of the old one.
    const Image small = noise(3, 2);
    Images::write(small, path, ImageType::png());
    EXPECT_TRUE(samePixels(Images::load(path), small));
    EXPECT_EQ(namesIn(path.parent_path()), std::vector<std::string>{"01.png"});

    const auto jpeg = folder / "photo.jpg";
    Images::write(small, jpeg, ImageType::jpeg());
    EXPECT_EQ(Images::pixelSize(jpeg), (Size{3, 2}));
}

TEST(ImagesWrite, AFailedWriteLeavesTheEarlierFile) {
    const TemporaryFolder folder;
    const auto earlier = folder / "out.png";
    writeText(earlier, "earlier");

    // A file where a folder is expected: permissions cannot be relied on,
    // since CI runs as root.
    EXPECT_THROW(Images::write(noise(4, 4), earlier / "inner.png", ImageType::png()),
                 std::system_error);
    EXPECT_EQ(readText(earlier), "earlier");

    // An unknown type fails before anything is written.
    EXPECT_THROW(Images::write(noise(4, 4), earlier, ImageType::webp()), KeltoError);
    EXPECT_EQ(readText(earlier), "earlier");
    // The refused type must not leave an empty or partial file beside the earlier one either.
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"out.png"});
}

TEST(ImagesFiles, PixelSizeReadsTheHeaderOnly) {
    const TemporaryFolder folder;
    const auto screenshot = folder / "screenshot.png";
    writeBlankPNG(screenshot, 1320, 2868);
    EXPECT_EQ(Images::pixelSize(screenshot), (Size{1320, 2868}));

    // Cut off after the header: still measured, no longer readable.
    std::filesystem::resize_file(screenshot, 40);
    // The first 33 bytes are the signature (8) and the whole IHDR chunk (25), so a cut at 40 keeps
    // the size and loses the pixels.
    EXPECT_EQ(Images::pixelSize(screenshot), (Size{1320, 2868}));
    EXPECT_THROW(Images::load(screenshot), KeltoError);
}

// A PNG chunk with its checksum, as the format lays it out.
std::vector<std::uint8_t> pngChunk(const std::string& type, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> chunk;
    // The length is written high byte first and counts the data alone: six bytes of data give 00
    // 00 00 06.
    for (int shift = 24; shift >= 0; shift -= 8) {
        chunk.push_back(static_cast<std::uint8_t>(data.size() >> shift));
    }
    chunk.insert(chunk.end(), type.begin(), type.end());
    chunk.insert(chunk.end(), data.begin(), data.end());
    std::uint32_t crc = 0xFFFFFFFF;
    // Starts after the four length bytes, because the checksum covers the chunk's type and data
    // only.
    for (auto byte = chunk.begin() + 4; byte != chunk.end(); ++byte) {
        crc ^= *byte;
        for (int bit = 0; bit < 8; ++bit) {
            // Subtracting the lowest bit from zero gives a mask of all ones or all zeros, so the
            // polynomial is applied exactly when the bit shifted out is 1.
            crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
        }
    }
    crc = ~crc;
    for (int shift = 24; shift >= 0; shift -= 8) {
        chunk.push_back(static_cast<std::uint8_t>(crc >> shift));
    }
    return chunk;
}

TEST(ImagesFiles, HeaderTellsSizeAndAlphaWithoutDecoding) {
    const TemporaryFolder folder;
    // Within this test the name hides the constant above and means a half-transparent colour.
    // Files without an alpha channel store just its colours, so they still count as opaque.
    const PixelFunction clearPixel = uniformPixels({10, 20, 30, 128});
    writePNG(folder / "rgba.png", 3, 2, clearPixel);
    writePNG(folder / "rgb.png", 3, 2, clearPixel, {.colourType = 2});
    writePNG(folder / "grey-alpha.png", 3, 2, clearPixel, {.colourType = 4});
    writePNG(folder / "grey.png", 3, 2, clearPixel, {.colourType = 0});
    // Each pixel uses entry 1, which is opaque, yet the header reports alpha because entry 0 is
    // clear: the answer comes from the palette, not from the pixels.
    writePalettePNG(folder / "palette.png", 3, 2, {{0, 0, 0, 0}, {255, 0, 0, 255}},
                    uniformPixels({1, 0, 0, 255}));
    Images::write(makeImage(3, 2, uniformPixels(blackPixel)), folder / "written.png",
                  ImageType::png());
    writeJPEG(folder / "photo.jpg", 3, 2, uniformPixels(blackPixel));
    writeTIFF(folder / "alpha.tiff", 3, 2, clearPixel, true);
    writeTIFF(folder / "opaque.tiff", 3, 2, clearPixel, false);
    writeLosslessWebP(folder / "alpha.webp", 3, 2, clearPixel);

    // An RGB PNG whose tRNS chunk (one transparent colour) follows IHDR.
    const auto rgb = readText(folder / "rgb.png");
    // For RGB the chunk holds one colour as three 16-bit samples, here 10, 20 and 30, the colour
    // of the picture itself.
    const auto transparency = pngChunk("tRNS", {0, 10, 0, 20, 0, 30});
    // The signature and IHDR take 8 + 25 = 33 bytes, so the chunk goes in right after IHDR.
    std::string keyed = rgb.substr(0, 33);
    keyed.append(transparency.begin(), transparency.end());
    keyed += rgb.substr(33);
    writeText(folder / "rgb-trns.png", keyed);
    // The same chunk after the image data no longer counts.
    const auto iend = rgb.size() - 12;
    // The last 12 bytes are the IEND chunk, which has no data: four bytes each of length, type and
    // checksum. The chunk goes in just before it.
    writeText(folder / "late-trns.png", rgb.substr(0, iend) +
                                            std::string(transparency.begin(), transparency.end()) +
                                            rgb.substr(iend));

    struct Case {
        std::string name;
        bool hasAlpha;
        bool reduces;
    };
    // The third value tells whether the format reduces while decoding; of the formats here only
    // TIFF does not.
    const Case cases[] = {
        {"rgba.png", true, true},       {"rgb.png", false, true},
        {"grey-alpha.png", true, true}, {"grey.png", false, true},
        {"palette.png", true, true},    {"written.png", false, true},
        {"rgb-trns.png", true, true},   {"late-trns.png", false, true},
        {"photo.jpg", false, true},     {"alpha.tiff", true, false},
        {"opaque.tiff", false, false},  {"alpha.webp", true, true},
    };
    // What the decoder holds is told by its own tests.
    const auto read = [&](const std::string& name) {
        auto header = Images::header(folder / name);
        if (header) {
            // Set to 0 to take this field out of the comparison below.
            header->decoderBytes = 0;
        }
        return header;
    };
    for (const Case& test : cases) {
        EXPECT_EQ(read(test.name), (ImageHeader{{3, 2}, test.hasAlpha, test.reduces})) << test.name;
    }
    EXPECT_EQ(Images::load(folder / "rgb-trns.png").size(), (Size{3, 2}));

    // Cut off within the chunks: the size is still there, and no alpha was seen.
    std::filesystem::resize_file(folder / "rgb-trns.png", 37);
    // A cut at 37 leaves the 4 length bytes of the tRNS chunk but not its type, so it cannot be
    // recognised.
    EXPECT_EQ(read("rgb-trns.png"), (ImageHeader{{3, 2}, false, true}));
    writeText(folder / "text.png", "not a picture");
    EXPECT_FALSE(Images::header(folder / "text.png"));
    EXPECT_FALSE(Images::header(folder / "missing.png"));
    EXPECT_FALSE(Images::header(folder.path()));
}

TEST(ImagesFiles, ModificationTimeAndStamp) {
    const TemporaryFolder folder;
    const auto path = folder / "logo.png";
    EXPECT_FALSE(Images::modificationTime(path));
    EXPECT_FALSE(Images::fileStamp(path));

    const auto writeWithTime = [&](const std::string& text) {
        const auto temporary = folder / "next";
        writeText(temporary, text);
        // The new file exists beside the old one until the rename, so the two must have different
        // inodes even when size and time agree. Writing into the old file would keep its inode.
        std::filesystem::rename(temporary, path);
        // Both access and modification time are set, to a quarter second past a whole one, so that
        // a time cut to whole seconds would show.
        const timespec times[2] = {{1'700'000'000, 250'000'000}, {1'700'000'000, 250'000'000}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    writeWithTime("first");
    EXPECT_EQ(Images::modificationTime(path), 1'700'000'000.25);
    const auto stamp = Images::fileStamp(path);
    ASSERT_TRUE(stamp);
    // Counted in whole nanoseconds: 1'700'000'000 seconds times 10^9 plus 250'000'000.
    EXPECT_EQ(stamp->modificationTime, 1'700'000'000'250'000'000);
    EXPECT_EQ(stamp->size, 5);

    // Same size and time, other contents: only the inode tells them apart.
    writeWithTime("other");
    const auto replaced = Images::fileStamp(path);
    ASSERT_TRUE(replaced);
    EXPECT_NE(*replaced, *stamp);
    EXPECT_EQ(replaced->modificationTime, stamp->modificationTime);
}

TEST(ImagesLoad, BrokenFilesPrintNothing) {
    const TemporaryFolder folder;
    const PixelFunction busy = [](int x, int y) {
        return RGBA8{static_cast<std::uint8_t>(x * y), static_cast<std::uint8_t>(x + y),
                     static_cast<std::uint8_t>(x * 5), 255};
    };
    // The first half of a file: its header is there, its data is not.
    const auto halved = [&](const std::string& name) {
        const auto path = folder / name;
        std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
        return path;
    };
    writePNG(folder / "cut.png", 64, 64, busy);
    writeJPEG(folder / "cut.jpg", 64, 64, busy);
    writeTIFF(folder / "cut.tiff", 64, 64, busy, false);
    writeLosslessWebP(folder / "cut.webp", 64, 64, busy);
    writeText(folder / "garbage.jpg", std::string("\xff\xd8\xff\xe0", 4) + "no markers here");
    // The length is given because the text contains zero bytes, which would end a plain C string.
    // The header points to a directory at offset 8 that claims 65535 entries and has none.
    writeText(folder / "garbage.tiff", std::string("II*\0\x08\0\0\0\xff\xff", 10));
    writeText(folder / "broken.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='1'");
    writeText(folder / "broken.pdf", "%PDF-1.4\n1 0 obj << /Type /Catalog >>\n%%EOF\n");
    // halved shortens the file on disk and returns its path, so the list is built and the damage
    // done in one step.
    std::vector<std::filesystem::path> rasters = {halved("cut.png"),      halved("cut.jpg"),
                                                  halved("cut.tiff"),     halved("cut.webp"),
                                                  folder / "garbage.jpg", folder / "garbage.tiff"};
    if (writeHEIC(folder / "cut.heic", 64, 64, busy, false)) {
        rasters.push_back(halved("cut.heic"));
    }

    const std::string output = captureStandardError([&] {
        for (const auto& path : rasters) {
            EXPECT_THROW(Images::load(path), KeltoError) << path;
            // The result is ignored: a header may still be readable in a damaged file, and here it
            // matters only that nothing is printed.
            Images::pixelSize(path);
        }
        EXPECT_FALSE(VectorImage::load(folder / "broken.svg"));
        EXPECT_FALSE(VectorImage::load(folder / "broken.pdf"));
        // librsvg and poppler complain through GLib's log, which prints by
        // default; the files above happen not to make them.
        g_log("Poppler", G_LOG_LEVEL_WARNING, "a warning that must stay unseen");
        g_log("librsvg", G_LOG_LEVEL_MESSAGE, "a message that must stay unseen");
    });
    EXPECT_EQ(output, "");
}

// libjpeg goes on past data it cannot read and fills the rest with grey or
// smeared blocks; such a picture is refused as a cut PNG is, while bytes
// that are not pixels do not matter.
TEST(ImagesLoad, AJPEGIsReadableOnlyWithAllItsPixels) {
    const TemporaryFolder folder;
    const PixelFunction busy = [](int x, int y) {
        return RGBA8{static_cast<std::uint8_t>(x * y), static_cast<std::uint8_t>(x + y),
                     static_cast<std::uint8_t>(x * 5), 255};
    };
    const auto whole = folder / "whole.jpg";
    writeJPEG(whole, 64, 64, busy);
    const std::string bytes = readText(whole);
    // The entropy-coded data runs from after the start-of-scan segment to the
    // end-of-image marker.
    const std::size_t scan = bytes.find("\xff\xda");
    ASSERT_NE(scan, std::string::npos);
    // The two bytes after the marker give the segment's length, high byte first, and count
    // themselves. Skipping the marker and that length lands on the first coded byte. The casts
    // keep bytes above 127 from turning negative.
    const std::size_t data =
        scan + 2 + ((std::uint8_t(bytes[scan + 2]) << 8) | std::uint8_t(bytes[scan + 3]));
    const std::size_t middle = (data + bytes.size()) / 2;

    struct Case {
        std::string name;
        std::string bytes;
        bool readable;
    };
    // Taking off 40 bytes loses the end-of-image marker and the last coded rows. Putting the
    // marker into the middle keeps the file's length but ends the picture there. Bytes after the
    // real end harm nothing.
    const Case cases[] = {
        {"cut to 55 %", bytes.substr(0, bytes.size() * 55 / 100), false},
        {"cut in its last rows", bytes.substr(0, bytes.size() - 40), false},
        {"a marker in the middle of its data",
         bytes.substr(0, middle) + "\xff\xd9" + bytes.substr(middle + 2), false},
        {"whole", bytes, true},
        {"whole with bytes after its end", bytes + "trailing bytes", true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto path = folder / "photo.jpg";
        writeText(path, test.bytes);
        // The size lies in front of the scan, so it is still told in the damaged cases.
        EXPECT_EQ(Images::pixelSize(path), (Size{64, 64}));
        if (test.readable) {
            EXPECT_EQ(Images::load(path).size(), (Size{64, 64}));
        } else {
            expectError([&] { Images::load(path); }, KeltoError::Kind::invalid,
                        "Not a readable image: " + path.string());
        }
    }
}

// Every format whose decoder can tell is refused when damaged in the middle
// of its coded data as when cut short: libpng's checksums, libjpeg's
// warnings and libde265's warnings and slices that stop short all fail the
// picture (testing::damageIsTold says which cannot tell). A GIF, which Kelto does not
// read, says so and what to save it as, whatever state it is in.
TEST(ImagesLoad, APictureCutShortOrDamagedInTheMiddleIsNotReadable) {
    const TemporaryFolder folder;
    for (const testing::PictureFormat format : testing::everyPictureFormat) {
        // A format without an encoder is a failure here, not a skip; the loop still goes on with
        // the others.
        const std::optional<std::string> whole = testing::busyPicture(format);
        if (!whole) {
            ADD_FAILURE() << "libheif has no encoder for ." << testing::extensionOf(format);
            continue;
        }
        const auto path = folder / ("busy." + std::string(testing::extensionOf(format)));
        const bool gif = format == testing::PictureFormat::gif;
        // A GIF gets its own sentence in every case, the whole file included, so it is recognised
        // from its first bytes: they survive even the cut to 10 %.
        const std::string unreadable =
            gif ? "The image " + path.string() +
                      " is a GIF, which Kelto does not read: save it as a PNG."
                : "Not a readable image: " + path.string();
        struct Case {
            std::string name;
            std::string bytes;
            bool readable;
        };
        std::vector<Case> cases = {
            {"whole", *whole, !gif},
            {"cut to 10 %", whole->substr(0, whole->size() * 10 / 100), false},
            {"cut to 55 %", whole->substr(0, whole->size() * 55 / 100), false},
            {"cut to 99 %", whole->substr(0, whole->size() * 99 / 100), false},
        };
        // Formats whose decoder cannot tell such damage leave this case out. GIF has it because it
        // is refused in any state.
        if (testing::damageIsTold(format) || gif) {
            cases.push_back({"damaged in the middle", testing::damagedInTheMiddle(*whole), false});
        }
        for (const Case& test : cases) {
            SCOPED_TRACE(path.filename().string() + ", " + test.name);
            writeText(path, test.bytes);
            if (test.readable) {
                EXPECT_EQ(Images::load(path).size(), (Size{96, 96}));
            } else {
                expectError([&] { Images::load(path); }, KeltoError::Kind::invalid, unreadable);
            }
        }
    }
}

// A photo-like picture: soft gradients, a fine grain and a few hard edges,
// so that every encoder has detail to code everywhere.
testing::RGBRowFill photoRows(int width, int height) {
    return [=](std::uint8_t* row, int y) {
        // The seed depends on y alone, so a row comes out the same however often and in whatever
        // order rows are drawn. gridTiles needs this, as it draws the same full row again for each
        // tile.
        std::uint32_t grain = 0x9e3779b9u ^ static_cast<std::uint32_t>(y) * 2654435761u;
        for (int x = 0; x < width; ++x) {
            grain ^= grain << 13;
            grain ^= grain >> 17;
            grain ^= grain << 5;
            const int noise = static_cast<int>(grain % 13) - 6;
            // Blocks of 97 × 61 pixels are counted, and each fifth diagonal of them is brighter in
            // red: x = 0, y = 0 gives 0 and is marked, x = 97 gives 1 and is not.
            const bool edge = (x / 97 + y / 61) % 5 == 0;
            const auto clamp = [](int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); };
            // Red reaches at most 219 + 6 + 30 = 255, but the grain can take a dark pixel down to
            // -6, which without the clamp would wrap around to 250.
            row[x * 3] = clamp(x * 220 / width + noise + (edge ? 30 : 0));
            row[x * 3 + 1] = clamp(y * 200 / height + noise);
            row[x * 3 + 2] = clamp(128 + static_cast<int>(90 * std::sin((x + y) / 53.0)) + noise);
        }
    };
}

// The picture as tiles of a grid, each coded on its own.
std::vector<testing::CodedPicture> gridTiles(heif_compression_format format, int columns, int rows,
                                             int tileWidth, int tileHeight) {
    const int width = columns * tileWidth;
    const int height = rows * tileHeight;
    const testing::RGBRowFill whole = photoRows(width, height);
    std::vector<testing::CodedPicture> tiles;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            tiles.push_back(testing::codedByLibheif(
                format, tileWidth, tileHeight, [&](std::uint8_t* samples, int y) {
                    // The full row of the whole picture is drawn and the tile's part cut out, so
                    // the tiles join without a seam. In a 2 × 2 grid of 768 × 512 tiles, row 0 of
                    // the lower right tile is row 512 of the picture, from byte 768 × 3 = 2304 on.
                    std::vector<std::uint8_t> full(static_cast<std::size_t>(width) * 3);
                    whole(full.data(), row * tileHeight + y);
                    std::copy_n(full.begin() + column * tileWidth * 3, tileWidth * 3, samples);
                }));
        }
    }
    return tiles;
}

// Noise over `length` bytes of the file from `at`.
std::string withNoise(std::string bytes, std::size_t at, std::size_t length) {
    // The fixed seed makes the same damage in each run. Bytes are overwritten, not inserted, so
    // the file keeps its length and the offsets after the damage stay valid; a stretch past the
    // end is cut short.
    std::uint32_t noise = 0x2545f491u;
    for (std::size_t index = at; index < at + length && index < bytes.size(); ++index) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        bytes[index] = static_cast<char>(noise & 0xff);
    }
    return bytes;
}

// Pictures the size cameras and encoders write, one picture or a grid of
// tiles (as phones write HEIC and encoders large AVIF), damaged inside one
// picture's coded data or cut inside it. An HEVC slice that noise ends
// early leaves the rest of its picture undecoded, which is told whether or
// not the encoder wrote a picture hash (x265 here, as phones, writes none).
// AV1 data carries no check: dav1d, which decodes every AV1 picture, tells
// only damage that breaks a rule of its codes, and draws whatever the rest
// decodes to.
TEST(ImagesLoad, DamageInsideAHEICIsToldAndInsideAnAVIFWhereDav1dCannotDecodeIt) {
    const TemporaryFolder folder;
    struct Layout {
        std::string name;
        heif_compression_format format;
        // Whether each damage below is told, in their order.
        std::array<bool, 2> told;
        std::vector<testing::CodedPicture> pictures;
        std::string file;
        Size size;
    };
    std::vector<Layout> layouts;
    for (const auto& [format, extension] : {std::pair{heif_compression_HEVC, "HEIC"},
                                            std::pair{heif_compression_AV1, "AVIF"}}) {
        const bool hevc = format == heif_compression_HEVC;
        const std::vector<testing::CodedPicture> single = {
            testing::codedByLibheif(format, 1536, 1024, photoRows(1536, 1024))};
        layouts.push_back({std::string("one ") + extension, format, {true, true}, single,
                           testing::singleHEIF(single.front()), Size{1536, 1024}});
        // 2 × 2 tiles of 768 × 512 cropped to 1500 × 1000, as grids are.
        const std::vector<testing::CodedPicture> tiles = gridTiles(format, 2, 2, 768, 512);
        // In the AVIF grid the 64 bytes of noise are expected to pass unnoticed, so that case asks
        // for a readable picture of the right size and says nothing of its colours.
        layouts.push_back({std::string("a grid ") + extension, format, {true, hevc}, tiles,
                           testing::gridHEIF(tiles, 2, 1500, 1000), Size{1500, 1000}});
    }
    for (const Layout& layout : layouts) {
        const auto path = folder / (layout.name + (layout.format == heif_compression_AV1 ? ".avif" : ".heic"));
        const std::vector<testing::DataSpan> spans = testing::codedDataSpans(layout.pictures, layout.file);
        // The last picture's data, the one every picture of a grid is
        // decoded before.
        const testing::DataSpan last = spans.back();
        struct Case {
            std::string name;
            std::string bytes;
            bool readable;
        };
        // For data 32000 bytes long the first damage covers 2000 bytes, from 16000 - 1000 = 15000
        // to 17000, and so is centred; the second starts at 25600. The cut leaves half of the data
        // and nothing after it.
        const Case cases[] = {
            {"whole", layout.file, true},
            {"noise over a sixteenth of its data, from its middle",
             withNoise(layout.file, last.offset + last.length / 2 - last.length / 32, last.length / 16),
             !layout.told[0]},
            {"64 bytes of noise at four fifths of its data",
             withNoise(layout.file, last.offset + last.length * 4 / 5, 64), !layout.told[1]},
            {"cut inside its data", layout.file.substr(0, last.offset + last.length / 2), false},
        };
        for (const Case& test : cases) {
            SCOPED_TRACE(layout.name + ", " + test.name);
            writeText(path, test.bytes);
            if (test.readable) {
                // The inner check is wrapped so that a refusal is reported for this case and the
                // loop goes on.
                EXPECT_NO_THROW(EXPECT_EQ(Images::load(path).size(), layout.size));
            } else {
                expectError([&] { Images::load(path); }, KeltoError::Kind::invalid,
                            "Not a readable image: " + path.string());
            }
        }
    }
}

// Damage spread over the whole coded data of a HEIC without a picture hash,
// one picture or the last tile of a grid: 12 stretches of noise and 60
// changed bytes, evenly apart. Each is told, or leaves every block decoded
// and changes a few of them at most (a changed byte the decoder reads past
// to the slice's right end); none is drawn as the band of blocks and flat
// green that libde265 leaves when it takes noise for the end of a slice.
TEST(ImagesLoad, NoDamageInsideAHEICIsDrawnWrong) {
    const TemporaryFolder folder;
    const auto path = folder / "damaged.heic";
    const std::vector<testing::CodedPicture> single = {
        testing::codedByLibheif(heif_compression_HEVC, 1536, 1024, photoRows(1536, 1024))};
    const std::vector<testing::CodedPicture> tiles = gridTiles(heif_compression_HEVC, 2, 2, 768, 512);
    const std::tuple<std::string, std::vector<testing::CodedPicture>, std::string> layouts[] = {
        {"one picture", single, testing::singleHEIF(single.front())},
        {"a grid", tiles, testing::gridHEIF(tiles, 2, 1500, 1000)},
    };
    for (const auto& [name, pictures, file] : layouts) {
        writeText(path, file);
        const Image whole = Images::load(path);
        const testing::DataSpan data = testing::codedDataSpans(pictures, file).back();
        std::vector<std::pair<std::string, std::string>> damaged;
        for (std::size_t index = 0; index < 12; ++index) {
            // The places start 8 bytes into the data and are spread so that the last 32-byte
            // stretch also ends inside it, whence the 48 taken off the length.
            const std::size_t at = data.offset + 8 + (data.length - 48) * index / 12;
            damaged.emplace_back("noise at " + std::to_string(at), withNoise(file, at, 32));
        }
        for (std::size_t index = 0; index < 60; ++index) {
            const std::size_t at = data.offset + 8 + (data.length - 8) * index / 60;
            std::string bytes = file;
            // The exclusive or with a value that is not zero always changes the byte, whatever it
            // was.
            bytes[at] = static_cast<char>(bytes[at] ^ 0x5a);
            damaged.emplace_back("a changed byte at " + std::to_string(at), bytes);
        }
        for (const auto& [damage, bytes] : damaged) {
            SCOPED_TRACE(name + ", " + damage);
            writeText(path, bytes);
            try {
                // Less than one pixel in a hundred may differ: of 1536 × 1024 = 1572864 pixels
                // that is under 15729.
                EXPECT_LT(Images::pixelDifference(Images::load(path), whole), 0.01);
            } catch (const KeltoError&) {
                // Told.
            }
        }
    }
}

// What tells a HEIC whose slices stopped short must not call a whole one
// damaged, however it is coded: the smallest and odd sizes, whose last
// blocks lie partly outside the picture, colours whole or halved, deeper
// samples, an alpha image beside the colours, and grids.
TEST(ImagesLoad, EveryWholeHEICIsReadable) {
    const TemporaryFolder folder;
    struct Case {
        std::string name;
        int width;
        int height;
        testing::Coding coding;
    };
    // Sizes such as 17 × 9 and 1001 × 667 do not fill whole coding blocks, so the coder pads them;
    // that padding must not be mistaken for missing data.
    const Case cases[] = {
        {"1 × 1", 1, 1, {}},
        {"17 × 9", 17, 9, {}},
        {"1001 × 667, 4:2:0", 1001, 667, {}},
        {"1001 × 667, 4:2:2", 1001, 667, {.chroma = "422"}},
        {"1001 × 667, 4:4:4", 1001, 667, {.chroma = "444"}},
        {"1001 × 667, 10 bits", 1001, 667, {.bits = 10}},
        {"1001 × 667, at its best quality", 1001, 667, {.quality = 100}},
        {"1001 × 667, at its worst quality", 1001, 667, {.quality = 0}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto path = folder / "whole.heic";
        writeText(path, testing::heifByLibheif(heif_compression_HEVC, test.width, test.height,
                                               photoRows(test.width, test.height), test.coding));
        EXPECT_EQ(Images::load(path).size(), (Size{static_cast<double>(test.width),
                                                   static_cast<double>(test.height)}));
    }
    SCOPED_TRACE("grid of 3 × 2 tiles");
    // Three tiles of 256 make 768 columns, cropped to 700; two of 192 make the 384 rows exactly.
    writeText(folder / "grid.heic",
              testing::gridHEIF(gridTiles(heif_compression_HEVC, 3, 2, 256, 192), 3, 700, 384));
    EXPECT_EQ(Images::load(folder / "grid.heic").size(), (Size{700, 384}));
    SCOPED_TRACE("with alpha");
    // A missing encoder fails the test here, where the tests above that use this fixture skip or
    // go without. Red wraps around past x = 255, which does no harm since only the size is
    // checked.
    ASSERT_TRUE(writeHEIC(folder / "alpha.heic", 333, 222,
                          [](int x, int y) {
                              return RGBA8{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                           90, static_cast<std::uint8_t>(x < 100 ? 0 : 255)};
                          },
                          true));
    EXPECT_EQ(Images::load(folder / "alpha.heic").size(), (Size{333, 222}));
}

// Samples of `photoRows` with alpha that rises from left to right.
std::vector<std::uint8_t> photoRGBA(int width, int height, bool alpha) {
    const testing::RGBRowFill rows = photoRows(width, height);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * 3);
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < height; ++y) {
        rows(rgb.data(), y);
        for (int x = 0; x < width; ++x) {
            // Alpha goes from 0 in the first column to at most 254 in the last: for a width of
            // 1001, 1000 × 255 / 1001 = 254. In a picture one pixel wide it is 0 throughout.
            rgba.insert(rgba.end(), {rgb[x * 3], rgb[x * 3 + 1], rgb[x * 3 + 2],
                                     static_cast<std::uint8_t>(alpha ? x * 255 / width : 255)});
        }
    }
    return rgba;
}

std::string littleEndianBytes(std::uint32_t value, int count) {
    std::string bytes;
    for (int index = 0; index < count; ++index) {
        // Takes the lowest byte first: 1000 in three bytes is e8 03 00. A value too large for the
        // count loses its high bytes.
        bytes += static_cast<char>(value >> (8 * index) & 0xff);
    }
    return bytes;
}

// The size field gives the payload without the padding byte, so a payload of 3 bytes makes a chunk
// of 4 + 4 + 3 + 1 = 12. The name has to be four characters long.
std::string riffChunk(const std::string& name, const std::string& payload) {
    return name + littleEndianBytes(static_cast<std::uint32_t>(payload.size()), 4) + payload +
           (payload.size() % 2 == 1 ? std::string(1, '\0') : "");
}

// A lossless WebP by libwebp, as its encoder lays it out (the VP8L chunk
// alone) or in the extended layout, the VP8L chunk between chunks of odd
// sizes, padded as RIFF pads them. `extraData` is appended to the VP8L
// chunk's data, as damage that ends the codes early leaves data over.
struct LosslessWebP {
    std::string file;
    // Where the VP8L chunk's data lies in the file.
    std::size_t dataOffset = 0;
    // Counts the extra data but not the padding byte, so the last byte of the data is at
    // dataOffset + dataLength - 1.
    std::size_t dataLength = 0;
};
LosslessWebP losslessWebP(int width, int height, bool alpha, bool extended,
                          const std::string& extraData = {}) {
    const std::vector<std::uint8_t> rgba = photoRGBA(width, height, alpha);
    std::uint8_t* output = nullptr;
    const std::size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &output);
    // libwebp allocates the output, so it has to be given back with WebPFree; the holder does this
    // however the function ends.
    const std::unique_ptr<std::uint8_t, void (*)(void*)> owned(output, WebPFree);
    // RIFF, size, WEBP, then the VP8L chunk's name and size, and its data,
    // padded to an even size.
    const std::size_t codesSize = output[16] | output[17] << 8 | output[18] << 16 | output[19] << 24;
    // The header is 20 bytes: RIFF, size, WEBP, VP8L and its size, four each. This check shows
    // that the file holds that single chunk and nothing more.
    EXPECT_EQ(20 + codesSize + codesSize % 2, size);
    const std::string codes = std::string(reinterpret_cast<const char*>(output) + 20, codesSize) + extraData;
    std::string chunks;
    if (extended) {
        constexpr char alphaFlag = 0x10;
        constexpr char exifFlag = 0x08;
        // The payload is 10 bytes: one of flags, three of zero, and width and height in three
        // each, both stored less one, so 1536 is written as 1535.
        chunks += riffChunk("VP8X", std::string(1, static_cast<char>((alpha ? alphaFlag : 0) | exifFlag)) +
                                        std::string(3, '\0') + littleEndianBytes(width - 1, 3) +
                                        littleEndianBytes(height - 1, 3));
        chunks += riffChunk("ZZZZ", "odd");
    }
    // Taken before the VP8L chunk is added. Without other chunks this is 12 + 8 = 20. In the
    // extended layout VP8X takes 18 bytes and ZZZZ 12, so it is 12 + 30 + 8 = 50.
    const std::size_t dataOffset = 12 + chunks.size() + 8;
    chunks += riffChunk("VP8L", codes);
    if (extended) {
        chunks += riffChunk("EXIF", "Exif\0\0MM");
    }
    // The RIFF size counts what follows it: the four letters WEBP and the chunks.
    return {"RIFF" + littleEndianBytes(static_cast<std::uint32_t>(chunks.size() + 4), 4) + "WEBP" + chunks,
            dataOffset, codes.size()};
}

// Lossless WebPs of every layout decode whole, pixel for pixel: their codes
// end in the last byte of their data, whatever pads the chunk.
TEST(ImagesLoad, EveryWholeLosslessWebPIsReadable) {
    const TemporaryFolder folder;
    const auto path = folder / "whole.webp";
    struct Case {
        int width;
        int height;
        bool alpha;
        bool extended;
    };
    const Case cases[] = {
        {1, 1, false, false},     {17, 9, true, false},      {1001, 667, false, false},
        {1001, 667, true, false}, {1001, 667, false, true},  {1536, 1024, true, true},
        {640, 3, false, true},    {2, 2000, true, false},
    };
    for (const Case& test : cases) {
        const LosslessWebP webp = losslessWebP(test.width, test.height, test.alpha, test.extended);
        SCOPED_TRACE(std::to_string(test.width) + " × " + std::to_string(test.height) +
                     (test.alpha ? ", alpha" : "") + (test.extended ? ", extended" : "") +
                     (webp.dataLength % 2 == 1 ? ", padded" : ""));
        writeText(path, webp.file);
        const std::vector<std::uint8_t> rgba = photoRGBA(test.width, test.height, test.alpha);
        const Image image = Images::load(path);
        ASSERT_EQ(image.size(), (Size{static_cast<double>(test.width), static_cast<double>(test.height)}));
        // Three pixels stand for the whole: the first, one on the right edge and one in the last
        // row, which would come out wrong if decoding stopped early.
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{test.width - 1, test.height / 2},
                                  std::pair{test.width / 3, test.height - 1}}) {
            const std::uint8_t* expected = rgba.data() + (static_cast<std::size_t>(y) * test.width + x) * 4;
            const auto premultiplied = [&](int channel) {
                // The samples are straight while the image is premultiplied. Adding 127 rounds:
                // 200 at alpha 128 gives (25600 + 127) / 255 = 100. The check allows one step of
                // difference for another way of rounding.
                return static_cast<std::uint8_t>((expected[channel] * expected[3] + 127) / 255);
            };
            EXPECT_TRUE(nearPixel(image.pixel(x, y),
                                  RGBA8{premultiplied(0), premultiplied(1), premultiplied(2), expected[3]}, 1))
                << x << ", " << y;
        }
    }
}

// Damage to a lossless WebP is told where it leaves the codes ending
// before or after their data: a picture completed with data left over,
// and codes that run on past their data. Damage that keeps the codes in
// step, as most in a photo do, decodes to wrong pixels with nothing to
// tell them by.
TEST(ImagesLoad, ALosslessWebPWhoseCodesDoNotEndWithTheirDataIsNotReadable) {
    const TemporaryFolder folder;
    const auto path = folder / "damaged.webp";
    for (const bool extended : {false, true}) {
        const LosslessWebP whole = losslessWebP(1536, 1024, extended, extended);
        // withNoise turns 16 zero bytes into noise. They become part of the chunk's data and are
        // counted in its size and in the RIFF size, so the container is in order and only the
        // codes end too soon.
        const LosslessWebP leftOver =
            losslessWebP(1536, 1024, extended, extended, withNoise(std::string(16, '\0'), 0, 16));
        // The last case takes off the final data byte with everything after it, the padding byte
        // and the EXIF chunk included where they are present.
        const std::pair<std::string, std::string> cases[] = {
            {"16 bytes of data after its codes", leftOver.file},
            {"a zero byte after its codes", losslessWebP(1536, 1024, extended, extended, std::string(1, '\0')).file},
            {"cut inside its data", whole.file.substr(0, whole.dataOffset + whole.dataLength / 2)},
            {"cut a byte short", whole.file.substr(0, whole.dataOffset + whole.dataLength - 1)},
        };
        for (const auto& [name, bytes] : cases) {
            SCOPED_TRACE(std::string(extended ? "extended, alpha, " : "") + name);
            writeText(path, bytes);
            expectError([&] { Images::load(path); }, KeltoError::Kind::invalid,
                        "Not a readable image: " + path.string());
        }
    }
}

// How libtiff writes a Deflate TIFF: strips or tiles, RGB or RGBA, 8 or 16
// bits a sample, with or without the predictor.
struct DeflateLayout {
    std::string name;
    bool alpha = false;
    int bits = 8;
    int predictor = PREDICTOR_NONE;
    // Tiles of this side, or strips of 16 rows when 0.
    int tile = 0;
    // libtiff has two codes for the same zlib compression; one layout below uses the older one.
    std::uint16_t compression = COMPRESSION_ADOBE_DEFLATE;
};

void writeDeflateTIFF(const std::filesystem::path& path, int width, int height,
                      const DeflateLayout& layout) {
    // TIFFClose also writes the directory, so the file is complete only after the function has
    // returned.
    const std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpen(path.c_str(), "w"), TIFFClose);
    ASSERT_NE(tiff, nullptr);
    const int channels = layout.alpha ? 4 : 3;
    TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
    TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
    TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(layout.bits));
    TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(channels));
    TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff.get(), TIFFTAG_COMPRESSION, layout.compression);
    TIFFSetField(tiff.get(), TIFFTAG_PREDICTOR, static_cast<std::uint16_t>(layout.predictor));
    if (layout.alpha) {
        // The extra sample is marked as straight alpha, so the loader has to premultiply it.
        const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff.get(), TIFFTAG_EXTRASAMPLES, std::uint16_t{1}, extra);
    }
    const std::vector<std::uint8_t> rgba = photoRGBA(width, height, layout.alpha);
    const std::size_t sampleBytes = layout.bits / 8;
    // The samples of the pixel at x, y in the file's order.
    const auto put = [&](std::uint8_t* out, int x, int y) {
        for (int channel = 0; channel < channels; ++channel) {
            const std::uint8_t value = rgba[(static_cast<std::size_t>(y) * width + x) * 4 + channel];
            if (layout.bits == 16) {
                // Times 257 repeats the byte, 0x64 to 0x6464, so 0 and 255 map to 0 and 65535 and
                // the high byte is still the 8-bit value.
                const std::uint16_t deep = value * 257;
                // Copied bytewise because the place in the row need not be aligned for a 16-bit
                // value; the order is the machine's own, which libtiff expects.
                std::memcpy(out + channel * 2, &deep, 2);
            } else {
                out[channel] = value;
            }
        }
    };
    const std::size_t pixelBytes = channels * sampleBytes;
    if (layout.tile > 0) {
        TIFFSetField(tiff.get(), TIFFTAG_TILEWIDTH, static_cast<std::uint32_t>(layout.tile));
        TIFFSetField(tiff.get(), TIFFTAG_TILELENGTH, static_cast<std::uint32_t>(layout.tile));
        std::vector<std::uint8_t> samples(static_cast<std::size_t>(layout.tile) * layout.tile * pixelBytes);
        for (int top = 0; top < height; top += layout.tile) {
            for (int left = 0; left < width; left += layout.tile) {
                // The buffer is reused, so tiles at the right and lower edges would otherwise
                // carry samples of an earlier tile past the picture's border.
                std::fill(samples.begin(), samples.end(), 0);
                for (int y = top; y < std::min(height, top + layout.tile); ++y) {
                    for (int x = left; x < std::min(width, left + layout.tile); ++x) {
                        put(samples.data() + (static_cast<std::size_t>(y - top) * layout.tile + (x - left)) * pixelBytes, x, y);
                    }
                }
                ASSERT_GT(TIFFWriteTile(tiff.get(), samples.data(), static_cast<std::uint32_t>(left),
                                        static_cast<std::uint32_t>(top), 0, 0),
                          0);
            }
        }
        return;
    }
    TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, std::uint32_t{16});
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * pixelBytes);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            put(row.data() + x * pixelBytes, x, y);
        }
        // Rows go in from top to bottom, as a compressed strip can be written only in sequence.
        ASSERT_EQ(TIFFWriteScanline(tiff.get(), row.data(), static_cast<std::uint32_t>(y), 0), 1);
    }
}

// libtiff writes a picture's strips or tiles before its directory: damage
// from a twentieth of the file to four fifths lies in its coded data.
// Deflate carries an Adler-32 per strip or tile, so every such damage is
// told, or changes no pixel; a whole picture of every layout is read.
TEST(ImagesLoad, DamageInsideADeflateTIFFIsTold) {
    const TemporaryFolder folder;
    const auto path = folder / "damaged.tiff";
    const DeflateLayout layouts[] = {
        {.name = "RGB strips"},
        {.name = "RGBA strips, predictor 2", .alpha = true, .predictor = PREDICTOR_HORIZONTAL},
        {.name = "16-bit RGB strips, predictor 2", .bits = 16, .predictor = PREDICTOR_HORIZONTAL},
        {.name = "RGB tiles of 256", .tile = 256},
        {.name = "RGBA tiles of 128, predictor 2, old Deflate code", .alpha = true,
         .predictor = PREDICTOR_HORIZONTAL, .tile = 128, .compression = COMPRESSION_DEFLATE},
    };
    for (const DeflateLayout& layout : layouts) {
        writeDeflateTIFF(path, 1001, 667, layout);
        const std::string file = testing::contents(path);
        const Image whole = Images::load(path);
        ASSERT_EQ(whole.size(), (Size{1001, 667}));
        std::vector<std::pair<std::string, std::string>> damaged;
        // For a file of 1000000 bytes the damage starts at places from 50000 up to just under
        // 800000, clear of the header in front and the directory at the end.
        const std::size_t first = file.size() / 20;
        const std::size_t span = file.size() * 4 / 5 - first;
        for (std::size_t index = 0; index < 12; ++index) {
            const std::size_t at = first + span * index / 12;
            damaged.emplace_back("noise at " + std::to_string(at), withNoise(file, at, 32));
        }
        for (std::size_t index = 0; index < 60; ++index) {
            const std::size_t at = first + span * index / 60;
            std::string bytes = file;
            bytes[at] = static_cast<char>(bytes[at] ^ 0x5a);
            damaged.emplace_back("a changed byte at " + std::to_string(at), bytes);
        }
        for (const auto& [damage, bytes] : damaged) {
            SCOPED_TRACE(layout.name + ", " + damage);
            writeText(path, bytes);
            try {
                // A picture that still opens must show no differing pixel at all, unlike the HEIC
                // test, which allows under one in a hundred.
                EXPECT_EQ(Images::pixelDifference(Images::load(path), whole), 0.0);
            } catch (const KeltoError&) {
                // Told.
            }
        }
    }
}

// A Deflate TIFF of 8-bit RGB whose strips (of 16 rows) or tiles are each
// coded by zlib and stored with `pad` after the stream, inside the byte
// count, as some writers leave it.
void writePaddedDeflateTIFF(const std::filesystem::path& path, int width, int height, int tile,
                            const std::string& pad) {
    const std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpen(path.c_str(), "w"), TIFFClose);
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
    TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
    TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, std::uint16_t{8});
    TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, std::uint16_t{3});
    TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff.get(), TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    const std::vector<std::uint8_t> rgba = photoRGBA(width, height, false);
    // across and down are the size of one coded piece: a square tile, or a strip as wide as the
    // picture and 16 rows high.
    const int across = tile > 0 ? tile : width;
    const int down = tile > 0 ? tile : 16;
    if (tile > 0) {
        TIFFSetField(tiff.get(), TIFFTAG_TILEWIDTH, static_cast<std::uint32_t>(tile));
        TIFFSetField(tiff.get(), TIFFTAG_TILELENGTH, static_cast<std::uint32_t>(tile));
    } else {
        TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(down));
    }
    std::uint32_t index = 0;
    for (int top = 0; top < height; top += down) {
        // The index grows with left inside top, which is how TIFF numbers tiles: at 301 × 70 and
        // tiles of 64 there are five in a row and two rows, 0 to 9. With strips the inner loop
        // runs once.
        for (int left = 0; left < width; left += across, ++index) {
            // A strip holds only the rows left; a tile is whole, zero past the edges.
            const int rows = tile > 0 ? tile : std::min(down, height - top);
            std::vector<std::uint8_t> samples(static_cast<std::size_t>(across) * rows * 3, 0);
            for (int y = top; y < std::min(height, top + rows); ++y) {
                for (int x = left; x < std::min(width, left + across); ++x) {
                    for (int channel = 0; channel < 3; ++channel) {
                        samples[(static_cast<std::size_t>(y - top) * across + (x - left)) * 3 + channel] =
                            rgba[(static_cast<std::size_t>(y) * width + x) * 4 + channel];
                    }
                }
            }
            // compress2 takes the room available in length and puts the size used there; the
            // buffer is cut to that before the padding is added.
            uLongf length = compressBound(static_cast<uLong>(samples.size()));
            std::vector<std::uint8_t> coded(length);
            ASSERT_EQ(compress2(coded.data(), &length, samples.data(), samples.size(), 6), Z_OK);
            coded.resize(length);
            coded.insert(coded.end(), pad.begin(), pad.end());
            const auto size = static_cast<tmsize_t>(coded.size());
            // The raw calls store the bytes as they are, so libtiff neither codes them again nor
            // drops the padding.
            ASSERT_EQ(tile > 0 ? TIFFWriteRawTile(tiff.get(), index, coded.data(), size)
                               : TIFFWriteRawStrip(tiff.get(), index, coded.data(), size),
                      size);
        }
    }
}

// Bytes after a whole zlib stream, inside its strip's or tile's byte count,
// are no damage: libtiff and other readers never look at them, and the next
// strip or tile starts with its own bytes.
TEST(ImagesLoad, BytesAfterTheStreamOfADeflateStripAreRead) {
    const TemporaryFolder folder;
    // The reference comes from libtiff's own coder with the same samples, so strips and tiles
    // alike must decode to it.
    writeDeflateTIFF(folder / "plain.tiff", 301, 70, {.name = "RGB strips"});
    const Image plain = Images::load(folder / "plain.tiff");
    const struct {
        std::string name;
        int tile;
        std::string pad;
    } cases[] = {
        {"strips, a zero byte after each stream", 0, std::string(1, '\0')},
        {"strips, two bytes after each stream", 0, "\x01\x78"},
        {"tiles of 64, a zero byte after each stream", 64, std::string(1, '\0')},
        {"tiles of 64, two bytes after each stream", 64, "\x01\x78"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto path = folder / "padded.tiff";
        writePaddedDeflateTIFF(path, 301, 70, test.tile, test.pad);
        // Caught so that the message shows up for this case and the others still run.
        try {
            EXPECT_EQ(Images::pixelDifference(Images::load(path), plain), 0.0);
        } catch (const KeltoError& error) {
            ADD_FAILURE() << error.what();
        }
    }
}

TEST(ImagesThreads, EightThreadsDecodeAndDrawTheSameFilesIdentically) {
    const TemporaryFolder folder;
    const PixelFunction pattern = [](int x, int y) {
        return RGBA8{static_cast<std::uint8_t>(x * 3), static_cast<std::uint8_t>(y * 5),
                     static_cast<std::uint8_t>(x ^ y), static_cast<std::uint8_t>(128 + x % 128)};
    };
    writePNG(folder / "a.png", 90, 70, pattern, {.iccProfile = displayP3Profile()});
    writeJPEG(folder / "b.jpg", 90, 70, pattern, 80, JPEGColours::rgb, displayP3Profile());
    writeJPEG(folder / "c.jpg", 90, 70, pattern, 80, JPEGColours::adobeCMYK);
    writeTIFF(folder / "d.tiff", 90, 70, pattern, true);
    writeLosslessWebP(folder / "e.webp", 90, 70, pattern);
    std::vector<std::filesystem::path> rasters = {
        folder / "a.png", folder / "b.jpg", folder / "c.jpg", folder / "d.tiff", folder / "e.webp"};
    if (writeHEIC(folder / "f.heic", 90, 70, pattern, true, 12)) {
        rasters.push_back(folder / "f.heic");
    }
    writeText(folder / "g.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30">)"
                                R"(<circle cx="20" cy="15" r="12" fill="#3a7"/></svg>)");
    writeHalvesPDF(folder / "h.pdf");
    // The vector images are loaded once and then drawn by the threads together, whereas the raster
    // files are opened anew in each round.
    const std::vector<VectorImage> vectors = {*VectorImage::load(folder / "g.svg"),
                                              *VectorImage::load(folder / "h.pdf")};

    // Decoded on one thread before the others start, so each later result has something fixed to
    // be compared with.
    std::vector<Image> expected;
    for (const auto& path : rasters) {
        expected.push_back(Images::load(path));
    }
    std::vector<Image> expectedVectors;
    for (const auto& vector : vectors) {
        expectedVectors.push_back(*vector.rasterize(1.5));
    }

    std::atomic<int> mismatches = 0;
    std::mutex failureLock;
    // An exception that leaves a thread's function ends the process, so one is kept here and
    // thrown again after the joins.
    std::exception_ptr failure;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            try {
                for (int round = 0; round < 4; ++round) {
                    for (std::size_t i = 0; i < rasters.size(); ++i) {
                        if (!samePixels(Images::load(rasters[i]), expected[i])) {
                            ++mismatches;
                        }
                    }
                    for (std::size_t i = 0; i < vectors.size(); ++i) {
                        if (!samePixels(*vectors[i].rasterize(1.5), expectedVectors[i])) {
                            ++mismatches;
                        }
                    }
                }
            } catch (const std::exception&) {
                // The lock guards the shared pointer; if several threads fail, the last one stored
                // is reported.
                const std::lock_guard lock(failureLock);
                failure = std::current_exception();
            }
        });
    }
    // The threads refer to locals of this test, so they must be joined before anything below can
    // leave it.
    for (auto& thread : threads) {
        thread.join();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace kelto

namespace kelto {
namespace {

// Premultiplied pixels as given, row 0 at the top.
Image premultipliedImage(int width, int height, const std::function<RGBA8(int, int)>& pixel) {
    PixelBuffer buffer(width, height, PixelFormat::argb32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const RGBA8 p = pixel(x, y);
            std::uint8_t* at = buffer.row(y) + static_cast<std::size_t>(x) * 4;
            // The bytes lie blue, green, red, alpha, as argb32 does on a little-endian machine;
            // row(y) gives the start of the row, so any spare bytes at its end are passed over.
            at[0] = p.b;
            at[1] = p.g;
            at[2] = p.r;
            at[3] = p.a;
        }
    }
    return Image(std::move(buffer), false);
}

TEST(ImagesPixelDifference, CountsPixelsWhoseChannelsDifferByMoreThanSixInAll) {
    const RGBA8 base{100, 100, 100, 255};
    const Image plain = premultipliedImage(10, 10, [&](int, int) { return base; });
    struct Case {
        std::string what;
        RGBA8 changed;
        double expected;
    };
    // The sums are 2 + 2 + 2 = 6, which still counts as equal, and 3 + 2 + 2 = 7, which does not.
    // Three changed pixels of 100 give 0.03.
    const std::vector<Case> cases = {
        {"the same", base, 0},
        {"a sum of 6", RGBA8{102, 98, 102, 255}, 0},
        {"a sum of 7", RGBA8{103, 98, 102, 255}, 0.03},
        {"7 in one channel", RGBA8{100, 100, 93, 255}, 0.03},
        // Alpha is not compared; the colour drawn over blackPixel is.
        {"another alpha alone", RGBA8{100, 100, 100, 128}, 0},
    };
    for (const Case& c : cases) {
        // Three pixels of the first row change.
        const Image other = premultipliedImage(
            10, 10, [&](int x, int y) { return y == 0 && x < 3 ? c.changed : base; });
        EXPECT_DOUBLE_EQ(Images::pixelDifference(plain, other), c.expected) << c.what;
        EXPECT_DOUBLE_EQ(Images::pixelDifference(other, plain), c.expected) << c.what;
    }
    const Image wider = premultipliedImage(11, 10, [&](int, int) { return base; });
    const Image taller = premultipliedImage(10, 11, [&](int, int) { return base; });
    // The pixels both pictures share are equal, yet another size alone makes the difference 1.
    EXPECT_EQ(Images::pixelDifference(plain, wider), 1.0);
    EXPECT_EQ(Images::pixelDifference(taller, plain), 1.0);
}

}  // namespace
}  // namespace kelto
