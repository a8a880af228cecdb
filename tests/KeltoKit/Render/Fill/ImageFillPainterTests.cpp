#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "KeltoKit/Render/Fill/ImageFillPainter.hpp"
#include "KeltoKit/Render/Fill/PictureFiles.hpp"

#include "TestSupport/ExpectError.hpp"
#include "TestSupport/RecordingWriter.hpp"
#include "TestSupport/RefusedSVG.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

using namespace pictures;

void expectPixel(const Image& image, int x, int y, RGBA8 expected, int tolerance = 2) {
    const RGBA8 actual = image.pixel(x, y);
    const std::string where = "at " + std::to_string(x) + "," + std::to_string(y);
    EXPECT_NEAR(actual.r, expected.r, tolerance) << where;
    EXPECT_NEAR(actual.g, expected.g, tolerance) << where;
    EXPECT_NEAR(actual.b, expected.b, tolerance) << where;
    EXPECT_NEAR(actual.a, expected.a, tolerance) << where;
}

// Paints the fill into a rect of a clear canvas and returns the canvas.
Image painted(const ImageFill& fill, int width, int height, const Rect& rect) {
    Canvas canvas = Images::transparentContext(width, height);
    ImageFillPainter::paint(fill, canvas, rect);
    return std::move(canvas).finish();
}

TEST(ImageFillPainter, AMissingPictureIsTheGreyPlaceholderWithoutDim) {
    const testing::TemporaryFolder folder;
    const ImageFill fill{.path = (folder / "missing.png").string(), .dim = 0.8, .blur = 0.5};
    EXPECT_FALSE(ImageFillPainter::load(fill.path));
    const Image image = painted(fill, 40, 20, Rect(0, 0, 40, 20));
    for (const auto& [x, y] : {std::pair(0, 0), std::pair(39, 19), std::pair(20, 10)}) {
        expectPixel(image, x, y, RGBA8{128, 128, 133, 255}, 1);
    }
}

// A grey box in place of a refused drawing would be exported as a finished
// slide: painting it fails with the drawing's sentence and leaves the canvas
// untouched, blurred or not. Reading it for sampling finds nothing.
TEST(ImageFillPainter, ARefusedDrawingFailsToPaintNamingItsFile) {
    const testing::TemporaryFolder folder;
    const auto path = folder / "laughs.svg";
    testing::writeRefusedSVG(path);
    EXPECT_FALSE(ImageFillPainter::load(path.string()));
    EXPECT_FALSE(ImageFillPainter::blurredImage(path.string(), 1));
    for (const double blur : {0.0, 0.5}) {
        Canvas canvas = Images::transparentContext(8, 8);
        testing::expectError(
            [&] {
                ImageFillPainter::paint(ImageFill{.path = path.string(), .blur = blur}, canvas,
                                        Rect(0, 0, 8, 8));
            },
            KeltoError::invalid(testing::refusedSVGSentence(path)));
        EXPECT_EQ(std::move(canvas).finish().pixel(4, 4).a, 0) << blur;
    }
}

TEST(ImageFillPainter, ContainLeavesBlackBarsAndCoverFillsTheRectClipped) {
    const testing::TemporaryFolder folder;
    const auto path = folder / "square.png";
    writeHalvesPNG(path, 100, 100);
    // The rect sits 10 from the left and 20 from the bottom of a 220 × 140
    // canvas: rows 20 to 119 from the top.
    const Rect rect(10, 20, 200, 100);

    const Image contained =
        painted(ImageFill{.path = path.string(), .fit = ImageFill::Fit::contain}, 220, 140, rect);
    expectPixel(contained, 35, 70, black);   // left bar
    expectPixel(contained, 185, 70, black);  // right bar
    expectPixel(contained, 110, 45, red);    // the picture's top half
    expectPixel(contained, 110, 95, blue);   // and its bottom half
    expectPixel(contained, 5, 70, RGBA8{});  // outside the rect
    expectPixel(contained, 110, 10, RGBA8{});

    // Drawn 200 × 200: the rect shows the middle of the picture, rows 25 to
    // 75, and nothing spills out of it.
    const Image covered = painted(ImageFill{.path = path.string()}, 220, 140, rect);
    expectPixel(covered, 15, 30, red);
    expectPixel(covered, 205, 110, blue);
    expectPixel(covered, 110, 10, RGBA8{});
    expectPixel(covered, 110, 130, RGBA8{});
    expectPixel(covered, 5, 70, RGBA8{});
}

TEST(ImageFillPainter, DimDarkensThePictureAndKeepsTheBarsBlack) {
    const testing::TemporaryFolder folder;
    const auto path = folder / "red.png";
    writePNG(path, 100, 100, [](int, int) { return red; });
    const ImageFill fill{.path = path.string(), .fit = ImageFill::Fit::contain, .dim = 0.4};
    const Image image = painted(fill, 200, 100, Rect(0, 0, 200, 100));
    expectPixel(image, 25, 50, black);
    expectPixel(image, 100, 50, RGBA8{153, 0, 0, 255});
}

