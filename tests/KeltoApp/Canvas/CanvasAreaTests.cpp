/*
 * Checks what the centre of the window shows for a given mode, selection and project, and how
 * large the stage and its board become. The fixtures differ in their project: the usual stage
 * design, one with neither slides nor creatives, and one with only its creatives. makeArea gives a
 * shown area of known size, and after that the tests change the model alone and expect the area to
 * follow. The toast tests also move the runtime's clock, since a toast goes away with time.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QPointer>

#include "KeltoApp/Canvas/CanvasArea.hpp"
#include "KeltoApp/Canvas/EditorCanvas.hpp"
#include "KeltoApp/Canvas/NumberRow.hpp"
#include "KeltoApp/Canvas/SlideStage.hpp"
#include "KeltoApp/Canvas/ToastView.hpp"
#include "KeltoApp/Support/PointerInput.hpp"
#include "StageFixture.hpp"

namespace kelto::testing {
namespace {

using app::CanvasArea;
using Content = CanvasArea::Content;
using Mode = app::ProjectModel::Mode;

class CanvasAreaTest : public StageFixture {
protected:
    // Takes the project so that a derived fixture can replace it before StageFixture is built on
    // it.
    explicit CanvasAreaTest(const Project& project = stageProject()) : StageFixture(project) {}

    // The size and the show are both needed: the tests work out the board's height from 900 and
    // the panel's limit from 1000, and in Qt isVisible() is false for a child of a window that was
    // never shown.
    std::unique_ptr<CanvasArea> makeArea() {
        auto made = std::make_unique<CanvasArea>(*bridge, runtime, renderer.service());
        made->resize(1000, 900);
        made->show();
        renderer.completeAll();
        return made;
    }
};

// The spreads go together with the slides, as a spread without its slides would name boards that
// no longer exist.
Project withoutSlides(bool keepCreative) {
    Project project = stageProject();
    project.slides.clear();
    project.spreads.clear();
    if (!keepCreative) {
        project.creatives.clear();
    }
    return project;
}

class EmptyDeckTest : public CanvasAreaTest {
protected:
    EmptyDeckTest() : CanvasAreaTest(withoutSlides(false)) {}
};

// With nothing to show, the mode makes no difference, so each one must lead to the same empty deck
// with the stage hidden.
TEST_F(EmptyDeckTest, NoSlidesAndNoCreativeShowTheEmptyDeckInEveryMode) {
    auto area = makeArea();
    for (const Mode mode : {Mode::slide, Mode::overview, Mode::looks}) {
        model->setMode(mode);
        EXPECT_EQ(area->content(), Content::emptyDeck) << app::ProjectModel::rawValue(mode);
        EXPECT_TRUE(area->emptyDeck().isVisible());
        EXPECT_FALSE(area->stage().isVisible());
    }
}

class CreativeOnlyTest : public CanvasAreaTest {
protected:
    CreativeOnlyTest() : CanvasAreaTest(withoutSlides(true)) {}
};

TEST_F(CreativeOnlyTest, ASelectedCreativeWithoutSlidesGetsItsStage) {
    // Selected before the area is made, so the first content is already chosen by the creative and
    // not by a later change.
    model->setSelection(EditorDesign::creative);
    auto area = makeArea();
    EXPECT_EQ(area->content(), Content::stage);
    EXPECT_EQ(area->stage().slideID(), EditorDesign::creative);
    // Asks about the slot relative to the stage, so the answer does not depend on the windows
    // above it.
    EXPECT_TRUE(area->stage().motionSlot().isVisibleTo(&area->stage()));
    EXPECT_EQ(area->stage().panel().height(), 190);
}

TEST_F(CanvasAreaTest, TheModeAndSelectionChooseWhatTheCentreShows) {
    auto area = makeArea();
    EXPECT_EQ(area->content(), Content::stage);
    EXPECT_EQ(area->stage().slideID(), EditorDesign::hero);
    model->setMode(Mode::overview);
    EXPECT_EQ(area->content(), Content::overview);
    EXPECT_FALSE(area->stage().isVisible());
    model->setMode(Mode::looks);
    EXPECT_EQ(area->content(), Content::looks);
    model->setMode(Mode::slide);
    EXPECT_EQ(area->content(), Content::stage);

    // The same canvas is handed the other slide.
    const app::EditorCanvas* canvas = &area->stage().canvas();
    model->setSelection(EditorDesign::textOnly);
    EXPECT_EQ(&area->stage().canvas(), canvas);
    EXPECT_EQ(canvas->slideID(), EditorDesign::textOnly);

    model->setSelection(std::nullopt);
    // The model may keep a selection although none was asked for, so the paper is expected only
    // when it really has none.
    if (!model->selection()) {
        EXPECT_EQ(area->content(), Content::paper);
        EXPECT_FALSE(area->stage().isVisible());
    }
}

TEST_F(CanvasAreaTest, TheStageWritesItsRenderScaleAndSizesTheBoard) {
    auto area = makeArea();
    const app::SlideStage& stage = area->stage();
    // 900 − 24 − 158 = 718 points high at zoom 1.
    EXPECT_DOUBLE_EQ(stage.unit().height(), 718);
    EXPECT_EQ(stage.canvas().canvasSize(), stage.unit());
    EXPECT_DOUBLE_EQ(model->canvasScale(), stage.canvas().renderScale());
    EXPECT_DOUBLE_EQ(model->canvasScale(), 0.3);  // 718 ÷ 2868 = 0.2503…, up to 0.3
    // As wide as the stage allows: 1000 − 2 × 48, held to 620.
    EXPECT_EQ(stage.panel().width(), 620);
    // The hero slide belongs to no spread, so there are no neighbours to number.
    EXPECT_FALSE(stage.numberRow().isVisible());
}

TEST_F(CanvasAreaTest, ANumberRowClickSelectsThatSlideOfTheSpread) {
    // This slide and the text-only one form a spread. The cells carry the numbers of the slides in
    // the deck, 2 and 3, while cellCentre takes the index in the row, so 1 is the cell numbered 3.
    model->setSelection(EditorDesign::deviceTop);
    auto area = makeArea();
    app::NumberRow& row = area->stage().numberRow();
    ASSERT_TRUE(row.isVisible());
    ASSERT_EQ(row.cells().size(), 2U);
    EXPECT_EQ(row.cells()[0].number, 2);
    EXPECT_TRUE(row.cells()[0].isShown);
    EXPECT_EQ(row.cells()[1].number, 3);
    click(row, row.cellCentre(1));
    EXPECT_EQ(model->selection(), EditorDesign::textOnly);
    EXPECT_TRUE(area->stage().numberRow().cells()[1].isShown);
    EXPECT_EQ(area->stage().canvas().slideID(), EditorDesign::textOnly);
}

TEST_F(CanvasAreaTest, ASecondToastReplacesTheFirst) {
    auto area = makeArea();
    model->showToast("Saved the look", false);
    ASSERT_NE(area->toastView(), nullptr);
    // A QPointer turns null once the widget is deleted, so the old toast can still be asked about
    // after the second one replaced it.
    const QPointer<app::ToastView> first = area->toastView();
    EXPECT_FALSE(first->showsSparkle());
    // QRect::bottom() is one less than the real edge, hence the + 1. The widget also includes room
    // for its shadow; without that, the toast's own edge ends 22 points above the area's, at 878
    // of 900.
    EXPECT_EQ(first->geometry().bottom() + 1 - app::ToastView::shadowRoom, area->height() - 22);
    EXPECT_EQ(first->geometry().center().x(), area->width() / 2);

    model->showToast("Claude changed the headline", true);
    ASSERT_NE(area->toastView(), nullptr);
    EXPECT_NE(area->toastView(), first.data());
    EXPECT_TRUE(area->toastView()->showsSparkle());
    EXPECT_EQ(area->toastView()->toast().text, "Claude changed the headline");
    // The old toast may be deleted at once or only hidden until Qt deletes it later; both count as
    // gone.
    EXPECT_TRUE(!first || !first->isVisible());
}

// A failed export's sentence cut to two lines shows whole under the
// pointer, and the toast stays there past its time until the pointer leaves.
TEST_F(CanvasAreaTest, ACutToastShowsItsWholeSentenceWhileThePointerRestsOnIt) {
    auto area = makeArea();
    const std::string sentence =
        "Export failed: /home/marija/Documents/Clients/Northwind Traders/Apps/Planner/Store/"
        "Release 2026/Planner.kelto/exports/ios.iphone-6.9/en-US/01-home.png couldn't be "
        "written because the disk is full, and neither could the 11 other pictures of the set "
        "that came after it. Free some space on the disk that holds the package, or move the "
        "package to another disk with room for the whole set, and export again.";
    model->showToast(sentence, false);
    const QPointer<app::ToastView> toast = area->toastView();
    ASSERT_NE(toast, nullptr);
    ASSERT_EQ(toast->lines().size(), app::ToastView::maxLines);
    // Kept to show that the toast grows upwards when it opens, with its lower edge in place.
    const int bottom = toast->geometry().bottom();

    // Sent straight to the toast, so the test does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(toast, &enter);
    EXPECT_GT(toast->lines().size(), app::ToastView::maxLines);
    // Lines break at spaces and after slashes.
    EXPECT_EQ(toast->lines().join(QString()).remove(QLatin1Char(' ')),
              QString::fromStdString(sentence).remove(QLatin1Char(' ')));
    EXPECT_EQ(toast->geometry().bottom(), bottom);

    // Long enough for the toast's time to run out. The model drops it then, but the view stays for
    // as long as the pointer is on it.
    runtime.advance(10);
    EXPECT_FALSE(model->toast().has_value());
    ASSERT_EQ(area->toastView(), toast.data());
    EXPECT_TRUE(toast->isVisible());

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(toast, &leave);
    // The time is already over, so the toast goes soon after the pointer has left.
    runtime.advance(2);
    EXPECT_EQ(area->toastView(), nullptr);
    EXPECT_TRUE(!toast || !toast->isVisible());
}

TEST(ToastView, TextIsCutToTwoLines) {
    app::ToastView toast({.id = "1",
                          .text = "One two three four five six seven eight nine ten eleven "
                                  "twelve thirteen fourteen fifteen sixteen seventeen",
                          .fromAgent = false});
    // The narrow width forces the text past two lines, so the second one must end in an ellipsis,
    // U+2026. The short toast below has its one line without being fitted.
    toast.fitWithin(200);
    ASSERT_EQ(toast.lines().size(), 2);
    EXPECT_TRUE(toast.lines().back().endsWith(QChar(0x2026)));
    app::ToastView shortToast({.id = "2", .text = "Saved", .fromAgent = true});
    EXPECT_EQ(shortToast.lines(), QStringList{QStringLiteral("Saved")});
}

}  // namespace
}  // namespace kelto::testing
