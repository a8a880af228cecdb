#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>

#include "KeltoApp/UIKit/FormLineEdit.hpp"

namespace kelto::app {
namespace {

TEST(FormLineEdit, TheContextMenuOffersNoUndoOfItsOwn) {
    FormLineEdit field;
    field.show();
    QTest::keyClicks(&field, "Notes");
    ASSERT_TRUE(field.isUndoAvailable());
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(4, 4),
                              field.mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(&field, &request);
    auto* menu = field.findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    QStringList offered;
    for (const QAction* action : menu->actions()) {
        if (action->isEnabled() && !action->text().isEmpty()) {
            offered << action->text().section(QLatin1Char('\t'), 0, 0);
        }
    }
    menu->close();
    // Undo would take back typing the model already holds as a step.
    EXPECT_FALSE(offered.contains(QLineEdit::tr("&Undo"))) << offered.join(' ').toStdString();
    EXPECT_FALSE(offered.contains(QLineEdit::tr("&Redo")));
    EXPECT_TRUE(offered.contains(QLineEdit::tr("Select All")));
}

}  // namespace
}  // namespace kelto::app
