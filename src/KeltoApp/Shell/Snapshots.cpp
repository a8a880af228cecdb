/*
 * Writes the state of the application's windows to a folder at a regular interval, as text and as
 * PNG pictures. Each timer tick runs take(), which writes windows.txt, then a picture of each open
 * project's whole slide list, then a grab of each visible window. The text and the grabs both go
 * through listedWindows(), so their numbering agrees. start() has to be called once before
 * anything is written.
 */
#include "KeltoApp/Shell/Snapshots.hpp"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <system_error>

#include "KeltoApp/Panels/SlideListModel.hpp"
#include "KeltoApp/Panels/SlideListView.hpp"
#include "KeltoApp/Panels/SlideRowDelegate.hpp"
#include "KeltoApp/Shell/AppState.hpp"
#include "KeltoApp/Shell/ProjectWindow.hpp"
#include "KeltoApp/Shell/UpdateCheckState.hpp"
#include "KeltoApp/UIKit/QtRuntime.hpp"

namespace kelto::app {
namespace {

// Whole or not at all: a script reads the snapshots while they are retaken,
// and the process may end in the middle of a write.
void savePicture(const QImage& image, const QString& path) {
    // QSaveFile writes to a temporary file and replaces the target on commit(). If encoding fails,
    // commit() is not reached and the earlier picture stays.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && image.save(&file, "PNG")) {
        file.commit();
    }
}

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The title as the window shows it: the modified mark's placeholder resolved.
QString shownTitle(const QWidget& window) {
    QString title = window.windowTitle();
    title.replace(QStringLiteral("[*]"),
                  window.isWindowModified() ? QStringLiteral("*") : QString());
    return title;
}

QString qtPath(const std::filesystem::path& file) {
    return QString::fromStdString(file.string());
}

QWidget* topLevelNamed(const QString& name) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == name) {
            return window;
        }
    }
    return nullptr;
}

// The first item of any menu of the window's menu bar whose title begins
// with "Check for Updates".
const QAction* updateItem(const QWidget* window) {
    // menuWidget() is used because QMainWindow::menuBar() would create an empty bar where there is
    // none. A window of another kind is searched for a menu bar among its children.
    const auto* main = qobject_cast<const QMainWindow*>(window);
    const QMenuBar* bar = main != nullptr     ? qobject_cast<const QMenuBar*>(main->menuWidget())
                          : window != nullptr ? window->findChild<QMenuBar*>()
                                              : nullptr;
    if (bar == nullptr) {
        return nullptr;
    }
    for (const QAction* top : bar->actions()) {
        if (top->menu() == nullptr) {
            continue;
        }
        for (const QAction* item : top->menu()->actions()) {
            if (item->text().startsWith(QStringLiteral("Check for Updates"))) {
                return item;
            }
        }
    }
    return nullptr;
}

}  // namespace

Snapshots::Snapshots(AppState& app, std::filesystem::path folder, QObject* parent)
    : QObject(parent), app_(app), folder_(std::move(folder)) {
    connect(&timer_, &QTimer::timeout, this, &Snapshots::take);
}

// Failure to create the folder is ignored here; the saves then fail to open their files and write
// nothing. The first snapshot comes after one full interval, not at once.
void Snapshots::start(double seconds) {
    std::error_code ignored;
    std::filesystem::create_directories(folder_, ignored);
    // The timer counts whole milliseconds: 2.5 becomes 2500. The lower bound keeps the result at 1
    // or more, and the upper one gives 86,400,000, which still fits an int.
    timer_.start(static_cast<int>(std::lround(std::clamp(seconds, 0.001, 86400.0) * 1000)));
}

// Project windows come first in opening order, then the welcome window and the settings dialog if
// they exist. Hidden windows are included; callers check visibility themselves.
std::vector<QWidget*> Snapshots::listedWindows() const {
    std::vector<QWidget*> windows(app_.windowsInOpeningOrder().begin(),
                                  app_.windowsInOpeningOrder().end());
    for (const QString& name : {QStringLiteral("welcome"), QStringLiteral("settings")}) {
        if (QWidget* window = topLevelNamed(name)) {
            windows.push_back(window);
        }
    }
    return windows;
}

// One decimal is always written, so a frame at 0, 25 of size 1280 by 800 reads "(0.0, 25.0,
// 1280.0, 800.0)".
QString Snapshots::frameText(const QRect& frame) {
    const auto number = [](int value) { return QString::number(double(value), 'f', 1); };
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(number(frame.x()), number(frame.y()), number(frame.width()), number(frame.height()));
}

// Slashes in the object name would act as folder separators, so they become underscores: index 0
// and "project:/tmp/a" give "0-project:_tmp_a.png".
QString Snapshots::imageName(int index, const QString& objectName) {
    QString name = objectName.isEmpty() ? QStringLiteral("window") : objectName;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QString::number(index) + QLatin1Char('-') + name + QStringLiteral(".png");
}

