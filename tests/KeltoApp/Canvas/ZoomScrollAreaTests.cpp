/*
 * Drives a real scroll area with synthetic gesture and wheel events and checks the zoom it shows,
 * the zoom it stores in the model and where it scrolls. During a pinch only the display scale
 * moves; the model gets the result when the gesture ends or the wheel has paused. Time passes only
 * through the fixture's runtime, so pauses and scrolls happen when a test advances it. A recording
 * board stands in as content and logs the scales it is handed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QScrollBar>
#include <QWheelEvent>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CanvasFixture.hpp"
#include "KeltoApp/Canvas/ZoomScrollArea.hpp"
#include "KeltoApp/UIKit/Anim.hpp"

namespace kelto::testing {
namespace {

using app::ZoomScrollArea;
using Mode = app::ProjectModel::Mode;
using Zoom = app::ProjectModel::Zoom;

// A board that records the scales it is handed and has items at fixed rects
// of the unscaled board.
class RecordingBoard final : public app::ZoomContent {
public:
    // Both scales are kept as a history, so a test can check that no committed scale changed on
    // the way and not just the last one.
    void setScales(double display, double committed) override {
        displays.push_back(display);
        committeds.push_back(committed);
    }
    std::optional<QRectF> rectForId(const QString& id) const override {
        const auto found = items.find(id);
        // Before the first setScales there is no scale to place an item at, so an item's rect is
        // unknown, just as for an id that is not there.
        if (found == items.end() || displays.empty()) {
            return std::nullopt;
        }
        const double scale = displays.back();
        const QRectF& unit = found->second;
        return QRectF(unit.x() * scale, unit.y() * scale, unit.width() * scale,
                      unit.height() * scale);
    }

    std::vector<double> displays;
    std::vector<double> committeds;
    std::map<QString, QRectF> items;
};

// sendEvent delivers at once, so the area has handled the event on return. For a zoom gesture the
// value is the change relative to the present scale: 0.2 multiplies it by 1.2.
void sendGesture(QWidget* target, Qt::NativeGestureType type, QPointF at, double value = 0) {
    QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at,
                              target->mapToGlobal(at), value, QPointF());
    QApplication::sendEvent(target, &event);
}

void sendCtrlWheel(QWidget* target, QPointF at, int notches) {
    // 120 is the angle of one notch on an ordinary wheel. The event carries no scroll phase, so
    // nothing in it marks the end of a burst.
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

// An 800 × 1600 point board in a 1000 × 800 viewport: it fits at 0.5.
class ZoomScrollAreaTest : public CanvasFixture {
protected:
    std::unique_ptr<ZoomScrollArea> makeArea(Mode mode) {
        auto area = std::make_unique<ZoomScrollArea>(*bridge, runtime, mode);
        // Scroll bars that come and go would change the viewport, and with
        // it the fit, under the test's numbers.
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->resize(1000, 800);
        area->setUnit({800, 1600});
        // The area is handed the raw pointer and the tests never delete it. Each call points
        // `board` at the newest area's content.
        board = new RecordingBoard;
        area->setContent(board);
        area->show();
        return area;
    }

    double storedZoom(Mode mode) const {
        const Zoom zoom = model->zooms().at(mode);
        // A mode stored as fit has no factor; −1 stands for that, as no valid zoom equals it.
        return zoom.factor.value_or(-1);
    }

    // Must be declared before `area`: members are initialised in this order, and makeArea sets
    // `board` while `area` is being initialised. The other way round, the nullptr here would
    // overwrite it.
    RecordingBoard* board = nullptr;
    std::unique_ptr<ZoomScrollArea> area = makeArea(Mode::slide);
};

TEST_F(ZoomScrollAreaTest, GestureAndCtrlWheelBurstCommitTheSameZoomAroundTheirStart) {
    EXPECT_DOUBLE_EQ(area->fit(), 0.5);
    EXPECT_EQ(model->zoomFits().at(Mode::slide), 0.5);
    const QPointF start(600, 400);
    const std::vector<std::string> inputs = {"gesture", "wheel"};
    for (const std::string& input : inputs) {
        // The zoom is set first because it may move the offset; the bars then go to 0, so both
        // inputs start from the same place.
        model->setZoom(1.0, Mode::slide);
        area->horizontalScrollBar()->setValue(0);
        area->verticalScrollBar()->setValue(0);
        if (input == "gesture") {
            sendGesture(area->viewport(), Qt::BeginNativeGesture, start);
            sendGesture(area->viewport(), Qt::ZoomNativeGesture, start, 0.2);
            sendGesture(area->viewport(), Qt::ZoomNativeGesture, start, 0.2);
            sendGesture(area->viewport(), Qt::EndNativeGesture, start);
        } else {
            sendCtrlWheel(area->viewport(), start, 1);
            sendCtrlWheel(area->viewport(), start, 1);
            // Unlike the gesture, the wheel has no end event, so the zoom is committed only once
            // the pause has passed.
            runtime.advance(ZoomScrollArea::wheelPause);
        }
        EXPECT_FALSE(area->isPinching()) << input;
        // Two steps of 1.2 from a zoom of 1: 1.2 × 1.2 = 1.44.
        EXPECT_NEAR(storedZoom(Mode::slide), 1.44, 1e-9) << input;
        EXPECT_NEAR(area->displayScale(), 1.44, 1e-9) << input;
        // The board point under the start at 1.2, on the way, is still
        // under it. At 1.2 the board is narrower than the viewport and
        // placed by its 20 points of slack, not by the anchor.
        EXPECT_EQ(area->offset(), QPointF(1.44 * (600 - 20) / 1.2 - 600, 1.44 * 400 - 400))
            << input;
    }
}

TEST_F(ZoomScrollAreaTest, MidPinchOnlyTheDisplayScaleChangesAndNeverPastTheBound) {
    struct Case {
        Mode mode;
        double start;
        double bound;
    };
    const std::vector<Case> cases = {{Mode::slide, 3.0, 4.0}, {Mode::overview, 2.5, 3.0}};
    for (const Case& test : cases) {
        // makeArea has already pointed `board` at the new content when the old area is destroyed
        // by this assignment.
        area = makeArea(test.mode);
        model->setZoom(test.start, test.mode);
        // Drops the scales from setting up and from setZoom, so that the check below sees only
        // what arrives during the pinch.
        board->committeds.clear();
        // Ten notches would multiply by about 6.2, taking 3.0 to 18.6 and 2.5 to 15.5, far past
        // either bound.
        sendCtrlWheel(area->viewport(), {500, 400}, 10);
        EXPECT_TRUE(area->isPinching());
        EXPECT_DOUBLE_EQ(area->displayScale(), test.bound);
        EXPECT_DOUBLE_EQ(area->committedZoom(), test.start);
        EXPECT_DOUBLE_EQ(storedZoom(test.mode), test.start);
        for (const double committed : board->committeds) {
            EXPECT_DOUBLE_EQ(committed, test.start);
        }
        // Back from past the bound responds at once.
        sendCtrlWheel(area->viewport(), {500, 400}, -1);
        EXPECT_LT(area->displayScale(), test.bound);

        runtime.advance(ZoomScrollArea::wheelPause);
        EXPECT_FALSE(area->isPinching());
        EXPECT_DOUBLE_EQ(storedZoom(test.mode), area->displayScale());
        EXPECT_DOUBLE_EQ(board->committeds.back(), area->displayScale());
    }
}

// Each notch restarts the pause. At the first check 0.30 has passed since the first notch but only
// 0.15 since the second, so the pinch goes on; another 0.06 makes 0.21 and ends it.
TEST_F(ZoomScrollAreaTest, WheelPinchEndsOnlyAfterAPauseWithoutWheel) {
    model->setZoom(1.0, Mode::slide);
    sendCtrlWheel(area->viewport(), {500, 400}, 1);
    runtime.advance(0.15);
    sendCtrlWheel(area->viewport(), {500, 400}, 1);
    runtime.advance(0.15);
    EXPECT_TRUE(area->isPinching());
    EXPECT_DOUBLE_EQ(storedZoom(Mode::slide), 1.0);
    runtime.advance(0.06);
    EXPECT_FALSE(area->isPinching());
    EXPECT_NEAR(storedZoom(Mode::slide), 1.44, 1e-9);
}

TEST_F(ZoomScrollAreaTest, PinchEndingNextToTheFitStoresFitAndAResizeRefits) {
    model->setZoom(1.0, Mode::slide);
    sendGesture(area->viewport(), Qt::BeginNativeGesture, {500, 400});
    // 1 × (1 − 0.497) = 0.503, just beside the fit of 0.5. Ending there stores fit instead of the
    // number.
    sendGesture(area->viewport(), Qt::ZoomNativeGesture, {500, 400}, -0.497);
    EXPECT_NEAR(area->displayScale(), 0.503, 1e-9);
    sendGesture(area->viewport(), Qt::EndNativeGesture, {500, 400});
    EXPECT_TRUE(model->zooms().at(Mode::slide).isFit());
    EXPECT_DOUBLE_EQ(area->displayScale(), 0.5);

    area->resize(1200, 1000);
    // min(1200 ÷ 800, 1000 ÷ 1600) = 0.625. The scale follows because fit was stored; a fixed
    // factor would not change with the window.
    EXPECT_DOUBLE_EQ(area->fit(), 0.625);
    EXPECT_DOUBLE_EQ(area->displayScale(), 0.625);
    EXPECT_EQ(board->size(), QSize(500, 1000));
}

TEST_F(ZoomScrollAreaTest, ZoomFromElsewhereKeepsTheViewportCentreStill) {
    model->setZoom(1.0, Mode::slide);
    // The centre (500, 400) shows the board point (400, 400).
    model->setZoom(2.0, Mode::slide);
    // 2 × 400 is the point's new place on the board, and 500 and 400 are half the viewport. The
    // next step starts from this offset, so an error here would carry on into it.
    EXPECT_EQ(area->offset(), QPointF(2 * 400 - 500, 2 * 400 - 400));
    model->setZoom(4.0, Mode::slide);
    EXPECT_EQ(area->offset(), QPointF(4 * 400 - 500, 4 * 400 - 400));
    EXPECT_EQ(board->size(), QSize(3200, 6400));
    // A zoom that is no number is ignored.
    model->setZoom(std::nan(""), Mode::slide);
    EXPECT_DOUBLE_EQ(area->displayScale(), 4.0);
}

TEST_F(ZoomScrollAreaTest, FollowingScrollsOnceAndNilLeavesThePosition) {
    // The item must be known before it is followed, as rectForId finds no rect otherwise.
    board->items[QStringLiteral("b")] = QRectF(600, 1200, 100, 100);
    model->setZoom(2.0, Mode::slide);
    area->setFollow(QStringLiteral("b"));
    runtime.advance(1);
    // Its centre (1300, 2500) at the viewport's centre, as far as the board
    // scrolls sideways (600).
    EXPECT_EQ(area->offset(), QPointF(600, 2100));

    area->horizontalScrollBar()->setValue(10);
    area->verticalScrollBar()->setValue(20);
    // The same id again is no change, so the position scrolled to by hand stays.
    area->setFollow(QStringLiteral("b"));
    runtime.advance(1);
    EXPECT_EQ(area->offset(), QPointF(10, 20));
    area->setFollow(std::nullopt);
    runtime.advance(1);
    EXPECT_EQ(area->offset(), QPointF(10, 20));

    // Clearing the follow made the area forget the id, so the same id now counts as new and
    // scrolls again.
    area->setFollow(QStringLiteral("b"));
    runtime.advance(1);
    EXPECT_EQ(area->offset(), QPointF(600, 2100));
}

}  // namespace
}  // namespace kelto::testing
