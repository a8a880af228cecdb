#pragma once

#include <string_view>

// The rule that an id or locale code must pass before it becomes one file or
// folder name: renders, exports and captures are named after slides, looks
// and locales.
namespace kelto::FileName {

// True when the text can be used as a single path component.
bool isSafeComponent(std::string_view text);

// Throws KeltoError::invalid naming the kind of value ("Slide id", "Locale",
// …) unless `isSafeComponent(value)`.
void check(std::string_view value, std::string_view kind);

}  // namespace kelto::FileName
