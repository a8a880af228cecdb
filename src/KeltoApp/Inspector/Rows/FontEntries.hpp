#pragma once

#include <QString>
#include <string>
#include <vector>

#include "KeltoApp/Inspector/Rows/PickerEntries.hpp"

namespace kelto::app {

// The entries of a font picker: `first` (the entry for no family of its own,
// value empty), the package's families under "In this project" when it has
// any, then every installed family the package does not bring under
// "Installed", so that no family is listed twice. A stored family in
// neither list is listed first, so the picker still shows what is stored
// until the user picks another.
std::vector<PickerEntry> fontEntries(const QString& first, const std::vector<std::string>& fonts,
                                     const std::vector<std::string>& installed,
                                     const std::string& stored);

}  // namespace kelto::app
