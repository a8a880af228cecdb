#pragma once

#include <QMainWindow>
#include <filesystem>
#include <memory>
#include <string>

class QSplitter;
class QUndoStack;

namespace kelto::app {

class AppState;
class DialogUiHooks;
class ModelBridge;
class ProjectModel;
class UndoStackSink;

// The window of one open package: its document model, a three-pane splitter
// (slide list, the slide, its texts) over the brand's paper colour, the
// menus, and a title that follows the project. Owned by AppState, which
// deletes it after it closed.
class ProjectWindow final : public QMainWindow {
    Q_OBJECT

public:
    // Loads the package into a new model and builds its window, not yet
    // shown; none after telling the user why the package cannot be opened.
    static std::unique_ptr<ProjectWindow> make(const std::filesystem::path& package, AppState& app);
    ~ProjectWindow() override;

    ProjectModel& model() const { return *model_; }
    const std::filesystem::path& package() const { return package_; }
    QUndoStack& undoStack() const;
    QSplitter& panes() const { return *panes_; }

    void bringToFront();

    // Closes the window as part of quitting: a save that fails asks with
    // "Quit Without Saving". False when the user kept the window.
    bool closeForQuit();

    // "<app name> — <folder name>", or the folder alone for an empty name.
    static QString title(const std::string& appName, const std::string& folderName);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    ProjectWindow(std::filesystem::path package, AppState& app,
                  std::unique_ptr<DialogUiHooks> hooks, std::unique_ptr<ProjectModel> model);
    void buildPanes();
    void updateTitle();

    AppState& app_;
    std::filesystem::path package_;
    // Declared in the order they depend on each other: each outlives the
    // ones after it.
    std::unique_ptr<DialogUiHooks> hooks_;
    std::unique_ptr<UndoStackSink> undoSink_;
    std::unique_ptr<ProjectModel> model_;
    std::unique_ptr<ModelBridge> bridge_;
    QSplitter* panes_ = nullptr;
    bool quitting_ = false;
    bool closed_ = false;
};

}  // namespace kelto::app
