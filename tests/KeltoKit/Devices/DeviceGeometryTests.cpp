/*
 * Checks the body size and aspect that DeviceGeometry derives from a DeviceFrame. Built-in frames
 * supply real bodies, while bareScreen gives a plain screen that a test extends with an overlay or
 * a zero size.
 */
#include <gtest/gtest.h>

#include "KeltoKit/Devices/BuiltinSpecs.hpp"
#include "KeltoKit/Devices/DeviceGeometry.hpp"

namespace kelto {
namespace {

// A 200 × 400 screen at 2× without a body.
DeviceFrame bareScreen() {
    DeviceFrame frame;
    frame.id = "test-phone";
    frame.screenWidth = 200;
    frame.screenHeight = 400;
    frame.scale = 2;
    return frame;
}

TEST(DeviceGeometry, BodyAspectsComeFromTheNativeBody) {
    // The frame is picked by its place in the table, so its id is asserted before any number is
    // compared.
    const DeviceFrame pro = BuiltinSpecs::fallbackFrames()[3];
    ASSERT_EQ(pro.id, "iphone-17-pro");
    // 1206 + 2 × 3 × (10.5 + 5) by 2622 + 2 × 3 × (10.5 + 5).
    EXPECT_EQ(DeviceGeometry::nativeBodySize(pro), (Size{1299, 2715}));
    EXPECT_DOUBLE_EQ(DeviceGeometry::bodyAspect(pro), 1299.0 / 2715.0);
    EXPECT_DOUBLE_EQ(DeviceGeometry::bodyAspect(pro.turned()), 2715.0 / 1299.0);

    // The hinge widens the body: 1398 + 2 × 3 × 16 + 3 × 9.67.
    const Size closed = DeviceGeometry::nativeBodySize(BuiltinSpecs::duoClosedFrame());
    EXPECT_NEAR(closed.width, 1523.01, 1e-9);
    EXPECT_DOUBLE_EQ(closed.height, 2130);

    DeviceFrame custom = bareScreen();
    // With an overlay the aspect is that of the overlay image, 300 / 500 = 0.6, not the screen's
    // 200 / 400 = 0.5.
    custom.overlay = DeviceFrame::Overlay{"/nowhere/frame.png", 300, 500, 20, 30};
    EXPECT_DOUBLE_EQ(DeviceGeometry::bodyAspect(custom), 0.6);

    // A zero width or height leaves no usable ratio, so the aspect falls back to 1.
    DeviceFrame empty = bareScreen();
    empty.screenWidth = 0;
    EXPECT_EQ(DeviceGeometry::bodyAspect(empty), 1);
    empty = bareScreen();
    empty.overlay = DeviceFrame::Overlay{"/nowhere/frame.png", 300, 0, 0, 0};
    EXPECT_EQ(DeviceGeometry::bodyAspect(empty), 1);
}

}  // namespace
}  // namespace kelto
