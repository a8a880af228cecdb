#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "KeltoKit/Cache/ImageCache.hpp"
#include "KeltoKit/Devices/BuiltinSpecs.hpp"
#include "KeltoKit/Devices/DeviceGeometry.hpp"
#include "KeltoKit/Platform/Drawing/ContinuousRect.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Process/WorkBurst.hpp"
#include "KeltoKit/Render/Fill/FillPainter.hpp"
#include "KeltoKit/Render/Paint/ComponentPainter.hpp"
#include "KeltoKit/Render/Paint/DeviceRenderer.hpp"
#include "KeltoKit/Render/Paint/LayerFixtures.hpp"
#include "KeltoKit/Render/Paint/LayerRenderer.hpp"

#include "TestSupport/DrawingProbes.hpp"
#include "TestSupport/FakeTypesetter.hpp"
#include "TestSupport/TemporaryFolder.hpp"

// Pixel probes of element layers. Image rows count from the layer's top
// edge: image.pixel(x, y) is at (x, y) / s board pixels from the layer
// rect's top-left corner.
namespace kelto {
namespace {

using testing::filledRectangle;
using testing::layerElement;
using testing::sameBytes;
using testing_support::near;

const RGBColor red{1, 0, 0, 1};
const RGBColor green{0, 1, 0, 1};
const RGBColor blue{0, 0, 1, 1};
const RGBColor white{1, 1, 1, 1};
const RGBA8 clear{0, 0, 0, 0};
const RGBA8 opaqueRed{255, 0, 0, 255};
const RGBA8 opaqueGreen{0, 255, 0, 255};
const RGBA8 opaqueBlue{0, 0, 255, 255};
const RGBA8 opaqueWhite{255, 255, 255, 255};

bool isClear(const Image& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y).a != 0) {
                return false;
            }
        }
    }
    return true;
}

std::string errorOf(const ElementLayout& element) {
    try {
        LayerRenderer::render(element, 0.5);
    } catch (const KeltoError& error) {
        return error.what();
    }
    return "no error";
}

// With the fake typesetter at 100 px, a text's ink starts 10 px below the
// text's top and each glyph is 50 px wide.
TEST(LayerContentText, TheFirstLineStartsBleedBelowTheTopEdge) {
    const testing::FakeTypesetter typesetter;
    const auto element =
        layerElement(Rect(0, 0, 200, 100), TextSpec{.text = "ab", .size = 100, .color = red}, 20);
    const Image image = LayerRenderer::render(element, 0.5, typesetter);
    ASSERT_EQ(image.size(), (Size{120, 70}));
    // Ink from (20 + 10) × 0.5 = 15 rows down, from (20 + 0) × 0.5 = 10
    // columns in, two glyphs wide.
    EXPECT_EQ(image.pixel(10, 15), opaqueRed);
    EXPECT_EQ(image.pixel(59, 15), opaqueRed);
    EXPECT_EQ(image.pixel(10, 14), clear);
    EXPECT_EQ(image.pixel(9, 15), clear);
    EXPECT_EQ(image.pixel(60, 15), clear);

    ElementLayout faded = element;
    faded.opacity = 0.5;
    const Image half = LayerRenderer::render(faded, 0.5, typesetter);
    EXPECT_TRUE(near(half.pixel(20, 30), {128, 0, 0, 128}, 1));
}

// A white 200 × 200 square with room for its shadow, at scale 0.5: the
// square covers layer pixels 30 … 129 both ways.
ElementLayout shadowed(std::optional<ShadowStyle> style) {
    auto element = layerElement(Rect(100, 100, 200, 200), filledRectangle(white), 60);
    element.shadow = true;
    element.shadowStyle = std::move(style);
    return element;
}

TEST(LayerContentShadow, TheDefaultShadowFallsBelowTheElement) {
    const Image image = LayerRenderer::render(shadowed(std::nullopt), 0.5);
    EXPECT_EQ(image.pixel(80, 80), opaqueWhite);
    // Black at 0.28, 5 board pixels down (2.5 % of 200), σ 6 board pixels
    // (half of 6 % of 200): half strength where the shifted edge lies, and
    // Φ(−10 ÷ 6) of it 5 pixels above the element.
    const RGBA8 below = image.pixel(80, 132);
    const RGBA8 above = image.pixel(80, 27);
    EXPECT_TRUE(near(below, {0, 0, 0, 36}, 3)) << below;
    EXPECT_TRUE(near(above, {0, 0, 0, 3}, 3)) << above;
    EXPECT_GT(below.a, above.a + 20);
}

