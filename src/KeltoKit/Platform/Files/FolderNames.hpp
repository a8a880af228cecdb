#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kelto {

// The names in the open folder `folder`, "." and ".." left out, in the order
// the system lists them. The listing has a descriptor of its own, so no
// other listing of the folder moves its position and `folder` stays open.
// A folder that cannot be listed whole throws std::system_error naming
// `shown`.
std::vector<std::string> folderNames(int folder, const std::filesystem::path& shown);

}  // namespace kelto
