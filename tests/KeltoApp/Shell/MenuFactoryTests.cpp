#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QUndoCommand>
#include <QUndoStack>

#include "KeltoApp/Shell/MenuFactory.hpp"
#include "KeltoApp/Support/QtPrinters.hpp"

namespace kelto::app {
namespace {

QAction* find(const QMenuBar& bar, const QString& menu, const QString& title) {
    for (QAction* top : bar.actions()) {
        if (top->menu() == nullptr || top->text().remove('&') != menu) {
            continue;
        }
        for (QAction* item : top->menu()->actions()) {
            if (item->text() == title || item->text().startsWith(title + ' ')) {
                return item;
            }
        }
    }
    return nullptr;
}

TEST(MenuFactory, FileCommandsHaveTheirShortcutsAndRunTheirCommand) {
    QMenuBar bar;
    QUndoStack stack;
    std::vector<std::string> ran;
    MenuFactory::populate(bar, stack,
                          {.openProject = [&] { ran.push_back("open"); },
                           .closeWindow = [&] { ran.push_back("close"); },
                           .quit = [&] { ran.push_back("quit"); }});
    struct Case {
        const char* title;
        QKeySequence shortcut;
        const char* command;
    };
    const Case cases[] = {
        {"Open Project…", QKeySequence("Ctrl+O"), "open"},
        {"Close Window", QKeySequence("Ctrl+W"), "close"},
        {"Quit", QKeySequence("Ctrl+Q"), "quit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        QAction* action = find(bar, "File", c.title);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->shortcut(), c.shortcut);
        action->trigger();
        EXPECT_EQ(ran.back(), c.command);
    }
}

TEST(MenuFactory, UndoAndRedoNameTheStepAndFollowTheStack) {
    QMenuBar bar;
    QUndoStack stack;
    MenuFactory::populate(bar, stack, {});
    QAction* undo = find(bar, "Edit", "Undo");
    QAction* redo = find(bar, "Edit", "Redo");
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(redo, nullptr);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(undo->shortcut(), QKeySequence("Ctrl+Z"));
    EXPECT_EQ(redo->shortcuts(),
              (QList<QKeySequence>{QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")}));

    stack.push(new QUndoCommand(QStringLiteral("Edit Headline")));
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(undo->text(), "Undo Edit Headline");
    undo->trigger();
    EXPECT_EQ(redo->text(), "Redo Edit Headline");
    EXPECT_FALSE(undo->isEnabled());
}

TEST(MenuFactory, ACommandNotGivenIsDisabled) {
    QMenuBar bar;
    QUndoStack stack;
    MenuFactory::populate(bar, stack, {.quit = [] {}});
    EXPECT_FALSE(find(bar, "File", "Open Project…")->isEnabled());
    EXPECT_TRUE(find(bar, "File", "Quit")->isEnabled());
}

}  // namespace
}  // namespace kelto::app
