/*
 * Runs the package picker's modal dialog from question to answer: each test prepares an answer,
 * then calls ask, which returns once the answer has closed the dialog. The result is the index of
 * the package chosen, or nullopt after a cancel.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "KeltoApp/Shell/PackagePicker.hpp"
#include "KeltoApp/Support/ModalAnswers.hpp"
#include "KeltoApp/Support/QtPrinters.hpp"

namespace kelto::app {
namespace {

const PackageQuestion packageQuestion{
    .title = "apps has 3 Kelto projects",
    .informativeText = "Which one do you want to open?",
    .choices = {"A.kelto", "ios/B.kelto", "android/C.kelto"},
};

// Call this before ask: the modal dialog holds the test until something answers it.
void whenShown(std::function<void(QDialog&)> answer) {
    testing::answerNextModal<QDialog>(std::move(answer));
}

TEST(PackagePicker, GivesTheIndexOfThePackageChosen) {
    QStringList shown;
    whenShown([&](QDialog& dialog) {
        auto* choices = dialog.findChild<QComboBox*>();
        ASSERT_NE(choices, nullptr);
        EXPECT_EQ(choices->size(), QSize(320, 26));
        for (int index = 0; index < choices->count(); ++index) {
            shown << choices->itemText(index);
        }
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            shown << label->text();
        }
        // Index 1 is "ios/B.kelto", so ask has to return 1. The dialog's texts are compared only
        // after that.
        choices->setCurrentIndex(1);
        QTest::keyClick(&dialog, Qt::Key_Return);
    });
    EXPECT_EQ(PackagePicker::ask(packageQuestion), 1u);
    EXPECT_EQ(shown, (QStringList{"A.kelto", "ios/B.kelto", "android/C.kelto",
                                  "apps has 3 Kelto projects", "Which one do you want to open?"}));
}

TEST(PackagePicker, OpensTheFirstUnlessAnotherIsChosenAndCancelGivesNone) {
    // The combo box is left alone, so clicking the box's first button must give the preselected
    // index 0.
    whenShown(
        [](QDialog& dialog) { dialog.findChild<QDialogButtonBox*>()->buttons().front()->click(); });
    EXPECT_EQ(PackagePicker::ask(packageQuestion), 0u);

    whenShown([](QDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
    EXPECT_EQ(PackagePicker::ask(packageQuestion), std::nullopt);
}

}  // namespace
}  // namespace kelto::app
