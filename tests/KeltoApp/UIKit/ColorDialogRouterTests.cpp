#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QCoreApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "KeltoApp/Support/QtPrinters.hpp"
#include "KeltoApp/UIKit/ColorDialogRouter.hpp"
#include "KeltoApp/UIKit/ColorWell.hpp"
#include "KeltoApp/UIKit/FormScroll.hpp"

namespace kelto::app {
namespace {

const ColorTarget firstColor{"color", "e1"};
const ColorTarget secondColor{"color", "e2"};
const ColorTarget firstShadow{"shadow", "e1"};

// A window with wells in it, as an inspector panel has them.
struct WellWindow {
    WellWindow() { window.resize(200, 100); }

    ColorWell* add(const ColorTarget& target, const QColor& color = Qt::red) {
        auto* well = new ColorWell(target, &window);
        well->setColor(color);
        return well;
    }

    // The user drags in the dialog.
    void userPicks(const QColor& color) { router().dialog()->setCurrentColor(color); }

    ColorDialogRouter& router() { return ColorDialogRouter::of(window); }

    QWidget window;
};

// Lets the router look again once the current turn is over, as the event
// loop does after a panel is rebuilt.
void finishTurn() {
    QCoreApplication::sendPostedEvents();
}

TEST(ColorDialogRouter, OneDialogPerWindowSendsEachChangeToTheWellOfItsTarget) {
    WellWindow panel;
    ColorWell* first = panel.add(firstColor);
    ColorWell* second = panel.add(secondColor);
    QSignalSpy firstPicks(first, &ColorWell::picked);
    QSignalSpy secondPicks(second, &ColorWell::picked);

    first->click();
    ASSERT_TRUE(panel.router().isOpen());
    QColorDialog* dialog = panel.router().dialog();
    EXPECT_TRUE(dialog->testOption(QColorDialog::DontUseNativeDialog));
    EXPECT_FALSE(dialog->testOption(QColorDialog::ShowAlphaChannel));
    EXPECT_FALSE(dialog->isModal());

    panel.userPicks(QColor("#00ff00"));
    ASSERT_EQ(firstPicks.count(), 1);
    EXPECT_EQ(firstPicks.at(0).at(0).value<QColor>(), QColor("#00ff00"));

    second->click();
    EXPECT_EQ(panel.router().dialog(), dialog);  // the same dialog, retargeted
    panel.userPicks(QColor("#0000ff"));
    EXPECT_EQ(firstPicks.count(), 1);
    EXPECT_EQ(secondPicks.count(), 1);
}

TEST(ColorDialogRouter, OpeningOrAnUndoShowsTheColourWithoutReportingIt) {
    WellWindow panel;
    ColorWell* well = panel.add(firstColor, QColor(51, 102, 204, 128));
    QSignalSpy picks(well, &ColorWell::picked);
    well->click();
    EXPECT_EQ(panel.router().dialog()->currentColor(), QColor(51, 102, 204));

    well->setColor(QColor("#123456"));
    EXPECT_EQ(panel.router().dialog()->currentColor(), QColor("#123456"));
    EXPECT_EQ(picks.count(), 0);
}

TEST(ColorDialogRouter, ARowRebuiltWhileTheDialogIsOpenKeepsReceiving) {
    WellWindow panel;
    auto* old = panel.add(firstColor);
    old->click();
    delete old;
    ColorWell* rebuilt = panel.add(firstColor);
    QSignalSpy picks(rebuilt, &ColorWell::picked);
    finishTurn();

    ASSERT_TRUE(panel.router().isOpen());
    panel.userPicks(QColor("#00ff00"));
    EXPECT_EQ(picks.count(), 1);
}

// The panel of the first element, its colour and its shadow, with the dialog
// open on the colour; then the panel goes, but for the shadow's well.
struct FirstElementGone : WellWindow {
    FirstElementGone() {
        ColorWell* first = add(firstColor);
        shadow = add(firstShadow);
        first->click();
        delete first;
    }

    ColorWell* shadow;
};

// The dialog was opened for the first element's colour: the same colour of
// the element shown next is not what the user opened it for.
TEST(ColorDialogRouter, ClosesRatherThanPassToTheSameFieldOfAnotherElement) {
    FirstElementGone panel;
    // The element panel of the next selection, made after the old went.
    ColorWell* next = panel.add(secondColor, QColor("#abcdef"));
    QSignalSpy nextPicks(next, &ColorWell::picked);
    QSignalSpy shadowPicks(panel.shadow, &ColorWell::picked);
    finishTurn();

    EXPECT_FALSE(panel.router().isOpen());
    EXPECT_FALSE(panel.router().target());
    panel.userPicks(QColor("#00ff00"));
    EXPECT_EQ(nextPicks.count(), 0);
    EXPECT_EQ(shadowPicks.count(), 0);
}

TEST(ColorDialogRouter, ClosesWhenNoWellShowsThatField) {
    FirstElementGone panel;
    QSignalSpy shadowPicks(panel.shadow, &ColorWell::picked);
    finishTurn();

    EXPECT_FALSE(panel.router().isOpen());
    EXPECT_FALSE(panel.router().target());
    panel.userPicks(QColor("#00ff00"));
    EXPECT_EQ(shadowPicks.count(), 0);
}

TEST(ColorDialogRouter, AWellHandedAnotherTargetLeavesTheDialogOfItsOldOne) {
    WellWindow panel;
    ColorWell* well = panel.add(firstColor);
    well->click();
    well->setTarget(firstShadow);
    finishTurn();
    EXPECT_FALSE(panel.router().isOpen());
}

TEST(ColorDialogRouter, EachWindowHasItsOwnDialog) {
    WellWindow one;
    WellWindow two;
    one.add(firstColor)->click();
    EXPECT_TRUE(one.router().isOpen());
    EXPECT_FALSE(two.router().isOpen());
    EXPECT_NE(&one.router(), &two.router());
}

// A click on a well, as on any spot of a form that takes no focus, leaves
// the keys with the field typed in: once the dialog is closed with Escape,
// the next key types there, as it does after any dialog.
TEST(ColorDialogRouter, EscapeGivesTheKeysBackToTheFieldTypedIn) {
    QWidget window;
    auto* form = new FormScroll;
    (new QVBoxLayout(&window))->addWidget(form);
    auto* section = new QWidget;
    auto* rows = new QVBoxLayout(section);
    auto* field = new QLineEdit;
    auto* well = new ColorWell(firstColor);
    rows->addWidget(field);
    rows->addWidget(well);
    form->addSection(section);
    window.resize(300, 300);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClicks(field, QStringLiteral("a"));

    QTest::mouseClick(well, Qt::LeftButton);
    ColorDialogRouter& router = ColorDialogRouter::of(window);
    ASSERT_TRUE(router.isOpen());
    ASSERT_TRUE(QTest::qWaitForWindowActive(router.dialog()));
    QWidget* inDialog = router.dialog()->focusWidget();
    QTest::keyClick(inDialog != nullptr ? inDialog : router.dialog(), Qt::Key_Escape);
    EXPECT_FALSE(router.isOpen());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(QApplication::focusWidget(), field);
    if (QApplication::focusWidget() != nullptr) {
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("b"));
    }
    EXPECT_EQ(field->text(), QStringLiteral("ab"));
}

}  // namespace
}  // namespace kelto::app
