/*
 * Checks how the form's one-line and many-line fields behave around a value that is kept outside
 * them. A string plays the stored value: bind gives a field a way to read and write it, typing
 * writes through to it, and refresh makes the field take up a change made behind its back. The
 * tests change the string, refresh, and then look at where the caret or the selection ended up.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTextCursor>
#include <string>

#include "KeltoApp/UIKit/FormLineEdit.hpp"
#include "KeltoApp/UIKit/FormTextEdit.hpp"

namespace kelto::app {
namespace {

TEST(FormLineEdit, TheContextMenuOffersNoUndoOfItsOwn) {
    FormLineEdit field;
    field.show();
    QTest::keyClicks(&field, "Notes");
    // Without something to undo, the entry would be greyed out anyway and its absence from the
    // list below would prove nothing.
    ASSERT_TRUE(field.isUndoAvailable());
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(4, 4),
                              field.mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(&field, &request);
    auto* menu = field.findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    QStringList offered;
    for (const QAction* action : menu->actions()) {
        if (action->isEnabled() && !action->text().isEmpty()) {
            // An action's text can carry its shortcut after a tab, as in "&Undo\tCtrl+Z"; only the
            // part before the tab is compared.
            offered << action->text().section(QLatin1Char('\t'), 0, 0);
        }
    }
    menu->close();
    // Undo would take back typing the model already holds as a step.
    EXPECT_FALSE(offered.contains(QLineEdit::tr("&Undo"))) << offered.join(' ').toStdString();
    EXPECT_FALSE(offered.contains(QLineEdit::tr("&Redo")));
    // Shows that the list was really filled, so the two absences above are not those of an empty
    // menu.
    EXPECT_TRUE(offered.contains(QLineEdit::tr("Select All")));
}

// A focused field reloaded by an outside edit, then typed into: the letter
// lands where the caret was in the words around it, for both kinds of field.
TEST(FormFields, TypingAfterAnOutsideEditLandsWhereTheCaretWasInTheText) {
    struct Case {
        const char* name;
        const char* shown;
        int caret;  // -1: at the end
        const char* outside;
        const char* typed;
    };
    // For "faster" with the caret at 3, the six characters of "Write " arrive in front, the caret
    // moves to 9, and B gives "Write fasBter". A caret at 0 stays at 0 instead of following the
    // word.
    const Case cases[] = {
        {"at the end of a text that grew", "3x EXTERNA", -1, "3x EXTERNAL", "3x EXTERNALB"},
        {"at the end of a text that shrank", "3x EXTERNAL", -1, "3x", "3xB"},
        {"before words added in front", "faster", 0, "Write faster", "BWrite faster"},
        {"inside words added to in front", "faster", 3, "Write faster", "Write fasBter"},
        {"before words added behind", "Write", 2, "Write faster", "WrBite faster"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string stored = c.shown;
        const auto read = [&stored] { return stored; };
        const auto write = [&stored](const std::string& text) { stored = text; };
        const int caret = c.caret < 0 ? static_cast<int>(std::string(c.shown).size()) : c.caret;

        FormLineEdit line;
        line.bind(read, write);
        line.show();
        line.setFocus();
        line.setCursorPosition(caret);
        stored = c.outside;
        line.refresh();
        QTest::keyClicks(&line, "B");
        EXPECT_EQ(stored, c.typed) << "line";

        // The line's typing has changed the string, so it is put back before the second field
        // binds to the same read and write.
        stored = c.shown;
        FormTextEdit text;
        text.bind(read, write);
        text.show();
        text.setFocus();
        QTextCursor cursor = text.textCursor();
        cursor.setPosition(caret);
        // textCursor() returns a copy, so moving it does nothing to the field until it is set
        // back.
        text.setTextCursor(cursor);
        stored = c.outside;
        text.refresh();
        QTest::keyClicks(&text, "B");
        EXPECT_EQ(stored, c.typed) << "text";
    }
}

// A selection keeps covering the words it covered.
TEST(FormFields, ASelectionKeepsItsWordsThroughAnOutsideEdit) {
    std::string stored = "Write faster";
    FormLineEdit line;
    line.bind([&stored] { return stored; }, [&stored](const std::string& text) { stored = text; });
    line.setSelection(6, 6);  // "faster"
    stored = "Now write faster";
    line.refresh();
    EXPECT_EQ(line.selectedText().toStdString(), "faster");

    stored = "Write faster";
    FormTextEdit text;
    text.bind([&stored] { return stored; },
              [&stored](const std::string& typed) { stored = typed; });
    QTextCursor cursor = text.textCursor();
    cursor.setPosition(12);
    cursor.setPosition(6, QTextCursor::KeepAnchor);  // "faster", backwards
    text.setTextCursor(cursor);
    stored = "Now write faster";
    text.refresh();
    EXPECT_EQ(text.textCursor().selectedText().toStdString(), "faster");
    // "faster" now spans 10 to 16. The position is at its start and the anchor at its end, so a
    // selection made backwards stays backwards.
    EXPECT_EQ(text.textCursor().position(), 10);
}

}  // namespace
}  // namespace kelto::app
