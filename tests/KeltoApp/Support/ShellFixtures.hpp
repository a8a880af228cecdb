#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QSettings>
#include <filesystem>

#include "KeltoKit/Store/FileProjectStore.hpp"

#include "KeltoApp/DocumentSupport/FixturePackage.hpp"
#include "KeltoApp/Shell/AppState.hpp"
#include "KeltoApp/Shell/ProjectWindow.hpp"

namespace kelto::testing {

// The fixture's sample project with a red background behind its first slide,
// so that the slide's picture is red wherever its texts are not.
inline Project redSlideProject() {
    Project project = FixturePackage::sampleProject();
    project.slides.front().background = Fill{Fill::Solid{RGBColor(1, 0, 0, 1)}};
    return project;
}

inline std::filesystem::path makePackage(const std::filesystem::path& path,
                                         const Project& project = redSlideProject()) {
    FileProjectStore(path).create(project);
    return path;
}

// The settings the shell keeps between runs, emptied, so that every test
// starts as on a first launch.
inline void forgetShellSettings() {
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "Kelto", "Kelto").clear();
}

// Closes every window of the app state and lets Qt delete them.
inline void closeAll(app::AppState& app) {
    for (app::ProjectWindow* window : app.openWindows()) {
        window->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace kelto::testing
