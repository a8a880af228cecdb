#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "KeltoKit/Model/StoreTarget.hpp"
#include "KeltoKit/Platform/SVG/SVGFindings.hpp"
#include "KeltoKit/Platform/SVG/SVGWorkers.hpp"
#include "KeltoKit/Platform/SVG/VectorImage.hpp"
#include "KeltoKit/Render/Fill/ImageFillPainter.hpp"
#include "KeltoKit/Render/Fill/PictureFiles.hpp"

#include "TestSupport/DesktopBasePictures.hpp"
#include "TestSupport/ExpectError.hpp"
#include "TestSupport/FilteredWallpaper.hpp"
#include "TestSupport/GoldenImage.hpp"
#include "TestSupport/PatientSVGLimits.hpp"
#include "TestSupport/WatchedSVGAttempts.hpp"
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

// A drawing rasterised and blurred before a drawing of it was refused (the
// worker ran out of time on a larger one) is refused from then on for that
// version, as layout and lint say, instead of painting the kept pixels.
TEST(ImageFillPainter, ADrawingRefusedSinceItWasRasterisedFailsToPaint) {
    const testing::TemporaryFolder folder;
    const auto path = folder / "slow.svg";
    testing::writeText(path, R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8">)"
                             R"(<rect width="8" height="8" fill="#f00"/></svg>)");
    const ImageFill fill{.path = path.string(), .blur = 0.5};
    ASSERT_EQ(painted(fill, 8, 8, Rect(0, 0, 8, 8)).pixel(4, 4).a, 255);

    const std::string sentence =
        "The SVG " + path.string() + " could not be drawn: it took longer than 10 s to draw.";
    SVGFindings::shared().refuse(path.string(), *Images::fileStamp(path), sentence);
    EXPECT_FALSE(ImageFillPainter::load(path.string()));
    testing::expectError([&] { painted(fill, 8, 8, Rect(0, 0, 8, 8)); },
                         KeltoError::invalid(sentence));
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
    // Entities that libxml2 refuses to expand: no XML, however small.
    writeText(folder / "loop.svg", R"(<!DOCTYPE svg [<!ENTITY a "&b;"><!ENTITY b "&a;">]>)" + open +
                                       R"(width="4" height="4"><text>&a;</text></svg>)");
    std::string chain = R"(<!ENTITY e0 "#f00">)";
    for (int level = 1; level <= 40; ++level) {
        chain +=
            "<!ENTITY e" + std::to_string(level) + " \"&e" + std::to_string(level - 1) + ";\">";
    }
    writeText(folder / "deep.svg", "<!DOCTYPE svg [" + chain + "]>" + open +
                                       R"(width="4" height="4"><rect width="4" height="4" )"
                                       R"(fill="&e40;"/></svg>)");
    for (const char* name : {"empty.svg", "broken.pdf", "noise.png", "loop.svg", "deep.svg"}) {
        const std::string path = (folder / name).string();
        EXPECT_FALSE(ImageFillPainter::load(path)) << name;
        Canvas canvas = Images::transparentContext(4, 4);
        testing::expectError(
            [&] { ImageFillPainter::paint(ImageFill{.path = path}, canvas, Rect(0, 0, 4, 4)); },
            KeltoError::invalid("Not a readable image: " + path));
        EXPECT_EQ(std::move(canvas).finish().pixel(2, 2).a, 0) << name;
    }
}

// A picture past the size Kelto opens is not called damaged: the user is
// told its size and the limit, so that they scale it down.
TEST(ImageFillPainter, APictureTooLargeToOpenFailsSayingItsSizeAndTheLimit) {
    const testing::TemporaryFolder folder;
    const std::string path = (folder / "panorama.png").string();
    writePNG(path, 40000, 10, [](int, int) { return black; });
    Canvas canvas = Images::transparentContext(4, 4);
    testing::expectError(
        [&] { ImageFillPainter::paint(ImageFill{.path = path}, canvas, Rect(0, 0, 4, 4)); },
        KeltoError::invalid("The image " + path +
                            " is 40000 × 10 pixels, larger than Kelto can open (at most 32767 "
                            "pixels a side and 268435456 pixels in all): scale it down."));
}

// A detailed drawing: a gradient under hard edges, thin strokes and an
// ellipse across the middle, blurred or not, so that any shift, scaling or
// lost neighbourhood shows in the pixels.
std::string detailedSVG(int width, int height, bool blurred) {
    return R"svg(<svg xmlns="http://www.w3.org/2000/svg" width=")svg" + std::to_string(width) +
           R"svg(" height=")svg" + std::to_string(height) + R"svg(" viewBox="0 0 40 20">
<defs><linearGradient id="g"><stop offset="0" stop-color="#1a3"/>
<stop offset="1" stop-color="#c4e"/></linearGradient>)svg" +
           (blurred ? R"svg(<filter id="b"><feGaussianBlur stdDeviation="1.5"/></filter>)svg"
                    : "") +
           R"svg(</defs>
<rect width="40" height="20" fill="url(#g)"/>
<rect x="3.3" y="2.1" width="9.7" height="5.9" fill="#f20"/>
<circle cx="28.4" cy="13.2" r="4.6" fill="#03f" stroke="#fff" stroke-width="0.4"/>
<ellipse cx="20" cy="10" rx="6" ry="3" fill="#ff0" )svg" +
           (blurred ? R"svg(filter="url(#b)")svg" : "") + R"svg(/>
<path d="M0 20 L40 0 M0 0 L40 20" stroke="#000" stroke-width="0.3"/></svg>)svg";
}

