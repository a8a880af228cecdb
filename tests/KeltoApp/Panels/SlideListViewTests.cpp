/*
 * Drives the slide list through clicks, keys, menus and drops, and checks what becomes of the
 * project, the rows and the undo steps. Changes run both ways: an action on the view edits the
 * shared project model, and an edit of the model has to reach the rows and the current index. Most
 * fixtures here differ just in the project they start from, which is chosen to bring out one rule,
 * such as a spread of three or a repeated id. Pictures arrive when a test completes the renders.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <set>

#include "KeltoApp/Canvas/SlideImageSource.hpp"
#include "KeltoApp/DocumentSupport/ProjectModelProbe.hpp"
#include "KeltoApp/Panels/SlideListFixture.hpp"
#include "KeltoApp/Panels/SlideRowDelegate.hpp"
#include "KeltoApp/Support/EditorGolden.hpp"
#include "KeltoApp/Support/PointerInput.hpp"
#include "KeltoApp/UIKit/MenuButton.hpp"

namespace kelto::testing {
namespace {

using Section = app::SlideListModel::Section;

// Separators become "-", so one comparison covers the entries, their order and their grouping.
QStringList actionTexts(const QMenu& menu) {
    QStringList texts;
    for (const QAction* action : menu.actions()) {
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return texts;
}

// The text has to match the whole entry. Without a match the result is null, and the tests here
// trigger the action without checking for that.
QAction* actionNamed(const QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

// The header canvas is the sole target, so the model starts on it and the slide count has to take
// its limit from somewhere else.
Project emptyOnCanvasTarget() {
    Project project = numberedSlides(0, {});
    project.targets = {"ios.header"};
    return project;
}

class EmptySlideListTest : public SlideListFixture {
protected:
    EmptySlideListTest() : SlideListFixture(emptyOnCanvasTarget()) {}
};

TEST_F(EmptySlideListTest, ShowsBothSectionsTheCountOfTheIPhoneTargetAndTheAddBar) {
    ASSERT_EQ(model->targetID(), "ios.header");
    EXPECT_EQ(rows().rowCount(), 2);
    EXPECT_EQ(rows().data(sectionRow(Section::slides), Qt::DisplayRole).toString(), "Slides");
    EXPECT_EQ(rows().data(sectionRow(Section::creatives), Qt::DisplayRole).toString(),
              "Header & Search");
    EXPECT_EQ(rows().rowCount(sectionRow(Section::slides)), 0);
    // The limit is read from the iPhone target and not written out, so the test holds for whatever
    // number that target allows.
    const QString limit = QString::number(StoreTarget::iphone69().maxCount);
    EXPECT_EQ(view->slideCount().text(), "0/" + limit);

    EXPECT_EQ(actionTexts(view->addArtButton().buttonMenu()),
              (QStringList{"Product page header · 3840×1646", "Search results · 3840×2560",
                           "Universal creative · 5244×2950"}));
    EXPECT_EQ(view->addArtButton().toolTip(),
              "Add App Store art: the product page header or the search results asset (iOS 27)");
    // Index 1 is the second entry, the search results art. Its creative must appear in the project
    // and as a row of the second section.
    view->addArtButton().buttonMenu().actions().at(1)->trigger();
    ASSERT_EQ(model->project().creatives.size(), 1U);
    EXPECT_EQ(model->project().creatives[0].canvas, StoreTarget::appStoreSearch().id);
    EXPECT_EQ(rows().rowCount(sectionRow(Section::creatives)), 1);

    EXPECT_EQ(view->addSlideButton().text(), "Add Slide");
    // The button takes the same path as the menu: it edits the project, and the count goes from 0
    // to 1 without a call to refresh it.
    view->addSlideButton().click();
    EXPECT_EQ(model->project().slides.size(), 1U);
    EXPECT_EQ(view->slideCount().text(), "1/" + limit);
}

class SlideListTest : public SlideListFixture {};

TEST_F(SlideListTest, ContextMenusOfferWhatTheRowAllows) {
    // hero stands alone; device-top and text-only are the spread, text-only last.
    EXPECT_EQ(actionTexts(*view->contextMenu(slideRow(0))),
              (QStringList{"Duplicate", "-", "Join with Next Slide", "-", "Delete"}));
    // The middle row is in the spread and still has a slide after it, so it can both join and
    // leave. The last row has no next slide, which leaves it with "Leave Spread" alone.
    EXPECT_EQ(
        actionTexts(*view->contextMenu(slideRow(1))),
        (QStringList{"Duplicate", "-", "Join with Next Slide", "Leave Spread", "-", "Delete"}));
    EXPECT_EQ(actionTexts(*view->contextMenu(slideRow(2))),
              (QStringList{"Duplicate", "-", "Leave Spread", "-", "Delete"}));
    // A creative can't be part of a spread, so its menu has neither of the two spread entries.
    EXPECT_EQ(actionTexts(*view->contextMenu(creativeRow(0))),
              (QStringList{"Duplicate", "-", "Delete"}));
    EXPECT_EQ(view->contextMenu(sectionRow(Section::slides)), nullptr);

    actionNamed(*view->contextMenu(creativeRow(0)), "Duplicate")->trigger();
    EXPECT_EQ(model->project().creatives.size(), 2U);
    EXPECT_EQ(rows().rowCount(sectionRow(Section::creatives)), 2);
}

// The slide after device-top is already in its spread, so joining them changes nothing and must
// not add an empty undo step. Joining hero extends the existing spread at its front, and the
// spread then lists all three in slide order.
TEST_F(SlideListTest, JoiningASlideAlreadyInTheSpreadLeavesNoStep) {
    const int before = undoSteps();
    actionNamed(*view->contextMenu(slideRow(1)), "Join with Next Slide")->trigger();
    EXPECT_EQ(undoSteps(), before);
    actionNamed(*view->contextMenu(slideRow(0)), "Join with Next Slide")->trigger();
    EXPECT_EQ(model->project().spreads.at(0).slides,
              (std::vector<std::string>{"hero", "device-top", "text-only"}));
}

TEST_F(SlideListTest, ASelectionMadeElsewhereShowsAndAClickSelects) {
    // The list is shown first because the clicks below need the places at which its rows are laid
    // out.
    view->show();
    model->setSelection(std::string(EditorDesign::textOnly));
    // The current index and the selected state are separate in Qt, so both are checked: a row can
    // be current without being highlighted.
    EXPECT_EQ(view->currentIndex(), slideRow(2));
    EXPECT_TRUE(view->selectionModel()->isSelected(slideRow(2)));
    model->setSelection(std::string(EditorDesign::creative));
    EXPECT_EQ(view->currentIndex(), creativeRow(0));

    click(*view->viewport(), view->visualRect(slideRow(0)).center());
    EXPECT_EQ(model->selection(), std::optional<std::string>(EditorDesign::hero));
    // A click on a section header selects nothing.
    click(*view->viewport(),
          view->visualRect(sectionRow(Section::creatives)).topLeft() + QPoint(4, 4));
    EXPECT_EQ(model->selection(), std::optional<std::string>(EditorDesign::hero));
}

// A model reset would make the view forget its current row, so changes of the project have to
// arrive as single row moves, inserts and removals. After each change the rows are compared with
// the project's own order.
TEST_F(SlideListTest, ChangesOfTheProjectMoveRowsWithoutAReset) {
    QSignalSpy resets(&rows(), &QAbstractItemModel::modelReset);
    QSignalSpy moves(&rows(), &QAbstractItemModel::rowsMoved);
    QSignalSpy inserts(&rows(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removals(&rows(), &QAbstractItemModel::rowsRemoved);
    model->setSelection(std::string(EditorDesign::hero));
    // 3 is the gap after the last of three slides, so hero goes to the end.
    model->move({0}, 3);
    EXPECT_EQ(shownSlides(), projectSlides());
    model->duplicate(EditorDesign::hero);
    EXPECT_EQ(shownSlides(), projectSlides());
    model->deleteBoard(EditorDesign::deviceTop);
    EXPECT_EQ(shownSlides(), projectSlides());
    EXPECT_EQ(resets.count(), 0);
    // A reorder may be reported as more than one move, so there is just a lower bound here. The
    // duplicate and the deletion must give exactly one signal each.
    EXPECT_GE(moves.count(), 1);
    EXPECT_EQ(inserts.count(), 1);
    EXPECT_EQ(removals.count(), 1);
    // Whatever the model has selected after the deletion, the view's current row must be the same
    // one.
    EXPECT_EQ(view->currentIndex(), rows().indexOf(*model->selection()));
}

// The third slide takes the id of the first, giving s1, s2, s1. A project read from disk need not
// have unique ids, and the list has to cope with that.
Project slidesWithRepeatedID() {
    Project project = numberedSlides(3, {});
    project.slides[2].id = "s1";
    return project;
}

class RepeatedIDTest : public SlideListFixture {
protected:
    RepeatedIDTest() : SlideListFixture(slidesWithRepeatedID()) {}
};

TEST_F(RepeatedIDTest, RowsStayApartAndTheFirstTakesTheSelection) {
    EXPECT_EQ(shownSlides(), (std::vector<std::string>{"s1", "s2", "s1"}));
    // Two rows with one id still need different indexes, so an id alone can't identify a row.
    EXPECT_NE(slideRow(0), slideRow(2));
    model->setSelection("s1");
    EXPECT_EQ(view->currentIndex(), slideRow(0));
    // The swap turns s1, s2, s1 into s2, s1, s1. The rows have to follow although the id doesn't
    // say which s1 has moved.
    model->edit("Swap", std::nullopt,
                [](Project& project) { std::swap(project.slides[0], project.slides[1]); });
    EXPECT_EQ(shownSlides(), (std::vector<std::string>{"s2", "s1", "s1"}));
}

class SpreadOfThreeTest : public SlideListFixture {
protected:
    SpreadOfThreeTest() : SlideListFixture(numberedSlides(4, {{"s1", "s2", "s3"}})) {}

    // Goes through the two calls a drag makes: mimeData for the dragged row, then a drop into a
    // gap between rows. The gap is counted with the dragged row still in place, so in a list of
    // four, gap 4 is the end and gap 1 lies before the second row.
    bool drop(int from, int gap) {
        // The caller owns the data that mimeData returns, hence the unique_ptr.
        std::unique_ptr<QMimeData> data(rows().mimeData({slideRow(from)}));
        return rows().dropMimeData(data.get(), Qt::MoveAction, gap, 0, sectionRow(Section::slides));
    }
};

// Taking s2 out leaves s1 on one side and s3 on the other. Each is a run of one, which is too
// short for a spread, so none remains even though the two are now neighbours.
TEST_F(SpreadOfThreeTest, DraggingTheMiddleSlideAwayDissolvesTheSpread) {
    EXPECT_TRUE(drop(1, 4));
    EXPECT_EQ(projectSlides(), (std::vector<std::string>{"s1", "s3", "s4", "s2"}));
    EXPECT_EQ(shownSlides(), projectSlides());
    EXPECT_TRUE(model->project().spreads.empty());
    // The new order and the end of the spread are one undo step, so a single undo brings back
    // both.
    EXPECT_EQ(undoLabels(), (std::vector<std::string>{"Reorder Slides"}));
}

TEST_F(SpreadOfThreeTest, DraggingWithinTheSpreadKeepsItInSlideOrder) {
    // s3 goes into the gap before s2. All three slides still stand together, so the spread
    // survives and its own list is put into the new order.
    EXPECT_TRUE(drop(2, 1));
    EXPECT_EQ(projectSlides(), (std::vector<std::string>{"s1", "s3", "s2", "s4"}));
    EXPECT_EQ(shownSlides(), projectSlides());
    ASSERT_EQ(model->project().spreads.size(), 1U);
    EXPECT_EQ(model->project().spreads[0].slides, (std::vector<std::string>{"s1", "s3", "s2"}));
}

TEST_F(SpreadOfThreeTest, DropsInPlaceOrOutsideTheSlidesChangeNothing) {
    // Gaps 1 and 2 lie directly before and after s2, so both drops leave it where it is and must
    // not add an undo step.
    drop(1, 1);
    drop(1, 2);
    std::unique_ptr<QMimeData> data(rows().mimeData({slideRow(0)}));
    // The same data is refused twice: first by the creatives section, which takes no slides, then
    // by the slides section because the action is a copy and not a move.
    EXPECT_FALSE(
        rows().dropMimeData(data.get(), Qt::MoveAction, 0, 0, sectionRow(Section::creatives)));
    EXPECT_FALSE(
        rows().dropMimeData(data.get(), Qt::CopyAction, 3, 0, sectionRow(Section::slides)));
    EXPECT_EQ(undoSteps(), 0);
    EXPECT_EQ(projectSlides(), (std::vector<std::string>{"s1", "s2", "s3", "s4"}));
    // Only slide rows are dragged.
    EXPECT_TRUE(rows().flags(slideRow(0)).testFlag(Qt::ItemIsDragEnabled));
    EXPECT_FALSE(rows().flags(sectionRow(Section::slides)).testFlag(Qt::ItemIsDragEnabled));
}

class SpreadOfFourTest : public SlideListFixture {
protected:
    SpreadOfFourTest() : SlideListFixture(numberedSlides(4, {{"s1", "s2", "s3", "s4"}})) {}
};

TEST_F(SpreadOfFourTest, LeavingFromTheSecondSlideKeepsTheLastTwo) {
    // Leaving cuts the spread at s2. s1 is left alone on one side and drops out, while s3 and s4
    // on the other side are enough to stay a spread.
    actionNamed(*view->contextMenu(slideRow(1)), "Leave Spread")->trigger();
    ASSERT_EQ(model->project().spreads.size(), 1U);
    EXPECT_EQ(model->project().spreads[0].slides, (std::vector<std::string>{"s3", "s4"}));
}

TEST_F(SlideListTest, DeleteKeyDeletesTheSelectionOnlyWhileTheListHasFocus) {
    // Without a selection the key has nothing to delete and must not leave an undo step.
    model->setSelection(std::nullopt);
    QTest::keyClick(view.get(), Qt::Key_Delete);
    EXPECT_EQ(undoSteps(), 0);

    model->setSelection(std::string(EditorDesign::creative));
    QTest::keyClick(view.get(), Qt::Key_Backspace);
    EXPECT_TRUE(model->project().creatives.empty());
    EXPECT_EQ(rows().rowCount(sectionRow(Section::creatives)), 0);

    // The canvas (here a stand-in) keeps its own keys.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* canvas = new QLineEdit(&window);
    layout->addWidget(canvas);
    // The layout makes the window the parent of the list, and a parent deletes its children.
    layout->addWidget(view.get());
    // The window must not take the fixture's list with it.
    struct GiveBack {
        QWidget* list;
        // Locals are destroyed in reverse order, so this runs before the window's destructor, also
        // when the ASSERT below returns early. Without it the window would delete the list and the
        // fixture would delete it again.
        ~GiveBack() { list->setParent(nullptr); }
    } giveBack{view.get()};
    window.show();
    QApplication::setActiveWindow(&window);
    canvas->setFocus();
    model->setSelection(std::string(EditorDesign::hero));
    // The key below goes to whichever widget has the focus, so the test proves nothing unless that
    // is the line edit.
    ASSERT_EQ(QApplication::focusWidget(), canvas);
    // A null widget makes QTest send the key to the focused widget, as a keyboard would. Sending
    // it to the list directly would get round the question of focus.
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Delete);
    EXPECT_EQ(model->project().slides.size(), 3U);
}

TEST_F(SlideListTest, AgentMarksFollowTheCallAndTheTouchedSlides) {
    // `call` is the slide the running call works on and `touched` holds the slides marked besides
    // it. Hero is busy just while the call is on it, and marked when either of the two names it. A
    // call on text-only therefore leaves hero plain, and a touched hero is marked without being
    // busy.
    struct Case {
        std::optional<std::string> call;
        std::set<std::string> touched;
        bool busy;
        bool marked;
    };
    const std::string hero = EditorDesign::hero;
    const std::vector<Case> cases = {
        {std::nullopt, {}, false, false},
        {hero, {}, true, true},
        {std::string(EditorDesign::textOnly), {}, false, false},
        {std::nullopt, {hero}, false, true},
        {hero, {hero}, true, true},
    };
    for (const Case& test : cases) {
        app::ProjectModelProbe::markAgent(*model, test.call, test.touched);
        EXPECT_EQ(app::SlideRowDelegate::isAgentBusy(*model, hero), test.busy);
        EXPECT_EQ(app::SlideRowDelegate::isMarked(*model, hero), test.marked);
    }
}

TEST_F(SlideListTest, PaintedRowsAskForSmallPicturesOfTheirBoards) {
    view->show();
    // Painting is what makes a row ask for its picture, so the list is painted once before the
    // sources are looked up.
    grabbed(*view);
    const app::SlideImageSource* slide = view->rowDelegate().pictureSource(EditorDesign::hero);
    const app::SlideImageSource* art = view->rowDelegate().pictureSource(EditorDesign::creative);
    ASSERT_NE(slide, nullptr);
    ASSERT_NE(art, nullptr);
    EXPECT_EQ(slide->request().scale, 0.08);
    EXPECT_FALSE(slide->request().fill);
    EXPECT_EQ(art->request().scale, 0.03);
    EXPECT_TRUE(art->request().fill);

    // The spy has to listen before the renders complete, or it would miss their signals.
    QSignalSpy repaints(&view->rowDelegate(), &app::SlideRowDelegate::rowPictureChanged);
    renderer.completeAll();
    runtime.advance(1);
    ASSERT_FALSE(repaints.isEmpty());
    for (const QList<QVariant>& repaint : repaints) {
        // A repaint has to point at a row with an id, which a section header doesn't have.
        EXPECT_TRUE(rows().idOf(repaint.at(0).value<QModelIndex>()).has_value());
    }
    model->deleteBoard(EditorDesign::hero);
    // The source goes with its board, so the delegate doesn't collect pictures of deleted slides.
    EXPECT_EQ(view->rowDelegate().pictureSource(EditorDesign::hero), nullptr);
}

class OneSlideTest : public SlideListFixture {
protected:
    OneSlideTest() : SlideListFixture(numberedSlides(1, {})) {}
};

TEST_F(OneSlideTest, DeletingTheOnlySlideLeavesAnEmptySection) {
    model->setSelection("s1");
    QTest::keyClick(view.get(), Qt::Key_Delete);
    EXPECT_TRUE(model->project().slides.empty());
    EXPECT_EQ(rows().rowCount(sectionRow(Section::slides)), 0);
    // With no other slide to move to, the model's selection becomes empty and the view must drop
    // its current index as well.
    EXPECT_EQ(model->selection(), std::nullopt);
    EXPECT_FALSE(view->currentIndex().isValid());
    // A delete of a vanished id changes nothing.
    const int steps = undoSteps();
    model->deleteBoard("s1");
    EXPECT_EQ(undoSteps(), steps);
}

}  // namespace
}  // namespace kelto::testing
