/*
 * Turns any request for a folder into at most one window per package: the folder is resolved to a
 * package, the package to a key, and the key is looked up in the window table before a window is
 * made. The table owns the windows, while the opening-order list holds plain pointers to the same
 * ones, so both must change together. The recent list and the open list are written to the
 * settings as they change, except in demo mode. Quitting raises a flag before any window closes,
 * and the close handler reads it to leave the stored open list alone.
 */
#include "KeltoApp/Shell/AppState.hpp"

#include <QApplication>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <system_error>

#include "KeltoKit/Platform/Text/EchoedText.hpp"
#include "KeltoKit/Store/FileProjectStore.hpp"

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Document/UiHooks.hpp"
#include "KeltoApp/Shell/ProjectWindow.hpp"

namespace kelto::app {
namespace {

const QString recentKey = QStringLiteral("recentProjects");
const QString openKey = QStringLiteral("openProjects");

// Absolute, "." and ".." removed, no trailing "/"; links kept.
std::filesystem::path standardized(const std::filesystem::path& path) {
    // The error_code overload reports a failure instead of throwing; the path is then normalised
    // as it was given.
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) {
        absolute = path;
    }
    absolute = absolute.lexically_normal();
    // A trailing "/" leaves an empty last component: "/a/b/" becomes "/a/b". The root also gets
    // here, but its parent is itself, so it stays "/".
    if (absolute.has_parent_path() && absolute.filename().empty()) {
        absolute = absolute.parent_path();
    }
    return absolute;
}

// Only the presence of project.json counts, not its content. A lookup that fails, for lack of
// permission for instance, reads as no package.
bool isPackage(const std::filesystem::path& folder) {
    std::error_code error;
    return std::filesystem::exists(folder / "project.json", error);
}

// Keeps the order of the stored paths. A setting that was never written arrives as an empty list
// and gives no packages.
std::vector<std::filesystem::path> packagesIn(const QStringList& paths) {
    std::vector<std::filesystem::path> packages;
    for (const QString& path : paths) {
        const std::filesystem::path package(path.toStdString());
        if (isPackage(package)) {
            packages.push_back(package);
        }
    }
    return packages;
}

// Standardising first gives "b" for "/a/b/" and the working folder's own name for ".", where the
// bare path would give nothing useful to show.
std::string lastComponent(const std::filesystem::path& path) {
    return standardized(path).filename().string();
}

}  // namespace

// Resolving links needs the package to exist on disk. For one that does not, the fallback keeps
// links as written, so two spellings through a link then give two keys.
std::string packageKey(const std::filesystem::path& package) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(package, error);
    return error ? standardized(package).string() : real.string();
}

