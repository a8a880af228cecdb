#pragma once

#include <QMainWindow>
#include <array>
#include <filesystem>
#include <memory>
#include <string>

class QAction;
class QSplitter;
class QToolBar;
class QUndoStack;

namespace kelto::app {

class AppState;
class DemoDriver;
class DialogUiHooks;
class InsertMenu;
class MenuState;
class ModelBridge;
class ProjectFontsInQt;
class TargetControls;
class ProjectModel;
class UndoStackSink;

// The window of one open package: its document model, a three-pane splitter
// (slide list, the slide, the inspector) over the brand's paper colour, the
// toolbar and the menus, and a title that follows the project. Owned by
// AppState, which deletes it after it closed.
//
// Named "project:" and the package's real path. Outside demo mode its frame
// and the splitter's positions are kept in the user's settings; in demo mode
// its content has exactly the demo size, centred on the screen.
class ProjectWindow final : public QMainWindow {
    Q_OBJECT

public:
    // Loads the package into a new model and builds its window, not yet
    // shown; none after telling the user why the package cannot be opened.
    static std::unique_ptr<ProjectWindow> make(const std::filesystem::path& package, AppState& app);
    ~ProjectWindow() override;

    ProjectModel& model() const { return *model_; }
    ModelBridge& bridge() const { return *bridge_; }
    const std::filesystem::path& package() const { return package_; }
    QUndoStack& undoStack() const;
    QSplitter& panes() const { return *panes_; }
    QToolBar& toolbar() const { return *toolbar_; }
    TargetControls& targetControls() const { return *targetControls_; }
    InsertMenu& insertMenu() const { return *insertMenu_; }
    MenuState& menus() const { return *menus_; }
    // In demo mode only; polls until the window closes.
    DemoDriver* demoDriver() const { return demoDriver_; }

    void bringToFront();

    // "<app name> — <folder name>", or the folder alone for an empty name.
    static QString title(const std::string& appName, const std::string& folderName);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    ProjectWindow(std::filesystem::path package, AppState& app,
                  std::unique_ptr<DialogUiHooks> hooks, std::unique_ptr<ProjectModel> model);
    void buildPanes();
    void buildToolbar();
    // A side pane is shown when it is neither hidden nor collapsed to
    // nothing by a drag of the splitter or by a restored split.
    bool paneShown(int pane) const;
    // Shows a side pane at the width it last had, or its default, whatever
    // hid it; hiding keeps that width.
    void setPaneShown(int pane, bool shown);
    void rememberPaneWidths();
    void updatePaneToggles();
    void placeWindow();
    void saveFrame();
    void updateTitle();

    AppState& app_;
    std::filesystem::path package_;
    // Declared in the order they depend on each other: each outlives the
    // ones after it.
    std::unique_ptr<DialogUiHooks> hooks_;
    std::unique_ptr<UndoStackSink> undoSink_;
    std::unique_ptr<ProjectModel> model_;
    std::unique_ptr<ModelBridge> bridge_;
    std::unique_ptr<ProjectFontsInQt> fonts_;
    QSplitter* panes_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    TargetControls* targetControls_ = nullptr;
    InsertMenu* insertMenu_ = nullptr;
    MenuState* menus_ = nullptr;
    // By pane, left to right; the slide's pane has neither.
    std::array<QAction*, 3> paneToggles_{};
    std::array<int, 3> paneWidths_{};
    DemoDriver* demoDriver_ = nullptr;
    bool closed_ = false;
};

}  // namespace kelto::app
