#include <gtest/gtest.h>

#include <QColorDialog>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "KeltoApp/Support/QtPrinters.hpp"
#include "KeltoApp/UIKit/ColorDialogRouter.hpp"
#include "KeltoApp/UIKit/ColorWell.hpp"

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

}  // namespace
}  // namespace kelto::app
