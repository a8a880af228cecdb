#pragma once

#include <functional>

#include "KeltoKit/Setup/AgentSetup.hpp"

#include "KeltoApp/Shell/MenuFactory.hpp"

class QWidget;

namespace kelto::app {

class AppState;
class ProjectModel;
class UiHooks;

// The model the menu commands act on: the given window's when it is a
// project window, else the model of the project window active last.
ProjectModel* commandModel(QWidget* activeWindow, const AppState& app);

// Moves the selection `direction` slides on in project order, stopping at
// either end. Nothing without a model, or while no slide is selected (a
// creative is never reached this way).
void stepSlide(ProjectModel* model, int direction);

// Zooms to the model's next stop in `direction` (in when above 0) in the
// current mode; nothing at the last stop.
void zoomByStop(ProjectModel& model, int direction);

// Whether an export may start: none runs yet and the project has slides or
// creatives (the exporter writes both).
bool canExport(const ProjectModel& model);

// Whether the base design has looks, counted on the base also while a look
// is shown.
bool hasLooksToExport(const ProjectModel& model);

// Links the command-line program into a bin folder and tells the user how
// it went, the engine's own message on failure.
void installCommandLineTool(UiHooks& hooks, const AgentSetup::Environment& environment);

// "About Kelto": the icon, the version and what Kelto does.
void showAbout(QWidget* parent);

// The menu commands of the application, for the menu bar of a window whose
// own close is `closeWindow`.
MenuCommands appMenuCommands(AppState& app, std::function<void()> closeWindow);

}  // namespace kelto::app
