#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "KeltoKit/Model/StoredName.hpp"

#include "KeltoMCP/Kit/KeltoTool.hpp"

// The tools that create a package, read it whole and change its
// project-level settings. Each checks and decodes its arguments before it
// takes the package's lock; the schema check and the linter run after it is
// released.
namespace kelto::mcp {

// project_create: a new package with the name, locales, targets and theme
// sent, then the store rules it breaks so far (an empty set is expected).
KeltoTool projectCreateTool();
// project_get: project.json with the captures and assets on disk.
KeltoTool projectGetTool();
// project_update: the app name, locales, targets or theme, whichever are sent.
KeltoTool projectUpdateTool();

namespace ProjectTools {

// Refuses the argument `key` unless `name`, new text of `kind` (an app's or
// a look's name), holds no control character and is no longer than an id
// may be: a name of a megabyte would flood every list, title and log line
// that shows it.
void checkName(const Arguments& arguments, const std::string& key, const std::string& name,
               StoredName::Kind kind);

// The example theme that project_create and project_update describe.
const std::string& themeDescription();

// The folder above `package` that holds a ".git" entry (a folder, or the
// file of a worktree or submodule), searched from the package's parent up to
// but not including "/"; absent when there is none.
std::optional<std::filesystem::path> repository(const std::filesystem::path& package);

// The captures under `folder` (screenshots ending in .png, .jpg or .jpeg in
// any case), relative to it and sorted by bytes. Never throws: what cannot be
// read is left out.
std::vector<std::string> captures(const std::filesystem::path& folder);

// The entries directly in `folder` as "assets/<name>", hidden ones left out,
// sorted. Never throws: a folder that cannot be listed gives none.
std::vector<std::string> assets(const std::filesystem::path& folder);

}  // namespace ProjectTools

}  // namespace kelto::mcp
