#include <gtest/gtest.h>

#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Render/Paint/CreativeGuides.hpp"

namespace kelto {
namespace {

StoreTarget canvasWithSafeArea() {
    StoreTarget target;
    target.id = "test.canvas";
    target.width = 1280;
    target.height = 640;
    target.kind = StoreTarget::Kind::creative;
    target.safeArea = Rect{320, 100, 640, 400};
    return target;
}

Image grey(int width, int height, bool opaque = true) {
    Canvas canvas = opaque ? Images::opaqueContext(width, height)
                           : Images::transparentContext(width, height);
    if (opaque) {
        canvas.fill(Rect{0, 0, double(width), double(height)}, {200 / 255.0, 200 / 255.0, 200 / 255.0, 1});
    }
    return std::move(canvas).finish();
}

// Pixel rows counted from the top, as the image stores them.
int channel(const Image& image, int x, int yFromTop) { return image.pixel(x, yFromTop).r; }

TEST(CreativeGuidesTest, WithoutASafeAreaTheVeryImageComesBack) {
    const Image image = grey(20, 10);
    StoreTarget target = canvasWithSafeArea();
    target.safeArea.reset();
    EXPECT_TRUE(CreativeGuides::overlay(image, target).isSameImage(image));
}

TEST(CreativeGuidesTest, OutsideDimmedInsideKeptAndOutlinesAtTheSafeEdge) {
    const Image result = CreativeGuides::overlay(grey(1280, 640), canvasWithSafeArea());
    ASSERT_EQ(result.width(), 1280);
    ASSERT_EQ(result.height(), 640);
    EXPECT_NEAR(channel(result, 100, 50), 200 * 0.68, 2);  // outside
    EXPECT_NEAR(channel(result, 640, 300), 200, 1);        // inside
    // Along the safe area's top edge, y = 100 from the top: the inner outline
    // (white) and, one line width outside, the outer one (dark), each dashed
    // 10 on, 6 off, so five eighths of the edge is drawn.
    const auto share = [&](int row, auto drawn) {
        int count = 0;
        for (int x = 330; x < 950; ++x) {
            count += drawn(channel(result, x, row)) ? 1 : 0;
        }
        return count / 620.0;
    };
    EXPECT_NEAR(share(100, [](int c) { return c > 230; }), 5.0 / 8, 0.05);
    EXPECT_NEAR(share(97, [](int c) { return c < 100; }), 5.0 / 8, 0.05);
    EXPECT_NEAR(share(105, [](int c) { return c == 200; }), 1, 0.001);
}

TEST(CreativeGuidesTest, AHalfSizeRenderGetsTheSafeAreaAtHalfItsCoordinates) {
    const Image result = CreativeGuides::overlay(grey(640, 320), canvasWithSafeArea());
    EXPECT_NEAR(channel(result, 320, 150), 200, 1);       // the safe area's centre
    EXPECT_NEAR(channel(result, 150, 150), 136, 2);       // left of it
    int outlined = 0;  // the top edge, at 100 × 0.5 from the top
    for (int x = 170; x < 470; ++x) {
        outlined += channel(result, x, 50) > 230 ? 1 : 0;
    }
    EXPECT_GT(outlined, 150);
}

TEST(CreativeGuidesTest, ATransparentInputComesBackOpaque) {
    const Image result = CreativeGuides::overlay(grey(128, 64, false), canvasWithSafeArea());
    EXPECT_TRUE(result.isOpaque());
}

}  // namespace
}  // namespace kelto
