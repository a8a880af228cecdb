/*
 * Checks that a name holding "&" reaches the user whole when it becomes the text of an action or
 * button, where Qt reads "&" as a shortcut marker. The test opens a project with such a locale
 * name and gathers four texts: from the language button, its menu, an issue's quick fix and the
 * Open Recent menu. Each goes through a small model of Qt's drawing, must equal the plain name,
 * and must make no mnemonic.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>
#include <filesystem>
#include <memory>
#include <vector>

#include "KeltoApp/Canvas/IssueStrip.hpp"
#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/DocumentSupport/FakeRuntime.hpp"
#include "KeltoApp/DocumentSupport/FakeUiHooks.hpp"
#include "KeltoApp/DocumentSupport/FixturePackage.hpp"
#include "KeltoApp/Shell/MenuFactory.hpp"
#include "KeltoApp/Shell/Toolbar/TargetControls.hpp"
#include "KeltoApp/Support/QtPrinters.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"

namespace kelto::app {
namespace {

const QString bosnianSerbian = "Serbian (Latin, Bosnia & Herzegovina)";

// Two Serbian locales, so that the short names keep their region.
Project serbianProject() {
    Project project = testing::FixturePackage::sampleProject();
    project.locales = {"en-US", "sr-Cyrl-RS", "sr-Latn-BA"};
    return project;
}

// The text as Qt draws it on an action or a button: "&&" is an ampersand,
// a lone "&" vanishes and marks the letter after it.
QString drawnText(const QString& text) {
    QString drawn;
    for (qsizetype index = 0; index < text.size(); ++index) {
        // The increment inside the condition steps over the "&", so the character after it is the
        // one copied: "A && B" gives "A & B", "&File" gives "File", and an "&" at the very end is
        // dropped.
        if (text[index] == QLatin1Char('&') && ++index == text.size()) {
            break;
        }
        drawn += text[index];
    }
    return drawn;
}

struct Labelled {
    QString where;
    QString text;
};

TEST(NamesAsActionText, ANameWithAnAmpersandShowsItAndMakesNoKey) {
    testing::FixturePackage package(serbianProject());
    testing::FakeRuntime runtime;
    testing::FakeUiHooks hooks;
    std::unique_ptr<ProjectModel> model = ProjectModel::open(package.root(), runtime, hooks);
    ModelBridge bridge(*model);
    model->setLocale("sr-Latn-BA");
    std::vector<Labelled> found;

    TargetControls controls(bridge);
    ASSERT_NE(controls.languageMenu(), nullptr);
    found.push_back({"the language button", controls.languageMenu()->text()});
    for (const QAction* row : controls.languageMenu()->menu()->actions()) {
        // Rows are found by their locale code, not by the text under test.
        if (row->data().toString() == "sr-Latn-BA") {
            found.push_back({"the language menu", row->text()});
        }
    }

    IssueStrip strip(bridge, runtime);
    strip.setIssues({Issue(Issue::Severity::warning, "capture.locale", "Missing.")});
    ASSERT_FALSE(strip.rows().empty());
    ASSERT_NE(strip.rows().front()->screenshotButton(), nullptr);
    found.push_back({"the issue's quick fix", strip.rows().front()->screenshotButton()->text()});

    QMenuBar bar;
    MenuFactory::populate(bar, nullptr, {.recents = [] {
                              return std::vector<std::filesystem::path>{
                                  "/srv/Bosnia & Herzegovina/Notes & Tasks.kelto"};
                          }});
    for (QAction* top : bar.actions()) {
        // The menus are never popped up here, so the signal that precedes showing is sent by hand
        // before their rows are read.
        emit top->menu()->aboutToShow();
        for (const QAction* item : top->menu()->actions()) {
            if (item->text() == "Open Recent") {
                ASSERT_EQ(item->menu()->actions().size(), 1);
                found.push_back({"the recent packages", item->menu()->actions()[0]->text()});
            }
        }
    }

    // Same order as the texts were gathered in, because both lists are walked with one index
    // below.
    const std::vector<QString> names = {bosnianSerbian, bosnianSerbian + "  sr-Latn-BA",
                                        "Add " + bosnianSerbian + "…",
                                        "Notes & Tasks — /srv/Bosnia & Herzegovina"};
    ASSERT_EQ(found.size(), 4u);
    for (std::size_t index = 0; index < found.size(); ++index) {
        SCOPED_TRACE(found[index].where.toStdString());
        EXPECT_EQ(drawnText(found[index].text), names[index]);
        // A lone "&" before a letter would give Alt plus that letter here.
        EXPECT_TRUE(QKeySequence::mnemonic(found[index].text).isEmpty());
    }
}

}  // namespace
}  // namespace kelto::app
