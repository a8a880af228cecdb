#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QUndoStack>
#include <fstream>
#include <sstream>
#include <thread>

#include "KeltoKit/Store/FileProjectStore.hpp"

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/DocumentSupport/FakeUiHooks.hpp"
#include "KeltoApp/Shell/AppState.hpp"
#include "KeltoApp/Shell/Bootstrap/SlideListPane.hpp"
#include "KeltoApp/Shell/Bootstrap/SlidePreview.hpp"
#include "KeltoApp/Shell/ProjectWindow.hpp"
#include "KeltoApp/Support/QtPrinters.hpp"
#include "KeltoApp/Support/ShellFixtures.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto::app {
namespace {

using testing::makePackage;

// Generous: only a broken editor waits this long.
constexpr int windowPatience = 20000;

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

QAction* editAction(QMainWindow& window, const QString& prefix) {
    for (QAction* menu : window.menuBar()->actions()) {
        if (menu->menu() == nullptr) {
            continue;
        }
        for (QAction* item : menu->menu()->actions()) {
            if (item->text().startsWith(prefix)) {
                return item;
            }
        }
    }
    return nullptr;
}

class ProjectWindowTest : public ::testing::Test {
protected:
    ProjectWindowTest() {
        kelto::testing::forgetShellSettings();
        app.open(makePackage(folder / "Tidy.kelto"));
        window = app.openWindows().at(0);
    }
    ~ProjectWindowTest() override { kelto::testing::closeAll(app); }

    std::filesystem::path projectFile() const { return folder / "Tidy.kelto/project.json"; }

    kelto::testing::IsolatedHome home;
    kelto::testing::TemporaryFolder folder;
    kelto::testing::FakeUiHooks hooks;
    AppState app{hooks, [](const PackageQuestion&) { return std::nullopt; }};
    ProjectWindow* window = nullptr;
};

TEST_F(ProjectWindowTest, IsTitledAndLaidOutAsThreePanes) {
    EXPECT_EQ(window->windowTitle(), "Notes — Tidy.kelto");
    EXPECT_EQ(ProjectWindow::title("", "Tidy.kelto"), "Tidy.kelto");
    EXPECT_EQ(window->minimumSize(), QSize(1040, 640));
    QSplitter& panes = window->panes();
    ASSERT_EQ(panes.count(), 3);
    EXPECT_EQ(panes.widget(0)->minimumWidth(), 210);
    EXPECT_EQ(panes.widget(0)->maximumWidth(), 320);
    EXPECT_EQ(panes.widget(1)->minimumWidth(), 420);
    EXPECT_EQ(panes.widget(2)->minimumWidth(), 280);
    EXPECT_EQ(panes.widget(2)->maximumWidth(), 400);
    EXPECT_TRUE(panes.isCollapsible(0));
    EXPECT_FALSE(panes.isCollapsible(1));
    EXPECT_TRUE(panes.isCollapsible(2));
}

TEST_F(ProjectWindowTest, TheTitleFollowsTheAppName) {
    window->model().edit("Rename", std::nullopt,
                         [](Project& project) { project.appName = "Tidy"; });
    EXPECT_EQ(window->windowTitle(), "Tidy — Tidy.kelto");
    window->model().edit("Rename", std::nullopt, [](Project& project) { project.appName = ""; });
    EXPECT_EQ(window->windowTitle(), "Tidy.kelto");
}

TEST_F(ProjectWindowTest, BecomingActiveMakesItsModelTheActiveOne) {
    app.setActiveModel(nullptr);
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(window, &activate);
    EXPECT_EQ(app.activeModel(), &window->model());
}

TEST_F(ProjectWindowTest, TypingAHeadlineEditsTheModelSavesAndUndoes) {
    auto* headline = window->findChild<QLineEdit*>(QStringLiteral("headline"));
    ASSERT_NE(headline, nullptr);
    EXPECT_EQ(headline->text(), "The intro");
    headline->setFocus();
    headline->selectAll();
    QTest::keyClicks(headline, "Bye");
    EXPECT_EQ(window->model().project().slides[0].headline.resolve("en-US"), "Bye");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return fileText(projectFile()).find("\"Bye\"") != std::string::npos; },
        windowPatience));

    QAction* undo = editAction(*window, "Undo");
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->text(), "Undo Edit Headline");
    undo->trigger();
    EXPECT_EQ(window->model().project().slides[0].headline.resolve("en-US"), "The intro");
    EXPECT_EQ(headline->text(), "The intro");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return fileText(projectFile()).find("\"The intro\"") != std::string::npos; },
        windowPatience));
}

TEST_F(ProjectWindowTest, TheSlideListSelectsInTheModel) {
    auto* list = window->findChild<SlideListPane*>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->currentRow(), 0);
    list->setCurrentRow(1);
    EXPECT_EQ(window->model().selection(), "notes");
    window->model().setSelection("intro");
    EXPECT_EQ(list->currentRow(), 0);
}

TEST_F(ProjectWindowTest, TheCentrePaneShowsTheSlidesBackground) {
    auto* preview = window->findChild<SlidePreview*>();
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !preview->picture().isNull(); }, windowPatience));
    const QImage shown = preview->grab().toImage();
    // Near the slide's top edge, above the texts: the red background.
    const QPoint probe(
        shown.width() / 2,
        (shown.height() - int(preview->picture().deviceIndependentSize().height())) / 2 + 4);
    EXPECT_EQ(shown.pixelColor(probe).name(), "#ff0000");
}

TEST_F(ProjectWindowTest, ClosingWithinTheDebounceWritesTheEdit) {
    auto* headline = window->findChild<QLineEdit*>(QStringLiteral("headline"));
    QTest::keyClicks(headline, "!");
    EXPECT_TRUE(window->close());
    EXPECT_NE(fileText(projectFile()).find("\"The intro!\""), std::string::npos);
}

TEST_F(ProjectWindowTest, QuittingWithinTheDebounceWritesTheEdit) {
    auto* headline = window->findChild<QLineEdit*>(QStringLiteral("headline"));
    QTest::keyClicks(headline, "?");
    EXPECT_TRUE(app.closeAllForQuit());
    EXPECT_NE(fileText(projectFile()).find("\"The intro?\""), std::string::npos);
}

TEST_F(ProjectWindowTest, AnAgentsWriteShowsUpAndUndoesUnderItsName) {
    auto* headline = window->findChild<QLineEdit*>(QStringLiteral("headline"));
    ASSERT_NE(headline, nullptr);
    // Another program's write, under the package's lock, on a thread of its own.
    std::thread agent([package = folder / "Tidy.kelto"] {
        FileProjectStore(package).modify(
            [](Project& project) { project.slides[0].headline = "From the agent"; });
    });
    agent.join();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return headline->text() == "From the agent"; }, windowPatience));
    QAction* undo = editAction(*window, "Undo");
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->text(), "Undo Claude's Edit");
    undo->trigger();
    EXPECT_EQ(headline->text(), "The intro");
}

}  // namespace
}  // namespace kelto::app
