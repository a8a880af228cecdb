#include <QApplication>
#include <QSettings>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "KeltoKit/Platform/Process/FreedMemory.hpp"

#include "KeltoApp/Document/RenderService.hpp"
#include "KeltoApp/Shell/AppDelegate.hpp"
#include "KeltoApp/Shell/AppState.hpp"
#include "KeltoApp/Shell/Appearance.hpp"
#include "KeltoApp/Shell/PackagePicker.hpp"
#include "KeltoApp/Shell/ShellEnvironment.hpp"
#include "KeltoApp/Shell/ShellWindows.hpp"
#include "KeltoApp/UIKit/DialogUiHooks.hpp"
#include "KeltoApp/UIKit/QtRuntime.hpp"

namespace {

std::vector<std::string> arguments() {
    std::vector<std::string> result;
    for (const QString& argument : QCoreApplication::arguments()) {
        result.push_back(argument.toStdString());
    }
    return result;
}

std::filesystem::path workingFolder() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? std::filesystem::path("/") : folder;
}

int run(int argc, char* argv[]) {
    using namespace kelto::app;

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelto"));
    QApplication::setOrganizationName(QStringLiteral("Kelto"));
    QApplication::setDesktopFileName(QStringLiteral("kelto-editor"));
    // One look on every desktop, whose palettes Brand reads as light or dark.
    QApplication::setStyle(new AppearanceStyle);

    DialogUiHooks hooks;
    AppState state(
        hooks, [](const PackageQuestion& question) { return PackagePicker::ask(question); },
        demoWindowSize(environmentValue("KELTO_DEMO_WINDOW")));
    state.setAgentEnvironment(kelto::AgentSetup::Environment::fromProcess());
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Kelto"),
                       QStringLiteral("Kelto"));
    AppDelegate delegate(state);
    delegate.willFinishLaunching(settings);
    // The welcome window and the settings come before any menu is made, so
    // that every menu bar has their items.
    ShellWindows windows(state, QtRuntime::application(), settings, delegate.platformPalette());
    delegate.connectQuit();
    delegate.didFinishLaunching(arguments(), workingFolder(), environmentValue("KELTO_SNAPSHOT"),
                                environmentValue("KELTO_SNAPSHOT_INTERVAL"));
    const int status = QApplication::exec();
    // The windows closed at quit wait for a loop that no longer runs to
    // delete them; their models go while the application still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Whatever still renders or probes was for the windows that are gone:
    // its answers are dropped before the application goes, not waited for.
    QtRuntime::application().stop();
    // A quit that left edits unwritten (each said on standard error) is a
    // failure to a session manager or a script, which see only the status.
    return status == 0 && !state.unsavedAtQuit().empty() ? EXIT_FAILURE : status;
}

}  // namespace

int main(int argc, char* argv[]) {
    kelto::limitThreadHeaps();
    // Shared by every window, made before the application and never shut
    // down: a render runs to its end once started, up to seconds for a large
    // slide, and joining the renders would keep a quitting editor's process
    // alive for pictures no one will see.
    const kelto::app::RenderService::Scope renderService;
    const int status = run(argc, argv);
    // Everything that could be saved is, the windows and the application
    // are gone and the settings are written when `run` returns. The process
    // ends here without the destructors of what the renders still running
    // use, the engine's shared fonts and catalogues, so those renders end
    // with it.
    std::fflush(nullptr);
    std::_Exit(status);
}
