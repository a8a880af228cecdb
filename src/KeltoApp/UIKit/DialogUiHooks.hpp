#pragma once

#include <QPointer>
#include <QWidget>

#include "KeltoApp/Document/UiHooks.hpp"

namespace kelto::app {

// The moments the document model needs the user, as Qt's dialogs: modal to
// the window they are made for (or to the application without one), titled
// with the application's name.
class DialogUiHooks final : public UiHooks {
public:
    explicit DialogUiHooks(QWidget* window = nullptr) : window_(window) {}

    // The window is often made after the model that asks through the hooks.
    void setWindow(QWidget* window) { window_ = window; }

    std::optional<std::filesystem::path> chooseFile(const FileRequest& request) override;

    // The buttons in the question's order, the first the default; Escape
    // chooses "Cancel" when there is one. A dialog closed without a button
    // counts as the last button.
    std::size_t ask(const Question& question) override;

    void alert(const std::string& title, const std::string& informativeText) override;

    // Opens the folder in the file manager: a folder itself, a file's folder.
    // A file is never opened itself, because opening runs whatever program
    // the desktop gives its type, and the path may come from the project.
    bool reveal(const std::filesystem::path& path) override;

private:
    QPointer<QWidget> window_;
};

}  // namespace kelto::app