std::string unsavedPackageLine(const UnsavedPackage& unsaved) {
    // The reason's own line breaks read as spaces; any other control
    // character, and every one in the folder's name, is shown escaped, so
    // that a name cannot recolour the terminal or retitle its window.
    std::string reason = unsaved.reason;
    // This has to run before the escaping below, which would otherwise show the line breaks as
    // escapes: "Disk full\nTry again" reads "Disk full Try again".
    std::replace_if(
        reason.begin(), reason.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return "kelto-editor: The edits to " + inertText(unsaved.package.string()) +
           " were not saved: " + inertText(reason) + "\n";
}

// The recent list is read from settings_, so settings_ must stay declared before recents_ in the
// class. Demo mode reads the stored list too; only writing is held back.
AppState::AppState(UiHooks& hooks, PackageChooser choosePackage,
                   std::optional<QSizeF> demoWindowSize)
    : hooks_(hooks),
      choosePackage_(std::move(choosePackage)),
      settings_(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Kelto"),
                QStringLiteral("Kelto")),
      recents_(packagesIn(settings_.value(recentKey).toStringList())),
      demoWindowSize_(demoWindowSize) {}

AppState::~AppState() = default;

std::optional<std::filesystem::path> AppState::resolveProject(const std::filesystem::path& folder) {
    const std::filesystem::path given = standardized(folder);
    const std::vector<std::filesystem::path> found = FileProjectStore::projects(given, 4);
    if (found.size() == 1) {
        return found.front();
    }
    if (found.empty()) {
        hooks_.alert("No Kelto project in " + lastComponent(given),
                     "Choose a .kelto folder, or a folder that has one inside. To start one, use "
                     "New Project…, or ask Claude in your app's repo to make App Store screenshots "
                     "with Kelto.");
        return std::nullopt;
    }
    PackageQuestion question{
        .title = lastComponent(given) + " has " + std::to_string(found.size()) + " Kelto projects",
        .informativeText = "Which one do you want to open?",
    };
    // Choices are shown relative to the folder: for "/w", the package "/w/app/Shop.kelto" is
    // listed as "app/Shop.kelto". A path that does not start with the prefix is shown whole.
    const std::string prefix = given.string() + "/";
    for (const std::filesystem::path& package : found) {
        const std::string path = package.string();
        question.choices.push_back(path.starts_with(prefix) ? path.substr(prefix.size()) : path);
    }
    const std::optional<std::size_t> chosen = choosePackage_(question);
    // The index comes from a callback, so one past the end is treated like a cancel rather than
    // used. Choices were added in the order of found, which makes the index valid for both.
    if (!chosen || *chosen >= found.size()) {
        return std::nullopt;
    }
    return found[*chosen];
}

std::optional<std::filesystem::path> AppState::chooseProject() {
    const std::optional<std::filesystem::path> chosen =
        hooks_.chooseFile(FileRequest{.title = "Open Kelto Project", .chooseFolders = true});
    if (!chosen) {
        return std::nullopt;
    }
    return resolveProject(*chosen);
}

void AppState::open(const std::filesystem::path& folder) {
    const std::optional<std::filesystem::path> package = resolveProject(folder);
    if (!package) {
        return;
    }
    const std::string key = packageKey(*package);
    // A package that is open already only has its window raised; neither the opening order nor the
    // stored open list changes.
    if (const auto open = windows_.find(key); open != windows_.end()) {
        open->second->bringToFront();
        closeWelcome();
        return;
    }
    std::unique_ptr<ProjectWindow> window = ProjectWindow::make(*package, *this);
    // No window means nothing was registered or stored, and the welcome window stays on screen for
    // another try.
    if (!window) {
        return;
    }
    // Taken before the move below empties the pointer. The window is in both collections before it
    // is shown, so lookups made while it appears find it.
    ProjectWindow& shown = *window;
    windows_.emplace(key, std::move(window));
    openingOrder_.push_back(&shown);
    shown.show();
    saveOpenProjects();
    closeWelcome();
}

void AppState::reopenLastSession() {
    // The list is a copy read once. Each open rewrites the stored list with only the windows
    // opened so far, which therefore cannot shorten this loop.
    for (const std::filesystem::path& package : lastSession()) {
        open(package);
    }
}

void AppState::noteRecent(const std::filesystem::path& package) {
    if (demoWindowSize_) {
        return;
    }
    // One entry per package however its path was written: links resolved.
    const std::filesystem::path entry(packageKey(package));
    // Removing the entry before inserting it moves a known package to the front: noting c in a, b,
    // c gives c, a, b. With twelve others stored, a new one makes thirteen and the resize drops
    // the oldest.
    std::erase(recents_, entry);
    recents_.insert(recents_.begin(), entry);
    if (recents_.size() > maximumRecents) {
        recents_.resize(maximumRecents);
    }
    QStringList paths;
    for (const std::filesystem::path& recent : recents_) {
        paths << QString::fromStdString(recent.string());
    }
    settings_.setValue(recentKey, paths);
}

void AppState::windowClosed(ProjectWindow& window) {
    const auto entry = std::find_if(windows_.begin(), windows_.end(),
                                    [&](const auto& open) { return open.second.get() == &window; });
    // A window that is not in the table is ignored, so a repeated call for the same window does
    // nothing.
    if (entry == windows_.end()) {
        return;
    }
    std::erase(openingOrder_, &window);
    // Qt is still inside the window's close when it tells us: delete it later.
    entry->second.release()->deleteLater();
    // The release above left a null pointer in this entry. It must go before the open list is
    // stored, or the closed package would be stored as open, and before anything walks the table
    // and follows the pointer.
    windows_.erase(entry);
    if (terminating_) {
        return;
    }
    saveOpenProjects();
    if (windows_.empty()) {
        showWelcome();
    }
}

// Compares addresses, so an equal copy of a model finds no window.
ProjectWindow* AppState::windowOf(const ProjectModel& model) const {
    for (const auto& [key, window] : windows_) {
        if (&window->model() == &model) {
            return window.get();
        }
    }
    return nullptr;
}

QSettings* AppState::writableSettings() {
    return demoWindowSize_ ? nullptr : &settings_;
}

void AppState::showWelcome() {
    if (showWelcome_) {
        showWelcome_();
    }
}

void AppState::showPreferences() {
    if (showPreferences_) {
        showPreferences_();
    }
}

void AppState::closeWelcome() {
    // A welcome window that exists but is hidden is passed over. The loop ends after the close,
    // which could have deleted other widgets in the list.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QStringLiteral("welcome") && window->isVisible()) {
            window->close();
            return;
        }
    }
}

std::vector<ProjectModel*> AppState::openModels() const {
    std::vector<ProjectModel*> models;
    for (const auto& [key, window] : windows_) {
        models.push_back(&window->model());
    }
    return models;
}

std::vector<ProjectWindow*> AppState::openWindows() const {
    std::vector<ProjectWindow*> windows;
    for (const auto& [key, window] : windows_) {
        windows.push_back(window.get());
    }
    return windows;
}

bool AppState::closeAllForQuit(Asking asking) {
    terminating_ = true;
    for (ProjectWindow* window : openWindows()) {
        ProjectModel& model = window->model();
        if (asking == Asking::silent) {
            // A failed save is noted and the loop goes on, so one package cannot keep the others
            // from being written.
            if (!model.flush()) {
                const std::string reason = model.lastSaveError().value_or("No save wrote them.");
                unsavedAtQuit_.push_back({window->package(), reason});
            }
        } else if (!model.flushAsking(ProjectModel::Closing::quit)) {
            // Cancelling at the third of three windows leaves the first two saved and all three
            // open. The flag must drop again, or later closes would no longer update the open
            // list.
            terminating_ = false;
            return false;
        }
    }
    // Closing removes the window from the table, so walk a copy.
    for (ProjectWindow* window : openWindows()) {
        window->close();
    }
    return true;
}

std::vector<std::filesystem::path> AppState::lastSession() const {
    return packagesIn(settings_.value(openKey).toStringList());
}

void AppState::saveOpenProjects() {
    if (demoWindowSize_) {
        return;
    }
    // The keys are stored, so links are already resolved. Closing the last window outside a quit
    // stores an empty list, and the next launch then has nothing to reopen.
    QStringList paths;
    for (const auto& [key, window] : windows_) {
        paths << QString::fromStdString(key);
    }
    paths.sort();
    settings_.setValue(openKey, paths);
}

}  // namespace kelto::app
