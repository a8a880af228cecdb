/*
 * Drives one editor canvas by changing the model, sending keys to the widget and finishing renders
 * by hand, then reads back what the canvas shows and which keys it took. Work left in the fake
 * renderer stays waiting until completeAll, so the tests can look at the state between a change
 * and its pictures. Sizes given to the canvas are points, while layouts and store targets count
 * board pixels. Colours are probed in a grabbed picture, where the fake renderer's flat colour
 * tells which layer lies on top.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "KeltoApp/Canvas/BoardItem.hpp"
#include "KeltoApp/Canvas/EditorCanvas.hpp"
#include "KeltoApp/Canvas/InlineTextEditor.hpp"
#include "KeltoApp/Support/AppearanceScope.hpp"
#include "KeltoApp/Support/EditorGolden.hpp"
#include "StageFixture.hpp"

namespace kelto::testing {
namespace {

using app::EditorCanvas;

// 1320 × 2868 board pixels shown at half size.
const QSizeF phoneCanvas(660, 1434);

class EditorCanvasTest : public StageFixture {
protected:
    // Sends the key and tells whether the canvas took it.
    static bool press(QWidget& widget, int key) {
        // A QKeyEvent starts out accepted, so the flag is cleared first; the result is then true
        // only if a handler accepts the key. Sending the event straight to the widget needs no
        // focus.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        event.setAccepted(false);
        QApplication::sendEvent(&widget, &event);
        return event.isAccepted();
    }
    // The colour the canvas shows at a point of the board, in points.
    static QColor colourAt(EditorCanvas& canvas, QPointF onBoard) {
        // The point must fall inside the grabbed picture, as QImage::pixelColor gives an invalid
        // colour outside it.
        const QImage shown = grabbed(canvas);
        return shown.pixelColor(canvas.mapFromScene(onBoard));
    }
    std::string headline(const std::string& id) const { return uid(id, "headline"); }
};

// The first Escape is used up by clearing the selection. The second finds nothing to clear and
// stays unaccepted, which is what lets a parent widget have it.
TEST_F(EditorCanvasTest, EscapeDeselectsAndThenTravelsOn) {
    auto canvas = makeCanvas(EditorDesign::hero);
    model->setSelectedElement(headline(EditorDesign::hero));
    EXPECT_TRUE(press(*canvas, Qt::Key_Escape));
    EXPECT_FALSE(model->selectedElement().has_value());
    EXPECT_FALSE(press(*canvas, Qt::Key_Escape));
}

TEST_F(EditorCanvasTest, DeleteRemovesTheSelectedElementOnly) {
    extras = {"badge", "eyebrow"};
    touch(EditorDesign::hero);  // gives the slide an eyebrow
    auto canvas = makeCanvas(EditorDesign::hero);
    // The touch above may have left steps of its own, so the count is compared with this start and
    // not with zero.
    const int steps = undo.stack().count();
    EXPECT_FALSE(press(*canvas, Qt::Key_Delete));
    EXPECT_EQ(undo.stack().count(), steps);

    model->setSelectedElement(uid(EditorDesign::hero, "eyebrow"));
    EXPECT_TRUE(press(*canvas, Qt::Key_Backspace));
    // Index count - 1 is the newest step; QUndoStack numbers its steps from the oldest.
    EXPECT_EQ(undo.stack().text(undo.stack().count() - 1), "Remove Eyebrow");
    EXPECT_FALSE(slide(EditorDesign::hero).eyebrow.has_value());
}

TEST_F(EditorCanvasTest, ArrowsAreNotTakenWithoutANudge) {
    auto canvas = makeCanvas(EditorDesign::hero);
    EXPECT_FALSE(press(*canvas, Qt::Key_Left));
    // A selection the shown board does not hold has nothing to nudge.
    model->setSelectedElement(uid(EditorDesign::hero, "gone"));
    EXPECT_FALSE(press(*canvas, Qt::Key_Left));
}

TEST_F(EditorCanvasTest, TheElementInTheInlineEditorIsNotPainted) {
    // The headline must be the topmost layer at the probed point, or the first colour check would
    // meet another element.
    badgeX = 900;
    auto canvas = makeCanvas(EditorDesign::hero);
    // The headline's middle: (250, 425) board pixels at half size.
    const QPointF probe(125, 212);
    // The fake renderer gives a layer its colour by key: the element's uid for the headline, the
    // slide's id for the background. Before the edit the probe meets the first, during the edit
    // the second.
    const QColor layer = QColor::fromRgb(FakeRenderer::colorOf(headline(EditorDesign::hero)));
    EXPECT_EQ(colourAt(*canvas, probe), layer);
    model->requestInlineEdit(headline(EditorDesign::hero));
    EXPECT_EQ(canvas->editing(), headline(EditorDesign::hero));
    // The editor's own box lies over the spot; the board below it is what
    // is probed.
    ASSERT_NE(canvas->inlineTextEditor(), nullptr);
    // Opacity 0 keeps the editor open, so the headline stays left out of the board, while the grab
    // sees through the box.
    canvas->inlineTextEditor()->setOpacity(0);
    const QColor background = QColor::fromRgb(FakeRenderer::colorOf(EditorDesign::hero));
    EXPECT_EQ(colourAt(*canvas, probe), background);
}

// Where a background picture is refused from drawing, the board shows the
// background of the slide's theme, on which its words read, also in a dark
// window: the window's own placeholder would put a light slide's dark
// headline on dark.
TEST_F(EditorCanvasTest, ABoardWithoutItsBackgroundShowsItsThemes) {
    const AppearanceScope dark(app::AppearanceSetting::dark);
    Project project = model->project();
    project.theme.background = Fill{Fill::Solid{RGBColor(0.9, 0.92, 1, 1)}};
    // The inverted case expects the mean of these two stops: (0.2 + 0) / 2, (0.1 + 0.1) / 2 and (0
    // + 0.2) / 2 give 0.1 in each channel.
    project.theme.invertedBackground =
        Fill{Fill::Linear{.colors = {RGBColor(0.2, 0.1, 0, 1), RGBColor(0, 0.1, 0.2, 1)}}};
    model->setProject(project);
    // Set before a canvas is made, so that the boards below start without a background picture.
    renderer.functions().failBackgrounds(true);
    struct Case {
        const char* name;
        bool inverted;
        QColor shown;
    };
    const Case cases[] = {
        {"a light slide", false, QColor::fromRgbF(0.9f, 0.92f, 1)},
        {"an inverted slide", true, QColor::fromRgbF(0.1f, 0.1f, 0.1f)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        model->editBoard(EditorDesign::hero, "Invert", std::nullopt,
                         [&](Slide& slide) { slide.inverted = test.inverted; });
        auto canvas = makeCanvas(EditorDesign::hero);
        // Clear of every element, near the board's foot.
        const QColor probed = colourAt(*canvas, QPointF(330, 1300));
        // The tolerance takes up rounding: 0.1 of 255 is 25.5, which may come out as 25 or 26.
        EXPECT_NEAR(probed.red(), test.shown.red(), 2);
        EXPECT_NEAR(probed.green(), test.shown.green(), 2);
        EXPECT_NEAR(probed.blue(), test.shown.blue(), 2);
    }
}

TEST_F(EditorCanvasTest, TheSafeAreaGuideShowsOnlyForACanvasThatHasOne) {
    model->setSelection(EditorDesign::creative);
    // The corner follows the canvas width: 768 × 0.012 is 9.216 points for this creative, where a
    // slide 660 points wide uses 0.04 and gets 26.4.
    auto creative = makeCanvas(EditorDesign::creative, 1, QSizeF(768, 329.2));
    EXPECT_TRUE(creative->safeAreaGuide().isVisible());
    EXPECT_DOUBLE_EQ(creative->corner(), 768 * 0.012);

    auto lone = makeCanvas(EditorDesign::hero);
    EXPECT_FALSE(lone->safeAreaGuide().isVisible());

    Project unknown = model->project();
    // A canvas name the catalogue does not hold must hide the guide on the canvas already open,
    // not just on one made later.
    unknown.creatives.front().canvas = "ios.nowhere";
    model->setProject(unknown);
    renderer.completeAll();
    EXPECT_FALSE(creative->safeAreaGuide().isVisible());
}

TEST_F(EditorCanvasTest, SeamsAndInteractionShowOnlyWhileTheFrameFitsAndNothingPlays) {
    model->setSelection(EditorDesign::deviceTop);
    auto canvas = makeCanvas(EditorDesign::deviceTop, 2);
    EXPECT_TRUE(canvas->fits());
    EXPECT_TRUE(canvas->seams().isVisible());
    EXPECT_TRUE(canvas->hitRegions().isVisible());
    EXPECT_DOUBLE_EQ(canvas->corner(), 660 * 0.04);

    // Playing takes away what the user could press or edit, but not the seams, which depend on the
    // fit alone.
    model->setPlayingMotion(true);
    EXPECT_FALSE(canvas->hitRegions().isVisible());
    EXPECT_FALSE(canvas->selectionChrome().isVisible());
    EXPECT_FALSE(canvas->inlineEditor().isVisible());
    EXPECT_TRUE(canvas->seams().isVisible());
    model->setPlayingMotion(false);

    // The size changes while the composed frame does not, so the two no longer fit and the held
    // board stands in.
    canvas->setCanvasSize(phoneCanvas);
    EXPECT_FALSE(canvas->fits());
    EXPECT_FALSE(canvas->seams().isVisible());
    EXPECT_FALSE(canvas->hitRegions().isVisible());
    EXPECT_TRUE(canvas->heldBoard().isVisible());
}

TEST_F(EditorCanvasTest, ATargetOfAnotherAspectHoldsTheBoardThenSwapsWithoutADissolve) {
    auto canvas = makeCanvas(EditorDesign::hero);
    // A headline laid out anew for the tablet, so that its layer renders.
    revision["headline"] = "/tablet";
    model->setTargetID("ios.ipad-13");
    const StoreTarget ipad = model->target(EditorDesign::hero);
    const QSizeF tablet(ipad.width / 4.0, ipad.height / 4.0);
    canvas->setCanvasSize(tablet);
    // With no render waiting the new board could be shown at once, and the checks on the held
    // board would prove nothing.
    ASSERT_GT(renderer.waiting(), 0U);
    EXPECT_FALSE(canvas->fits());
    EXPECT_TRUE(canvas->heldBoard().isVisible());
    EXPECT_FALSE(canvas->liveBoard().isVisible());
    // The held board keeps its old 660 × 1434 points and is centred in the tablet's frame; it is
    // not stretched to the new aspect.
    EXPECT_EQ(canvas->heldBoard().rect().size(), phoneCanvas);
    EXPECT_EQ(canvas->heldBoard().rect().center(), QRectF(QPointF(), tablet).center());

    renderer.completeAll();
    EXPECT_TRUE(canvas->fits());
    EXPECT_FALSE(canvas->heldBoard().isVisible());
    EXPECT_EQ(canvas->loader().composed()->target.id, "ios.ipad-13");
    // A dissolve would blend two boards of different shapes, so the swap is expected in one go.
    EXPECT_EQ(canvas->loader().dissolve(), 0);
    EXPECT_EQ(canvas->shownSize(), tablet);
}

TEST_F(EditorCanvasTest, ACommitClearsThePendingGestureAndKeepsItsTransformUntilThen) {
    auto canvas = makeCanvas(EditorDesign::hero);
    const std::string badge = uid(EditorDesign::hero, "badge");
    canvas->setPending(app::CanvasInteraction{app::CanvasInteraction::Move{badge, {30, 40}, {}}});
    EXPECT_EQ(canvas->live(badge).offset, QPointF(30, 40));
    EXPECT_EQ(canvas->live(headline(EditorDesign::hero)), app::LiveTransform{});
    // A running gesture is read before the pending one: the badge now reports the rotation of 15,
    // though its pending move is still held.
    canvas->setInteraction(app::CanvasInteraction{app::CanvasInteraction::Rotate{badge, 15}});
    EXPECT_EQ(canvas->live(badge).rotation, 15);

    canvas->setInteraction(std::nullopt);
    // The badge's new place stands for the commit reaching the layout. Once that layout is shown,
    // a pending offset would move the badge a second time.
    badgeX = 60;
    touch(EditorDesign::hero);
    renderer.completeAll();
    EXPECT_FALSE(canvas->pending().has_value());
}

}  // namespace
}  // namespace kelto::testing
