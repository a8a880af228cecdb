#pragma once

#include "KeltoKit/Setup/AgentSetup.hpp"

#include "KeltoApp/Shell/MenuFactory.hpp"

class QWidget;

namespace kelto::app {

class AppState;
class ProjectModel;
class UiHooks;

// The model the menu commands act on: the active window's when it is a
// project window, else that of the window whose menu bar it is, else the
// model of the project window active last. Without a window manager no
// window may ever be active, and a menu bar then still acts on its window.
ProjectModel* commandModel(QWidget* activeWindow, QWidget* menuWindow, const AppState& app);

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

// The menu commands of the application, for the menu bar of `window`, which
// Close Window closes.
MenuCommands appMenuCommands(AppState& app, QWidget& window);

}  // namespace kelto::app
