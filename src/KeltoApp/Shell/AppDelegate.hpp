#pragma once

#include <QPalette>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QSettings;

namespace kelto::app {

class AppState;
class QuitSignals;
class Snapshots;

// What the editor does around its windows: the look before the first
// window, what opens at launch, the diagnostic snapshots, and the order of
// things at quit. Folders reach the editor only on its command line; a
// second launch is a second process, which the package lock and the merge
// on save keep safe.
class AppDelegate {
public:
    explicit AppDelegate(AppState& app);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The application icon and the stored appearance, against the palette
    // the platform theme gave at start.
    void willFinishLaunching(const QSettings& settings);

    // Opens the folders named in `arguments` (the program's own first), or
    // the packages open at the last quit when none names a folder, and the
    // welcome window when no project window opened; then, given a snapshot
    // folder, takes snapshots at the given interval.
    void didFinishLaunching(const std::vector<std::string>& arguments,
                            const std::filesystem::path& workingFolder,
                            std::optional<std::string_view> snapshotFolder,
                            std::optional<std::string_view> intervalValue);

    // Quitting however it comes (Quit, the session's end, SIGTERM or SIGINT,
    // the application's end): every model writes first, then the windows
    // close. Where no one is asked, each package whose edits could not be
    // written gets a line on standard error, for the journal and whoever
    // sent the signal; the program's exit status says so too (see main).
    void connectQuit();

    Snapshots* snapshots() const { return snapshots_.get(); }
    // The palette the platform theme gave at start, the "System" appearance.
    const QPalette& platformPalette() const { return platformPalette_; }

private:
    void quitSilently();

    AppState& app_;
    QPalette platformPalette_;
    std::unique_ptr<Snapshots> snapshots_;
    std::unique_ptr<QuitSignals> quitSignals_;
    // How many of the app state's unsaved packages have their line written.
    std::size_t unsavedReported_ = 0;
};

}  // namespace kelto::app
