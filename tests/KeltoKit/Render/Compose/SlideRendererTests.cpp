/*
 * Builds small boards by hand, composites them and probes single pixels, so that geometry, paint
 * order, blending and slicing can be checked without golden images. Most boards are 200 × 100
 * slices side by side on grey, with element frames in board points running across the whole
 * spread. Later tests enlarge elements far beyond a drawable surface, with the layer cache or
 * without it, and the last one turns a composed slide and its image into a report.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Render/Compose/SlideRenderer.hpp"
#include "KeltoKit/Render/Layout/SlideLayoutFixtures.hpp"
#include "KeltoKit/Render/Paint/LayerFixtures.hpp"

#include "TestSupport/DrawingProbes.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

using testing::filledRectangle;
using testing::layerElement;

const RGBColor grey{0.5, 0.5, 0.5, 1};
const RGBColor red{1, 0, 0, 1};
const RGBColor blue{0, 0, 1, 1};

// A board of `slices` slides, each 200 × 100, with a grey background.
ComposedSlide board(int slices = 1) {
    // The current slide is the first one, so the overload of composite that takes no slice index
    // draws slice 0 until a test changes slideID.
    ComposedSlide slide;
    slide.target.id = "test.board";
    slide.target.width = 200;
    slide.target.height = 100;
    for (int i = 0; i < slices; ++i) {
        slide.slideIDs.push_back("s" + std::to_string(i));
        slide.sliceBackgrounds.push_back(Fill{Fill::Solid{grey}});
    }
    slide.slideID = slide.slideIDs.front();
    slide.locale = "en-US";
    return slide;
}

ElementLayout box(std::string id, const Rect& frame, const RGBColor& colour) {
    ElementLayout element = layerElement(frame, filledRectangle(colour));
    element.id = std::move(id);
    element.owner = ElementOwner::slide("s0");
    element.label = "Box";
    // The id doubles as the cache key, so boxes with the same id but different content must not be
    // drawn through one cache.
    element.contentKey = element.id;
    return element;
}

// The pixel at board point (x, y) (y down) of an image rendered at `scale`.
RGBA8 at(const Image& image, double x, double y, double scale = 1) {
    // The casts cut fractions off: board point (190, 50) at scale 0.5 reads pixel (95, 25).
    return image.pixel(static_cast<int>(x * scale), static_cast<int>(y * scale));
}

// Half of 255 is 127.5, which lands on 128; the comparisons through near allow for small rounding
// differences.
const RGBA8 greyPixel{128, 128, 128, 255};
const RGBA8 redPixel{255, 0, 0, 255};
const RGBA8 bluePixel{0, 0, 255, 255};

// Each call builds a fresh renderer, so nothing held in the renderer object carries over from one
// composite to the next.
SlideRenderer renderer() {
    return SlideRenderer(DeviceCatalog{});
}

TEST(SlideRendererTest, ScaleIsHeldBetweenTwoHundredthsAndOne) {
    // A scale of 2 is cut to 1 and gives 200 × 100, while 0 and 0.001 are raised to 0.02 and give
    // 200 × 0.02 = 4 by 100 × 0.02 = 2.
    const ComposedSlide slide = board();
    const struct {
        double scale;
        int width, height;
    } cases[] = {{2, 200, 100}, {1, 200, 100}, {0.5, 100, 50}, {0, 4, 2}, {0.001, 4, 2}};
    for (const auto& c : cases) {
        const Image image = renderer().composite(slide, c.scale);
        EXPECT_EQ(image.width(), c.width) << c.scale;
        EXPECT_EQ(image.height(), c.height) << c.scale;
        EXPECT_TRUE(image.isOpaque());
    }
    // 10 × 0.02 is 0.2 of a pixel, yet the image must keep a width of 1 rather than round to
    // nothing.
    ComposedSlide tiny = board();
    tiny.target.width = 10;
    tiny.target.height = 10;
    EXPECT_EQ(renderer().composite(tiny, 0.02).width(), 1);
}

TEST(SlideRendererTest, ElementsLandOnTheirFramesInPaintOrder) {
    ComposedSlide slide = board();
    // The first box covers x 20 to 80 and y 20 to 60, the second x 50 to 110 and y 30 to 70. Point
    // (60, 40) lies in both and shows the later element; the other probes lie in one box or in
    // neither.
    slide.elements = {box("under", {20, 20, 60, 40}, red), box("over", {50, 30, 60, 40}, blue)};
    const Image image = renderer().composite(slide, 1);
    EXPECT_TRUE(testing_support::near(at(image, 30, 25), redPixel));
    EXPECT_TRUE(testing_support::near(at(image, 60, 40), bluePixel));  // over wins
    EXPECT_TRUE(testing_support::near(at(image, 100, 65), bluePixel));
    EXPECT_TRUE(testing_support::near(at(image, 150, 90), greyPixel));
}

TEST(SlideRendererTest, ASliceOfASpreadIsShiftedByItsSlideWidths) {
    ComposedSlide slide = board(3);
    slide.sliceBackgrounds[2] = Fill{Fill::Solid{blue}};
    // Reaches across the seam between the first and second slice.
    slide.elements = {box("seam", {180, 40, 40, 20}, red)};
    // With three arguments the slice index comes before the scale. Slice 1 starts at board x 200,
    // so the box from 180 to 220 covers its x from -20 to 20: pixel 10 is red and pixel 30 is
    // already background.
    const Image second = renderer().composite(slide, 1, 1);
    EXPECT_TRUE(testing_support::near(at(second, 10, 50), redPixel));  // board x 210
    EXPECT_TRUE(testing_support::near(at(second, 30, 50), greyPixel));
    const Image third = renderer().composite(slide, 2, 1);
    EXPECT_TRUE(testing_support::near(at(third, 10, 50), bluePixel));
    // Without an index the slice is found from slideID, so this must give the same blue background
    // as asking for slice 2.
    slide.slideID = "s2";
    EXPECT_TRUE(testing_support::near(at(renderer().composite(slide, 1), 10, 50), bluePixel));

    // Three slices of 200 points at half scale make 300 pixels. Board point (190, 50) falls inside
    // the seam box, and (500, 50) in the third slice, which runs from 400 to 600.
    const Image whole = renderer().compositeBoard(slide, 0.5);
    EXPECT_EQ(whole.width(), 300);
    EXPECT_EQ(whole.height(), 50);
    EXPECT_TRUE(testing_support::near(at(whole, 190, 50, 0.5), redPixel));
    EXPECT_TRUE(testing_support::near(at(whole, 500, 50, 0.5), bluePixel));
}

TEST(SlideRendererTest, RotationTurnsClockwiseAboutTheFrameCentre) {
    ComposedSlide slide = board();
    // A wide bar turned a quarter becomes a tall one.
    ElementLayout bar = box("bar", {60, 40, 80, 20}, red);
    // The bar's centre is (100, 50), so after the quarter turn it covers x 90 to 110 and y 10 to
    // 90. Point (70, 50) was inside the unturned bar and must now show the background.
    bar.rotation = 90;
    slide.elements = {bar};
    const Image image = renderer().composite(slide, 1);
    EXPECT_TRUE(testing_support::near(at(image, 100, 15), redPixel));
    EXPECT_TRUE(testing_support::near(at(image, 100, 85), redPixel));
    EXPECT_TRUE(testing_support::near(at(image, 70, 50), greyPixel));

    // Clockwise: a wedge whose base is the bar's left end and whose tip is its
    // right end points down once turned.
    ElementLayout wedge = box("wedge", {60, 40, 80, 20}, blue);
    wedge.rotation = 90;
    wedge.content = ShapeSpec{.kind = ShapeKind::path,
                              .fill = Fill{Fill::Solid{blue}},
                              .pathData = "M 0 0 L 80 10 L 0 20 Z"};
    // The wedge lies over the red bar, which shows where the wedge has narrowed. At y 15 it
    // reaches about 9 points either side of x 100, so x 95 is blue; at y 85 it reaches less than
    // 1, so x 95 is red. A turn the other way would swap the two colours.
    slide.elements = {bar, wedge};
    const Image turned = renderer().composite(slide, 1);
    EXPECT_TRUE(testing_support::near(at(turned, 95, 15), bluePixel));
    EXPECT_TRUE(testing_support::near(at(turned, 95, 85), redPixel));
}

TEST(SlideRendererTest, FadeAndBlendApplyWhenTheLayerIsPlaced) {
    ComposedSlide slide = board();
    ElementLayout faded = box("faded", {0, 0, 100, 100}, red);
    // A fade of 0 hides the layer completely, and one above 1 counts as 1, so the box with 1.5
    // comes out as plain red.
    faded.fade = 0;
    ElementLayout strong = box("strong", {100, 0, 100, 50}, red);
    strong.fade = 1.5;
    ElementLayout difference = box("difference", {100, 50, 100, 50}, {1, 1, 1, 1});
    // White against the grey background leaves the difference of the two, 255 - 128 = 127 in each
    // colour channel, with the result still opaque.
    difference.blend = BlendMode::difference;
    slide.elements = {faded, strong, difference};
    const Image image = renderer().composite(slide, 1);
    EXPECT_TRUE(testing_support::near(at(image, 50, 50), greyPixel));
    EXPECT_TRUE(testing_support::near(at(image, 150, 25), redPixel));
    EXPECT_TRUE(testing_support::near(at(image, 150, 75), {127, 127, 127, 255}));
}

TEST(SlideRendererTest, OnlyElementsThatReachTheSliceArePainted) {
    ComposedSlide slide = board(2);
    ElementLayout outside = box("outside", {250, 10, 20, 20}, red);
    ElementLayout bleeding = box("bleeding", {205, 10, 20, 20}, red);
    bleeding.bleed = 10;  // the layer reaches back over the seam
    // Turned a little, its corners stay beyond the seam while the square that
    // holds it at any angle reaches in.
    ElementLayout turned = box("turned", {206, 30, 4, 40}, red);
    // The centre is (208, 50) and the half diagonal about 20.1, so the square reaches back to x
    // 188, past the seam at 200. The turned corners themselves stop near x 205. The element
    // therefore counts as reaching the slice although none of its shape shows there.
    turned.rotation = 3;
    slide.elements = {outside, bleeding, turned};

    std::vector<std::string> painted;
    LayerCache cache(LayerCache::exportByteLimit);
    renderer().composite(slide, 0, 1, &cache);
    for (const auto& element : slide.elements) {
        int paints = 0;
        // The cache runs the painter only for a layer it does not hold. No call therefore means
        // that composite had already painted and stored this element, which tells painted elements
        // from skipped ones without looking at pixels.
        cache.layer(element.contentKey, 1, [&] {
            ++paints;
            return Images::transparentContext(1, 1).finish();
        });
        if (paints == 0) {
            painted.push_back(element.id);
        }
    }
    EXPECT_EQ(painted, (std::vector<std::string>{"bleeding", "turned"}));

    const auto layers = renderer().layers(slide, 0, 0.5);
    // The background comes first, then the two elements that reach the slice, in paint order. This
    // is an assertion because the lines below index into the list.
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[0].id, "background");
    EXPECT_EQ(layers[0].label, "Background");
    EXPECT_EQ(layers[1].id, "slide:s0/bleeding");
    EXPECT_EQ(layers[1].label, "Box");
    // Each layer has the size of the whole slice at the given scale, 200 × 0.5 by 100 × 0.5, not
    // the size of its element, so the layers can be stacked without offsets. The element's layer
    // stays transparent around its box.
    for (const auto& layer : layers) {
        EXPECT_EQ(layer.image.width(), 100);
        EXPECT_EQ(layer.image.height(), 50);
    }
    EXPECT_TRUE(layers[0].image.isOpaque());
    EXPECT_FALSE(layers[1].image.isOpaque());
}

// A vertical line path is stretched to a thousand times its width, far
// past the largest surface: only the part on the board is painted.
TEST(SlideRendererTest, AVerticalLinePathDrawsWhereItMeetsTheBoard) {
    testing::LayoutBench bench;
    Slide slide = testing::headlineSlide("Go");
    SlideElement line;
    line.id = "line";
    line.kind = SlideElement::Kind::shape;
    line.shape = ShapeKind::path;
    line.path = "M0 0 V100";
    line.stroke = red;
    line.strokeWidth = 0.5;
    slide.elements = {line};
    const StoreTarget& target = StoreTarget::iphone65();
    // The placements are optional and must be created before the arrow on the next statement may
    // be used.
    slide.overrides[target.id].placements.emplace();
    slide.overrides[target.id].placements->insert_or_assign(
        "line", Placement{.x = 0.5, .y = 0.5, .width = 0.1});
    const SlideLayoutEngine engine(testing::builtinCatalog(), bench.typesetter, bench.fonts);
    const ComposedSlide composed = engine.layout(testing::LayoutBench::projectWith(slide),
                                                 bench.root(), slide, target, "en-US");
    const ElementLayout* drawn = testing::findElement(composed.elements, "line");
    ASSERT_NE(drawn, nullptr);
    // Guards the premise of the test: with a shorter frame the probes below could pass without the
    // layer having been cut to the board.
    ASSERT_GT(drawn->frame.height(), 32767);
    // The stroke runs down the frame's left part, half the stroke in.
    const double x = drawn->frame.minX() + drawn->frame.width() * 0.25;
    for (const double scale : {1.0, 0.5}) {
        LayerCache cache(LayerCache::exportByteLimit);
        for (LayerCache* layers : {static_cast<LayerCache*>(nullptr), &cache}) {
            const Image image = renderer().composite(composed, scale, layers);
            // The probes take the top, the middle and the bottom of the board, so a part cut too
            // short or shifted would miss one. Stopping 2 points above the lower edge keeps the
            // row inside the image at half scale, where it becomes height / 2 - 1.
            for (const double y :
                 {1.0, composed.target.height / 2.0, composed.target.height - 2.0}) {
                EXPECT_TRUE(testing_support::near(at(image, x, y, scale), redPixel))
                    << scale << " " << y;
            }
            // Just right of the frame there must be no red, which catches a stroke stretched
            // sideways along with the height.
            EXPECT_FALSE(
                testing_support::near(at(image, drawn->frame.maxX() + 4, 100, scale), redPixel))
                << scale;
        }
    }
}

// A picture blown up far past the largest surface, its four quarters
// meeting on the board: the part on the board is right, turned or not.
TEST(SlideRendererTest, AHugePictureShowsItsRightPartOnTheBoard) {
    const testing::TemporaryFolder folder;
    const std::filesystem::path quarters =
        testing::writeQuarters(folder.path() / "q.png", 800, 800);
    const RGBA8 greenPixel{0, 255, 0, 255}, whitePixel{255, 255, 255, 255};
    struct Case {
        double rotation;
        RGBA8 topLeft, topRight, bottomLeft, bottomRight;
    };
    // A clockwise quarter turn moves each colour on by one corner: the bottom left blue goes to
    // the top left and the top left red to the top right.
    const Case cases[] = {
        {0, redPixel, greenPixel, bluePixel, whitePixel},
        {90, bluePixel, redPixel, whitePixel, greenPixel},
    };
    for (const Case& test : cases) {
        ComposedSlide slide = board();
        // The quarters meet at (120, 40); a picture pixel is 50 board
        // pixels, so the colours blend within 25 of where they meet.
        ElementLayout picture = layerElement(Rect(120 - 20000, 40 - 20000, 40000, 40000),
                                             ImageSpec{.path = quarters.string()});
        picture.id = "picture";
        picture.owner = ElementOwner::slide("s0");
        picture.contentKey = "picture";
        picture.rotation = test.rotation;
        slide.elements = {picture};
        for (const double scale : {1.0, 0.5}) {
            const Image image = renderer().composite(slide, scale);
            // The four inner probes sit 35 points from the meeting point in both directions, clear
            // of the 25 where colours blend. The two at the board's corners check that the cut
            // part reaches its edges.
            const auto where = [&](double x, double y) { return at(image, x, y, scale); };
            EXPECT_TRUE(testing_support::near(where(85, 5), test.topLeft)) << test.rotation;
            EXPECT_TRUE(testing_support::near(where(155, 5), test.topRight)) << test.rotation;
            EXPECT_TRUE(testing_support::near(where(85, 75), test.bottomLeft)) << test.rotation;
            EXPECT_TRUE(testing_support::near(where(155, 75), test.bottomRight)) << test.rotation;
            EXPECT_TRUE(testing_support::near(where(2, 2), test.topLeft)) << test.rotation;
            EXPECT_TRUE(testing_support::near(where(198, 98), test.bottomRight)) << test.rotation;
        }
    }
}

// A layer that no surface can hold even cut to the board names its element.
TEST(SlideRendererTest, ALayerTooLargeToDrawNamesItsElement) {
    ComposedSlide slide = board();
    ElementLayout haze = box("haze", {0, 0, 200, 100}, red);
    // Its blur reaches far beyond the board, so all of that is painted.
    haze.content =
        ShapeSpec{.kind = ShapeKind::rectangle, .fill = Fill{Fill::Solid{red}}, .blur = 20000};
    // Frame and bleed together span 200 + 2 × 60000 = 120200 points by 120100, and cutting to the
    // board does not help, as the blur needs what lies around it.
    haze.bleed = 60000;
    slide.elements = {haze};
    try {
        renderer().composite(slide, 1);
        FAIL() << "rendered";
    } catch (const KeltoError& error) {
        // Searching backwards from position 0 can match only at the start, so this checks the
        // prefix and leaves the rest of the message, such as the size, open.
        EXPECT_EQ(std::string(error.what())
                      .rfind("Element slide:s0/haze is too large to draw: "
                             "Could not allocate a ",
                             0),
                  0u)
            << error.what();
    }
}

TEST(SlideRendererTest, ReportRectanglesAreFractionsOfOneCanvasAtEveryScale) {
    // The report is for the second slice, which starts at board x 200. The device's left edge
    // gives (190 - 200) / 200 = -0.05, and its other values are 50 / 100, 100 / 200 and 100 / 100.
    // Rectangles may thus begin outside the canvas.
    ComposedSlide slide = board(3);
    slide.slideID = "s1";
    slide.frameID = "iphone-17-pro";
    slide.headlineFontSize = 88;
    ElementLayout device = box("device", {190, 50, 100, 100}, red);
    device.owner = ElementOwner::slide("s1");
    ElementLayout spreadDevice = box("device", {0, 0, 10, 10}, red);
    spreadDevice.owner = ElementOwner::spread("p");
    // Both elements have the id "device", and the spread's comes first, so the report has to
    // choose by owner and not take the first match.
    slide.elements = {spreadDevice, device};
    slide.issues = {Issue(Issue::Severity::info, "a.b", "Note.")};

    const RenderReport full = SlideRenderer::report(slide, renderer().composite(slide, 1));
    // Width follows the rendered image, but the rectangles are fractions and must equal those of
    // the full render.
    const RenderReport half = SlideRenderer::report(slide, renderer().composite(slide, 0.5));
    EXPECT_EQ(full.width, 200);
    EXPECT_EQ(half.width, 100);
    ASSERT_TRUE(full.deviceRect);
    EXPECT_EQ(*full.deviceRect, (NormalizedRect{-0.05, 0.5, 0.5, 1}));
    EXPECT_EQ(full.deviceRect, half.deviceRect);
    EXPECT_FALSE(full.textRect);
    EXPECT_EQ(full.frame, "iphone-17-pro");
    EXPECT_EQ(full.headlineFontSize, 88);
    EXPECT_EQ(full.issues, slide.issues);
    EXPECT_EQ(full.slide, "s1");
    EXPECT_EQ(full.target, "test.board");
}

}  // namespace
}  // namespace kelto
