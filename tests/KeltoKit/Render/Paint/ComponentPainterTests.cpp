/*
 * Checks painted components by reading single pixels back, in three layers. Small helpers paint
 * one drawing part at a known size and return the finished image, which the painter tests then
 * probe for colour, position and clipping. The thumbnail tests go a step further and start from a
 * component spec, so layout, scaling, background and shadow all take part, and the sizes that must
 * be refused are checked by their exact error. Last come golden images of whole components.
 * Everything but the goldens is typeset by one shared fake typesetter; the goldens use pinned real
 * fonts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Render/Layout/ComponentLayout.hpp"
#include "KeltoKit/Render/Paint/ComponentPainter.hpp"
#include "KeltoKit/Render/Paint/ComponentThumbnail.hpp"

#include "TestSupport/DrawingProbes.hpp"
#include "TestSupport/FakeTypesetter.hpp"
#include "TestSupport/FontFixtures.hpp"
#include "TestSupport/ExpectError.hpp"
#include "TestSupport/GoldenImage.hpp"
#include "TestSupport/RefusedSVG.hpp"
#include "TestSupport/TemporaryFolder.hpp"

// Pixel probes of painted components. Drawings are painted one unit per
// pixel into a canvas their own size, so a point of the drawing's y-down
// space is the pixel at that column and row (row 0 at the top).
namespace kelto {
namespace {

using testing::FakeTypesetter;
using testing::TemporaryFolder;

const FakeTypesetter typesetter;

constexpr RGBColor red{1, 0, 0, 1};
constexpr RGBColor blue{0, 0, 1, 1};
constexpr RGBColor black{0, 0, 0, 1};
constexpr RGBA8 redPixel{255, 0, 0, 255};
constexpr RGBA8 bluePixel{0, 0, 255, 255};
// Tests compare against this value exactly, because an untouched pixel of a transparent canvas has
// no rounding, while painted pixels are compared through near().
constexpr RGBA8 clearPixel{0, 0, 0, 0};

using testing_support::near;

// The target rect is the whole canvas, so the scale is width over the drawing's own width. It is 1
// only when the caller passes the drawing's size.
Image painted(const ComponentDrawing& drawing, int width, int height) {
    Canvas canvas(width, height, CanvasKind::transparent);
    ComponentPainter::draw(typesetter, drawing, Rect(0, 0, width, height), canvas);
    return std::move(canvas).finish();
}

// Wraps the part in a drawing exactly as large as the canvas, which keeps the scale at 1 and lets
// the part's coordinates double as pixel coordinates.
Image paintedPart(ComponentDrawing::Part part, int width, int height) {
    return painted(ComponentDrawing{Size{double(width), double(height)}, {std::move(part)}}, width,
                   height);
}

// The casts truncate, so a fractional point reads the pixel that contains it: (100, 82.7) reads
// column 100, row 82.
RGBA8 at(const Image& image, double x, double y) {
    return image.pixel(static_cast<int>(x), static_cast<int>(y));
}

// Any alpha above zero counts, so faint antialiased edge pixels are included and bounds on the
// result need some slack.
int inkedInRow(const Image& image, int row) {
    int count = 0;
    for (int x = 0; x < image.width(); ++x) {
        count += image.pixel(x, row).a > 0 ? 1 : 0;
    }
    return count;
}

// The callback draws in the canvas's y-up space, unlike the y-down space of component drawings.
// The canvas is opaque, so the callback should cover all of it.
void writePicture(const std::filesystem::path& path, int width, int height,
                  const std::function<void(Canvas&)>& draw) {
    Canvas canvas(width, height, CanvasKind::opaque);
    draw(canvas);
    Images::write(std::move(canvas).finish(), path, ImageType::png());
}

// The scale is 40 / 100 = 0.4, and the drawing's 200 units of height become 80 pixels, which just
// fills the rect.
TEST(ComponentPainter, MapsTheDrawingsTopLeftToTheRectAndScalesByWidth) {
    // A card over the whole drawing, painted into a rect away from the
    // canvas's corner.
    const ComponentDrawing drawing{Size{100, 200},
                                   {ComponentDrawing::Card{Rect(0, 0, 100, 200), 0, red}}};
    Canvas canvas(60, 120, CanvasKind::transparent);
    ComponentPainter::draw(typesetter, drawing, Rect(10, 20, 40, 80), canvas);
    const Image image = std::move(canvas).finish();
    // y-up rect (10, 20, 40, 80) spans rows 20 … 99 from the top.
    EXPECT_TRUE(near(at(image, 30, 60), redPixel));
    EXPECT_TRUE(near(at(image, 10, 20), redPixel));
    EXPECT_TRUE(near(at(image, 49, 99), redPixel));
    // One pixel beyond the left, top and bottom edges. The scaled edges fall on whole pixels, so
    // no antialiasing spills over and the comparison can be exact.
    EXPECT_EQ(at(image, 9, 60), clearPixel);
    EXPECT_EQ(at(image, 30, 19), clearPixel);
    EXPECT_EQ(at(image, 30, 100), clearPixel);
}

// Dividing by the width would have no usable result here. With the width taken as 1 the scale is
// 40, and the 1 × 2 card covers all 40 × 80 pixels, which the probe of the last pixel confirms.
TEST(ComponentPainter, DrawingOfWidthZeroIsScaledAsOneWide) {
    const ComponentDrawing drawing{Size{0, 2}, {ComponentDrawing::Card{Rect(0, 0, 1, 2), 0, red}}};
    const Image image = painted(drawing, 40, 80);
    EXPECT_TRUE(near(at(image, 20, 40), redPixel));
    EXPECT_TRUE(near(at(image, 39, 79), redPixel));
}

TEST(ComponentPainter, StarsFillTheirValueInColourAndTheRestInEmpty) {
    // Half-transparent colours show whether a star was painted once or twice.
    const RGBColor colour{1, 0, 0, 0.5};
    const RGBColor empty{0, 0, 1, 0.5};
    // Pixels hold colour multiplied by alpha, so full red at alpha 0.5 is stored as 128, not 255.
    const RGBA8 colourOnly{128, 0, 0, 128};
    const RGBA8 emptyOnly{0, 0, 128, 128};
    // Colour laid over empty: alpha is 0.5 + 0.5 × 0.5 = 0.75, or 191, and the blue beneath keeps
    // half of its 128, which is 64.
    const RGBA8 colourOverEmpty{128, 0, 64, 191};
    struct Case {
        double value;
        // Needs exactly five entries, since the loop below indexes it by star.
        std::vector<double> filled;  // per star
    };
    // Values above five fill every star, while negative values and NaN fill none. 4.76 fills four
    // stars and 0.76 of the fifth, so the value is not rounded to halves.
    const Case cases[] = {
        {2.5, {1, 1, 0.5, 0, 0}}, {4.76, {1, 1, 1, 1, 0.76}},
        {7, {1, 1, 1, 1, 1}},     {0, {0, 0, 0, 0, 0}},
        {-1, {0, 0, 0, 0, 0}},    {std::numeric_limits<double>::quiet_NaN(), {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Cells of 100 with gaps of 25.
        const Image image = paintedPart(
            ComponentDrawing::Stars{Rect(0, 0, 600, 100), c.value, colour, empty}, 600, 100);
        for (int star = 0; star < 5; ++star) {
            SCOPED_TRACE(star);
            const double fraction = c.filled[star];
            // The offsets sit on both sides of the tested cuts: at 0.5 only 35 is coloured, and at
            // 0.76 both 35 and 65 are, but 80 is not. One star and its gap take 100 + 25 = 125
            // units.
            for (const double offset : {35.0, 65.0, 80.0}) {
                const RGBA8 pixel = at(image, star * 125 + offset, 49);
                const bool coloured = offset < fraction * 100;
                // A full star is painted in colour alone. A partly filled one is painted whole in
                // the empty colour first and then in colour up to the cut, so its filled side
                // shows both layers.
                if (fraction == 1) {
                    EXPECT_TRUE(near(pixel, colourOnly)) << offset;
                } else if (coloured) {
                    EXPECT_TRUE(near(pixel, colourOverEmpty)) << offset;
                } else {
                    EXPECT_TRUE(near(pixel, emptyOnly)) << offset;
                }
            }
        }
    }
}

TEST(ComponentPainter, StarOutlineStartsAtTheTopTip) {
    const Path star = ComponentPainter::star(Rect(0, 0, 100, 100));
    // Must stop the test on failure, because the next line reads the first element.
    ASSERT_EQ(star.elements().size(), 11u);  // a move, nine lines, the close
    const Point tip = star.elements()[0].points[0];
    EXPECT_NEAR(tip.x, 50, 1e-9);
    EXPECT_NEAR(tip.y, 54 - 50, 1e-9);  // centred 4 % below the cell's centre
}

// With 125 columns, column x mirrors to 124 - x, which is why the stem is probed at 52 in one
// image and 72 in the other.
TEST(ComponentPainter, MirroredLaurelIsTheExactMirror) {
    const Rect rect(0, 0, 125, 310);
    const Image left = paintedPart(ComponentDrawing::Laurel{rect, black, false}, 125, 310);
    const Image right = paintedPart(ComponentDrawing::Laurel{rect, black, true}, 125, 310);
    // The stem bows left: it passes through the leftmost point of its arc
    // at mid height.
    EXPECT_GT(at(left, 52, 155).a, 200);
    EXPECT_GT(at(right, 72, 155).a, 200);
    // cairo samples coverage on a grid that is not symmetric, so a mirrored
    // edge pixel may differ by one sample (17 levels); shapes may not.
    int differing = 0;
    for (int row = 0; row < 310; ++row) {
        for (int x = 0; x < 125; ++x) {
            // The tolerance of 18 is one above the single-sample difference of 17, so a shift of
            // the outline by a visible amount still counts.
            differing += near(left.pixel(x, row), right.pixel(124 - x, row), 18) ? 0 : 1;
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST(ComponentPainter, TextIsUprightFromItsRectsTopAndRunsPastItsBottom) {
    // Two lines of 20 in a rect only 10 high: the longer second line is
    // painted below the rect.
    const TextSpec spec{.text = "A\nBBB", .size = 20, .color = red, .lineHeight = 1};
    // The first line runs from 10 to 30 and the second from 30 to 50, so the glyph boxes cover 12
    // to 30 and 32 to 50.
    const Image image = paintedPart(ComponentDrawing::Text{spec, Rect(10, 10, 100, 10)}, 200, 100);
    // A glyph is a box from 2 to 20 below its line's top.
    EXPECT_TRUE(near(at(image, 15, 20), redPixel));
    // This column lies past the single glyph of the first line but within the three of the second,
    // which tells the two lines apart.
    EXPECT_EQ(at(image, 35, 20), clearPixel);
    EXPECT_TRUE(near(at(image, 15, 40), redPixel));
    EXPECT_TRUE(near(at(image, 35, 40), redPixel));
    EXPECT_EQ(at(image, 15, 55), clearPixel);
}

TEST(ComponentPainter, SymbolIsUprightAndTinted) {
    const Image image =
        paintedPart(ComponentDrawing::Symbol{"arrow.down", Rect(0, 0, 100, 100), blue}, 100, 100);
    // The arrow's narrow stem is at the top, its wide head at the bottom.
    EXPECT_LE(inkedInRow(image, 20), 10);
    EXPECT_GE(inkedInRow(image, 75), 25);
    EXPECT_TRUE(near(at(image, 50, 30), bluePixel));
    const Image unknown = paintedPart(
        ComponentDrawing::Symbol{"arrow.nowhere", Rect(0, 0, 100, 100), blue}, 100, 100);
    // An unknown symbol name paints nothing and raises no error.
    EXPECT_EQ(inkedInRow(unknown, 50), 0);
}

TEST(ComponentPainter, ImageIsStretchedUprightAndClippedOrLeftOutWhenMissing) {
    const TemporaryFolder folder;
    const auto path = folder / "icon.png";
    // Red over the top half, blue below.
    writePicture(path, 20, 20, [](Canvas& canvas) {
        // The canvas is y-up here, so the rect starting at y = 10 is the upper half of the
        // picture.
        canvas.fill(Rect(0, 10, 20, 10), Color{1, 0, 0, 1});
        canvas.fill(Rect(0, 0, 20, 10), Color{0, 0, 1, 1});
    });
    // The 20 × 20 picture is stretched to 50 × 50 over rows 10 to 59, so the colours meet at row
    // 35. A radius of 25 turns the square into a circle, which leaves the pixel at (11, 11)
    // outside.
    const Image image =
        paintedPart(ComponentDrawing::Image{path.string(), Rect(10, 10, 50, 50), 25}, 70, 70);
    EXPECT_TRUE(near(at(image, 35, 20), redPixel));
    EXPECT_TRUE(near(at(image, 35, 50), bluePixel));
    EXPECT_EQ(at(image, 11, 11), clearPixel);  // outside the rounded corner
    EXPECT_EQ(at(image, 5, 35), clearPixel);

    // The card follows the missing image in the list, so its red pixel shows that painting carries
    // on with the next part.
    const ComponentDrawing missing{
        Size{70, 70},
        {ComponentDrawing::Image{(folder / "gone.png").string(), Rect(10, 10, 50, 50), 0},
         ComponentDrawing::Card{Rect(0, 0, 5, 5), 0, red}}};
    const Image withoutIcon = painted(missing, 70, 70);
    EXPECT_EQ(at(withoutIcon, 35, 35), clearPixel);
    EXPECT_TRUE(near(at(withoutIcon, 2, 2), redPixel));
}

// An SVG icon draws upright as vectors; one refused from drawing fails the
// component with its sentence instead of leaving an empty place that would
// pass for a finished slide.
TEST(ComponentPainter, AnSVGImageDrawsUprightAndARefusedOneFailsNamingItsFile) {
    const TemporaryFolder folder;
    const auto path = folder / "icon.svg";
    // SVG's y axis points down, so the rect without a y is the upper half, matching the PNG
    // picture of the test above.
    testing::writeText(path, R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20">)"
                             R"(<rect width="20" height="10" fill="#f00"/>)"
                             R"(<rect y="10" width="20" height="10" fill="#00f"/></svg>)");
    const Image image =
        paintedPart(ComponentDrawing::Image{path.string(), Rect(10, 10, 50, 50), 0}, 70, 70);
    EXPECT_TRUE(near(at(image, 35, 20), redPixel));
    EXPECT_TRUE(near(at(image, 35, 50), bluePixel));
    EXPECT_EQ(at(image, 5, 35), clearPixel);

    const auto refused = folder / "laughs.svg";
    testing::writeRefusedSVG(refused);
    // Unlike a missing file, which is skipped, a refused SVG must end the painting with an error,
    // and the expected sentence is built from the same path.
    testing::expectError(
        [&] {
            paintedPart(ComponentDrawing::Image{refused.string(), Rect(10, 10, 50, 50), 0}, 70, 70);
        },
        KeltoError::invalid(testing::refusedSVGSentence(refused)));
}

TEST(ComponentPainter, CardCheckAndTail) {
    // A radius of half the height makes the card a capsule, so the pixel at (1, 1) lies outside
    // its round end.
    const Image card = paintedPart(ComponentDrawing::Card{Rect(0, 0, 100, 50), 25, red}, 100, 50);
    EXPECT_TRUE(near(at(card, 50, 25), redPixel));
    EXPECT_EQ(at(card, 1, 1), clearPixel);
    // A negative radius draws square corners.
    const Image square = paintedPart(ComponentDrawing::Card{Rect(0, 0, 100, 50), -8, red}, 100, 50);
    EXPECT_TRUE(near(at(square, 0, 0), redPixel));

    const Image check = paintedPart(
        ComponentDrawing::Check{Rect(0, 0, 100, 100), blue, RGBColor{1, 1, 1, 1}}, 100, 100);
    EXPECT_TRUE(near(at(check, 50, 15), bluePixel));
    EXPECT_TRUE(near(at(check, 44, 67), RGBA8{255, 255, 255, 255}));
    EXPECT_TRUE(near(at(check, 28, 52), RGBA8{255, 255, 255, 255}));  // the round cap
    EXPECT_EQ(at(check, 3, 3), clearPixel);

    const Image tail = paintedPart(ComponentDrawing::Tail{Rect(0, 0, 100, 60), red}, 100, 60);
    EXPECT_TRUE(near(at(tail, 30, 10), redPixel));
    EXPECT_TRUE(near(at(tail, 13, 57), redPixel));  // towards its point
    EXPECT_EQ(at(tail, 90, 50), clearPixel);
}

// Where the thumbnail puts the drawing, as rows from the top.
struct DrawnRows {
    double top;
    double bottom;
};

// Repeats the thumbnail's fit for a square of the given side, so it must change along with it: a
// margin of a tenth on each edge, the smaller of the two scales, then centring. At side 200, a 320
// × 80 drawing gets min(160 / 320, 160 / 80) = 0.5, is 40 high and spans rows 80 to 120.
DrawnRows drawnRows(const ComponentSpec& spec, const Theme& theme, double side) {
    const ComponentDrawing drawing = ComponentLayout::make(
        typesetter, spec, theme, theme.foreground, theme.muted, "en-US", "/p");
    const double margin = 0.1 * side;
    const double k = std::min((side - 2 * margin) / drawing.size.width,
                              (side - 2 * margin) / drawing.size.height);
    const double height = drawing.size.height * k;
    return {(side - height) / 2, (side + height) / 2};
}

TEST(ComponentThumbnail, ComponentsWithACardCastAShadow) {
    const Theme theme = Theme::kelto();
    // The default theme's background colour, compared exactly wherever neither component nor
    // shadow reaches.
    const RGBA8 background{0xEE, 0xF0, 0xF3, 255};
    struct Case {
        ComponentSpec spec;
        bool shadow;
    };
    const Case cases[] = {
        {{.type = ComponentSpec::Kind::award, .title = LocalizedText("Best")}, false},
        {{.type = ComponentSpec::Kind::notification, .title = LocalizedText("Hi")}, true},
        {{.type = ComponentSpec::Kind::notification,
          .style = ComponentSpec::Style::clear,
          .title = LocalizedText("Hi")},
         true},
        {{.type = ComponentSpec::Kind::rating, .title = LocalizedText("Loved")}, true},
    };
    for (const Case& c : cases) {
        // The trace names only the kind, so both notification cases report the same name on
        // failure.
        SCOPED_TRACE(enumName(c.spec.type));
        const Image image = ComponentThumbnail::image(typesetter, c.spec, theme, false, "en-US",
                                                      "/p", {200, 200}, 1);
        ASSERT_EQ(image.width(), 200);
        EXPECT_TRUE(image.isOpaque());
        EXPECT_EQ(image.pixel(2, 2), background);
        // Just below the component's middle, where a shadow falls.
        const DrawnRows rows = drawnRows(c.spec, theme, 200);
        // Shows that something was drawn at all; otherwise an empty thumbnail would pass the case
        // that expects no shadow.
        bool painted = false;
        for (int x = 0; x < 200; ++x) {
            painted = painted || image.pixel(x, int((rows.top + rows.bottom) / 2)) != background;
        }
        EXPECT_TRUE(painted);
        const RGBA8 below = at(image, 100, rows.bottom + 2);
        if (c.shadow) {
            // Requires red below 238 - 3 = 235, so that a rounding difference is not taken for a
            // shadow.
            EXPECT_LT(below.r, background.r - 3) << below;
        } else {
            EXPECT_EQ(below, background);
        }
    }
}

TEST(ComponentThumbnail, ThemeBackgroundImagesLoadFromThePackage) {
    const TemporaryFolder package;
    // A single plain colour makes the probe independent of how the image is fitted to the
    // thumbnail.
    writePicture(package / "bg.png", 8, 8, [](Canvas& canvas) {
        canvas.fill(Rect(0, 0, 8, 8), Color{0, 1, 0, 1});
    });
    Theme theme = Theme::kelto();
    // The path is relative and is found through the package folder passed to the thumbnail call.
    theme.background = Fill{ImageFill{.path = "bg.png"}};
    theme.invertedBackground = Fill{Fill::Solid{red}};
    const ComponentSpec spec{.type = ComponentSpec::Kind::badge, .title = LocalizedText("New")};
    const Image plain = ComponentThumbnail::image(typesetter, spec, theme, false, "en-US",
                                                  package.path(), {120, 80}, 1);
    EXPECT_TRUE(near(plain.pixel(1, 1), RGBA8{0, 255, 0, 255}));
    // Only the inverted flag differs from the call above, and it selects the other background.
    const Image inverted = ComponentThumbnail::image(typesetter, spec, theme, true, "en-US",
                                                     package.path(), {120, 80}, 1);
    EXPECT_TRUE(near(inverted.pixel(1, 1), redPixel));
}

TEST(ComponentThumbnail, PixelSidesAreTruncatedAndChecked) {
    const ComponentSpec spec{.type = ComponentSpec::Kind::badge};
    const Theme theme = Theme::kelto();
    const auto render = [&](Size size, double scale) {
        return ComponentThumbnail::image(typesetter, spec, theme, false, "en-US", "/p", size,
                                         scale);
    };
    // Truncation comes after scaling: 100.9 × 2 = 201.8 gives 201, whereas truncating first would
    // give 200.
    const Image image = render({100.9, 60.5}, 2);
    EXPECT_EQ(image.width(), 201);
    EXPECT_EQ(image.height(), 121);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        Size size;
        double scale;
        std::string message;
    };
    const Case cases[] = {
        {{nan, 40}, 1, "Thumbnail render failed."},
        {{40, 40}, infinity, "Thumbnail render failed."},
        {{40, 40}, nan, "Thumbnail render failed."},
        {{0.5, 40}, 1, "Could not allocate a 0\u00d740 canvas."},
        {{-3, 40}, 1, "Could not allocate a -3\u00d740 canvas."},
        {{-0.5, 40}, 1, "Could not allocate a 0\u00d740 canvas."},
        {{40, 0.5}, 1, "Could not allocate a 40\u00d70 canvas."},
        {{40000, 40}, 1, "Could not allocate a 40000\u00d740 canvas."},
        {{40, 1e300}, 1, "Could not allocate a 40\u00d71e+300 canvas."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            render(c.size, c.scale);
            // Reached only when the render returned, which would otherwise let the case pass
            // unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const KeltoError& error) {
            EXPECT_EQ(error.kind(), KeltoError::Kind::io);
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

// Each kind with its starter content in its default style, and the rating in
// every style, at half size on the default theme's background, set in the
// pinned fonts.
TEST(ComponentPainterGoldens, KindsAndRatingStyles) {
    using Kind = ComponentSpec::Kind;
    using Style = ComponentSpec::Style;
    const Theme theme = Theme::kelto();
    struct Case {
        std::string name;
        ComponentSpec spec;
    };
    std::vector<Case> cases;
    for (const auto& [kind, name] : EnumNames<Kind>::values) {
        ComponentSpec spec = ComponentSpec::starter(kind, "en-US");
        if (kind == Kind::award) {
            // A title narrower than its subtitle: Pango breaks a tracked line
            // that is exactly as wide as the width it reports for it, so the
            // starter's title would wrap in its own natural width.
            spec.title = LocalizedText("Best app");
            spec.subtitle = LocalizedText("of the year 2026");
        }
        cases.push_back({std::string(name), spec});
    }
    for (const auto& [style, name] : EnumNames<Style>::values) {
        // The loop over the kinds has already added the rating in its default style.
        if (style == ComponentSpec::defaultStyle(Kind::rating)) {
            continue;
        }
        ComponentSpec spec = ComponentSpec::starter(Kind::rating, "en-US");
        spec.style = style;
        // The names also select the golden files, so the prefix keeps styles apart from kinds, and
        // renaming an enum value changes which file is looked up.
        cases.push_back({"rating-" + std::string(name), spec});
    }
    const PangoTypesetter& fonts = testing::pinnedTypesetter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ComponentDrawing drawing = ComponentLayout::make(
            fonts, c.spec, theme, theme.foreground, theme.muted, "en-US", "/nonexistent");
        const Size drawn{drawing.size.width * 0.5, drawing.size.height * 0.5};
        // Rounded up so that a fractional last row or column is not cut off.
        const int width = static_cast<int>(std::ceil(drawn.width));
        const int height = static_cast<int>(std::ceil(drawn.height));
        Canvas canvas(width, height, CanvasKind::opaque);
        canvas.fill(Rect(0, 0, width, height), Color{0xEE / 255.0, 0xF0 / 255.0, 0xF3 / 255.0, 1});
        // The rect is y-up, so the offset puts the drawing's top at the canvas's top and leaves
        // the rounding remainder at the bottom. A drawn height of 50.5 gives a canvas of 51 and an
        // offset of 0.5.
        ComponentPainter::draw(fonts, drawing,
                               Rect(0, height - drawn.height, drawn.width, drawn.height), canvas);
        EXPECT_TRUE(testing::matchesGolden(std::move(canvas).finish(), "components/" + c.name));
    }
}

}  // namespace
}  // namespace kelto
