/*
 * Tests how ImageSampler reads colours out of an image fill, using small PNG and SVG files written
 * to a temporary folder. A sampler turns a picture into a thumbnail 48 pixels wide and keeps it;
 * sample() then takes a fill, a point given as fractions of an area, the area's size and a flag
 * that asks for the mean colour instead of the point's. Where there is no thumbnail the sample is
 * mid grey. The last two tests ask the same sampler twice, with the file replaced or refused in
 * between, so their steps must stay in order.
 */
#include <gtest/gtest.h>

#include <string>

#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/SVG/SVGFindings.hpp"
#include "KeltoKit/Render/Fill/ImageSampler.hpp"
#include "KeltoKit/Render/Fill/PictureFiles.hpp"

#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

using namespace pictures;

// Alpha must match exactly whatever the tolerance. A tolerance of 0 suits the fixed colours, grey
// and black, which involve no scaling of pixels.
void expectColor(const RGBColor& actual, const RGBColor& expected, double tolerance = 0.01) {
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
    EXPECT_EQ(actual.a, expected.a);
}

constexpr RGBColor midGrey{0.5, 0.5, 0.5, 1};
constexpr RGBColor opaqueBlack{0, 0, 0, 1};
constexpr RGBColor opaqueRed{1, 0, 0, 1};
constexpr RGBColor opaqueBlue{0, 0, 1, 1};

// The height follows the picture's proportions: 96 × 200 gives 200 × 48 / 96 = 100. For 100 × 1
// that is 0.48, which is raised to 1.
TEST(ImageSampler, ThumbnailsAre48WideAndAtLeastOneHigh) {
    const testing::TemporaryFolder folder;
    struct Case {
        int width;
        int height;
        std::optional<int> thumbnailHeight;
    };
    // 1 × 1000 would need 48 × 48000 pixels, more than a canvas may have.
    for (const Case& c :
         {Case{100, 1, 1}, Case{96, 200, 100}, Case{1, 1000, std::nullopt}, Case{48, 48, 48}}) {
        const auto path =
            folder / (std::to_string(c.width) + "x" + std::to_string(c.height) + ".png");
        writePNG(path, c.width, c.height, [](int, int) { return red; });
        ImageSampler sampler;
        const auto thumbnail = sampler.thumbnail(path.string());
        // Stops the test on a mismatch, so that both optionals may be dereferenced below.
        ASSERT_EQ(thumbnail.has_value(), c.thumbnailHeight.has_value()) << path;
        if (thumbnail) {
            EXPECT_EQ(thumbnail->width(), 48);
            EXPECT_EQ(thumbnail->height(), *c.thumbnailHeight);
        } else {
            expectColor(sampler.sample(ImageFill{.path = path.string()}, 0.5, 0.5, {10, 10}, false),
                        midGrey, 0);
        }
    }
}

TEST(ImageSampler, SamplesThePictureUprightInItsOwnColours) {
    const testing::TemporaryFolder folder;
    const auto path = folder / "halves.png";
    writeHalvesPNG(path, 96, 200);
    ImageSampler sampler;
    const ImageFill fill{.path = path.string()};
    // A flip would swap the halves; reading cairo's bytes as R, G, B would
    // turn red into blue.
    expectColor(sampler.sample(fill, 0.5, 0.1, {96, 200}, false), opaqueRed);
    expectColor(sampler.sample(fill, 0.5, 0.9, {96, 200}, false), opaqueBlue);
    // With the last argument true the point and the empty area play no part: equal halves of red
    // and blue average to 0.5, 0, 0.5, though the point 0, 0 itself is red.
    expectColor(sampler.sample(fill, 0, 0, {}, true), RGBColor{0.5, 0, 0.5, 1});
}