// The fill as painting the whole drawing at its place on the pixel grid,
// then cutting out the area, would paint it.
Image paintedWhole(const ImageFill& fill, const std::function<void(Canvas&)>& transform, int width,
                   int height, const Rect& rect) {
    const auto vector = VectorImage::load(fill.path);
    EXPECT_TRUE(vector && vector->refusal().empty());
    Canvas canvas = Images::transparentContext(width, height);
    transform(canvas);
    const AffineTransform device = canvas.deviceTransform();
    const Rect placed = device.apply(fill.placement(vector->size(), rect));
    const Rect whole(std::floor(placed.minX()), std::floor(placed.minY()),
                     std::ceil(placed.maxX()) - std::floor(placed.minX()),
                     std::ceil(placed.maxY()) - std::floor(placed.minY()));
    Canvas drawing = Images::transparentContext(static_cast<int>(whole.width()),
                                                static_cast<int>(whole.height()));
    vector->draw(drawing, placed.offsetBy(-whole.minX(), -whole.minY()));
    const Image picture = std::move(drawing).finish();
    canvas.clip(rect);
    if (fill.fit == ImageFill::Fit::contain) {
        canvas.fill(rect, Color{0, 0, 0, 1});
    }
    canvas.drawImage(picture, device.inverted()->apply(whole));
    return std::move(canvas).finish();
}

// Only the part of a drawing that shows is drawn, at the size it shows at:
// its pixels are those of the whole drawing cut to the area, wherever the
// area lies on the pixel grid, however far the drawing is enlarged, and
// whichever slice of a board the canvas shows.
TEST(ImageFillPainter, AVectorShowsThePixelsOfTheWholeDrawingCutToItsArea) {
    const testing::PatientSVGLimits limits;
    const testing::TemporaryFolder folder;
    writeText(folder / "wide.svg", detailedSVG(400, 200, true));
    writeText(folder / "small.svg", detailedSVG(8, 4, true));
    writeText(folder / "sharp.svg", detailedSVG(400, 200, false));
    const auto none = [](Canvas&) {};
    struct Case {
        std::string name;
        std::string file;
        ImageFill::Fit fit;
        std::function<void(Canvas&)> transform;
        int width;
        int height;
        Rect rect;
    };
    const Case cases[] = {
        {"cover, a wide picture on a tall area", "wide.svg", ImageFill::Fit::cover, none, 80, 110,
         Rect(10.3, 7.7, 60, 90)},
        {"contain", "wide.svg", ImageFill::Fit::contain, none, 80, 110, Rect(10.3, 7.7, 60, 90)},
        {"cover, zoomed 2.5 times", "wide.svg", ImageFill::Fit::cover,
         [](Canvas& canvas) { canvas.scale(2.5, 2.5); }, 90, 120, Rect(1.7, 3.1, 31, 43)},
        {"a picture far smaller than the area", "small.svg", ImageFill::Fit::cover, none, 120, 90,
         Rect(3.5, 2.25, 111, 83)},
        {"cover, without filters", "sharp.svg", ImageFill::Fit::cover, none, 80, 110,
         Rect(10.3, 7.7, 60, 90)},
        {"contain, without filters", "sharp.svg", ImageFill::Fit::contain, none, 80, 110,
         Rect(10.3, 7.7, 60, 90)},
        {"zoomed, without filters", "sharp.svg", ImageFill::Fit::cover,
         [](Canvas& canvas) { canvas.scale(2.5, 2.5); }, 90, 120, Rect(1.7, 3.1, 31, 43)},
        {"the second slice of a board", "wide.svg", ImageFill::Fit::cover,
         [](Canvas& canvas) { canvas.translate(-70, 0); }, 70, 100, Rect(0.4, 0, 140, 100)},
    };
    for (const Case& c : cases) {
        const ImageFill fill{.path = (folder / c.file).string(), .fit = c.fit};
        Canvas canvas = Images::transparentContext(c.width, c.height);
        c.transform(canvas);
        ImageFillPainter::paint(fill, canvas, c.rect);
        const Image image = std::move(canvas).finish();
        const Image expected = paintedWhole(fill, c.transform, c.width, c.height, c.rect);
        // Antialiasing of a thin diagonal drawn from another corner may
        // differ by a few levels; a shift, a scaling or a lost blur differs
        // by far more, over whole edges.
        int worst = 0;
        int differing = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const int difference =
                    testing::largestChannelDifference(image.pixel(x, y), expected.pixel(x, y));
                worst = std::max(worst, difference);
                differing += difference > 2 ? 1 : 0;
            }
        }
        EXPECT_LE(worst, 12) << c.name;
        EXPECT_LE(differing, c.width * c.height / 100) << c.name;
    }
}