TEST(LayerContentShadow, AStyleMovesBlursAndColoursTheShadow) {
    // Lifted: the shadow shows above the element, not below.
    const Image lifted = LayerRenderer::render(shadowed(ShadowStyle{.y = -0.02}), 0.5);
    EXPECT_GT(lifted.pixel(80, 27).a, lifted.pixel(80, 132).a + 10);

    // Opacity 3 counts as 1: half of full strength at the shifted edge.
    const Image strong = LayerRenderer::render(shadowed(ShadowStyle{.opacity = 3}), 0.5);
    EXPECT_TRUE(near(strong.pixel(80, 132), {0, 0, 0, 128}, 4));

    // A negative blur is none: a hard band 5 board pixels deep.
    const Image hard = LayerRenderer::render(shadowed(ShadowStyle{.blur = -1}), 0.5);
    EXPECT_TRUE(near(hard.pixel(80, 131), {0, 0, 0, 71}, 1));
    EXPECT_EQ(hard.pixel(80, 133), clear);
    EXPECT_EQ(hard.pixel(80, 29), clear);

    // The colour's own alpha is not the shadow's.
    const Image coloured = LayerRenderer::render(
        shadowed(ShadowStyle{.color = RGBColor{1, 0, 0, 0.1}, .opacity = 1, .blur = 0}), 0.5);
    EXPECT_EQ(coloured.pixel(80, 131), opaqueRed);
}

TEST(LayerContentShadow, OpacityFadesTheElementAndItsShadowTogether) {
    auto element = shadowed(std::nullopt);
    element.opacity = 0.5;
    const Image image = LayerRenderer::render(element, 0.5);
    // Half the white over half the shadow's 0.28: alpha 0.5 + 0.14 × 0.5.
    EXPECT_TRUE(near(image.pixel(80, 80), {128, 128, 128, 145}, 1));
    EXPECT_TRUE(near(image.pixel(80, 132), {0, 0, 0, 18}, 2));
}

class LayerContentImage : public ::testing::Test {
protected:
    // Layers of 100 × 50 pixels at scale 0.5.
    Image rendered(ImageSpec spec) const {
        if (spec.path.empty()) {
            spec.path = quarters.string();
        }
        return LayerRenderer::render(layerElement(Rect(0, 0, 200, 100), spec), 0.5);
    }
    // The alpha of the outline filled over the same 100 × 50 pixels.
    static Image reference(const Path& outline) {
        Canvas canvas(100, 50, CanvasKind::transparent);
        canvas.scale(0.5, 0.5);
        canvas.fill(outline, Color{1, 1, 1, 1});
        return std::move(canvas).finish();
    }
    static void expectSameCoverage(const Image& image, const Image& reference) {
        int differences = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                differences += std::abs(image.pixel(x, y).a - reference.pixel(x, y).a) > 2;
            }
        }
        EXPECT_EQ(differences, 0);
    }

    testing::TemporaryFolder folder;
    std::filesystem::path quarters = testing::writeQuarters(folder / "quarters.png");
};

TEST_F(LayerContentImage, MasksClipToTheirShapes) {
    const Rect content(0, 0, 200, 100);
    const Image circle = rendered({.mask = ShapeKind::circle});
    EXPECT_EQ(circle.pixel(0, 0).a, 0);
    EXPECT_EQ(circle.pixel(99, 49).a, 0);
    EXPECT_EQ(circle.pixel(50, 25).a, 255);
    Path ellipse;
    ellipse.addEllipse(content);
    expectSameCoverage(circle, reference(ellipse));

    expectSameCoverage(rendered({.mask = ShapeKind::roundedRectangle, .cornerRadius = 40}),
                       reference(continuousRect(content, 40)));
    Path capsule;
    capsule.addRoundedRect(content, 50, 50);
    expectSameCoverage(rendered({.mask = ShapeKind::capsule, .cornerRadius = 10}),
                       reference(capsule));

    // A corner radius alone clips nothing.
    const Image unmasked = rendered({.cornerRadius = 40});
    EXPECT_EQ(unmasked.pixel(0, 0), opaqueRed);
    EXPECT_EQ(unmasked.pixel(99, 49), opaqueWhite);
}

