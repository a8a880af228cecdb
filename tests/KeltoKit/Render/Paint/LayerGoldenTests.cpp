/*
 * Builds four boards by hand, renders each at half size and compares the result with a stored
 * golden picture. A test starts from `slides`, adds its elements, and passes the board through
 * `composed` to the golden comparison under a name of its own. The fixture writes the pictures
 * that images and the device's screen show, so nothing is read from a prepared asset. Text is set
 * by the pinned typesetter, because a golden only holds while glyphs keep their shapes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "KeltoKit/Devices/DeviceGeometry.hpp"
#include "KeltoKit/Devices/BuiltinSpecs.hpp"
#include "KeltoKit/Render/Paint/DeviceRenderer.hpp"
#include "KeltoKit/Render/Paint/LayerFixtures.hpp"

#include "TestSupport/FontFixtures.hpp"
#include "TestSupport/GoldenImage.hpp"
#include "TestSupport/TemporaryFolder.hpp"
#include "TestSupport/TestCompositor.hpp"

// Whole boards through the test compositor at scale 0.5, for what no probe
// can say: that text, devices, images, components and backgrounds come
// together as designed. Small boards keep the goldens small.
namespace kelto {
namespace {

using testing::filledRectangle;
using testing::layerElement;

const RGBColor ink{0.08, 0.09, 0.11, 1};
const RGBColor coral{1, 0.45, 0.35, 1};
const RGBColor sky{0.55, 0.78, 1, 1};
const RGBColor cream{1, 0.97, 0.9, 1};
const RGBColor white{1, 1, 1, 1};

// `width` and `height` are those of one slice, so three slices of 200 × 400 make a board of 600 ×
// 400.
ComposedSlide slides(int count, int width, int height) {
    ComposedSlide slide;
    slide.target.width = width;
    slide.target.height = height;
    for (int index = 0; index < count; ++index) {
        slide.slideIDs.push_back("s" + std::to_string(index));
    }
    slide.sliceBackgrounds.assign(slide.slideIDs.size(), Fill{Fill::Linear{{sky, cream}, 180}});
    // `count` has to be at least 1, because `front()` of an empty vector is undefined.
    slide.slideID = slide.slideIDs.front();
    return slide;
}

// Looks the phone up by id rather than by position, so a reordered list leaves the golden's device
// the same.
DeviceFrame iPhone() {
    const auto& frames = BuiltinSpecs::fallbackFrames();
    return *std::find_if(frames.begin(), frames.end(),
                         [](const DeviceFrame& frame) { return frame.id == "iphone-17-pro"; });
}

class LayerGolden : public ::testing::Test {
protected:
    // Every test goes through here so that scale and typesetter can't differ between goldens. A
    // 400 × 800 board comes out as 200 × 400 pixels.
    Image composed(const ComposedSlide& slide) const {
        return testing::composite(slide, 0.5, testing::pinnedTypesetter());
    }

    // Has to stay declared before the two paths: members are initialized in order of declaration,
    // and both pictures are written into this folder.
    testing::TemporaryFolder folder;
    std::string picture = testing::writeQuarters(folder / "picture.png", 120, 80).string();
    // A little taller than the phone's screen, so it covers the screen whole.
    std::string capture = testing::writeQuarters(folder / "capture.png", 90, 200).string();
};

TEST_F(LayerGolden, HeroSlideWithHighlightedHeadlineAndDevice) {
    ComposedSlide slide = slides(1, 400, 800);
    auto headline = layerElement(Rect(40, 60, 320, 140),
                                 TextSpec{.text = "Plan **every**\ntrip",
                                          .size = 52,
                                          .weight = FontWeight::bold,
                                          .color = ink,
                                          .emphasis = coral,
                                          .alignment = TextAlign::center,
                                          .emphasisStyle = EmphasisStyle::highlight},
                                 20);
    // The two layers overlap: the headline's bleed reaches down to y = 220, the device's starts at
    // 240 - 40 = 200. The z keeps the headline on top there, though the list already ends with it.
    headline.z = 1;
    const DeviceFrame frame = iPhone();
    const double width = 240;
    // The height follows from the body's aspect, so the frame fits the device: an aspect of 0.48
    // would give 240 / 0.48 = 500. With x = 80 the 240 wide body is centred on the 400 wide slide.
    auto device = layerElement(
        Rect(80, 240, width, width / DeviceGeometry::bodyAspect(frame)),
        ElementLayout::DeviceContent{frame, std::nullopt, capture}, 40);
    device.shadow = true;
    slide.elements = {device, headline};
    EXPECT_TRUE(testing::matchesGolden(composed(slide), "layers/hero"));
}

TEST_F(LayerGolden, StickerHeadlineWithShadowedImage) {
    ComposedSlide slide = slides(1, 400, 800);
    auto headline = layerElement(Rect(40, 80, 320, 200),
                                 TextSpec{.text = "Trips\n**made easy**",
                                          .size = 48,
                                          .weight = FontWeight::heavy,
                                          .color = ink,
                                          .emphasis = coral,
                                          .emphasisStyle = EmphasisStyle::sticker},
                                 30);
    // 280 × 187 keeps the 3:2 shape of the 120 × 80 picture to within a pixel. The bleed of 40
    // gives the shadow room outside the frame.
    auto image = layerElement(Rect(60, 360, 280, 187),
                              ImageSpec{.path = picture,
                                        .mask = ShapeKind::roundedRectangle,
                                        .cornerRadius = 28},
                              40);
    image.shadow = true;
    image.shadowStyle = ShadowStyle{.opacity = 0.4, .blur = 0.08, .y = 0.04};
    image.z = 2;
    slide.elements = {headline, image};
    EXPECT_TRUE(testing::matchesGolden(composed(slide), "layers/sticker"));
}

TEST_F(LayerGolden, SpreadWithSpanningImageAndAnElementAcrossASeam) {
    ComposedSlide slide = slides(3, 200, 400);
    slide.spreadID = "tour";
    // Takes the place of the three slice gradients that `slides` set, and is drawn once across all
    // 600 units.
    slide.spanningBackground = Fill{ImageFill{.path = picture, .dim = 0.2}};
    // Runs from x = 120 to 480 and so crosses both seams, at 200 and 400. The arrow below ends at
    // 180, inside the first slice.
    auto ribbon = layerElement(Rect(120, 150, 360, 100),
                               ShapeSpec{.kind = ShapeKind::capsule,
                                         .fill = Fill{Fill::Linear{{coral, white}, 90}},
                                         .stroke = ink,
                                         .strokeWidth = 6},
                               20);
    ribbon.owner = ElementOwner::spread("tour");
    ribbon.shadow = true;
    ribbon.z = -1;
    auto arrow = layerElement(
        Rect(60, 280, 120, 90),
        ShapeSpec{.kind = ShapeKind::arrow, .stroke = white, .strokeWidth = 8});
    slide.elements = {ribbon, arrow};
    EXPECT_TRUE(testing::matchesGolden(composed(slide), "layers/spread"));
}

TEST_F(LayerGolden, CreativeCanvasWithComponents) {
    ComposedSlide slide = slides(1, 600, 400);
    slide.sliceBackgrounds = {Fill{Fill::Radial{{cream, sky}, 0.5, 0.4, 0.8}}};
    ComponentDrawing review;
    review.size = {300, 120};
    // The parts are placed from the drawing's own corner, not the board's. The card covers the
    // full 300 × 120 and is listed first, with the others lying on it.
    review.parts = {
        ComponentDrawing::Card{Rect(0, 0, 300, 120), 24, white},
        ComponentDrawing::Stars{Rect(20, 18, 120, 24), 4.5, coral, {0.85, 0.85, 0.85, 1}},
        ComponentDrawing::Text{TextSpec{.text = "Best travel app I have used", .size = 18,
                                        .weight = FontWeight::semibold, .color = ink},
                               Rect(20, 54, 260, 50)},
        ComponentDrawing::Check{Rect(250, 16, 30, 30), coral, white},
    };
    auto card = layerElement(Rect(40, 60, 300, 120), review, 30);
    card.shadow = true;
    auto badge = layerElement(Rect(420, 80, 120, 120),
                              ElementLayout::SymbolContent{"star.fill", coral});
    auto blurred = layerElement(Rect(380, 240, 180, 120), filledRectangle(coral), 30);
    // `std::get` throws if the content isn't a shape, so this has to match what `filledRectangle`
    // put in.
    std::get<ShapeSpec>(blurred.content).blur = 12;
    blurred.z = -1;
    slide.elements = {blurred, card, badge};
    EXPECT_TRUE(testing::matchesGolden(composed(slide), "layers/creative"));
}

}  // namespace
}  // namespace kelto
