#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kelto::app {

// The folders named on the editor's command line, in the order given: every
// argument after the program's own that does not begin with "-" and names an
// existing folder, a relative path taken from `workingFolder`. Files,
// missing paths and options are dropped without a word.
std::vector<std::filesystem::path> launchFolders(const std::vector<std::string>& arguments,
                                                 const std::filesystem::path& workingFolder);

}  // namespace kelto::app
