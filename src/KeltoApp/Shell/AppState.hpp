#pragma once

#include <QSettings>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KeltoApp/Shell/PackagePicker.hpp"

namespace kelto::app {

class ProjectModel;
class ProjectWindow;
class UiHooks;

// The editor's application-wide state, on the GUI thread: one project window
// per open package, the recent packages and the packages open at the last
// quit (both in the user's settings), the model of the window that was active
// last, and whether the application is quitting. Every way of opening a
// package ends in `open`.
class AppState {
public:
    // Asks which of several packages to open; none when the user cancels.
    using PackageChooser = std::function<std::optional<std::size_t>(const PackageQuestion&)>;

    static constexpr std::size_t maximumRecents = 12;

    // `hooks` tells the user why nothing opens and runs the open dialog.
    AppState(UiHooks& hooks, PackageChooser choosePackage);
    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // Opens the package at or under `folder` in its own window, or brings
    // its window to the front when it is open already: one window per
    // package, however the path reaches it (a symbolic link included).
    void open(const std::filesystem::path& folder);

    // The one package to open for a folder: the folder itself when it is a
    // package, else the only package up to four levels below it, else the
    // one the user picks. None after telling the user there is none, or
    // when the user cancels.
    std::optional<std::filesystem::path> resolveProject(const std::filesystem::path& folder);

    // The open dialog, resolved as above.
    std::optional<std::filesystem::path> chooseProject();

    // Puts the package at the front of the recent packages and stores them.
    void noteRecent(const std::filesystem::path& package);

    // Forgets a window that closed; it is deleted once control returns to
    // the event loop, since this is called from inside its close.
    void windowClosed(ProjectWindow& window);

    // The models of the open windows, by package path.
    std::vector<ProjectModel*> openModels() const;
    std::vector<ProjectWindow*> openWindows() const;

    ProjectModel* activeModel() const { return activeModel_; }
    void setActiveModel(ProjectModel* model) { activeModel_ = model; }

    bool isTerminating() const { return terminating_; }

    // Quitting: from now on closing windows no longer rewrites the open
    // list. Each window saves what its model has not written, asking the
    // user when that fails; false when the user cancelled, which keeps that
    // window and the application.
    bool closeAllForQuit();

    const std::vector<std::filesystem::path>& recents() const { return recents_; }

    // The packages that were open at the last quit, in path order.
    std::vector<std::filesystem::path> lastSession() const;

    UiHooks& hooks() { return hooks_; }

private:
    void saveOpenProjects();

    UiHooks& hooks_;
    PackageChooser choosePackage_;
    QSettings settings_;
    std::vector<std::filesystem::path> recents_;
    // Keyed by the package's real path, symbolic links resolved.
    std::map<std::string, std::unique_ptr<ProjectWindow>> windows_;
    ProjectModel* activeModel_ = nullptr;
    bool terminating_ = false;
};

// The key of a package among the open windows: its real path, or its
// absolute standardised path when it cannot be resolved.
std::string packageKey(const std::filesystem::path& package);

}  // namespace kelto::app