TEST_F(LayerContentImage, CropsShowTheirRegion) {
    struct Case {
        CropRect crop;
        RGBA8 topLeft;
        RGBA8 bottomRight;
    };
    const Case cases[] = {
        // The top-right quarter fills the layer.
        {{0.5, 0, 0.5, 0.5}, opaqueGreen, opaqueGreen},
        // Outside the image: the whole image.
        {{2, 2, 1, 1}, opaqueRed, opaqueWhite},
        // Reaching past the image: only the part inside is read.
        {{0.5, 0.5, 1, 1}, opaqueWhite, opaqueWhite},
        // No area: the whole image.
        {{0.25, 0.25, 0, 0}, opaqueRed, opaqueWhite},
    };
    for (const Case& test : cases) {
        const Image image = rendered({.crop = test.crop});
        EXPECT_EQ(image.pixel(1, 1), test.topLeft) << test.crop.x << " " << test.crop.width;
        EXPECT_EQ(image.pixel(98, 48), test.bottomRight) << test.crop.x << " " << test.crop.width;
    }
}

TEST_F(LayerContentImage, VectorFilesAreDrawnWithTheirCropWindowFillingTheFrame) {
    const auto svg = folder / "quarters.SVG";
    std::ofstream(svg) << R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">)"
                          R"(<rect width="50" height="50" fill="#f00"/>)"
                          R"(<rect x="50" width="50" height="50" fill="#0f0"/>)"
                          R"(<rect y="50" width="50" height="50" fill="#00f"/>)"
                          R"(<rect x="50" y="50" width="50" height="50" fill="#fff"/></svg>)";
    const Image whole = rendered({.path = svg.string()});
    EXPECT_EQ(whole.pixel(1, 1), opaqueRed);
    EXPECT_EQ(whole.pixel(98, 1), opaqueGreen);
    EXPECT_EQ(whole.pixel(1, 48), opaqueBlue);
    // The bottom-left quarter's window fills the frame, and nothing of the
    // rest of the drawing shows.
    const Image cropped = rendered({.path = svg.string(), .crop = CropRect{0, 0.5, 0.5, 0.5}});
    EXPECT_EQ(cropped.pixel(0, 0), opaqueBlue);
    EXPECT_EQ(cropped.pixel(99, 49), opaqueBlue);
    EXPECT_EQ(cropped.pixel(50, 25), opaqueBlue);
}

TEST_F(LayerContentImage, UnreadableFilesFailWithTheLoadersMessage) {
    const auto broken = folder / "broken.svg";
    std::ofstream(broken) << "<svg this is not";
    const auto missing = folder / "missing.png";
    EXPECT_EQ(errorOf(layerElement(Rect(0, 0, 20, 20), ImageSpec{.path = broken.string()})),
              "Not a readable image: " + broken.string());
    EXPECT_EQ(errorOf(layerElement(Rect(0, 0, 20, 20), ImageSpec{.path = missing.string()})),
              "Image not found: " + missing.string());
}

// Nine levels of ten uses each draw a billion rectangles from two
// kilobytes: the layer fails at once, naming the file, and an ordinary
// drawing beside it still draws.
TEST_F(LayerContentImage, ADrawingOfNestedUsesIsRefusedNamingItsFile) {
    std::string content = R"(<defs><rect id="l0" width="1" height="1" fill="#f00"/>)";
    for (int level = 1; level <= 9; ++level) {
        content += "<g id=\"l" + std::to_string(level) + "\">";
        for (int use = 0; use < 10; ++use) {
            content += "<use href=\"#l" + std::to_string(level - 1) + "\"/>";
        }
        content += "</g>";
    }
    const auto laughs = folder / "laughs.svg";
    std::ofstream(laughs) << R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)"
                          << content << R"(</defs><use href="#l9"/></svg>)";
    ASSERT_LT(std::filesystem::file_size(laughs), 2500u);
    EXPECT_EQ(errorOf(layerElement(Rect(0, 0, 20, 20), ImageSpec{.path = laughs.string()})),
              "The SVG " + laughs.string() +
                  " is too complex to draw: it draws more than 100000 elements, counting text, "
                  "path data and filter effects by their work.");

    // A kilobyte that librsvg would end the process on as it reads it.
    std::string numbers = "1";
    for (int number = 1; number < 21 * 21; ++number) {
        numbers += " 0";
    }
    const auto kernel = folder / "kernel.svg";
    std::ofstream(kernel)
        << R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)"
        << R"(<filter id="f"><feConvolveMatrix order="21" kernelMatrix=")" << numbers
        << R"x("/></filter><rect width="10" height="10" filter="url(#f)"/></svg>)x";
    EXPECT_EQ(errorOf(layerElement(Rect(0, 0, 20, 20), ImageSpec{.path = kernel.string()})),
              "The SVG " + kernel.string() +
                  " is too complex to draw: its convolution filter (feConvolveMatrix) is larger "
                  "than 20 × 20 or its kernelMatrix does not hold as many numbers as its order "
                  "gives.");

    const auto plain = folder / "plain.svg";
    std::ofstream(plain) << R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)"
                         << R"(<defs><rect id="r" width="10" height="10" fill="#f00"/></defs>)"
                         << R"(<use href="#r"/></svg>)";
    const Image drawn = rendered({.path = plain.string()});
    EXPECT_EQ(drawn.pixel(50, 25), opaqueRed);
}

