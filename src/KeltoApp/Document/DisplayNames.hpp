#pragma once

#include <string>
#include <vector>

#include "KeltoKit/Model/StoreTarget.hpp"

// The names the editor's pickers, menus and messages give to locales and
// store targets, and the way they write lengths of time.
namespace kelto::app {

// The locale's full name in the interface language ("German (Germany)"),
// or the code itself when ICU has no name for it.
std::string localeDisplayName(const std::string& code);

// The locale's name among a project's locales: the language alone
// ("Portuguese") while no other locale of the project shares it, else the
// full name ("Portuguese (Brazil)"); the code itself when ICU has none.
std::string shortLocaleName(const std::string& code, const std::vector<std::string>& locales);

// The short label of a target or canvas for pickers and undo labels
// ("iPhone", "Tablet 7″", "Header"); an unknown target's `name`.
std::string shortName(const StoreTarget& target);

// The symbol drawn beside a target: its kind of device, or the shape of a
// creative canvas. A name of the editor's or the engine's symbol table.
std::string symbol(const StoreTarget& target);

// Seconds with `decimals` places, as printf rounds them ("10", "2.2"). A
// length no loop has (a billion seconds or more, or no number at all, from a
// hand-written file) is written in three significant digits ("1e+300"), so
// that a label never grows wider than its pane.
std::string secondsText(double seconds, int decimals);

}  // namespace kelto::app
