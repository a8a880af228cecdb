/*
 * Creates the welcome window and the settings dialog on demand and raises the one already open on
 * a repeated request. The constructor registers both show functions with the app state, which can
 * then call them until the destructor clears them. QPointers track the windows, so one that has
 * been deleted reads as null.
 */
#include "KeltoApp/Shell/ShellWindows.hpp"

#include "KeltoApp/Shell/AppState.hpp"
#include "KeltoApp/Shell/SettingsDialog.hpp"
#include "KeltoApp/Shell/WelcomeWindow.hpp"

namespace kelto::app {
namespace {

void bringToFront(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace

ShellWindows::ShellWindows(AppState& app, Runtime& runtime, QSettings& settings,
                           const QPalette& platformPalette)
    : app_(app), runtime_(runtime), settings_(settings), platformPalette_(platformPalette) {
    app_.setShowWelcome([this] { showWelcome(); });
    app_.setShowPreferences([this] { showSettings(); });
}

ShellWindows::~ShellWindows() {
    // The callbacks capture `this`, so they are cleared before anything is destroyed.
    app_.setShowWelcome({});
    app_.setShowPreferences({});
    delete welcome_;
    delete settingsDialog_;
}

// A window that is hidden or closed but not yet deleted counts as not open.
WelcomeWindow* ShellWindows::welcome() const {
    return welcome_ && welcome_->isVisible() ? welcome_.data() : nullptr;
}

SettingsDialog* ShellWindows::settings() const {
    return settingsDialog_ && settingsDialog_->isVisible() ? settingsDialog_.data() : nullptr;
}

void ShellWindows::showWelcome() {
    // A closed one waits to be deleted: it is not shown again.
    if (!welcome_ || !welcome_->isVisible()) {
        welcome_ = new WelcomeWindow(app_, runtime_, app_.agentEnvironment());
    }
    bringToFront(*welcome_);
}

void ShellWindows::showSettings() {
    if (!settingsDialog_ || !settingsDialog_->isVisible()) {
        settingsDialog_ =
            new SettingsDialog(settings_, platformPalette_, runtime_, app_.agentEnvironment());
        // Closing deletes the dialog, which also empties the QPointer; the next request builds a
        // new one from the current settings.
        settingsDialog_->setAttribute(Qt::WA_DeleteOnClose);
    }
    bringToFront(*settingsDialog_);
}

}  // namespace kelto::app
