/*
 * Takes the application through launch and quit: icon and palette first, then the windows, and at
 * the end a close that asks no questions. Launch opens the given folders or the last session and
 * falls back to the welcome window. The ways of quitting hooked up here meet in quitSilently,
 * which may run more than once and reports each unsaved package on stderr a single time.
 */
#include "KeltoApp/Shell/AppDelegate.hpp"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QSessionManager>
#include <cstdio>

#include "KeltoApp/Shell/AppState.hpp"
#include "KeltoApp/Shell/Appearance.hpp"
#include "KeltoApp/Shell/LaunchFolders.hpp"
#include "KeltoApp/Shell/QuitSignals.hpp"
#include "KeltoApp/Shell/ShellEnvironment.hpp"
#include "KeltoApp/Shell/Snapshots.hpp"
#include "KeltoApp/UIKit/AppIcon.hpp"

namespace kelto::app {

// The palette is kept before willFinishLaunching replaces it, so the appearance is derived from
// the platform's own colours.
AppDelegate::AppDelegate(AppState& app) : app_(app), platformPalette_(QApplication::palette()) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::willFinishLaunching(const QSettings& settings) {
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(AppIcon::image(1024))));
    QApplication::setPalette(appearancePalette(currentAppearance(settings), platformPalette_));
}

void AppDelegate::didFinishLaunching(const std::vector<std::string>& arguments,
                                     const std::filesystem::path& workingFolder,
                                     std::optional<std::string_view> snapshotFolder,
                                     std::optional<std::string_view> intervalValue) {
    const std::vector<std::filesystem::path> folders = launchFolders(arguments, workingFolder);
    // Folders given at launch replace the last session; they are not added to it.
    if (folders.empty()) {
        app_.reopenLastSession();
    }
    for (const std::filesystem::path& folder : folders) {
        app_.open(folder);
    }
    // Shown only now, so that it never flashes up before a project window.
    if (app_.openWindows().empty()) {
        app_.showWelcome();
    }
    if (snapshotFolder) {
        // An absolute snapshot folder replaces the working folder in the join, while a relative
        // one is resolved against it: "../shots" in "/work" becomes "/shots".
        snapshots_ = std::make_unique<Snapshots>(
            app_, (workingFolder / std::filesystem::path(*snapshotFolder)).lexically_normal());
        snapshots_->start(snapshotInterval(intervalValue));
    }
}

void AppDelegate::connectQuit() {
    auto* application = qApp;
    // The callbacks capture this delegate, but the connections are tied to the application, so the
    // delegate must live until the last of these signals has fired.
    const auto quitting = [this] { quitSilently(); };
    QObject::connect(application, &QCoreApplication::aboutToQuit, application, quitting);
    QObject::connect(application, &QGuiApplication::commitDataRequest, application,
                     [quitting](QSessionManager&) { quitting(); });
    // No one is there to answer a question about a failed save.
    quitSignals_ = std::make_unique<QuitSignals>([this] {
        // Saving comes before quit(), whose aboutToQuit then runs quitSilently once more.
        quitSilently();
        QApplication::quit();
    });
}

void AppDelegate::quitSilently() {
    app_.closeAllForQuit(AppState::Asking::silent);
    const std::vector<UnsavedPackage>& unsaved = app_.unsavedAtQuit();
    // The counter outlives the call, so a repeated run continues after the entries already
    // printed: after two reports, only a third entry is new. This relies on the list only growing
    // at its end.
    for (; unsavedReported_ < unsaved.size(); ++unsavedReported_) {
        std::fputs(unsavedPackageLine(unsaved[unsavedReported_]).c_str(), stderr);
    }
    std::fflush(stderr);
}

}  // namespace kelto::app