// Chooses the window whose menu is reported: the active project window, else the welcome window,
// else the project window opened first. With none of these the result is null, which updateItem()
// accepts and windowsText() reports as "missing".
QWidget* Snapshots::menuWindow() const {
    if (auto* active = qobject_cast<ProjectWindow*>(QApplication::activeWindow())) {
        return active;
    }
    if (QWidget* welcome = topLevelNamed(QStringLiteral("welcome"))) {
        return welcome;
    }
    const std::vector<ProjectWindow*>& windows = app_.windowsInOpeningOrder();
    return windows.empty() ? nullptr : windows.front();
}

QString Snapshots::windowsText() const {
    QStringList lines;
    for (const QWidget* window : listedWindows()) {
        const QString name =
            window->objectName().isEmpty() ? QStringLiteral("-") : window->objectName();
        lines << name + QStringLiteral(" visible=") + boolText(window->isVisible()) +
                     QStringLiteral(" frame=") + frameText(window->frameGeometry()) +
                     QStringLiteral(" title=") + shownTitle(*window);
    }
    const QAction* item = updateItem(menuWindow());
    const QString menuState = item == nullptr     ? QStringLiteral("missing")
                              : item->isEnabled() ? QStringLiteral("enabled")
                                                  : QStringLiteral("disabled");
    // The updater may be absent, which counts as unable to check.
    const bool canCheck = app_.updater() != nullptr && app_.updater()->canCheck();
    // Linux has no activation policy; 0 is the one of an ordinary application.
    return lines.join(QLatin1Char('\n')) + QStringLiteral("\nactive=") +
           boolText(QApplication::applicationState() == Qt::ApplicationActive) +
           QStringLiteral(" policy=0\n") + QStringLiteral("updates-menu=") + menuState +
           QStringLiteral(" can-check=") + boolText(canCheck) + QLatin1Char('\n');
}

// Renders the full list in a temporary widget that never appears on screen, so rows scrolled out
// of view in the real window are in the picture too. The list belongs to `sheet` and goes with it
// on return.
QImage Snapshots::slideList(ProjectWindow& window) {
    constexpr int width = 280;
    constexpr int padding = 12;
    constexpr qreal scale = 2;
    QWidget sheet;
    sheet.setAttribute(Qt::WA_DontShowOnScreen);
    auto* layout = new QVBoxLayout(&sheet);
    layout->setContentsMargins(padding, padding, padding, padding);
    auto* list = new SlideListView(window.bridge(), QtRuntime::application(), &sheet);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(list);
    // Starts the height with what is not a row: the list's frame at top and bottom, and the strip
    // that holds the add button.
    int rows = 2 * list->frameWidth() + list->addSlideButton().parentWidget()->sizeHint().height();
    QStyleOptionViewItem option;
    // Rows are measured at the width left inside the padding, 280 - 24 = 256. The height is 0
    // because the delegate is asked for it.
    option.rect = QRect(0, 0, width - 2 * padding, 0);
    // The model has two levels, so each section's own row is added and then the rows under it.
    for (int section = 0; section < list->rows().rowCount(); ++section) {
        const QModelIndex parent = list->rows().index(section, 0);
        rows += list->rowDelegate().sizeHint(option, parent).height();
        for (int row = 0; row < list->rows().rowCount(parent); ++row) {
            rows +=
                list->rowDelegate().sizeHint(option, list->rows().index(row, 0, parent)).height();
        }
    }
    sheet.setFixedSize(width, rows + 2 * padding);
    // The widget is never shown, so styling and layout are forced here; otherwise the list might
    // be drawn before it has its final size.
    sheet.ensurePolished();
    layout->activate();

    // Two image pixels per widget unit, so the 280 wide sheet gives a picture 560 pixels wide.
    QImage image(sheet.size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    // render() is asked for the children only, so the window's background has to be painted first.
    image.fill(sheet.palette().color(QPalette::Window));
    sheet.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

void Snapshots::take() {
    QSaveFile text(qtPath(folder_ / "windows.txt"));
    if (text.open(QIODevice::WriteOnly)) {
        text.write(windowsText().toUtf8());
        text.commit();
    }
    // The sidebar numbers follow the order of openWindows(), not that of the window list, so
    // "sidebar-0" and the picture starting with "0-" may show different projects.
    const std::vector<ProjectWindow*> byPath = app_.openWindows();
    for (std::size_t index = 0; index < byPath.size(); ++index) {
        savePicture(slideList(*byPath[index]),
                    qtPath(folder_ / ("sidebar-" + std::to_string(index) + ".png")));
    }
    const std::vector<QWidget*> windows = listedWindows();
    for (std::size_t index = 0; index < windows.size(); ++index) {
        QWidget* window = windows[index];
        // A hidden window gets no picture but keeps its index. The number in a file name is
        // therefore the window's line in windows.txt, counted from 0, and numbers may be skipped.
        if (window->isVisible()) {
            savePicture(window->grab().toImage(),
                        qtPath(folder_) + QLatin1Char('/') +
                            imageName(static_cast<int>(index), window->objectName()));
        }
    }
}

}  // namespace kelto::app