// The alpha of a row of the layer, left to right.
std::vector<int> alphaRow(const Image& image, int y) {
    std::vector<int> row;
    for (int x = 0; x < image.width(); ++x) {
        row.push_back(image.pixel(x, y).a);
    }
    return row;
}

// The first column at which the row reaches `level` of full alpha, with
// the fraction between columns.
double crossing(const std::vector<int>& row, double level) {
    const double target = level * 255;
    for (std::size_t x = 1; x < row.size(); ++x) {
        if (row[x] >= target) {
            return double(x - 1) + (target - row[x - 1]) / double(row[x] - row[x - 1]);
        }
    }
    return double(row.size());
}

// A bare device whose screen is its whole body, of the given shape.
DeviceFrame bareDevice(int screenWidth, int screenHeight) {
    DeviceFrame frame = BuiltinSpecs::fallbackFrames().front().screenOnly();
    frame.screenWidth = screenWidth;
    frame.screenHeight = screenHeight;
    return frame;
}

// The device drawn into `body` through the layer painter, as a slide draws
// it, with the picture at `capture` on its screen.
void drawDevice(const DeviceFrame& frame, const std::optional<std::string>& capture,
                const Rect& body, Canvas& canvas) {
    const testing::FakeTypesetter typesetter;
    ElementLayout element =
        layerElement(body, ElementLayout::DeviceContent{frame, std::nullopt, capture});
    element.shadow = false;
    LayerRenderer::drawContent(element, body, canvas, typesetter);
}

