#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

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

// The dialog's field for the colour's code.
QLineEdit* codeField(QColorDialog& dialog) {
    for (QLineEdit* field : dialog.findChildren<QLineEdit*>()) {
        if (field->text().startsWith(QLatin1Char('#'))) {
            return field;
        }
    }
    return nullptr;
}

// A code typed or pasted into the dialog, as the user has it: without "#"
// as brand codes are often copied, with an alpha, short, with the white
// space a copy brings around it. Six or eight digits are a colour at once;
// three once entered; any other length is refused when entered, the field
// showing the colour in effect again; what is no code is refused as it
// comes. The dialog tells every refusal in a note, until the next change.
TEST(ColorDialogRouter, TheCodeFieldTakesThreeSixOrEightDigitsWithOrWithoutTheHash) {
    const auto typed = [](const char* code) {
        return [code](QLineEdit& field) {
            field.selectAll();
            QTest::keyClicks(&field, QString::fromLatin1(code));
        };
    };
    const auto pasted = [](const char* code) {
        return [code](QLineEdit& field) {
            QGuiApplication::clipboard()->setText(QString::fromLatin1(code));
            field.selectAll();
            QTest::keySequence(&field, QKeySequence::Paste);
        };
    };
    const auto entered = [](std::function<void(QLineEdit&)> enter) {
        return [enter](QLineEdit& field) {
            enter(field);
            QTest::keyClick(&field, Qt::Key_Return);
        };
    };
    const auto left = [](std::function<void(QLineEdit&)> enter) {
        return [enter](QLineEdit& field) {
            enter(field);
            QTest::keyClick(&field, Qt::Key_Tab);
            EXPECT_FALSE(field.hasFocus());
        };
    };
    struct Row {
        const char* name;
        std::function<void(QLineEdit&)> enter;
        // The colour stored last; none: nothing stored.
        std::optional<QColor> stored;
        // What the field shows afterwards; none: what was typed.
        std::optional<QString> shown;
        bool refused = false;
    };
    const QColor start("#102030");
    const std::vector<Row> rows = {
        {"six digits typed without the hash", typed("FF6B2C"), QColor("#ff6b2c"), std::nullopt},
        {"six digits pasted without the hash", pasted("FF6B2C"), QColor("#ff6b2c"), std::nullopt},
        {"eight digits typed without the hash", typed("ff6b2c80"), QColor("#ff6b2c"), std::nullopt},
        {"eight digits pasted with the hash", pasted("#FF6B2C80"), QColor("#ff6b2c"), std::nullopt},
        {"three digits entered without the hash", entered(typed("abc")), QColor("#aabbcc"),
         QStringLiteral("#aabbcc")},
        {"the start of a six-digit code", typed("#123"), std::nullopt, std::nullopt},
        {"four digits entered", entered(typed("#1234")), std::nullopt, start.name(), true},
        {"five digits typed, the field left", left(typed("#12345")), std::nullopt, start.name(),
         true},
        {"a code pasted with spaces around it", pasted(" #FF6B2C "), QColor("#ff6b2c"),
         QStringLiteral("#FF6B2C")},
        {"a code pasted with tabs around it", pasted("\t#FF6B2C\t"), QColor("#ff6b2c"),
         QStringLiteral("#FF6B2C")},
        {"a code pasted with a line feed after it", pasted("#FF6B2D\n"), QColor("#ff6b2d"),
         QStringLiteral("#FF6B2D")},
        {"a code pasted with a carriage return and a line feed after it", pasted("#FF6B2E\r\n"),
         QColor("#ff6b2e"), QStringLiteral("#FF6B2E")},
        {"digits without the hash pasted with spaces around them", pasted(" ff6b2c "),
         QColor("#ff6b2c"), QStringLiteral("ff6b2c")},
        {"three digits pasted with a line feed and entered", entered(pasted("abc\n")),
         QColor("#aabbcc"), QStringLiteral("#aabbcc")},
        {"a code with letters that are no digits pasted", pasted("#GG0000"), std::nullopt,
         start.name(), true},
        {"a word pasted", pasted("hello"), std::nullopt, start.name(), true},
        {"a code with words after it pasted", pasted("#FF6B2C extra"), std::nullopt, start.name(),
         true},
        {"a letter that is no digit typed", typed("#FF6G"), std::nullopt, QStringLiteral("#FF6"),
         true},
        {"a word pasted, then a code typed",
         [&](QLineEdit& field) {
             pasted("hello")(field);
             typed("#FF6B2C")(field);
         },
         QColor("#ff6b2c"), QStringLiteral("#FF6B2C")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WellWindow panel;
        ColorWell* well = panel.add(firstColor, start);
        QSignalSpy picks(well, &ColorWell::picked);
        well->click();
        QColorDialog& dialog = *panel.router().dialog();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        QLineEdit* field = codeField(dialog);
        ASSERT_NE(field, nullptr);
        field->setFocus(Qt::MouseFocusReason);
        row.enter(*field);
        if (row.stored) {
            EXPECT_FALSE(picks.isEmpty()) << "nothing stored";
            if (!picks.isEmpty()) {
                EXPECT_EQ(picks.last().at(0).value<QColor>().name(), row.stored->name());
            }
        } else {
            EXPECT_EQ(picks.count(), 0)
                << "stored " << picks.last().at(0).value<QColor>().name().toStdString();
        }
        EXPECT_EQ(dialog.currentColor().name(), row.stored.value_or(start).name());
        if (row.shown) {
            EXPECT_EQ(field->text(), *row.shown);
        }
        const auto* note = dialog.findChild<QLabel*>(QStringLiteral("codeRefusal"));
        EXPECT_EQ(note != nullptr && note->isVisible(), row.refused)
            << (row.refused ? "refused without a word" : "a refusal shown");
    }
}

// A colour changed from outside (the agent, an undo) while the user types
// in a field of the dialog shows once the user leaves that field, so that
// the code or number under the caret is not rewritten; the dialog then
// edits from the new colour.
TEST(ColorDialogRouter, AnOutsideChangeShowsOnceTheFieldTypedInIsLeft) {
    struct Row {
        const char* name;
        std::function<QWidget&(QColorDialog&)> field;
        const char* typed;
    };
    const std::vector<Row> rows = {
        {"the code", [](QColorDialog& dialog) -> QWidget& { return *codeField(dialog); }, "#12"},
        {"the red number",
         [](QColorDialog& dialog) -> QWidget& {
             // Hue, saturation, value, red, green, blue.
             return *dialog.findChildren<QSpinBox*>().at(3);
         },
         "9"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WellWindow panel;
        ColorWell* well = panel.add(firstColor, QColor("#102030"));
        well->click();
        QColorDialog& dialog = *panel.router().dialog();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        QWidget& field = row.field(dialog);
        field.setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(field.hasFocus());
        if (auto* spin = qobject_cast<QSpinBox*>(&field)) {
            spin->selectAll();
        } else {
            static_cast<QLineEdit&>(field).selectAll();
        }
        QTest::keyClicks(&field, QString::fromLatin1(row.typed));
        const QColor typedColor = dialog.currentColor();
        const auto shownText = [&field] {
            auto* spin = qobject_cast<QSpinBox*>(&field);
            return spin != nullptr ? spin->text() : static_cast<QLineEdit&>(field).text();
        };
        const QString typedText = shownText();

        well->setColor(QColor("#336699"));
        EXPECT_EQ(shownText(), typedText) << "rewritten under the caret";
        EXPECT_EQ(dialog.currentColor(), typedColor);

        QTest::keyClick(&field, Qt::Key_Tab);
        ASSERT_FALSE(field.hasFocus());
        EXPECT_EQ(dialog.currentColor(), QColor("#336699"));
    }
}

}  // namespace
}  // namespace kelto::app
