#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "KeltoKit/Model/Project.hpp"
#include "KeltoKit/Model/Variant.hpp"

// The rules a look is held to wherever it comes in: stored by a tool,
// imported from another package, or made the base. A look's locales name
// captures folders and export folders once they are the base's, and its
// names reach titles, lists and files, so each way in refuses alike, in the
// same words, before anything is saved.
namespace kelto::LookRules {

// The sentence that refuses `id` for a new look, or nothing: looks name
// export folders.
std::optional<std::string> idRefusal(std::string_view id);

// Why `name` can't be a look's display name, or nothing: it holds a control
// character, or is longer than one name may be. Written to follow "name is
// invalid: ".
std::optional<std::string> nameRefusal(std::string_view name);

// What `look` shows over `base`, refused with KeltoError::invalid naming
// the look and the place when the look breaks a rule: its name, a locale
// `base` doesn't hold that can't name a folder, or a name holding a control
// character that `base` doesn't hold already. What `base` holds is the
// base's to mend, and lint names it there. Fails as Project::applying does
// when the patch makes no project.
Project showing(const Project& base, const Variant& look);

// `project.promoting(id)`, refused before anything changes when the look
// breaks the rules of `showing` (a look stored by an earlier version): what
// it brings in would become the base's.
Project promoting(const Project& project, std::string_view id);

}  // namespace kelto::LookRules
