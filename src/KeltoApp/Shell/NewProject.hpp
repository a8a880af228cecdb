#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "KeltoKit/Model/Project.hpp"

class QWidget;

namespace kelto::app {

class AppState;
class UiHooks;

// Starting a package from nothing: where the user puts it, what it is
// called, and the project it starts with.
namespace NewProject {

// The package for the name the user gave: ".kelto" appended unless the
// extension is exactly "kelto" ("MyApp.KELTO" becomes "MyApp.KELTO.kelto").
std::filesystem::path packagePath(const std::filesystem::path& chosen);

// The app name of a package: its folder's name without the last extension.
std::string appName(const std::filesystem::path& package);

// English, the 6.9-inch iPhone, the default theme and no slides.
Project project(const std::string& appName);

// Creates the package; an existing project.json is never replaced. The
// error's own text in an alert, and none, when that fails.
std::optional<std::filesystem::path> create(const std::filesystem::path& chosen, UiHooks& hooks);

// Asks where to put the package, creates it and opens it. Cancelling does
// nothing.
void run(AppState& app, QWidget* parent);

}  // namespace NewProject
}  // namespace kelto::app