TEST(ImageFillPainter, BlursByAShareOfTheLongerSideAndKeepsTheEdges) {
    EXPECT_NEAR(ImageFillPainter::blurRadius(Size{1320, 2868}, 0.5), 43.02, 1e-9);

    const testing::TemporaryFolder folder;
    const auto path = folder / "tall.png";
    const RGBA8 colour{200, 120, 40, 255};
    writePNG(path, 1320, 2868, [&](int, int) { return colour; });
    const auto soft = ImageFillPainter::blurredImage(path.string(), 0.5);
    ASSERT_TRUE(soft);
    EXPECT_EQ(soft->width(), 1320);
    EXPECT_EQ(soft->height(), 2868);
    EXPECT_TRUE(soft->isOpaque());
    for (const auto& [x, y] : {std::pair(0, 0), std::pair(1319, 2867), std::pair(0, 1434)}) {
        expectPixel(*soft, x, y, colour, 1);
    }
}

TEST(ImageFillPainter, BlursOncePerFileVersionAndAmount) {
    const testing::TemporaryFolder folder;
    const auto path = folder / "stripes.png";
    writePNG(path, 40, 40, [](int x, int) { return x < 20 ? red : blue; });
    const auto first = ImageFillPainter::blurredImage(path.string(), 0.5);
    ASSERT_TRUE(first);
    EXPECT_TRUE(ImageFillPainter::blurredImage(path.string(), 0.5)->isSameImage(*first));
    // Blurred: the stripes meet in a mix.
    EXPECT_GT(first->pixel(19, 20).b, 40);
    EXPECT_FALSE(ImageFillPainter::blurredImage(path.string(), 0.25)->isSameImage(*first));

    writePNG(folder / "green.png", 40, 40, [](int, int) { return green; });
    replaceKeepingTime(folder / "green.png", path);
    const auto rewritten = ImageFillPainter::blurredImage(path.string(), 0.5);
    ASSERT_TRUE(rewritten);
    expectPixel(*rewritten, 20, 20, green, 1);
}

TEST(ImageFillPainter, RasterisesVectorsAtFourPixelsPerPointWithinBounds) {
    const testing::TemporaryFolder folder;
    const std::string open = R"(<svg xmlns="http://www.w3.org/2000/svg" )";
    const std::string content = R"(><rect width="100%" height="100%" fill="#f00"/></svg>)";
    writeText(folder / "box.svg", open + R"(viewBox="0 0 100 50")" + content);
    writeText(folder / "BOX.SVG", open + R"(width="100" height="50")" + content);
    writeText(folder / "page.pdf", redPDF(100, 50));
    writeText(folder / "huge.svg", open + R"(width="100000" height="10")" + content);
    writeText(folder / "empty.svg", open + R"(width="0" height="0")" + content);
    writeText(folder / "broken.pdf", "%PDF-1.4\nnothing else");

    struct Case {
        std::string name;
        int width;
        int height;
    };
    for (const Case& c : {Case{"box.svg", 400, 200}, Case{"BOX.SVG", 400, 200},
                          Case{"page.pdf", 400, 200}, Case{"huge.svg", 16384, 2}}) {
        const auto image = ImageFillPainter::load((folder / c.name).string());
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->width(), c.width) << c.name;
        EXPECT_EQ(image->height(), c.height) << c.name;
        expectPixel(*image, image->width() / 2, image->height() / 2, red, 1);
    }
    // Made once per file version.
    EXPECT_TRUE(ImageFillPainter::load((folder / "box.svg").string())
                    ->isSameImage(*ImageFillPainter::load((folder / "box.svg").string())));

    for (const char* name : {"empty.svg", "broken.pdf"}) {
        EXPECT_FALSE(ImageFillPainter::load((folder / name).string())) << name;
    }
}

// A file that is there but gives no picture is no placeholder: a grey slide
// would be exported as finished. Painting it fails naming the file, and
// leaves the canvas untouched; reading it for sampling finds nothing.
TEST(ImageFillPainter, AnUnreadablePictureFailsToPaintNamingItsFile) {
    const testing::TemporaryFolder folder;
    const std::string open = R"(<svg xmlns="http://www.w3.org/2000/svg" )";
    const std::string content = R"(><rect width="100%" height="100%" fill="#f00"/></svg>)";
    writeText(folder / "empty.svg", open + R"(width="0" height="0")" + content);
    writeText(folder / "broken.pdf", "%PDF-1.4\nnothing else");
    writeText(folder / "noise.png", std::string("\x89PNG\r\n\x1A\n", 8) + "not really");
    for (const char* name : {"empty.svg", "broken.pdf", "noise.png"}) {
        const std::string path = (folder / name).string();
        EXPECT_FALSE(ImageFillPainter::load(path)) << name;
        Canvas canvas = Images::transparentContext(4, 4);
        testing::expectError(
            [&] { ImageFillPainter::paint(ImageFill{.path = path}, canvas, Rect(0, 0, 4, 4)); },
            KeltoError::invalid("The image " + path +
                                " cannot be read: the file is damaged or not an image Kelto "
                                "can open."));
        EXPECT_EQ(std::move(canvas).finish().pixel(2, 2).a, 0) << name;
    }
}

TEST(ImageFillPainter, PaintsAMomentOfARecording) {
    const testing::TemporaryFolder folder;
    testing::writeRecording(folder / "num.mov", testing::numberedRecording());
    const ImageFill fill{.path = (folder / "num.mov@t=1.5").string()};
    EXPECT_EQ(testing::shownNumber(painted(fill, 64, 32, Rect(0, 0, 64, 32))), 45);
    EXPECT_FALSE(ImageFillPainter::load((folder / "gone.mov@t=1.5").string()));
}

}  // namespace
}  // namespace kelto
