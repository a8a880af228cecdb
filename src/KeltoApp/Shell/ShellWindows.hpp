#pragma once

#include <QPalette>
#include <QPointer>

class QSettings;

namespace kelto::app {

class AppState;
class Runtime;
class SettingsDialog;
class WelcomeWindow;

// The application's windows beside the project windows: the welcome window,
// made afresh each time it is shown, and the one settings dialog. Tells the
// app state how to bring each up, for the menus and for the closing of the
// last project window.
class ShellWindows {
public:
    ShellWindows(AppState& app, Runtime& runtime, QSettings& settings,
                 const QPalette& platformPalette);
    ~ShellWindows();
    ShellWindows(const ShellWindows&) = delete;
    ShellWindows& operator=(const ShellWindows&) = delete;

    // Shows the welcome window, or brings it to the front when it is open.
    void showWelcome();
    void showSettings();

    // None while it is not open.
    WelcomeWindow* welcome() const;
    SettingsDialog* settings() const;

private:
    AppState& app_;
    Runtime& runtime_;
    QSettings& settings_;
    QPalette platformPalette_;
    QPointer<WelcomeWindow> welcome_;
    QPointer<SettingsDialog> settingsDialog_;
};

}  // namespace kelto::app
