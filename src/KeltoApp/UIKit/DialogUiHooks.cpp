/*
 * Puts the document model's questions to the user through Qt and hands the answers back as plain
 * values: an optional path, a button index or a success flag. The choosers and message boxes block
 * until the user closes them, so the caller gets its answer from the call itself. All of them take
 * `window_` as parent, which turns null when that window is destroyed; later dialogs then simply
 * have no parent.
 */
#include "KeltoApp/UIKit/DialogUiHooks.hpp"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QUrl>
#include <system_error>

namespace kelto::app {
namespace {

QString qText(const std::string& text) {
    return QString::fromStdString(text);
}

std::filesystem::path pathOf(const QString& text) {
    return std::filesystem::path(text.toStdString());
}

// "*.png *.PNG *.jpg *.JPG": the file system's names are case-sensitive, the
// user's files rarely agree on a case.
QString nameFilter(const std::vector<std::string>& extensions) {
    // An empty filter makes the file dialog show every file.
    if (extensions.empty()) {
        return {};
    }
    QStringList patterns;
    for (const std::string& extension : extensions) {
        const QString lower = qText(extension).toLower();
        // Lowered first, so "png" and "PNG" both give "*.png *.PNG".
        patterns << QStringLiteral("*.") + lower << QStringLiteral("*.") + lower.toUpper();
    }
    return QCoreApplication::translate("DialogUiHooks", "Files (%1)").arg(patterns.join(' '));
}

}  // namespace

std::optional<std::filesystem::path> DialogUiHooks::chooseFile(const FileRequest& request) {
    const QString start =
        request.startFolder ? QString::fromStdString(request.startFolder->string()) : QString();
    const QString chosen =
        request.chooseFolders
            ? QFileDialog::getExistingDirectory(window_, qText(request.title), start)
            : QFileDialog::getOpenFileName(window_, qText(request.title), start,
                                           nameFilter(request.extensions));
    // Qt reports a cancelled dialog as an empty string.
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return pathOf(chosen);
}

std::size_t DialogUiHooks::ask(const Question& question) {
    QMessageBox box(window_);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QCoreApplication::applicationName());
    box.setText(qText(question.title));
    box.setInformativeText(qText(question.informativeText));
    std::vector<QPushButton*> buttons;
    for (const std::string& title : question.buttons) {
        const bool cancels = title == "Cancel";
        // The first button accepts whatever its title, because `buttons` is still empty when its
        // role is chosen. Roles affect only the layout; the answer comes from the order in
        // `buttons`.
        buttons.push_back(box.addButton(qText(title), buttons.empty() ? QMessageBox::AcceptRole
                                                      : cancels       ? QMessageBox::RejectRole
                                                                      : QMessageBox::ActionRole));
        if (cancels) {
            box.setEscapeButton(buttons.back());
        }
    }
    // Without this branch `front()` and `size() - 1` below would work on an empty vector.
    if (buttons.empty()) {
        box.addButton(QMessageBox::Ok);
        box.exec();
        return 0;
    }
    box.setDefaultButton(buttons.front());
    box.exec();
    // Compared by pointer, since the platform may arrange the buttons by role: for "Replace",
    // "Keep", "Cancel", Escape yields 2.
    for (std::size_t index = 0; index < buttons.size(); ++index) {
        if (box.clickedButton() == buttons[index]) {
            return index;
        }
    }
    return buttons.size() - 1;
}

void DialogUiHooks::alert(const std::string& title, const std::string& informativeText) {
    QMessageBox box(window_);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QCoreApplication::applicationName());
    box.setText(qText(title));
    box.setInformativeText(qText(informativeText));
    box.addButton(QMessageBox::Ok);
    box.exec();
}

bool DialogUiHooks::reveal(const std::filesystem::path& path) {
    // With an error code a missing path does not throw; it counts as no folder, and its parent is
    // opened.
    std::error_code error;
    const std::filesystem::path folder =
        std::filesystem::is_directory(path, error) ? path : path.parent_path();
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
}

}  // namespace kelto::app