// A 1600 × 1200 photo drawn far smaller than it is comes decoded reduced, to
// no fewer device pixels than the whole picture covers where it is drawn,
// wherever it is drawn: an image element (its crop drawing the picture
// larger), a picture fill (covering or contained), a device's screenshot
// (upright on a turned device, and drawn larger on a detail card), a custom
// frame's picture and a component's picture. Counted by what the shared cache
// keeps while work runs.
TEST(LayerContentPicture, APhotoDrawnSmallIsDecodedReducedToItsDrawnSize) {
    const testing::TemporaryFolder folder;
    struct Case {
        std::string name;
        double scale;  // device pixels per unit of the canvas
        std::function<void(const std::string& path, Canvas& canvas)> draw;
        Size decoded;
    };
    const Case cases[] = {
        {"element", 2,
         [](const std::string& path, Canvas& canvas) {
             LayerRenderer::drawImage(ImageSpec{.path = path}, Rect(0, 0, 100, 75), canvas);
         },
         Size{200, 150}},
        {"cropped element", 2,
         [](const std::string& path, Canvas& canvas) {
             LayerRenderer::drawImage(ImageSpec{.path = path, .crop = CropRect{0, 0, 0.5, 0.5}},
                                      Rect(0, 0, 100, 75), canvas);
         },
         Size{400, 300}},
        {"covering fill", 2,
         [](const std::string& path, Canvas& canvas) {
             FillPainter::paint(Fill{ImageFill{.path = path}}, canvas, Rect(0, 0, 100, 100));
         },
         Size{400, 300}},
        {"contained fill", 1,
         [](const std::string& path, Canvas& canvas) {
             FillPainter::paint(Fill{ImageFill{.path = path, .fit = ImageFill::Fit::contain}},
                                canvas, Rect(0, 0, 100, 100));
         },
         Size{200, 150}},
        {"device screenshot", 2,
         [](const std::string& path, Canvas& canvas) {
             drawDevice(bareDevice(1600, 1200), path, Rect(0, 0, 100, 75), canvas);
         },
         Size{200, 150}},
        {"screenshot of a turned device", 2,
         [](const std::string& path, Canvas& canvas) {
             DeviceFrame frame = bareDevice(1200, 1600);
             frame.turn = DeviceTurn::clockwise;
             drawDevice(frame, path, Rect(0, 0, 100, 75), canvas);
         },
         Size{200, 150}},
        {"screenshot on a detail card", 2,
         [](const std::string& path, Canvas& canvas) {
             DeviceFrame frame = bareDevice(1600, 1200);
             frame.crop = CropRect{0.25, 0.25, 0.5, 0.5};
             drawDevice(frame, path, Rect(0, 0, 100, 75), canvas);
         },
         Size{400, 300}},
        {"custom frame", 2,
         [](const std::string& path, Canvas& canvas) {
             DeviceFrame frame = bareDevice(800, 600);
             frame.source = DeviceFrame::Source::custom;
             frame.overlay = DeviceFrame::Overlay{path, 1600, 1200, 400, 300};
             drawDevice(frame, std::nullopt, Rect(0, 0, 100, 75), canvas);
         },
         Size{200, 150}},
        {"component picture", 2,
         [](const std::string& path, Canvas& canvas) {
             const ComponentDrawing drawing{
                 .size = {100, 75},
                 .parts = {ComponentDrawing::Image{.path = path, .rect = Rect(0, 0, 100, 75)}}};
             ComponentPainter::draw(testing::FakeTypesetter(), drawing, Rect(0, 0, 100, 75),
                                    canvas);
         },
         Size{200, 150}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder / ("photo-" + std::to_string(index++) + ".jpg");
        Images::write(Images::opaqueContext(1600, 1200).finish(), path, ImageType::jpeg());
        const WorkBurst burst;
        const std::int64_t before = ImageCache::shared().keptBytes();
        Canvas canvas(256, 256, CanvasKind::transparent);
        canvas.scale(c.scale, c.scale);
        c.draw(path.string(), canvas);
        const Image decoded(PixelBuffer(static_cast<int>(c.decoded.width),
                                        static_cast<int>(c.decoded.height), PixelFormat::argb32),
                            true);
        EXPECT_EQ(ImageCache::shared().keptBytes() - before, decoded.byteCost());
    }
}

TEST(LayerContentBlur, BlurSoftensTheWholeLayer) {
    // A 400-pixel-wide square with 100 pixels of room; blur 12 at scale 0.5
    // is σ 6 layer pixels. The left edge sits at layer column 50.
    auto spec = filledRectangle(blue);
    spec.blur = 12;
    const Image image = LayerRenderer::render(layerElement(Rect(0, 0, 400, 400), spec, 100), 0.5);
    const std::vector<int> row = alphaRow(image, 150);
    // Pixel centres sit half a column right of their index.
    EXPECT_NEAR(crossing(row, 0.5) + 0.5, 50, 0.5);
    EXPECT_NEAR(crossing(row, 0.84) - crossing(row, 0.16), 12, 1.5);
    EXPECT_EQ(image.pixel(150, 150), opaqueBlue);
    EXPECT_EQ(image.pixel(0, 150).a, 0);

    // Without room, the edges fade to transparent.
    const Image tight = LayerRenderer::render(layerElement(Rect(0, 0, 400, 400), spec), 0.5);
    EXPECT_NEAR(tight.pixel(0, 100).a, 136, 8);
    EXPECT_NEAR(tight.pixel(0, 0).a, 72, 8);
    EXPECT_EQ(tight.pixel(100, 100), opaqueBlue);
}

TEST(LayerContentBlur, TheShadowIsBlurredWithTheLayer) {
    auto spec = filledRectangle(white);
    spec.blur = 12;
    auto element = layerElement(Rect(100, 100, 200, 200), spec, 60);
    element.shadow = true;
    element.shadowStyle = ShadowStyle{.opacity = 1, .blur = 0, .y = 0.2};
    const Image image = LayerRenderer::render(element, 0.5);
    // The hard shadow's lower edge, 40 board pixels below the square, now
    // fades over about 2σ.
    std::vector<int> column;
    for (int y = image.height() - 1; y >= 0; --y) {
        column.push_back(image.pixel(80, y).a);
    }
    const double bottomEdge = crossing(column, 0.5) + 0.5;
    EXPECT_NEAR(bottomEdge, image.height() - (30 + 100 + 20), 1);
    EXPECT_NEAR(crossing(column, 0.84) - crossing(column, 0.16), 12, 1.5);
}

TEST(LayerContentSymbol, SymbolsAreTintedAndUnknownOnesDrawNothing) {
    const auto star =
        layerElement(Rect(0, 0, 200, 200), ElementLayout::SymbolContent{"star.fill", blue});
    const Image image = LayerRenderer::render(star, 0.5);
    EXPECT_EQ(image.pixel(50, 55), opaqueBlue);
    EXPECT_EQ(image.pixel(1, 1), clear);

    const auto unknown =
        layerElement(Rect(0, 0, 200, 200), ElementLayout::SymbolContent{"no.such.symbol", blue});
    EXPECT_TRUE(isClear(LayerRenderer::render(unknown, 0.5)));
}

// Shapes in a 200 × 100 frame with 20 pixels of room, at scale 0.5: the
// frame covers layer pixels 10 … 109 across and 10 … 59 down.
Image shapeLayer(const ShapeSpec& spec) {
    return LayerRenderer::render(layerElement(Rect(0, 0, 200, 100), spec, 20), 0.5);
}

TEST(LayerContentShape, StrokesStayInsideTheFrameAndFillsFillIt) {
    const Image stroked = shapeLayer(ShapeSpec{.stroke = red, .strokeWidth = 20});
    EXPECT_EQ(stroked.pixel(10, 10), opaqueRed);
    EXPECT_EQ(stroked.pixel(19, 35), opaqueRed);
    EXPECT_EQ(stroked.pixel(109, 59), opaqueRed);
    EXPECT_EQ(stroked.pixel(9, 35), clear);
    EXPECT_EQ(stroked.pixel(110, 35), clear);
    EXPECT_EQ(stroked.pixel(60, 9), clear);
    EXPECT_EQ(stroked.pixel(20, 35), clear);

    const Image filled = shapeLayer(filledRectangle(green));
    EXPECT_EQ(filled.pixel(10, 10), opaqueGreen);
    EXPECT_EQ(filled.pixel(109, 59), opaqueGreen);
    EXPECT_EQ(filled.pixel(9, 10), clear);
    EXPECT_EQ(filled.pixel(10, 60), clear);

    // A circle's stroke touches the frame's edges from inside.
    const Image ring = shapeLayer(ShapeSpec{.kind = ShapeKind::circle,
                                            .fill = Fill{Fill::Solid{green}},
                                            .stroke = red,
                                            .strokeWidth = 20});
    EXPECT_EQ(ring.pixel(60, 10), opaqueRed);
    EXPECT_EQ(ring.pixel(60, 9), clear);
    EXPECT_EQ(ring.pixel(60, 35), opaqueGreen);
    EXPECT_EQ(ring.pixel(11, 11), clear);
}

TEST(LayerContentShape, ArrowsAreStrokedOnly) {
    // The arrow's area is the frame inset by 1.2 × 10 = 12 pixels; the shaft
    // passes (30, 77) up from the area's bottom-left, the chord from its
    // start to its tip (30, 34): halfway between lies inside the bend.
    const auto arrow = ShapeSpec{.kind = ShapeKind::arrow,
                                 .fill = Fill{Fill::Solid{green}},
                                 .stroke = red,
                                 .strokeWidth = 10};
    const Image image = LayerRenderer::render(layerElement(Rect(0, 0, 124, 124), arrow), 1);
    const auto at = [&](double x, double y) {
        return testing_support::probe(image, 12 + x, 12 + y);
    };
    EXPECT_EQ(at(30, 77), opaqueRed);
    EXPECT_EQ(at(0.5, 8), opaqueRed);
    EXPECT_EQ(at(30, 55), clear);
    // The tip at (96, 90) and one stroke of the head back toward the shaft.
    EXPECT_EQ(at(96, 90), opaqueRed);

    // Too small for its stroke: nothing.
    EXPECT_TRUE(isClear(LayerRenderer::render(layerElement(Rect(0, 0, 20, 20), arrow), 1)));
}

TEST(LayerContentShape, PathsAreStretchedOntoTheFrameWithYFlipped) {
    // A triangle over the top-right half of its box, y down as SVG has it.
    const auto triangle = ShapeSpec{.kind = ShapeKind::path,
                                    .fill = Fill{Fill::Solid{blue}},
                                    .pathData = std::string("M 10 10 L 60 10 L 60 30 Z")};
    const Image image = shapeLayer(triangle);
    EXPECT_EQ(image.pixel(107, 12), opaqueBlue);
    EXPECT_EQ(image.pixel(12, 57), clear);
    EXPECT_EQ(image.pixel(9, 10), clear);

    struct Case {
        std::string data;
        bool draws;
    };
    const Case cases[] = {
        {"M 10 10 L 10 10", false},  // no extent at all
        {"M 0 0 L 4 X", false},      // does not parse
        {"M 0 5 L 100 5", true},     // flat, but wide: a line across the frame
    };
    for (const Case& test : cases) {
        const Image drawn = shapeLayer(ShapeSpec{
            .kind = ShapeKind::path, .stroke = red, .strokeWidth = 4, .pathData = test.data});
        EXPECT_EQ(!isClear(drawn), test.draws) << test.data;
    }
}

// A device 300 board pixels wide with 40 pixels of room, at scale 0.5.
class LayerContentDevice : public ::testing::Test {
protected:
    ElementLayout device(std::optional<std::string> capture = std::nullopt) const {
        auto element = layerElement(
            body, ElementLayout::DeviceContent{frame, std::nullopt, std::move(capture)}, 40);
        element.shadow = true;
        return element;
    }
    // The device drawn straight into a canvas set up as a layer's.
    Image direct(bool shadow) const {
        Canvas canvas(int(std::round((body.width() + 80) * 0.5)),
                      int(std::round((body.height() + 80) * 0.5)), CanvasKind::transparent);
        canvas.scale(0.5, 0.5);
        DeviceRenderer(frame).draw(canvas, Rect(40, 40, body.width(), body.height()), std::nullopt,
                                   shadow);
        return std::move(canvas).finish();
    }

    DeviceFrame frame = BuiltinSpecs::fallbackFrames().front();
    Rect body{0, 0, 300, 300 / DeviceGeometry::bodyAspect(frame)};
};

TEST_F(LayerContentDevice, AShadowWithoutStyleIsTheDevicesOwn) {
    const Image layer = LayerRenderer::render(device(), 0.5);
    EXPECT_TRUE(sameBytes(layer, direct(true)));
    ElementLayout plain = device();
    plain.shadow = false;
    EXPECT_TRUE(sameBytes(LayerRenderer::render(plain, 0.5), direct(false)));
    // A capture that does not load leaves the placeholder screen.
    EXPECT_TRUE(sameBytes(LayerRenderer::render(device("/nonexistent/capture.png"), 0.5), layer));
}

TEST_F(LayerContentDevice, AStyledShadowIsCastByTheWholeLayerInstead) {
    ElementLayout styled = device();
    styled.shadowStyle = ShadowStyle{.color = red, .opacity = 1, .blur = 0, .y = 0.1};
    const Image image = LayerRenderer::render(styled, 0.5);
    const Image own = LayerRenderer::render(device(), 0.5);
    // 30 board pixels below the body: the hard red copy of the device.
    const int bottom = int((40 + body.height()) * 0.5);
    EXPECT_EQ(image.pixel(95, bottom + 5), opaqueRed);
    // Above the body the device's own soft shadow would show; the styled
    // one leaves it clear.
    EXPECT_GT(own.pixel(95, 17).a, 0);
    EXPECT_EQ(image.pixel(95, 17), clear);
}

TEST(LayerContentComponent, ComponentsArePaintedIntoTheFrame) {
    ComponentDrawing drawing;
    drawing.size = {100, 50};
    drawing.parts = {ComponentDrawing::Card{Rect(0, 0, 100, 50), 12, blue},
                     ComponentDrawing::Check{Rect(10, 10, 30, 30), white, red}};
    const testing::FakeTypesetter typesetter;
    const Image layer =
        LayerRenderer::render(layerElement(Rect(0, 0, 200, 100), drawing, 10), 0.5, typesetter);
    Canvas canvas(110, 60, CanvasKind::transparent);
    canvas.scale(0.5, 0.5);
    ComponentPainter::draw(typesetter, drawing, Rect(10, 10, 200, 100), canvas);
    EXPECT_TRUE(sameBytes(layer, std::move(canvas).finish()));
    EXPECT_EQ(layer.pixel(100, 30), opaqueBlue);
}

}  // namespace
}  // namespace kelto
