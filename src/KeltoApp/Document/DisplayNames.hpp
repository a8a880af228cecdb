#pragma once

#include <string>
#include <vector>

#include "KeltoKit/Model/StoreTarget.hpp"

// The names the editor's pickers, menus and messages give to locales and
// store targets.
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

}  // namespace kelto::app
