/*
 * Asks a question through DialogUiHooks and answers the message box it opens, checking that the
 * chosen button comes back as its index in the question's list. The ask blocks until the box
 * closes, so the answer has to be set up with whenAsked before it.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "KeltoApp/Support/ModalAnswers.hpp"
#include "KeltoApp/Support/QtPrinters.hpp"
#include "KeltoApp/UIKit/DialogUiHooks.hpp"

namespace kelto::app {
namespace {

void whenAsked(std::function<void(QMessageBox&)> answer) {
    testing::answerNextModal<QMessageBox>(std::move(answer));
}

// Matches the button by its exact text. When none fits, the box is still rejected after the
// failure is noted, or the ask would wait forever.
void click(QMessageBox& box, const QString& text) {
    for (QAbstractButton* button : box.buttons()) {
        if (button->text() == text) {
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    box.reject();
}

const Question question{
    .title = "Couldn't save Sample.kelto",
    .informativeText = "The disk is full.",
    .buttons = {"Try Again", "Close Without Saving", "Cancel"},
};

TEST(DialogUiHooks, AnswersWithTheIndexOfTheButtonChosen) {
    DialogUiHooks hooks;
    QString shown;
    whenAsked([&](QMessageBox& box) {
        shown = box.text() + " / " + box.informativeText();
        EXPECT_EQ(box.defaultButton()->text(), "Try Again");
        click(box, "Close Without Saving");
    });
    // "Close Without Saving" is the second entry of question.buttons, hence 1.
    EXPECT_EQ(hooks.ask(question), 1u);
    EXPECT_EQ(shown, "Couldn't save Sample.kelto / The disk is full.");
}

TEST(DialogUiHooks, EscapeChoosesCancel) {
    DialogUiHooks hooks;
    whenAsked([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); });
    EXPECT_EQ(hooks.ask(question), 2u);
}

}  // namespace
}  // namespace kelto::app
