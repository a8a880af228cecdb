/*
 * Carries out what the application's menus offer, from stepping through slides to quitting.
 * appMenuCommands bundles the actions as callbacks for one window's menu bar, and most of them
 * look up their target when they are invoked, not when the bundle is built. The functions that act
 * on a project take its model as an argument, which commandModel picks from the windows.
 */
#include "KeltoApp/Shell/AppCommands.hpp"

#include <QApplication>
#include <QMessageBox>
#include <algorithm>
#include <exception>

#include "KeltoKit/KeltoInfo.hpp"

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Document/UiHooks.hpp"
#include "KeltoApp/Shell/AppState.hpp"
#include "KeltoApp/Shell/NewProject.hpp"
#include "KeltoApp/Shell/ProjectWindow.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"

namespace kelto::app {

ProjectModel* commandModel(QWidget* activeWindow, QWidget* menuWindow, const AppState& app) {
    // The order is the precedence. Either pointer may be null, since qobject_cast turns null into
    // null and the loop moves on.
    for (QWidget* candidate : {activeWindow, menuWindow}) {
        if (auto* window = qobject_cast<ProjectWindow*>(candidate)) {
            return &window->model();
        }
    }
    return app.activeModel();
}

void stepSlide(ProjectModel* model, int direction) {
    if (model == nullptr || !model->selection()) {
        return;
    }
    const std::vector<Slide>& slides = model->project().slides;
    const auto selected = std::ranges::find(slides, *model->selection(), &Slide::id);
    // The selected id may belong to something other than a slide; then there is no position to
    // step from.
    if (selected == slides.end()) {
        return;
    }
    // Signed, so that stepping back from the first slide gives -1 instead of wrapping around. The
    // clamp then makes it 0, and with three slides a step on from index 2 gives 3 and returns to
    // 2.
    const auto index = static_cast<long>(selected - slides.begin()) + direction;
    const long last = static_cast<long>(slides.size()) - 1;
    model->setSelection(slides[static_cast<std::size_t>(std::clamp(index, 0L, last))].id);
}

void zoomByStop(ProjectModel& model, int direction) {
    if (const std::optional<double> stop = model.zoomStop(direction)) {
        model.setZoom(*stop);
    }
}

bool canExport(const ProjectModel& model) {
    const Project& project = model.project();
    return !model.isExporting() && (!project.slides.empty() || !project.creatives.empty());
}

bool hasLooksToExport(const ProjectModel& model) {
    // While a look is shown, the looks are counted on baseProject(), as project() then stands for
    // the look.
    const Project& base = model.variantID() ? model.baseProject() : model.project();
    return !base.variants.empty();
}

void installCommandLineTool(UiHooks& hooks, const AgentSetup::Environment& environment) {
    const AgentSetup setup(environment);
    std::string link;
    try {
        link = setup.installCommandLineTool();
    } catch (const std::exception& error) {
        hooks.alert("Couldn't install the command line tool", error.what());
        // Leaves before the success message, since `link` is still empty after a failure.
        return;
    }
    hooks.alert("Installed the kelto command",
                link + " → " + setup.cliPath() + "\n\nTry: kelto devices");
}

void showAbout(QWidget* parent) {
    // The version goes in with its explicit length, so it need not end in a null character.
    QMessageBox::about(
        parent, QApplication::translate("AppCommands", "About Kelto"),
        QApplication::translate("AppCommands",
                                "<b>Kelto %1</b><p>Makes App Store and Google "
                                "Play screenshot sets from one design.</p>")
            .arg(QString::fromUtf8(KeltoInfo::version.data(),
                                   static_cast<qsizetype>(KeltoInfo::version.size()))));
}

// The callbacks hold `app` and `window` by reference, so both must outlive the returned commands.
// Whether the welcome and preferences items exist is decided here, once per call; a later change
// shows only in a newly built set.
MenuCommands appMenuCommands(AppState& app, QWidget& window) {
    return MenuCommands{
        // Until a welcome window is there to bring back, its items are off.
        .showWelcome = app.canShowWelcome() ? std::function<void()>([&app] { app.showWelcome(); })
                                            : std::function<void()>(),
        .newProject = [&app] { NewProject::run(app, QApplication::activeWindow()); },
        .openProject =
            [&app] {
                // Without a chosen project nothing is opened and the current windows stay as they
                // are.
                if (const auto chosen = app.chooseProject()) {
                    app.open(*chosen);
                }
            },
        .recents = [&app] { return app.recents(); },
        .openRecent = [&app](const std::filesystem::path& package) { app.open(package); },
        .closeWindow = [&window] { window.close(); },
        .quit =
            [&app] {
                // A false result from closeAllForQuit keeps the application running.
                if (app.closeAllForQuit()) {
                    QApplication::quit();
                }
            },
        .preferences = app.canShowPreferences()
                           ? std::function<void()>([&app] { app.showPreferences(); })
                           : std::function<void()>(),
        .commandModel =
            [&app, &window] { return commandModel(QApplication::activeWindow(), &window, app); },
        .showLibrary =
            [&app](ProjectModel& model) {
                // A model without a window has no bridge to signal, so the request is dropped.
                if (ProjectWindow* window = app.windowOf(model)) {
                    emit window->bridge().showLibraryRequested();
                }
            },
        .installCommandLineTool =
            [&app] { installCommandLineTool(app.hooks(), AgentSetup::Environment::fromProcess()); },
        .about = [] { showAbout(QApplication::activeWindow()); },
        .updater = app.updater(),
    };
}

}  // namespace kelto::app
