/*
 * Compares painted canvas parts with stored golden pictures. The first two tests paint a single
 * item, a toast and a badge straight into an image, without a scene or window, and the blended
 * board is also probed pixel by pixel so that a failure tells which effect broke. The
 * fixture-based tests build a whole canvas area for a selected board, complete its renders and
 * grab it.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <cstring>

#include "KeltoApp/Canvas/AgentHighlight.hpp"
#include "KeltoApp/Canvas/BoardItem.hpp"
#include "KeltoApp/Canvas/CanvasArea.hpp"
#include "KeltoApp/Canvas/ToastView.hpp"
#include "KeltoApp/Support/EditorGolden.hpp"
#include "StageFixture.hpp"

namespace kelto::testing {
namespace {

// An opaque or translucent image in one colour, premultiplied as the
// engine's images are.
Image filled(int width, int height, QColor colour) {
    // Premultiplying once is enough, as the same four bytes go into every pixel. Each row is
    // fetched through row(y), so the loop assumes nothing about how far apart rows lie in memory.
    PixelBuffer buffer(width, height, PixelFormat::argb32);
    const std::uint32_t pixel = qPremultiply(colour.rgba());
    for (int y = 0; y < buffer.height(); ++y) {
        std::uint8_t* row = buffer.row(y);
        for (int x = 0; x < buffer.width(); ++x) {
            std::memcpy(row + static_cast<std::size_t>(x) * 4, &pixel, sizeof pixel);
        }
    }
    return Image(std::move(buffer), true);
}

// The owner is the same slide id that blendedBoard gives its composed slide. The owner and id have
// to be set before uid() is asked for, since the layers are stored under it.
ElementLayout layoutOf(const std::string& id, Rect frame) {
    return ElementLayout{.id = id, .owner = ElementOwner::slide("board"), .frame = frame};
}

// A 400 × 300 pixel board on orange: a grey multiply square, a blue square
// turned by 30°, and a black square at half fade.
app::Board blendedBoard() {
    // The three squares are kept apart so that each blends with the orange alone. Turned by 30°,
    // the 100-wide square reaches about 68 from its centre (270, 110), so it spans roughly 202 to
    // 338 across and 42 to 178 down, clear of the grey one ending at 160 and the black one
    // starting at 190.
    ComposedSlide composed{.slideID = "board",
                           .target = StoreTarget{.id = "test", .width = 400, .height = 300},
                           .slideIDs = {"board"}};
    ElementLayout multiply = layoutOf("multiply", Rect{40, 40, 120, 120});
    multiply.blend = BlendMode::multiply;
    ElementLayout turned = layoutOf("turned", Rect{220, 60, 100, 100});
    turned.rotation = 30;
    ElementLayout faded = layoutOf("faded", Rect{120, 190, 200, 80});
    faded.fade = 0.5;
    composed.elements = {multiply, turned, faded};
    app::Board board{.composed = composed};
    board.background = app::LayerImage{"background", filled(400, 300, QColor(255, 160, 0))};
    board.layers.insert_or_assign(multiply.uid(),
                                  app::LayerImage{"m", filled(120, 120, QColor(128, 128, 128))});
    board.layers.insert_or_assign(turned.uid(),
                                  app::LayerImage{"t", filled(100, 100, QColor(0, 90, 255))});
    board.layers.insert_or_assign(faded.uid(), app::LayerImage{"f", filled(200, 80, Qt::black)});
    return board;
}

TEST(BoardItemPicture, LayersBlendAgainstTheBoardWithTheirTransformsAndFades) {
    app::BoardItem item;
    // The item has the board's own pixel size, so nothing is scaled, and a board pixel (x, y)
    // lands at (60 + x, 40 + y) in the picture. The samples below are written as those sums.
    item.setRect(QRectF(60, 40, 400, 300));
    item.setCorner(16);
    item.setBoard(blendedBoard());
    item.setLive([](const std::string&) { return app::LiveTransform{}; });
    QImage picture(520, 420, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(0xf4, 0xf1, 0xec));
    {
        // The painter lives in its own block so that it has finished before the picture's pixels
        // are read.
        QPainter painter(&picture);
        item.paint(&painter, nullptr, nullptr);
    }
    // Multiply: orange × mid grey.
    const QColor multiplied = picture.pixelColor(60 + 100, 40 + 100);
    // 255 × 128 ÷ 255 = 128 for red and 160 × 128 ÷ 255 ≈ 80 for green; blue stays 0. The
    // tolerance of 2 allows for rounding in the blend.
    EXPECT_NEAR(multiplied.red(), 128, 2);
    EXPECT_NEAR(multiplied.green(), 80, 2);
    EXPECT_NEAR(multiplied.blue(), 0, 2);
    // Half the black square over orange.
    const QColor faded = picture.pixelColor(60 + 220, 40 + 230);
    EXPECT_NEAR(faded.red(), 128, 2);
    EXPECT_NEAR(faded.green(), 80, 2);
    // The turned square's corner lies outside its unturned frame.
    EXPECT_EQ(picture.pixelColor(60 + 222, 40 + 62), QColor(255, 160, 0));
    // The centre of the turned square, which the rotation leaves in place.
    EXPECT_EQ(picture.pixelColor(60 + 270, 40 + 110), QColor(0, 90, 255));
    // The rounded corner shows the paper (under a trace of shadow), not
    // the board.
    EXPECT_GT(picture.pixelColor(61, 41).blue(), 220);
    EXPECT_TRUE(matchesEditorGolden(picture, "canvas-blended-board"));
}

TEST(AgentPicture, AToastAndAnAgentBadge) {
    QImage picture(420, 150, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(0xf4, 0xf1, 0xec));
    app::ToastView toast({.id = "1", .text = "Claude changed the headline", .fromAgent = true});
    // 400 wide and drawn at x = 10, the toast leaves a margin of 10 on either side of the
    // 420-pixel picture.
    toast.fitWithin(400);
    {
        QPainter painter(&picture);
        // Passing DrawChildren alone leaves out the window background, so the paper colour stays
        // visible behind the toast.
        toast.render(&painter, QPoint(10, 10), QRegion(), QWidget::DrawChildren);
        app::AgentBadge::paint(painter, QPointF(20, 100), "Claude", "Rewrites the headline",
                               toast.palette());
    }
    EXPECT_TRUE(matchesEditorGolden(picture, "canvas-toast-and-badge"));
}

class StageGoldenTest : public StageFixture {
protected:
    // The selection is set before the area is built, so the area starts on that board. The
    // fixture's renders finish only when told to, so they are completed after show() and before
    // the grab; otherwise the picture would lack them. The fixture's default extras and frames
    // shape these layouts too, so changing them can change both goldens.
    QImage stage(const std::string& id) {
        model->setSelection(id);
        app::CanvasArea area(*bridge, runtime, renderer.service());
        area.resize(760, 560);
        area.show();
        renderer.completeAll();
        return grabbed(area);
    }
};

TEST_F(StageGoldenTest, ASpreadWithItsNumberRow) {
    EXPECT_TRUE(matchesEditorGolden(stage(EditorDesign::deviceTop), "canvas-spread-stage"));
}

TEST_F(StageGoldenTest, ACreativeWithItsSafeAreaGuide) {
    EXPECT_TRUE(matchesEditorGolden(stage(EditorDesign::creative), "canvas-creative-stage"));
}

}  // namespace
}  // namespace kelto::testing
