#pragma once

#include <QSettings>
#include <QSizeF>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Setup/AgentSetup.hpp"

#include "KeltoApp/Shell/PackagePicker.hpp"

namespace kelto::app {

class ProjectModel;
class ProjectWindow;
class UiHooks;
class Updater;

// The editor's application-wide state, on the GUI thread: one project window
// per open package, the recent packages and the packages open at the last
// quit (both in the user's settings), the model of the window that was active
// last, and whether the application is quitting. Every way of opening a
// package ends in `open`.
//
// In demo mode a script drives the windows: they take the demo size, and
// nothing of the session reaches the settings.
// A package whose edits a quit could not write, and why.
struct UnsavedPackage {
    std::filesystem::path package;
    std::string reason;  // a complete sentence
};

// The line standard error gets for it: the package's path and the reason,
// on one line whatever the reason holds, with every control character of
// either shown as an escape that a terminal does not act on.
std::string unsavedPackageLine(const UnsavedPackage& unsaved);

class AppState {
public:
    // Asks which of several packages to open; none when the user cancels.
    using PackageChooser = std::function<std::optional<std::size_t>(const PackageQuestion&)>;

    static constexpr std::size_t maximumRecents = 12;

    // Whether closing for quit may ask the user about an edit that could
    // not be saved: only when the user chose Quit.
    enum class Asking { interactive, silent };

    // `hooks` tells the user why nothing opens and runs the open dialog. A
    // demo window size means demo mode, fixed for the life of the state.
    AppState(UiHooks& hooks, PackageChooser choosePackage,
             std::optional<QSizeF> demoWindowSize = std::nullopt);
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

    // Puts the package at the front of the recent packages and stores them;
    // nothing in demo mode.
    void noteRecent(const std::filesystem::path& package);

    // Opens the packages that were open at the last quit, in path order;
    // those whose project.json is gone are skipped without a word.
    void reopenLastSession();

    // Forgets a window that closed; it is deleted once control returns to
    // the event loop, since this is called from inside its close.
    void windowClosed(ProjectWindow& window);

    // The models of the open windows, by package path.
    std::vector<ProjectModel*> openModels() const;
    std::vector<ProjectWindow*> openWindows() const;
    // The same windows in the order they were opened.
    const std::vector<ProjectWindow*>& windowsInOpeningOrder() const { return openingOrder_; }
    // The window showing `model`; none for a model of no open window.
    ProjectWindow* windowOf(const ProjectModel& model) const;

    ProjectModel* activeModel() const { return activeModel_; }
    void setActiveModel(ProjectModel* model) { activeModel_ = model; }

    bool isTerminating() const { return terminating_; }

    // Quitting: from now on closing windows no longer rewrites the open list
    // nor brings back the welcome window. Every model writes what it has not
    // written first, then the windows close, so the open list keeps them
    // all. When a save fails and the user is asked and cancels, nothing
    // closes, quitting is off again, and the result is false. Silently,
    // no one is there to answer: a package whose edits no save could write
    // is added to `unsavedAtQuit` and its window closes all the same.
    bool closeAllForQuit(Asking asking = Asking::interactive);
    // The packages silent quits closed with edits no save could write, in
    // the order they were closed.
    const std::vector<UnsavedPackage>& unsavedAtQuit() const { return unsavedAtQuit_; }

    const std::vector<std::filesystem::path>& recents() const { return recents_; }

    // The packages that were open at the last quit, in path order.
    std::vector<std::filesystem::path> lastSession() const;

    UiHooks& hooks() { return hooks_; }

    const std::optional<QSizeF>& demoWindowSize() const { return demoWindowSize_; }
    // The user's settings, for the windows' frames and splits; none in demo
    // mode, which writes none.
    QSettings* writableSettings();

    // The welcome window sets how it is brought back; closing the last
    // project window outside a quit runs it.
    void setShowWelcome(std::function<void()> showWelcome) {
        showWelcome_ = std::move(showWelcome);
    }
    bool canShowWelcome() const { return static_cast<bool>(showWelcome_); }
    void showWelcome();
    // Closes the top-level window named "welcome" when one is open.
    static void closeWelcome();

    // How the settings dialog is brought up; none leaves "Preferences…" off.
    void setShowPreferences(std::function<void()> showPreferences) {
        showPreferences_ = std::move(showPreferences);
    }
    bool canShowPreferences() const { return static_cast<bool>(showPreferences_); }
    void showPreferences();

    // What the agent's set-up reads and changes: the process's own in the
    // editor, folders of their own in tests. Empty until set, which finds
    // nothing and can change nothing.
    const AgentSetup::Environment& agentEnvironment() const { return agentEnvironment_; }
    void setAgentEnvironment(AgentSetup::Environment environment) {
        agentEnvironment_ = std::move(environment);
    }

    // None on Linux, where the distribution's package manager updates the
    // editor; set by tests and by whatever brings updates one day.
    Updater* updater() const { return updater_; }
    void setUpdater(Updater* updater) { updater_ = updater; }

private:
    void saveOpenProjects();

    UiHooks& hooks_;
    PackageChooser choosePackage_;
    QSettings settings_;
    std::vector<std::filesystem::path> recents_;
    // Keyed by the package's real path, symbolic links resolved.
    std::map<std::string, std::unique_ptr<ProjectWindow>> windows_;
    std::vector<ProjectWindow*> openingOrder_;
    ProjectModel* activeModel_ = nullptr;
    bool terminating_ = false;
    std::vector<UnsavedPackage> unsavedAtQuit_;
    std::optional<QSizeF> demoWindowSize_;
    std::function<void()> showWelcome_;
    std::function<void()> showPreferences_;
    AgentSetup::Environment agentEnvironment_{
        .isWritable = [](const std::filesystem::path&) { return false; }};
    Updater* updater_ = nullptr;
};

// The key of a package among the open windows: its real path, or its
// absolute standardised path when it cannot be resolved.
std::string packageKey(const std::filesystem::path& package);

}  // namespace kelto::app
