#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <QTimer>
#include <filesystem>
#include <vector>

class QImage;
class QWidget;

namespace kelto::app {

class AppState;
class ProjectWindow;

// Diagnostic snapshots of a running editor, so that its state can be looked
// at from outside: at a fixed interval, into one folder, replacing the last
// snapshot's files:
// - windows.txt: one line per window in the order they were made (project
//   windows, then "welcome" and "settings"), then the activation line and
//   the state of "Check for Updates…";
// - sidebar-<n>.png: the slide list of the n-th open package by path,
//   drawn offscreen;
// - <i>-<name>.png: the client area of the i-th window when it is visible
//   (the window manager draws the title bar), hidden windows still counted.
// Every failure is left for the next snapshot to try again.
class Snapshots final : public QObject {
    Q_OBJECT

public:
    Snapshots(AppState& app, std::filesystem::path folder, QObject* parent = nullptr);

    // Takes one snapshot every `seconds`, the first one interval from now,
    // for the life of this object.
    void start(double seconds);
    const QTimer& timer() const { return timer_; }

    void take();

    // The windows that windows.txt lists, in its order.
    std::vector<QWidget*> listedWindows() const;
    QString windowsText() const;

    // "(0.0, 0.0, 1400.0, 900.0)": origin, width, height.
    static QString frameText(const QRect& frame);
    // "<index>-<object name with each / as _>.png", "window" for no name.
    static QString imageName(int index, const QString& objectName);
    // The window's slide list, 280 px wide with 12 px around it, at twice
    // the pixels, on the window colour of the application's palette.
    static QImage slideList(ProjectWindow& window);

private:
    // The menu bar to look for the update item in: the active project
    // window's, else the welcome window's, else any project window's.
    QWidget* menuWindow() const;

    AppState& app_;
    std::filesystem::path folder_;
    QTimer timer_;
};

}  // namespace kelto::app
