#pragma once

#include <optional>
#include <string>

#include "KeltoKit/Model/Project.hpp"
#include "KeltoKit/Model/StoreTarget.hpp"

// What the rendering commands fall back on when an option is left out.
namespace kelto::cli {

// The project with the look `--variant` names applied, else the base.
Project chosenLook(const Project& project, const std::optional<std::string>& variant);

// `--target` when given, else the project's first target, else the 6.9"
// iPhone. An id no target has is a validation error listing the known ones.
StoreTarget chosenTarget(const Project& project, const std::optional<std::string>& targetID);

// `--locale` when given (a locale the project does not list, too), else the
// project's first locale, else "en-US".
std::string chosenLocale(const Project& project, const std::optional<std::string>& locale);

}  // namespace kelto::cli
