/*
 * Checks a text field that edits a string with ** markers and stays in step with a store. The
 * store hands the field a reader and a writer; typing goes out through the writer, while text from
 * the model comes in through a refresh or a direct set and must not be written back. Each test
 * compares the field's text with the log of writes, so a needless write fails as surely as a
 * missing one. The rest covers the caret, the clipboard, Ctrl+B and the undo keys, with positions
 * counted in UTF-16 units.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "KeltoApp/Support/QtPrinters.hpp"
#include "KeltoApp/UIKit/MarkupTextEdit.hpp"

namespace kelto::app {
namespace {

// A stored text and the writes that reached it. `fallback` is what the
// store shows for an empty text, as a removed translation shows another
// language's.
struct MarkupStore {
    std::string text;
    std::string fallback;
    // Each call is logged, even one that repeats the stored text, so the size of this list shows
    // needless writes.
    std::vector<std::string> writes;

    void bind(MarkupTextEdit& field) {
        // Both callbacks hold this store by address, so it must not move or go away while the
        // field may still call them.
        field.bind([this] { return text.empty() ? fallback : text; },
                   [this](const std::string& written) {
                       writes.push_back(written);
                       text = written;
                   });
    }
};

// Only the second move keeps the anchor. An anchor behind the position, such as 11 and 6,
// therefore gives a backward selection.
void select(MarkupTextEdit& field, int anchor, int position) {
    QTextCursor cursor = field.textCursor();
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    field.setTextCursor(cursor);
}

// Gives anchor and position unsorted, so a comparison also sees the direction of a selection.
std::pair<int, int> selection(const MarkupTextEdit& field) {
    return {field.textCursor().anchor(), field.textCursor().position()};
}

TEST(MarkupTextEdit, WritesEachEditThatDiffersFromTheStoredText) {
    MarkupStore store{.text = "Write\u00a0faster"};
    MarkupTextEdit field;
    store.bind(field);
    // Qt's own plain text of a document turns non-breaking spaces into ordinary ones; the field's
    // text must not.
    EXPECT_EQ(field.markupText(), "Write\u00a0faster");
    EXPECT_TRUE(store.writes.empty());

    field.moveCursor(QTextCursor::End);
    QTest::keyClicks(&field, "!?");
    // The non-breaking space is kept as stored.
    EXPECT_EQ(store.writes,
              (std::vector<std::string>{"Write\u00a0faster!", "Write\u00a0faster!?"}));

    // A text typed back to what is stored is no change.
    store.text = "Write\u00a0faster!";
    // The field held "!?" at its end, so one Backspace leaves exactly the text just put into the
    // store, and no third write follows.
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(store.writes.size(), 2u);

    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(store.writes.back(), "Write\u00a0faster!\n");
}

TEST(MarkupTextEdit, TheModelsTextComesInPlaceWithTheCaretHeldToTheWordsAroundIt) {
    struct Case {
        const char* name;
        std::string shown;
        std::pair<int, int> selected;
        std::string incoming;
        std::pair<int, int> expected;
    };
    // The pairs are anchor and position. In the first case "big " puts 4 characters at the
    // selection's start, so {6, 11} becomes {10, 15} and still covers "world". In "the end stays
    // the end" the caret goes from 8, the old length, to 26, the new one.
    const std::vector<Case> cases = {
        {"words put at a selection's start go before it",
         "Hello world",
         {6, 11},
         "Hello big world",
         {10, 15}},
        {"a word follows words put before it", "Hello world", {6, 11}, "Oh, Hello world", {10, 15}},
        {"the end stays the end", "Plan itA", {8, 8}, "Plan it all, **every** day", {26, 26}},
        {"a caret moves with words before it", "3x faster", {2, 2}, "NEW 3x faster", {6, 6}},
        {"shorter text holds it to its end", "Hello world", {6, 11}, "Hello", {5, 5}},
        {"an empty text leaves a caret at 0", "Hello", {2, 4}, "", {0, 0}},
        {"a backward selection stays backward", "Hello world", {11, 6}, "Hello worl", {10, 6}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        MarkupStore store{.text = test.shown};
        MarkupTextEdit field;
        store.bind(field);
        select(field, test.selected.first, test.selected.second);
        field.setTextFromModel(test.incoming);
        EXPECT_EQ(field.markupText(), test.incoming);
        EXPECT_EQ(selection(field), test.expected);
        // Text that comes from the model must not go back to it as an edit.
        EXPECT_TRUE(store.writes.empty());
    }
}

TEST(MarkupTextEdit, RefreshLoadsOutsideChangesButNotTheFallbackOfItsOwnWrite) {
    MarkupStore store{.text = "Hallo", .fallback = "Hello"};
    MarkupTextEdit field;
    store.bind(field);

    // Emptied, the store shows its fallback: the field stays empty.
    field.selectAll();
    QTest::keyClick(&field, Qt::Key_Delete);
    ASSERT_EQ(store.writes, std::vector<std::string>{""});
    // The reader now returns "Hello", which differs from the empty field. Loading it would put
    // words back that the user has just deleted.
    field.refresh();
    EXPECT_EQ(field.markupText(), "");

    // Someone else's text is loaded and not written back.
    store.text = "Servus";
    field.refresh();
    EXPECT_EQ(field.markupText(), "Servus");
    // The one write is still the deletion's; loading "Servus" added none.
    EXPECT_EQ(store.writes.size(), 1u);
}

TEST(MarkupTextEdit, PastesTheWordsOnly) {
    MarkupStore store{.text = "A"};
    MarkupTextEdit field;
    store.bind(field);
    field.moveCursor(QTextCursor::End);
    // The clipboard takes ownership of the data, so nothing here deletes it.
    auto* mime = new QMimeData;
    mime->setHtml(QStringLiteral("<b style='color:red'>bold</b>"));
    // Both "\r\n" and a lone "\r" must arrive as one "\n", and the leading space must stay.
    mime->setText(QStringLiteral(" one\r\ntwo\rthree"));
    QApplication::clipboard()->setMimeData(mime);
    field.paste();
    EXPECT_EQ(store.text, "A one\ntwo\nthree");
    EXPECT_FALSE(field.document()->toHtml().contains(QStringLiteral("red")));
}

// Another program gets the words a field hiding its markup shows; a field
// of ours gets them with their emphasis.
TEST(MarkupTextEdit, ACopyOfHiddenMarkupGivesTheWordsAndOurFieldsTheirEmphasis) {
    MarkupStore hidden{.text = "Your **day**, sorted"};
    MarkupTextEdit source;
    hidden.bind(source);
    source.setHidesMarkup(true);
    QTextCursor selection(source.document());
    // Positions count the markers even while they are hidden: 5 is the first asterisk and 13 comes
    // just after the comma, so the selection is "**day**,".
    selection.setPosition(5);
    selection.setPosition(13, QTextCursor::KeepAnchor);
    source.setTextCursor(selection);
    source.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("day,"));

    MarkupStore shown{.text = "A "};
    MarkupTextEdit target;
    shown.bind(target);
    target.moveCursor(QTextCursor::End);
    target.paste();
    // The clipboard's plain text has no markers, so the field must have read the emphasis from
    // something else the copy put there.
    EXPECT_EQ(shown.text, "A **day**,");
}

TEST(MarkupTextEdit, UndoAndRedoKeysReachTheWindowsActions) {
    QWidget window;
    auto* field = new MarkupTextEdit(&window);
    (new QVBoxLayout(&window))->addWidget(field);
    MarkupStore store{.text = "Text"};
    store.bind(*field);
    // The shortcuts of the window's Edit menu.
    auto* undo = new QAction(&window);
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    auto* redo = new QAction(&window);
    redo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    window.addActions({undo, redo});
    QSignalSpy undone(undo, &QAction::triggered);
    QSignalSpy redone(redo, &QAction::triggered);
    window.show();
    window.activateWindow();
    // Shortcuts of a window work only while it is active, so the keys must wait for that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    field->moveCursor(QTextCursor::End);
    QTest::keyClicks(field, "s");

    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(field, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(undone.count(), 1);
    // Redo has two shortcuts, and each was pressed once.
    EXPECT_EQ(redone.count(), 2);
    // The field's own history would have taken the "s" back.
    EXPECT_EQ(field->markupText(), "Texts");
}

TEST(MarkupTextEdit, CtrlBTogglesTheAccentOverWholeCharacters) {
    // Three emoji of 2 units each and two joiners of 1 make the 8.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // 8 UTF-16 units
    const std::string decomposed = "Cafe\u0301";  // "é" as e + combining acute
    struct Case {
        const char* name;
        std::string text;
        std::pair<int, int> selected;  // UTF-16 positions
        std::string expected;
    };
    // The markers go whether the selection lies just inside them, {8, 14}, or takes them in, {6,
    // 16}. In the emoji case {3, 5} covers only the first of the three joined people and must grow
    // to all 8 units. In the last case {0, 4} ends between the "e" and its accent and must grow by
    // 1.
    const std::vector<Case> cases = {
        {"a plain word is wrapped", "Write faster", {6, 12}, "Write **faster**"},
        {"markers around the selection go", "Write **faster**", {8, 14}, "Write faster"},
        {"markers inside the selection go", "Write **faster**", {6, 16}, "Write faster"},
        {"a bare caret changes nothing", "Write faster", {3, 3}, "Write faster"},
        {"part of a family emoji takes all of it",
         "Hi " + family + " there",
         {3, 5},
         "Hi **" + family + "** there"},
        {"a combining mark stays with its letter",
         decomposed + " time",
         {0, 4},
         "**" + decomposed + "** time"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        MarkupStore store{.text = test.text};
        MarkupTextEdit field;
        store.bind(field);
        select(field, test.selected.first, test.selected.second);
        QTest::keyClick(&field, Qt::Key_B, Qt::ControlModifier);
        EXPECT_EQ(field.markupText(), test.expected);
        EXPECT_EQ(store.text, test.expected);
        // Two markers are put in or taken out, but the store must see one write; a key press that
        // changes nothing must cause none.
        EXPECT_EQ(store.writes.size(), test.expected == test.text ? 0u : 1u);
    }
}

TEST(MarkupTextEdit, ASecondCtrlBTakesTheAccentBackOff) {
    MarkupStore store{.text = "Write faster"};
    MarkupTextEdit field;
    store.bind(field);
    select(field, 6, 12);
    QTest::keyClick(&field, Qt::Key_B, Qt::ControlModifier);
    // Nothing is selected anew between the two presses, so the first must leave a selection from
    // which the second finds the markers.
    QTest::keyClick(&field, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(store.writes, (std::vector<std::string>{"Write **faster**", "Write faster"}));
}

}  // namespace
}  // namespace kelto::app