TEST(ImageSampler, PlacesThePictureAsTheFillDoes) {
    const testing::TemporaryFolder folder;
    const auto path = folder / "wide.png";
    // 96 × 48: the left half red, the right half green, the last two columns
    // (the thumbnail's last) blue.
    writePNG(path, 96, 48, [](int x, int) { return x >= 94 ? blue : x < 48 ? red : green; });
    ImageSampler sampler;
    const Size tall{100, 300};

    // Contained in a tall area the picture is 100 × 50 in the middle: above
    // and below it is black.
    const ImageFill contain{.path = path.string(), .fit = ImageFill::Fit::contain};
    // The picture takes up heights 125 to 175 of 300, so 0.1 (30) and 0.9 (270) fall on the bars
    // and 0.5 (150) on the picture.
    expectColor(sampler.sample(contain, 0.5, 0.1, tall, false), opaqueBlack, 0);
    expectColor(sampler.sample(contain, 0.5, 0.9, tall, false), opaqueBlack, 0);
    expectColor(sampler.sample(contain, 0.25, 0.5, tall, false), opaqueRed);
    // Scaling u = 1 by 48 columns gives 48, one past the end; blue shows that the last column is
    // read instead.
    expectColor(sampler.sample(contain, 1, 0.5, tall, false), opaqueBlue);  // u = 1

    // Covering, the picture is 600 × 300 and every point lands on it.
    const ImageFill cover{.path = path.string()};
    // The picture starts 250 left of the area. x = 0.2 is thus 270 of 600, just left of the middle
    // and red; x = 0.8 is 330 of 600, just right of it and green.
    for (const double y : {0.0, 0.5, 1.0}) {
        expectColor(sampler.sample(cover, 0.2, y, tall, false), opaqueRed);
        expectColor(sampler.sample(cover, 0.8, y, tall, false), RGBColor{0, 1, 0, 1});
    }
    // An empty area has no picture in it.
    expectColor(sampler.sample(contain, 0.5, 0.5, {0, 0}, false), opaqueBlack, 0);
}

TEST(ImageSampler, DimDarkensAllButTheMissingPicture) {
    const testing::TemporaryFolder folder;
    const auto path = folder / "red.png";
    writePNG(path, 10, 10, [](int, int) { return red; });
    ImageSampler sampler;
    const ImageFill dimmed{.path = path.string(), .dim = 1};
    expectColor(sampler.sample(dimmed, 0.5, 0.5, {10, 10}, false), opaqueBlack, 0);
    expectColor(sampler.sample(dimmed, 0, 0, {}, true), opaqueBlack, 0);
    const ImageFill half{.path = path.string(), .dim = 0.5};
    // Each colour channel is scaled by 1 - dim, here 1 × 0.5, and alpha stays 1.
    expectColor(sampler.sample(half, 0.5, 0.5, {10, 10}, false), RGBColor{0.5, 0, 0, 1});

    // Even a full dim leaves the placeholder grey, for a point and for the mean alike.
    const ImageFill missing{.path = (folder / "missing.png").string(), .dim = 1};
    expectColor(sampler.sample(missing, 0.5, 0.5, {10, 10}, false), midGrey, 0);
    expectColor(sampler.sample(missing, 0, 0, {}, true), midGrey, 0);
}

TEST(ImageSampler, AChangedFileGetsANewThumbnail) {
    const testing::TemporaryFolder folder;
    const auto path = folder / "shot.png";
    writePNG(path, 10, 10, [](int, int) { return red; });
    ImageSampler sampler;
    const ImageFill fill{.path = path.string()};
    const auto first = sampler.thumbnail(path.string());
    ASSERT_TRUE(first);
    EXPECT_TRUE(sampler.thumbnail(path.string())->isSameImage(*first));

    writePNG(folder / "blue.png", 10, 10, [](int, int) { return blue; });
    // Path, modification time and pixel size all stay the same, so a thumbnail looked up by these
    // alone would still be red.
    replaceKeepingTime(folder / "blue.png", path);
    expectColor(sampler.sample(fill, 0.5, 0.5, {10, 10}, false), opaqueBlue);
}

// A drawing refused since its thumbnail was made (too slow, say, at the size a
// slide drew it) has no colours to check against, as it shows nowhere.
TEST(ImageSampler, ADrawingRefusedSinceItsThumbnailWasMadeHasNone) {
    const testing::TemporaryFolder folder;
    const auto path = folder / "slow.svg";
    writeText(path, R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)"
                    R"(<rect width="10" height="10" fill="#ff0000"/></svg>)");
    ImageSampler sampler;
    const ImageFill fill{.path = path.string()};
    // The thumbnail has to exist before the refusal; otherwise its absence afterwards would prove
    // nothing.
    ASSERT_TRUE(sampler.thumbnail(path.string()));
    expectColor(sampler.sample(fill, 0.5, 0.5, {10, 10}, false), opaqueRed);

    // The refusal is recorded under the path and the file's current stamp in the shared findings,
    // not told to the sampler, which has to consult them before handing out the thumbnail it made.
    SVGFindings::shared().refuse(path.string(), *Images::fileStamp(path),
                                 "The SVG could not be drawn: it took longer than 10 s to draw.");
    EXPECT_FALSE(sampler.thumbnail(path.string()));
    expectColor(sampler.sample(fill, 0.5, 0.5, {10, 10}, false), midGrey, 0);
}

}  // namespace
}  // namespace kelto