// A filtered wallpaper as the cover of the largest store screenshot at full
// size shows a quarter of its width: the worker draws that quarter and as
// far around it as the filters reach, not the whole it covers, in which
// librsvg makes every filtered use a layer as large as the whole again.
TEST(ImageFillPainter, ACoverOfAFilteredDrawingIsDrawnAsFarAsItShowsAndItsFiltersReach) {
    const testing::PatientSVGLimits limits;
#ifdef __SANITIZE_ADDRESS__
    // The drawing is heavy on purpose, and the sanitized worker draws it ten
    // times slower: minutes of this build's run for what its other tests
    // already cover.
    GTEST_SKIP() << "too slow to draw under the address sanitizer";
#endif
    const testing::TemporaryFolder folder;
    const auto path = folder / "wallpaper.svg";
    writeText(path, testing::filteredWallpaperSVG(1920, 1080));
    const StoreTarget& target = StoreTarget::iphone69();
    const testing::WatchedSVGAttempts attempts;
    Canvas canvas = Images::transparentContext(target.width, target.height);
    ImageFillPainter::paint(ImageFill{.path = path.string()}, canvas,
                            Rect(0, 0, target.width, target.height));
    const Image image = std::move(canvas).finish();
    EXPECT_EQ(image.pixel(target.width / 2, target.height / 2).a, 255);

    const std::vector<SVGWorkers::Attempt> drawings = attempts.drawings();
    ASSERT_EQ(drawings.size(), 1u);
    const SVGWorkers::Attempt& drawing = drawings.front();
    EXPECT_EQ(drawing.asked, (Size{double(target.width), double(target.height)}));
    // Cover scales the 1080 units of its height onto the target's; its 28
    // units of reach lie on either side, and the few device pixels that
    // convolution and rounding need beside them.
    const double reach = 28 * target.height / 1080.0;
    const Rect drawn = *drawing.drawn;
    EXPECT_LE(drawn.minX(), -reach);
    EXPECT_GE(drawn.minX(), -reach - 32);
    EXPECT_GE(drawn.maxX(), target.width + reach);
    EXPECT_LE(drawn.maxX(), target.width + reach + 32);
    EXPECT_NEAR(drawn.minY(), 0, 1);
    EXPECT_NEAR(drawn.height(), target.height, 1);
}

// Every SVG of every theme of Debian's desktop-base package, when it is
// installed (wallpapers, lock screens and login pictures, at every size they
// come in), as the cover of the largest iPhone's and the 13-inch iPad's
// screenshots. Thousands of small translucent shapes, written with their
// opacity in a style or as an attribute, must not each cost a layer as large
// as the screenshot, which had the largest sizes refused at their time limit.
// How much of the limit each takes, quiet or beside a busy loop on every
// processor, is measured by bench/WallpaperCovers.
TEST(ImageFillPainter, EveryDesktopBaseThemePictureCoversTheLargestScreenshots) {
    const testing::PatientSVGLimits limits;
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "too slow to draw under the address sanitizer";
#endif
    const auto found = testing::desktopBasePictures(true);
    if (found.empty()) {
        GTEST_SKIP() << "desktop-base is not installed";
    }
    const std::vector<std::filesystem::path> files(found.begin(), found.end());
    // Drawn side by side, as an export draws its slides: the walk is a few
    // hundred large drawings.
    const std::array targets = {&StoreTarget::iphone69(), &StoreTarget::ipad13()};
    tbb::parallel_for(std::size_t{0}, targets.size() * files.size(), [&](std::size_t index) {
        const StoreTarget& target = *targets[index / files.size()];
        const auto& file = files[index % files.size()];
        Canvas canvas = Images::transparentContext(target.width, target.height);
        EXPECT_NO_THROW(ImageFillPainter::paint(ImageFill{.path = file.string()}, canvas,
                                                Rect(0, 0, target.width, target.height)))
            << file << " on " << target.id;
    });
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
